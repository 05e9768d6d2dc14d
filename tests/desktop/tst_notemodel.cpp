// test-labels: unit
#include <QtTest>

#include "desktop/notes/notedata.h"
#include "desktop/notes/notemodel.h"

// Exercises NoteModel on its own, with notes built in memory and no store behind it. fill()
// creates titled notes and appends them, a test then calls the model, and the outcome is read back
// through titles(), data() and signal spies. Notes and model share m_owner as parent, because the
// model does not own its notes: one that is removed or cleared stays alive until cleanup() deletes
// the owner's children.
class TestNoteModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each row of a _data slot, not just once per test
    // function, so no row sees the notes of another.
    void init();
    void cleanup();

    void dataOutsideRowsAndRoles_data();
    void dataOutsideRowsAndRoles();
    void setDataEmitsOnePerRole_data();
    void setDataEmitsOnePerRole();
    void setDataRefusals_data();
    void setDataRefusals();
    void flags();
    void sortNewestFirstStable_data();
    void sortNewestFirstStable();
    void insertAndRemove();
    void moveRowRefusals_data();
    void moveRowRefusals();
    void moveRow_data();
    void moveRow();
    void clearDeletesNoNote();

private:
    // Notes "a", "b", ... with modification dates from `minutes` (minutes
    // after a fixed moment), appended to the model.
    // Dates as date-times, or for `stored` notes as the store's
    // milliseconds.
    QList<NoteData *> fill(const QList<int> &minutes, const QList<bool> &stored = {});
    QStringList titles() const;

    QObject m_owner;
    NoteModel *m_model = nullptr;
};

void TestNoteModel::init()
{
    m_model = new NoteModel(&m_owner);
}

void TestNoteModel::cleanup()
{
    qDeleteAll(m_owner.children());
    m_model = nullptr;
}

// Titles come from the position, not the date: fill({5, 9}) gives "a" at 12:05 and "b" at 12:09.
// The returned pointers let a test reach a note after the model has dropped it.
QList<NoteData *> TestNoteModel::fill(const QList<int> &minutes, const QList<bool> &stored)
{
    const QDateTime base(QDate(2024, 3, 1), QTime(12, 0));
    QList<NoteData *> notes;
    for (int i = 0; i < minutes.size(); ++i) {
        auto *note = new NoteData(&m_owner);
        note->setFullTitle(QString(QChar('a' + i)));
        const QDateTime modified = base.addSecs(60 * minutes.at(i));
        // value(i) gives false past the end of the list, so the default empty `stored` makes
        // date-times of them all.
        if (stored.value(i))
            note->setModificationMsecs(modified.toMSecsSinceEpoch());
        else
            note->setModificationDate(modified);
        notes << note;
    }
    m_model->addListNote(notes);
    return notes;
}

// Reads through data() as a view would, so a wrong row order or a broken title role both show up
// in the comparison.
QStringList TestNoteModel::titles() const
{
    QStringList out;
    for (int row = 0; row < m_model->rowCount(); ++row)
        out << m_model->data(m_model->index(row), NoteModel::FullTitleRole).toString();
    return out;
}

void TestNoteModel::dataOutsideRowsAndRoles_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("valid");
    QTest::newRow("role 256") << 0 << 256 << false;
    QTest::newRow("role 264") << 0 << 264 << false;
    QTest::newRow("display role") << 0 << int(Qt::DisplayRole) << false;
    QTest::newRow("row = count") << 2 << int(NoteModel::IdRole) << false;
    QTest::newRow("id") << 1 << int(NoteModel::IdRole) << true;
    QTest::newRow("scroll position") << 1 << int(NoteModel::ScrollPositionRole) << true;
}

void TestNoteModel::dataOutsideRowsAndRoles()
{
    QFETCH(int, row);
    QFETCH(int, role);
    QFETCH(bool, valid);
    fill({1, 2, 3});
    // An index kept from before a removal: row 2 once the count is 2.
    const QModelIndex stale = m_model->index(2);
    QVERIFY(m_model->removeNote(stale));
    const QModelIndex index = row == 2 ? stale : m_model->index(row);
    QCOMPARE(m_model->data(index, role).isValid(), valid);
}

