// test-labels: integration gui
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "cues/ui/simplecuetopcuetable.h"
#include "cues/ui/simplecuetopcuewidget.h"
#include "cues/ui/timecuestoretable.h"
#include "cues/ui/timecuestorewidget.h"
#include "cues/ui/timelinestoretable.h"
#include "cues/ui/timelinestorewidget.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "show/showdata.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// Puts the three list pages, for time-cue stores, timeline stores and top cues, through the same
// tests by means of one fixture that hides their differences. A test fetches its kind from the
// data row and makes a ListPageWorld, which fills a back end with three items, waits for the
// mirror and shows the page bound to it. Tests then press buttons, edit cells or change the back
// end, and compare the table, the recorded commands and the page's open and close signals. The
// table is expected to change through the mirror, so most checks after a change are polled.
constexpr int kListWait = 20000; // ms; generous bound on a loaded machine

// The values are also indexes into the array of picture names in screenshots(), so the two orders
// have to match.
enum ListKind { TimeCueList = 0, TimeLineList = 1, TopCueList = 2 };
} // namespace

// One of the three list pages on a front-end mirror whose back end holds
// three items ("List 1".."List 3" or "Cue 1".."Cue 3"); the page's open and
// close signals are recorded.
struct ListPageWorld
{
    std::unique_ptr<MirrorPair> pair;
    int kind = TimeCueList;
    // Held as a plain widget because the three page classes differ; what a test needs from the
    // real class is fetched in the constructor.
    std::unique_ptr<QWidget> page;
    // Taken from the page and used only while the page exists.
    CueListTable *table = nullptr;
    // Both spies record the uuid as the first argument of each signal, whichever of the three
    // pages sends it.
    std::unique_ptr<QSignalSpy> opened;
    std::unique_ptr<QSignalSpy> closed;

    // The kind is set before the body runs, because addElsewhere() and mirrorCount() already
    // depend on it there.
    explicit ListPageWorld(int listKind) : kind(listKind)
    {
        pair = MirrorPair::create(MirrorPair::TimeModule | MirrorPair::LogicModule);
        // The items exist before the page does, so the page has to fill itself from what the
        // mirror already holds.
        for (int i = 0; i < 3; ++i)
            addElsewhere();
        // A failed check returns only from the lambda, so the constructor still makes the page and
        // its table.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(mirrorCount(), 3, kListWait); }();
        ShowData *m = pair->mirror();
        // Each branch keeps the concrete type just long enough to reach its table and connect the
        // spies; the signals cannot be named through the QWidget pointer.
        if (kind == TimeCueList) {
            auto *p = new TimeCueStoreWidget(m->timeCue(), m->items());
            table = p->table();
            opened = std::make_unique<QSignalSpy>(p, &TimeCueStoreWidget::openStore);
            closed = std::make_unique<QSignalSpy>(p, &TimeCueStoreWidget::closeStore);
            page.reset(p);
        } else if (kind == TimeLineList) {
            auto *p = new TimeLineStoreWidget(m->timeLine(), m->items());
            table = p->table();
            opened = std::make_unique<QSignalSpy>(p, &TimeLineStoreWidget::openStore);
            closed = std::make_unique<QSignalSpy>(p, &TimeLineStoreWidget::closeStore);
            page.reset(p);
        } else {
            auto *p = new SimpleCueTopCueWidget(m->simpleCue(), m->items());
            table = p->table();
            opened = std::make_unique<QSignalSpy>(p, &SimpleCueTopCueWidget::openTopCue);
            closed = std::make_unique<QSignalSpy>(p, &SimpleCueTopCueWidget::closeTopCue);
            page.reset(p);
        }
        page->resize(400, 300);
        page->show();
        // Whatever was sent while the page was set up does not count in the tests.
        pair->clearRecord();
    }
    ~ListPageWorld()
    {
        // The page goes first, since it is bound to the mirror inside the pair.
        page.reset();
        pair.reset();
    }

    QString prefix() const
    {
        // The first part of the command names. Only the two store kinds share the endings such as
        // "-add-store", so tests name the commands for top cues in full.
        return kind == TimeCueList ? "timecue" : kind == TimeLineList ? "timeline" : "simplecue";
    }
    // An item made on the back end, as another station's command would.
    QUuid addElsewhere()
    {
        ShowData *b = pair->backEnd();
        if (kind == TimeCueList) {
            // The result of this call is not used; the new store is read back as the last one in
            // the list.
            b->timeCue()->addNewStore(false);
            return b->timeCue()->stores().last()->uuid;
        }
        if (kind == TimeLineList) {
            b->timeLine()->addNewStore(false);
            return b->timeLine()->stores().last()->uuid;
        }
        // A null parent makes it a top cue, and the cue is returned directly, so no look-up is
        // needed.
        return b->simpleCue()->addCue(false, nullptr)->uuid();
    }
    void renameElsewhere(const QUuid &uuid, const QString &name)
    {
        // The item is looked up on the back end by its uuid, so a uuid read from the table, which
        // shows the mirror, works here as well.
        ShowData *b = pair->backEnd();
        if (kind == TimeCueList)
            b->timeCue()->setStoreName(b->timeCue()->findStore(uuid), name, false);
        else if (kind == TimeLineList)
            b->timeLine()->setStoreName(b->timeLine()->findStore(uuid), name, false);
        else
            b->simpleCue()->findCue(uuid)->setName(name, false);
    }
    void removeElsewhere(const QUuid &uuid)
    {
        // Pointers to the item or to anything under it must not be used after this; the tests go
        // on with uuids.
        ShowData *b = pair->backEnd();
        if (kind == TimeCueList)
            b->timeCue()->removeStore(b->timeCue()->findStore(uuid), false);
        else if (kind == TimeLineList)
            b->timeLine()->removeStore(b->timeLine()->findStore(uuid), false);
        else
            b->simpleCue()->removeCue(b->simpleCue()->findCue(uuid), false);
    }
    // Names on the back end, in its order (top cues only).
    QString backName(const QUuid &uuid) const
    {
        // An unknown uuid gives an empty string instead of a null access, so the function can be
        // polled whether or not the item exists.
        ShowData *b = pair->backEnd();
        if (kind == TimeCueList)
            return b->timeCue()->findStore(uuid) ? b->timeCue()->findStore(uuid)->name : QString();
        if (kind == TimeLineList)
            return b->timeLine()->findStore(uuid) ? b->timeLine()->findStore(uuid)->name : QString();
        return b->simpleCue()->findCue(uuid) ? b->simpleCue()->findCue(uuid)->name() : QString();
    }
    QList<QUuid> backUuids() const
    {
        // For top cues the children are left out, which matches what the page lists.
        QList<QUuid> uuids;
        ShowData *b = pair->backEnd();
        if (kind == TimeCueList) {
            for (auto *s : b->timeCue()->stores())
                uuids << s->uuid;
        } else if (kind == TimeLineList) {
            for (auto *s : b->timeLine()->stores())
                uuids << s->uuid;
        } else {
            for (Cue *c : b->simpleCue()->topCues())
                uuids << c->uuid();
        }
        return uuids;
    }
    int mirrorCount() const
    {
        ShowData *m = pair->mirror();
        return kind == TimeCueList    ? m->timeCue()->storeCount()
               : kind == TimeLineList ? m->timeLine()->storeCount()
                                      : m->simpleCue()->topCueCount();
    }
    // Null if the page has no button of that name; the data rows for top cues name only the delete
    // button.
    QPushButton *button(const QString &name) const { return page->findChild<QPushButton *>(name); }
    // A missing cell reads as an empty string, so polling a row that has not come yet is allowed.
    QString nameAt(int row) const { return table->item(row, 0) ? table->item(row, 0)->text() : QString(); }
    QStringList names() const
    {
        QStringList out;
        for (int row = 0; row < table->rowCount(); ++row)
            out << nameAt(row);
        return out;
    }
    void selectRows(const QList<int> &rows)
    {
        // The rows are then added one at a time in the order given. The button test relies on
        // this: for {2, 0} the command for row 2 has to come first.
        table->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0), QItemSelectionModel::Select);
    }
    QVector<MirrorPair::Message> sent(const QString &command) const { return pair->sentToBackEnd(command); }
    QStringList sentNames() const
    {
        // Lets queued commands reach the record before it is read.
        QCoreApplication::processEvents();
        return pair->commandsToBackEnd();
    }
};