void TestNoteModel::setDataEmitsOnePerRole_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    const QVariant date = QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6));
    QTest::newRow("id") << int(NoteModel::IdRole) << QVariant(QStringLiteral("noteID_9"));
    QTest::newRow("title") << int(NoteModel::FullTitleRole) << QVariant(QStringLiteral("T"));
    QTest::newRow("created") << int(NoteModel::CreationDateRole) << date;
    QTest::newRow("modified") << int(NoteModel::ModificationDateRole) << date;
    QTest::newRow("deleted") << int(NoteModel::DeletionDateRole) << date;
    QTest::newRow("content") << int(NoteModel::ContentRole) << QVariant(QStringLiteral("text"));
    QTest::newRow("scroll") << int(NoteModel::ScrollPositionRole) << QVariant(120);
}

void TestNoteModel::setDataEmitsOnePerRole()
{
    QFETCH(int, role);
    QFETCH(QVariant, value);
    // The edited row is the middle one of three, so a signal that covered the whole list or began
    // at row 0 would fail the index checks below.
    fill({1, 2, 3});
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    const QModelIndex index = m_model->index(1);
    QVERIFY(m_model->setData(index, value, role));
    // Exactly one signal, with the same index as first and last cell and only the written role in
    // its list. A setter that also reported other roles would make views refresh more than
    // changed.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), index);
    QCOMPARE(changed.at(0).at(1).toModelIndex(), index);
    QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{role});
    QCOMPARE(m_model->data(index, role), value);
}

void TestNoteModel::setDataRefusals_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::newRow("invalid index") << -1 << int(NoteModel::ContentRole);
    QTest::newRow("row = count") << 2 << int(NoteModel::ContentRole);
    QTest::newRow("role 256") << 0 << 256;
    QTest::newRow("edit role") << 0 << int(Qt::EditRole);
}

void TestNoteModel::setDataRefusals()
{
    QFETCH(int, row);
    QFETCH(int, role);
    // The pointers are kept because the third note leaves the model below, and its content can
    // then only be checked directly.
    const QList<NoteData *> notes = fill({1, 2, 3});
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    const QModelIndex stale = m_model->index(2);
    QVERIFY(m_model->removeNote(stale));
    // Row -1 stands for the invalid index, row 2 for the stale one, and other rows for a good
    // index, where the role is the reason for the refusal.
    const QModelIndex index = row < 0 ? QModelIndex() : row == 2 ? stale : m_model->index(row);
    QVERIFY(!m_model->setData(index, QStringLiteral("x"), role));
    QCOMPARE(changed.count(), 0);
    // A refusal must leave no trace: no signal, and no "x" in a note, the removed one included.
    QVERIFY(notes.at(0)->content().isEmpty());
    QVERIFY(notes.at(1)->content().isEmpty());
    QVERIFY(notes.at(2)->content().isEmpty());
}

void TestNoteModel::flags()
{
    fill({1});
    // The invalid index is the root, not a note, so it gets no selecting or editing; a real row
    // gets both.
    QCOMPARE(m_model->flags(QModelIndex()), Qt::ItemFlags(Qt::ItemIsEnabled));
    QCOMPARE(m_model->flags(m_model->index(0)),
             Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren | Qt::ItemIsEditable);
}

void TestNoteModel::sortNewestFirstStable_data()
{
    QTest::addColumn<QList<bool>>("stored");
    QTest::newRow("date-times") << QList<bool>();
    QTest::newRow("read from the store") << QList<bool>({true, true, true, true, true, true});
    // In this row b and d hold date-times while e holds milliseconds, so the three equal dates
    // have to compare equal across both forms.
    QTest::newRow("mixed") << QList<bool>({true, false, true, false, true, false});
}

void TestNoteModel::sortNewestFirstStable()
{
    QFETCH(QList<bool>, stored);
    // a..f: b, d and e share one date.
    fill({5, 9, 1, 9, 9, 12}, stored);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(m_model, &QAbstractItemModel::layoutChanged);
    // The order asked for is ascending, yet the newest note is expected first.
    m_model->sort(0, Qt::AscendingOrder);
    QCOMPARE(titles(), QStringList({"f", "b", "d", "e", "a", "c"}));
    // The sort is reported as one change over rows 0 to 5. The empty role list is Qt's way of
    // saying that any role may have changed, and no layoutChanged goes with it.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m_model->index(0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m_model->index(5));
    QVERIFY(changed.at(0).at(2).value<QVector<int>>().isEmpty());
    QCOMPARE(layout.count(), 0);
}