// There is no init() because the world depends on the kind in the data row; each test makes its
// own, and cleanup() drops it.
class CueListPagesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ListPageWorld> w;

    static void addKinds()
    {
        // The column holds an int, so the enum values are cast; the type in QFETCH has to be the
        // same as the column's.
        QTest::addColumn<int>("kind");
        QTest::newRow("time-cue stores") << int(TimeCueList);
        QTest::newRow("timeline stores") << int(TimeLineList);
        QTest::newRow("top cues") << int(TopCueList);
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }
    void cleanup() { w.reset(); }

    void rowsCarryIconUuidAndName_data() { addKinds(); }
    void rowsCarryIconUuidAndName()
    {
        QFETCH(int, kind);
        w = std::make_unique<ListPageWorld>(kind);
        const QList<QUuid> uuids = w->backUuids();
        QCOMPARE(w->table->rowCount(), 3);
        QCOMPARE(w->table->columnCount(), 1);
        QCOMPARE(w->table->horizontalHeaderItem(0)->text(), QString("Name"));
        for (int row = 0; row < 3; ++row) {
            QTableWidgetItem *header = w->table->verticalHeaderItem(row);
            // The row's identity is kept in its header item as the 16 raw bytes of the uuid, not
            // as text, and the rows have to follow the back end's order.
            QCOMPARE(QUuid::fromRfc4122(header->data(Qt::UserRole).toByteArray()), uuids.at(row));
            QVERIFY(!header->data(Qt::DecorationRole).value<QIcon>().isNull());
            QCOMPARE(w->nameAt(row), w->backName(uuids.at(row)));
            QCOMPARE(w->table->item(row, 0)->data(Qt::TextAlignmentRole).toInt(), 129);
            QVERIFY(w->table->item(row, 0)->flags() & Qt::ItemIsEditable);
        }
        const QString title = kind == TimeCueList    ? "Timecue Store"
                              : kind == TimeLineList ? "Timeline Store"
                                                     : "Timecue TopCue";
        QCOMPARE(w->page->windowTitle(), title);
    }

    // The row comes with the back end's echo, under the name the back end
    // chose; a refused or lost add leaves the table as it was.
    void addShowsTheRowOnlyWithTheEcho_data() { addKinds(); }
    void addShowsTheRowOnlyWithTheEcho()
    {
        QFETCH(int, kind);
        w = std::make_unique<ListPageWorld>(kind);
        // For time-cue stores this gives "timecue-add-store".
        const QString add = kind == TopCueList ? "simplecue-add" : w->prefix() + "-add-store";

        w->pair->setDroppedCommands({add});
        w->button("addNewButton")->click();
        // The drop is awaited first, so the pause below starts when the command has really been
        // sent and discarded.
        QTRY_COMPARE_WITH_TIMEOUT(w->pair->droppedCommands().size(), 1, kListWait);
        QTest::qWait(300); // several status periods: nothing may come back
        QCOMPARE(w->table->rowCount(), 3);

        // From here on the same click gets through, and the cleared record makes the count of one
        // below refer to this second add alone.
        w->pair->setDroppedCommands({});
        w->pair->clearRecord();
        w->button("addNewButton")->click();
        QCOMPARE(w->table->rowCount(), 3); // not before the echo
        QTRY_COMPARE_WITH_TIMEOUT(w->table->rowCount(), 4, kListWait);
        QCOMPARE(w->sent(add).size(), 1);
        const QUuid made = w->backUuids().last();
        // The new row comes last, under the uuid the back end gave its new item.
        QCOMPARE(w->table->uuidOfRow(3), made);
        // Three items exist already. The dropped add never reached the back end, so it used up no
        // number and the next name ends in 4.
        QCOMPARE(w->nameAt(3), kind == TopCueList ? QString("Cue 4") : QString("List 4"));
        // An empty parent uuid asks for a cue at the top level.
        if (kind == TopCueList)
            QCOMPARE(w->sent(add).first().data.value("parent-uuid").toString(), QString());
    }

    // Load, release and delete act on the selected rows' items in the
    // selection's order, one command each; no selection sends nothing.
    void actionsFollowTheSelection_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("rows");
        // The rows are out of ascending order here on purpose, so a page that sent its commands
        // sorted by row would fail.
        QTest::newRow("time-cue load") << int(TimeCueList) << "loadButton"
                                       << "timecue-load-store" << QList<int>{2, 0};
        QTest::newRow("time-cue release") << int(TimeCueList) << "releaseButton"
                                          << "timecue-release-store" << QList<int>{1, 2};
        QTest::newRow("time-cue delete") << int(TimeCueList) << "deleteButton"
                                         << "timecue-remove-store" << QList<int>{0, 1};
        // With an empty selection the expected list is empty, and the click must not send
        // anything.
        QTest::newRow("time-cue nothing selected") << int(TimeCueList) << "loadButton"
                                                   << "timecue-load-store" << QList<int>{};
        QTest::newRow("timeline load") << int(TimeLineList) << "loadButton"
                                       << "timeline-load-store" << QList<int>{2, 0};
        QTest::newRow("timeline release") << int(TimeLineList) << "releaseButton"
                                          << "timeline-release-store" << QList<int>{0};
        QTest::newRow("timeline delete") << int(TimeLineList) << "deleteButton"
                                         << "timeline-remove-store" << QList<int>{1, 0};
        QTest::newRow("top cue delete") << int(TopCueList) << "deleteButton"
                                        << "simplecue-remove" << QList<int>{2, 1};
        QTest::newRow("top cue nothing selected") << int(TopCueList) << "deleteButton"
                                                  << "simplecue-remove" << QList<int>{};
    }
    void actionsFollowTheSelection()
    {
        QFETCH(int, kind);
        QFETCH(QString, button);
        QFETCH(QString, command);
        QFETCH(QList<int>, rows);
        w = std::make_unique<ListPageWorld>(kind);
        // As the commands never act, a delete leaves the rows in place and their uuids can still
        // be read from the table after the click.
        w->pair->setDroppedCommands({command}); // the record is enough here
        w->selectRows(rows);
        w->button(button)->click();
        QStringList expected;
        for (int row : rows)
            expected << Utils::uuidToText(w->table->uuidOfRow(row));
        // With nothing selected this holds at once, so the short pause after it is what gives an
        // unwanted command time to appear.
        QTRY_COMPARE_WITH_TIMEOUT(w->pair->droppedCommands().size(), rows.size(), kListWait);
        QTest::qWait(50);
        QStringList uuids;
        // The order of the messages is kept, so the comparison checks the order of sending as well
        // as the items.
        for (const auto &m : w->sent(command))
            uuids << m.data.value("uuid").toString();
        QCOMPARE(uuids, expected);
        // The total over all commands equals the number of rows, so no other kind of command went
        // out beside the expected one.
        QCOMPARE(w->sentNames().size(), rows.size()); // nothing else
    }

    // A committed edit of a name cell sends the rename; an unchanged commit
    // sends nothing; the cell shows the name the back end then holds.
    void renameInPlace_data() { addKinds(); }
    void renameInPlace()
    {
        QFETCH(int, kind);
        w = std::make_unique<ListPageWorld>(kind);
        // Read before the edit, so that the back end can be asked for the name by uuid.
        const QUuid uuid = w->table->uuidOfRow(1);
        const QString rename = kind == TopCueList ? "simplecue-set-name" : w->prefix() + "-set-name-store";
        w->table->item(1, 0)->setText(w->nameAt(1)); // unchanged commit
        QTest::qWait(50);
        QVERIFY(w->sentNames().isEmpty());

        // Setting the text of the item stands in for a user finishing an edit in the cell.
        w->table->item(1, 0)->setText("Finale");
        QTRY_COMPARE_WITH_TIMEOUT(w->backName(uuid), QString("Finale"), kListWait);
        const auto messages = w->sent(rename);
        QCOMPARE(messages.size(), 1);
        // Only the store commands have their fields checked; for a top cue the new name on the
        // back end is the proof.
        if (kind != TopCueList) {
            QCOMPARE(messages.first().data.value("store-uuid").toString(), Utils::uuidToText(uuid));
            QCOMPARE(messages.first().data.value("name").toString(), QString("Finale"));
        }
        QCOMPARE(w->sentNames(), QStringList{rename}); // the echo's redraw sends nothing
        QCOMPARE(w->nameAt(1), QString("Finale"));
    }

    // Changes made elsewhere reach the page through the mirror only: a new
    // item at the bottom, a rename in place, a removal with its close
    // request, also for an item whose row was already gone.
    void followsChangesMadeElsewhere_data() { addKinds(); }
    void followsChangesMadeElsewhere()
    {
        QFETCH(int, kind);
        w = std::make_unique<ListPageWorld>(kind);
        const QUuid made = w->addElsewhere();
        // The new row can be read only once it has come through the mirror; it has to be at index
        // 3, below the three from set-up.
        QTRY_COMPARE_WITH_TIMEOUT(w->table->rowCount(), 4, kListWait);
        QCOMPARE(w->table->uuidOfRow(3), made);

        const QUuid first = w->table->uuidOfRow(0);
        w->renameElsewhere(first, "Opening");
        QTRY_COMPARE_WITH_TIMEOUT(w->nameAt(0), QString("Opening"), kListWait);

        w->removeElsewhere(made);
        // The spy is not cleared in this test, so the first removal brings the count to 1 and the
        // second to 2, with the newest signal last.
        QTRY_COMPARE_WITH_TIMEOUT(w->closed->size(), 1, kListWait);
        QCOMPARE(w->closed->first().first().value<QUuid>(), made);
        QCOMPARE(w->table->rowCount(), 3);

        // This takes the row out of the table widget only. The item still exists on the back end
        // and in the mirror, so its removal is still reported, but the page has no row for it any
        // more.
        w->table->removeRow(0); // a row gone already: the close still comes
        w->removeElsewhere(first);
        QTRY_COMPARE_WITH_TIMEOUT(w->closed->size(), 2, kListWait);
        QCOMPARE(w->closed->last().first().value<QUuid>(), first);
        // Following others must not send anything, or each station would answer a change with
        // commands of its own.
        QVERIFY(w->sentNames().isEmpty());
    }

    // Only a double-click on a row header opens; one on a name cell edits.
    void headerDoubleClickOpens_data() { addKinds(); }
    void headerDoubleClickOpens()
    {
        QFETCH(int, kind);
        w = std::make_unique<ListPageWorld>(kind);
        QHeaderView *header = w->table->verticalHeader();
        // The middle of the third row's header, in the coordinates of the header's viewport:
        // position plus half the height, so 40 and 20 give y = 50.
        const QPoint at(header->width() / 2, header->sectionViewportPosition(2) + header->sectionSize(2) / 2);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE_WITH_TIMEOUT(w->opened->size(), 1, kListWait);
        QCOMPARE(w->opened->first().first().value<QUuid>(), w->table->uuidOfRow(2));

        const QRect cell = w->table->visualItemRect(w->table->item(1, 0));
        // The plain click selects the cell first; the double-click then falls on a cell that is
        // already current.
        QTest::mouseClick(w->table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(w->table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        const QModelIndex index = w->table->model()->index(1, 0);
        // An open editor is the widget the view has for that index; with no editor and no widget
        // set there, the result is null.
        const auto editing = [this, index] { return w->table->indexWidget(index) != nullptr; };
        QTRY_VERIFY_WITH_TIMEOUT(editing(), kListWait);
        // The count stays at the one from the header, so the double-click in the cell opened
        // nothing.
        QCOMPARE(w->opened->size(), 1);
    }

    // The top-cue page follows re-parenting: a top cue moved under another
    // leaves (with its close request), a child moved to the top level comes
    // at the bottom; deleting a top cue sends one removal and every cue the
    // back end removes with it asks for its close.
    void topCuesFollowReparenting()
    {
        w = std::make_unique<ListPageWorld>(TopCueList);
        SimpleCue *back = w->pair->backEnd()->simpleCue();
        // A copy of the list, so tops.at(1) still means the same cue after the moves below have
        // changed the order.
        const QList<Cue *> tops = back->topCues();
        Cue *child = back->addCue(false, tops.at(0));
        Cue *grandChild = back->addCue(false, child);
        const QUuid childUuid = child->uuid(); // both are deleted below
        const QUuid grandChildUuid = grandChild->uuid();
        // Five cues are the three top cues, the child and the grandchild. The table still has
        // three rows, since it leaves out cues below the top level.
        QTRY_VERIFY_WITH_TIMEOUT(w->pair->mirror()->simpleCue()->cueCount() == 5, kListWait);
        QTRY_COMPARE_WITH_TIMEOUT(w->table->rowCount(), 3, kListWait);
        // Close signals are counted from zero for the move that follows.
        w->closed->clear();

        // The second top cue goes under the third, so the table drops from 3 rows to 2 and no
        // longer finds its uuid, although the cue still exists.
        tops.at(1)->move(tops.at(2), 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(w->table->rowCount(), 2, kListWait);
        QCOMPARE(w->table->rowOfUuid(tops.at(1)->uuid()), -1);
        QTRY_VERIFY_WITH_TIMEOUT(w->closed->size() == 1, kListWait);
        QCOMPARE(w->closed->first().first().value<QUuid>(), tops.at(1)->uuid());

        // A null parent moves the child to the top level, and the grandchild goes with it. Its row
        // is expected at index 2, the bottom of the table.
        child->move(nullptr, 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(w->table->rowCount(), 3, kListWait);
        QCOMPARE(w->table->uuidOfRow(2), child->uuid());

        // Both records start again, so the numbers below belong to the delete alone.
        w->closed->clear();
        w->pair->clearRecord();
        // Row 2 is the child that has just come up to the top level.
        w->selectRows({2});
        w->button("deleteButton")->click();
        // One command is sent but two signals come, one for the child and one for the grandchild
        // removed with it, which never had a row.
        QTRY_COMPARE_WITH_TIMEOUT(w->closed->size(), 2, kListWait);
        QCOMPARE(w->sent("simplecue-remove").size(), 1);
        // Gathered in a set, because the order in which the two signals arrive is not part of the
        // rule.
        QSet<QUuid> closed;
        for (const auto &args : *w->closed)
            closed << args.first().value<QUuid>();
        QCOMPARE(closed, (QSet<QUuid>{childUuid, grandChildUuid}));
        QCOMPARE(w->table->rowCount(), 2);
    }

    void screenshots_data() { addKinds(); }
    void screenshots()
    {
        QFETCH(int, kind);
        w = std::make_unique<ListPageWorld>(kind);
        // One picture name for each kind, in the order of ListKind, so that each data row writes a
        // picture of its own.
        const char *names[] = {"cuelist_timecuestores", "cuelist_timelinestores", "cuelist_topcues"};
        QVERIFY(saveScreenshot(w->page.get(), names[kind]));
    }
};

// The generated meta-object code is included after this line, because the test class with Q_OBJECT
// is defined in the source file itself.
QTEST_MAIN(CueListPagesTest)
#include "tst_cuelistpages.moc"