void TestNoteModel::insertAndRemove()
{
    const QList<NoteData *> notes = fill({1, 2});
    auto *front = new NoteData(&m_owner);
    front->setFullTitle(QStringLiteral("front"));
    QSignalSpy inserted(m_model, &QAbstractItemModel::rowsInserted);
    const QModelIndex frontIndex = m_model->insertNote(front, 0);
    QCOMPARE(frontIndex, m_model->index(0));
    auto *back = new NoteData(&m_owner);
    back->setFullTitle(QStringLiteral("back"));
    // Position 10 lies past the three rows present, and the note is expected at the end, row 3,
    // rather than being refused.
    const QModelIndex backIndex = m_model->insertNote(back, 10);
    QCOMPARE(backIndex, m_model->index(3));
    QCOMPARE(titles(), QStringList({"front", "a", "b", "back"}));
    QCOMPARE(inserted.count(), 2);
    // The arguments of rowsInserted are parent, first and last, so this is the first row of the
    // second insertion: the row used, 3, not the 10 asked for.
    QCOMPARE(inserted.at(1).at(1).toInt(), 3);

    // The insertion at the front pushed "a" down to row 1. Removing hands back the same note
    // object, still alive, so the caller decides what becomes of it.
    QCOMPARE(m_model->removeNote(m_model->index(1)), notes.at(0));
    QCOMPARE(titles(), QStringList({"front", "b", "back"}));
    QCOMPARE(m_model->getNote(m_model->index(0)), front);
    QCOMPARE(m_model->getNote(QModelIndex()), static_cast<NoteData *>(nullptr));
    QCOMPARE(m_model->removeNote(QModelIndex()), static_cast<NoteData *>(nullptr));
}

// Only rows 0 to 2 exist. Destination 3 is refused because the destination is the row the note
// ends up in, unlike Qt's usual "insert before" position, where the row count is allowed.
void TestNoteModel::moveRowRefusals_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("destination");
    QTest::newRow("destination = count") << 1 << 3;
    QTest::newRow("source -1") << -1 << 0;
    QTest::newRow("source = count") << 3 << 0;
    QTest::newRow("destination -1") << 1 << -1;
    QTest::newRow("onto itself") << 1 << 1;
}

void TestNoteModel::moveRowRefusals()
{
    QFETCH(int, source);
    QFETCH(int, destination);
    fill({1, 2, 3});
    QSignalSpy aboutToMove(m_model, &QAbstractItemModel::rowsAboutToBeMoved);
    QSignalSpy moved(m_model, &QAbstractItemModel::rowsMoved);
    QVERIFY(!m_model->moveRow(QModelIndex(), source, QModelIndex(), destination));
    // The announcement must be missing too: rowsAboutToBeMoved without a matching rowsMoved would
    // leave attached views waiting in the middle of a move.
    QCOMPARE(aboutToMove.count(), 0);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(titles(), QStringList({"a", "b", "c"}));
}

void TestNoteModel::moveRow_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("destination");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("last to top") << 3 << 0 << QStringList({"d", "a", "b", "c"});
    QTest::newRow("middle to top") << 2 << 0 << QStringList({"c", "a", "b", "d"});
    // This row tells the two readings of a destination apart: "insert before row 1" would leave
    // "a" where it is, while "end up in row 1" gives b, a, c, d.
    QTest::newRow("top down one") << 0 << 1 << QStringList({"b", "a", "c", "d"});
    QTest::newRow("top to last") << 0 << 3 << QStringList({"b", "c", "d", "a"});
}

void TestNoteModel::moveRow()
{
    QFETCH(int, source);
    QFETCH(int, destination);
    QFETCH(QStringList, expected);
    fill({1, 2, 3, 4});
    QSignalSpy moved(m_model, &QAbstractItemModel::rowsMoved);
    QVERIFY(m_model->moveRow(QModelIndex(), source, QModelIndex(), destination));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(titles(), expected);
}

void TestNoteModel::clearDeletesNoNote()
{
    const QList<NoteData *> notes = fill({1, 2, 3});
    // A QPointer turns null once its object is deleted, so it can be asked about a note that may
    // be gone, where a plain pointer could not.
    QList<QPointer<NoteData>> guards;
    for (NoteData *note : notes)
        guards << note;
    QSignalSpy reset(m_model, &QAbstractItemModel::modelReset);
    m_model->clearNotes();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m_model->rowCount(), 0);
    delete m_model; // the model's destruction frees no note either
    // Deleting the model also took it off m_owner's children, so cleanup() does not meet it again;
    // the member must not keep the old address.
    m_model = nullptr;
    for (const QPointer<NoteData> &guard : guards)
        QVERIFY(!guard.isNull());
}

// A core application is enough here, so the test runs without a display.
QTEST_GUILESS_MAIN(TestNoteModel)
#include "tst_notemodel.moc"
