// test-labels: integration gui
// test-timeout: 300
#include <QtTest>

#include "core/utils.h"
#include "framework/fakeiodevice.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "io/io.h"
#include "logic/action.h"
#include "logic/button.h"
#include "logic/indicator.h"
#include "logic/keypad.h"
#include "logic/paneldisplay.h"
#include "logic/rules.h"
#include "logic/ui/actionsetup.h"
#include "logic/ui/actiontable.h"
#include "logic/ui/buttonsetup.h"
#include "logic/ui/buttontable.h"
#include "logic/ui/indicatorsetup.h"
#include "logic/ui/indicatortable.h"
#include "logic/ui/iosetup.h"
#include "logic/ui/iotable.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>

#include <functional>
#include <memory>

// The four setup windows on the mirror of a back-end show with the logic
// module on: what their buttons send, how the rows follow the back end's
// echoes, opening and stepping, the Status cells and IO reordering.
namespace {

// The values double as indices: the rig's prefix list and the expected names in the add test are
// read with .at(kind), so the order here must match those lists. Data rows carry the kind as a
// plain int and each test casts it back.
enum SetupKind { KindIo = 0, KindAction = 1, KindIndicator = 2, KindButton = 3 };

// One back-end show, its mirror and one setup window of the kind on the
// mirror, with three objects ("<Word> 1" to "<Word> 3") made on the back end.
struct SetupRig
{
    // Declared before window, so it is destroyed after it: the window works on the mirror's
    // objects and must go first.
    std::unique_ptr<MirrorPair> pair = MirrorPair::create(MirrorPair::LogicModule);
    SetupKind kind;
    std::unique_ptr<QWidget> window;
    // Borrowed from the window, which is created in the constructor's switch; it must not be used
    // once window is reset.
    SetupTable *table = nullptr;
    QString prefix;                       // command prefix and the word of the table's slots
    QVector<MirrorPair::Message> sentLog; // the mirror's commands as they leave

    // The log and the address hook are connected before the first object is made, so neither
    // misses one. The connected lambda keeps this, so a rig has to stay where it was constructed;
    // the tests build it in place as a local. The objects may still be on their way to the mirror
    // when the constructor returns, so a test calls settled() before it reads rows.
    explicit SetupRig(SetupKind k, int objects = 3) : kind(k)
    {
        // The lambda runs inside the emit, so a test can read sentLog straight after a click,
        // without running the event loop and before any echo has changed the rows.
        QObject::connect(pair->mirror(), &ShowData::clientRemoteCommand, pair.get(),
                         [this](const QString &command, const QJsonObject &data) {
                             sentLog.append({command, data});
                         });
        prefix = QStringList{"io", "action", "indicator", "button"}.at(kind);
        // No back-end IO keeps the address it is made with: loopback only.
        QObject::connect(pair->backEnd()->items(), &Items::ioAdded, pair.get(),
                         [](IO *io) { io->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false); });
        for (int i = 0; i < objects; ++i)
            addOnBackEnd();
        ShowData *mirror = pair->mirror();
        switch (kind) {
        case KindIo: {
            auto *setup = new IOSetup;
            setup->setItems(mirror->items(), 0);
            table = setup->table();
            window.reset(setup);
            break;
        }
        case KindAction: {
            auto *setup = new ActionSetup(mirror->rules());
            table = setup->table();
            window.reset(setup);
            break;
        }
        case KindIndicator: {
            auto *setup = new IndicatorSetup;
            setup->setPanelDisplay(mirror->panelDisplay());
            table = setup->table();
            window.reset(setup);
            break;
        }
        case KindButton: {
            auto *setup = new ButtonSetup(mirror->keypad());
            table = setup->table();
            window.reset(setup);
            break;
        }
        }
    }

    void addOnBackEnd()
    {
        ShowData *back = pair->backEnd();
        switch (kind) {
        case KindIo:
            back->items()->addIo(false);
            break;
        case KindAction:
            back->rules()->newAction(false);
            break;
        case KindIndicator:
            back->panelDisplay()->newIndicator(false);
            break;
        case KindButton:
            back->keypad()->newButton(false);
            break;
        }
    }

    // The uuids of a show's objects of the kind, in the container's order.
    QList<QUuid> uuids(ShowData *show) const
    {
        // Callers compare these lists with ==, so a wrong order counts as a difference just like a
        // missing object.
        QList<QUuid> list;
        switch (kind) {
        case KindIo:
            for (IO *io : *show->items()->ios())
                list << io->getUuid();
            break;
        case KindAction:
            for (Action *a : show->rules()->getActions())
                list << a->getUuid();
            break;
        case KindIndicator:
            for (Indicator *i : show->panelDisplay()->getIndicators())
                list << i->getUuid();
            break;
        case KindButton:
            for (Button *b : show->keypad()->getButtons())
                list << b->getUuid();
            break;
        }
        return list;
    }
    QList<QUuid> mirrorUuids() const { return uuids(pair->mirror()); }
    QList<QUuid> backUuids() const { return uuids(pair->backEnd()); }

    QList<QUuid> rowUuids() const
    {
        // Rows are walked by row number, not by their place on screen. A header section that has
        // been dragged shows up in verticalHeader()->logicalIndex(), not in the order of this
        // walk.
        QList<QUuid> list;
        for (int row = 0; row < table->rowCount(); ++row)
            list << table->uuidOfRow(row);
        return list;
    }

    // The mirror and the table hold the back end's objects.
    bool settled() const
    {
        // Runs the event loop until the rows, the mirror and the back end agree in content and
        // order, and gives false after ten seconds. The callers wrap it in QVERIFY, since going on
        // with a half-filled table would make later row indices meaningless.
        return QTest::qWaitFor([this] { return rowUuids() == backUuids() && mirrorUuids() == backUuids(); },
                               10000);
    }

    void press(const QString &word)
    {
        // Builds the button's object name from the word and the kind: "remove" gives removeAction
        // for the actions and removeIO for the IOs. The IO copy button breaks the pattern, hence
        // the special case on the next line.
        const QString cap = prefix == "io" ? QStringLiteral("IO") : prefix.left(1).toUpper() + prefix.mid(1);
        const QString name = word == "copy" && kind == KindIo ? QStringLiteral("copyIOButton") : word + cap;
        auto *button = window->findChild<QPushButton *>(name);
        // A wrong name fails here with the name that was looked for, before the null pointer is
        // used. The macro returns from press() only, not from the calling test.
        QVERIFY2(button, qPrintable(name));
        button->click();
    }

    QString slotWord() const
    {
        return prefix == "io" ? QStringLiteral("IO") : prefix.left(1).toUpper() + prefix.mid(1);
    }
    // The slot is found by its name at run time, for example nextIO or previousAction, so renaming
    // a slot in a table shows up as a failure here and not as a build error.
    void invoke(const QString &slot) const { QVERIFY(QMetaObject::invokeMethod(table, qPrintable(slot))); }

    QList<QJsonObject> sent(const QString &command) const
    {
        // Keeps the order in which the commands left, which the remove and copy tests compare with
        // the order of selection.
        QList<QJsonObject> list;
        for (const MirrorPair::Message &message : sentLog)
            if (message.command == command)
                list << message.data;
        return list;
    }

    void selectCell(int row, int column) const
    {
        // Select adds to the present selection without clearing it, so repeated calls build up a
        // multiple selection in call order, and selecting the same cell again changes nothing.
        table->selectionModel()->select(table->model()->index(row, column), QItemSelectionModel::Select);
    }
};

} // namespace

// The tests share no show or window: each one that needs them makes its own pair, so none depends
// on what an earlier one left behind.
class TestIOSetup : public QObject
{
    Q_OBJECT

private slots:
    // Applies to the whole run; cleanupTestCase is the counterpart and QtTest calls it after the
    // last test, also when tests have failed.
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void formsCarryTheirNamesAndColumns_data();
    void formsCarryTheirNamesAndColumns();
    void removeSendsEachSelectedObjectOnce_data();
    void removeSendsEachSelectedObjectOnce();
    void addSendsTheNextNameAndTheRowFollowsTheEcho_data();
    void addSendsTheNextNameAndTheRowFollowsTheEcho();
    void copySendsEachSelectedObject();
    void discoverSendsOneRequest();
    void nextAndPreviousWrapAndSurviveRemoval_data();
    void nextAndPreviousWrapAndSurviveRemoval();
    void headerDoubleClickOpensTheRowsObject();
    void buttonHotKeyCell();
    void switchStatusShowsTheTimeOfThePresentState_data();
    void switchStatusShowsTheTimeOfThePresentState();
    void actionStatusCellFollowsTheBackEnd();
    void ioStatusCellFollowsTheDevice_data();
    void ioStatusCellFollowsTheDevice();
    void reorderByDraggingSendsOneRequestAndKeepsTheDrop();
    void reorderElsewhereRebuildsInModelOrder();
    void reorderWithoutEchoRebuildsFromTheModel();
    void screenshots();
};

void TestIOSetup::formsCarryTheirNamesAndColumns_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QSize>("size");
    QTest::newRow("io") << int(KindIo) << "IO Setup"
                        << "ioTable" << QStringList{"Name", "Status", "IP"} << QList<int>{240, 140, 140}
                        << QSize(630, 350);
    QTest::newRow("actions") << int(KindAction) << "Actions Setup"
                             << "actionTable" << QStringList{"Name", "Status", "Description"}
                             << QList<int>{240, 150, 600} << QSize(763, 487);
    QTest::newRow("indicators") << int(KindIndicator) << "Indicators Setup"
                                << "indicatorTable" << QStringList{"Name", "Status", "Description"}
                                << QList<int>{240, 150, 600} << QSize(763, 487);
    // HotKey comes before Description here, so a button's Description is column 3, while for
    // actions and indicators it is column 2. The flag check and the remove rows below count on
    // this.
    QTest::newRow("buttons") << int(KindButton) << "Buttons Setup"
                             << "buttonTable" << QStringList{"Name", "Status", "HotKey", "Description"}
                             << QList<int>{240, 150, 150, 600} << QSize(763, 487);
}

void TestIOSetup::formsCarryTheirNamesAndColumns()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, tableName);
    QFETCH(QStringList, headers);
    QFETCH(QList<int>, widths);
    QFETCH(QSize, size);
    // One object is enough, as the cell checks read row 0 only; without it item(0, c) would be
    // null.
    SetupRig rig{SetupKind(kind), 1};
    QVERIFY(rig.settled());
    QCOMPARE(rig.window->windowTitle(), title);
    QCOMPARE(rig.table->objectName(), tableName);
    QCOMPARE(rig.window->size(), size);
    QCOMPARE(rig.table->columnCount(), headers.size());
    for (int c = 0; c < headers.size(); ++c) {
        QCOMPARE(rig.table->horizontalHeaderItem(c)->text(), headers.at(c));
        QCOMPARE(rig.table->columnWidth(c), widths.at(c));
    }
    // Read-only cells; Name selectable and left-aligned; Status and the
    // cell after it not selectable, a button's Description selectable.
    for (int c = 0; c < headers.size(); ++c) {
        const Qt::ItemFlags flags = rig.table->item(0, c)->flags();
        QVERIFY(!(flags & Qt::ItemIsEditable));
        // With three columns c never reaches 3, so Name alone may be selectable and the
        // Description of an action or indicator may not. With the four button columns both 0 and 3
        // are expected, and Status and HotKey are not.
        QCOMPARE(bool(flags & Qt::ItemIsSelectable), c == 0 || c == 3);
    }
    QCOMPARE(rig.table->item(0, 0)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    // The header item identifies the row by the uuid's 16 raw bytes, whereas the commands carry
    // the uuid as text.
    QCOMPARE(rig.table->verticalHeaderItem(0)->data(Qt::UserRole).toByteArray(),
             rig.backUuids().first().toRfc4122());
    QVERIFY(!rig.table->verticalHeaderItem(0)->icon().isNull());
    // Dragging rows is for the IO table alone; the reorder tests below depend on it.
    QCOMPARE(rig.table->verticalHeader()->sectionsMovable(), kind == KindIo);
}

void TestIOSetup::removeSendsEachSelectedObjectOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<QPoint>>("cells"); // (column, row) in selection order
    QTest::addColumn<QList<int>>("removed");  // rows, in the order sent
    // The kind's number goes into the row name to keep the four names distinct in the test output.
    for (int kind : {int(KindIo), int(KindAction), int(KindIndicator), int(KindButton)}) {
        const QByteArray name = QByteArray("three names, ") + QByteArray::number(kind);
        QTest::newRow(name.constData())
            << kind << QList<QPoint>{{0, 2}, {0, 0}, {0, 1}} << QList<int>{2, 0, 1};
    }
    // Two selected cells of the same row must lead to one command, not to one for each cell.
    QTest::newRow("name and description of one button")
        << int(KindButton) << QList<QPoint>{{0, 1}, {3, 1}} << QList<int>{1};
    QTest::newRow("name of one IO twice") << int(KindIo) << QList<QPoint>{{0, 1}, {0, 1}} << QList<int>{1};
    QTest::newRow("nothing selected") << int(KindAction) << QList<QPoint>{} << QList<int>{};
}

void TestIOSetup::removeSendsEachSelectedObjectOnce()
{
    QFETCH(int, kind);
    QFETCH(QList<QPoint>, cells);
    QFETCH(QList<int>, removed);
    // Braces are needed: with round brackets, SetupRig rig(SetupKind(kind)) would declare a
    // function instead of a variable.
    SetupRig rig{SetupKind(kind)};
    QVERIFY(rig.settled());
    // Taken before the click, because the row numbers in the data refer to this full list and the
    // back end's own list shrinks while the removals are carried out.
    const QList<QUuid> before = rig.backUuids();
    // The points hold (column, row) and selectCell takes (row, column), so y goes first.
    for (const QPoint &cell : cells)
        rig.selectCell(cell.y(), cell.x());
    rig.press("remove");
    const QList<QJsonObject> sent = rig.sent(rig.prefix + "-remove");
    QCOMPARE(sent.size(), removed.size());
    QList<QUuid> expected = before;
    // Selecting rows 2, 0 and 1 must send the uuids of before[2], before[0] and before[1], which
    // is selection order and not row order, and leaves expected empty. With only row 1 selected,
    // before[0] and before[2] remain.
    for (int i = 0; i < removed.size(); ++i) {
        QCOMPARE(sent.at(i).value("uuid").toString(), Utils::uuidToText(before.at(removed.at(i))));
        expected.removeOne(before.at(removed.at(i)));
    }
    // The rows go with the back end's echo only.
    QCOMPARE(rig.rowUuids(), before);
    QTRY_COMPARE_WITH_TIMEOUT(rig.rowUuids(), expected, 10000);
    QCOMPARE(rig.backUuids(), expected);
}

void TestIOSetup::addSendsTheNextNameAndTheRowFollowsTheEcho_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("io") << int(KindIo);
    QTest::newRow("action") << int(KindAction);
    QTest::newRow("indicator") << int(KindIndicator);
    QTest::newRow("button") << int(KindButton);
}

void TestIOSetup::addSendsTheNextNameAndTheRowFollowsTheEcho()
{
    QFETCH(int, kind);
    SetupRig rig{SetupKind(kind)};
    QVERIFY(rig.settled());
    rig.press("add");
    rig.press("add");
    const QList<QJsonObject> sent = rig.sent(rig.prefix + "-add");
    // Both clicks came before the event loop ran again, so two commands have left but the row
    // count below is still 3. Waiting then lets the echoes in, and 3 + 2 gives 5.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(rig.table->rowCount(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(rig.table->rowCount(), 5, 10000);
    QVERIFY(rig.settled());
    // The name sent is the one the container chose after its last member.
    const QString name = sent.first().value("name").toString();
    QVERIFY(!name.isEmpty());
    // The mirror still held three members at the second click, so both commands propose the same
    // name, for example "IO 4" twice.
    QCOMPARE(name, sent.at(1).value("name").toString());
    QCOMPARE(name, QStringList({"IO 4", "Action 4", "Indicator 4", "Button 4"}).at(kind));
}

void TestIOSetup::copySendsEachSelectedObject()
{
    SetupRig rig(KindAction);
    QVERIFY(rig.settled());
    const QList<QUuid> before = rig.backUuids();
    // Row 2 is selected before row 0 so that sending in selection order can be told apart from
    // sending in row order.
    rig.selectCell(2, 0);
    rig.selectCell(0, 0);
    rig.press("copy");
    const QList<QJsonObject> sent = rig.sent("action-copy");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).value("uuid").toString(), Utils::uuidToText(before.at(2)));
    QCOMPARE(sent.at(1).value("uuid").toString(), Utils::uuidToText(before.at(0)));
    QTRY_COMPARE_WITH_TIMEOUT(rig.table->rowCount(), 5, 10000);
    QVERIFY(rig.settled());
}

void TestIOSetup::discoverSendsOneRequest()
{
    SetupRig rig(KindIo);
    QVERIFY(rig.settled());
    // Drops whatever building the rig has sent, so the size check below proves that the click
    // sends this one command and no other.
    rig.sentLog.clear();
    rig.press("discover");
    QCOMPARE(rig.sentLog.size(), 1);
    QCOMPARE(rig.sentLog.first().command, QStringLiteral("io-discover-all"));
    QCOMPARE(rig.sentLog.first().data, QJsonObject());
    QCOMPARE(rig.table->rowCount(), 3);
}

void TestIOSetup::nextAndPreviousWrapAndSurviveRemoval_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("io") << int(KindIo);
    QTest::newRow("action") << int(KindAction);
    QTest::newRow("indicator") << int(KindIndicator);
    QTest::newRow("button") << int(KindButton);
}

void TestIOSetup::nextAndPreviousWrapAndSurviveRemoval()
{
    QFETCH(int, kind);
    SetupRig rig{SetupKind(kind)};
    QVERIFY(rig.settled());
    const QList<QUuid> list = rig.backUuids();
    // takeFirst() in the checks below empties the spy again, so each check sees the signal of the
    // step just before it.
    QSignalSpy opened(rig.table, SIGNAL(openUuid(QUuid)));
    // Nothing remembered yet: nothing opens.
    rig.invoke("next" + rig.slotWord());
    rig.invoke("previous" + rig.slotWord());
    QCOMPARE(opened.count(), 0);

    // Emitting the header's signal directly takes the place of a mouse double click; it also makes
    // the row's object the remembered one that next and previous start from.
    rig.table->verticalHeader()->sectionDoubleClicked(2);
    QCOMPARE(opened.takeFirst().at(0).toUuid(), list.at(2));
    // Row 2 is the last, so next wraps to row 0. The following previous then starts from row 0 and
    // wraps back to 2, which shows that stepping moves the remembered object as well.
    rig.invoke("next" + rig.slotWord());
    QCOMPARE(opened.takeFirst().at(0).toUuid(), list.at(0));
    rig.invoke("previous" + rig.slotWord());
    QCOMPARE(opened.takeFirst().at(0).toUuid(), list.at(2));

    // The remembered object goes: next opens the list's second, previous
    // its last.
    rig.table->verticalHeader()->sectionDoubleClicked(0);
    QCOMPARE(opened.takeFirst().at(0).toUuid(), list.at(0));
    rig.selectCell(0, 0);
    rig.press("remove");
    // Stepping must wait until the mirror has lost the object. What is left is the old rows 1 and
    // 2, now at places 0 and 1.
    QTRY_COMPARE_WITH_TIMEOUT(rig.mirrorUuids().size(), 2, 10000);
    rig.invoke("next" + rig.slotWord());
    QCOMPARE(opened.takeFirst().at(0).toUuid(), list.at(2));
    // The step before has made the old row 2 the remembered object, so previous goes from place 1
    // to place 0, the old row 1.
    rig.invoke("previous" + rig.slotWord());
    QCOMPARE(opened.takeFirst().at(0).toUuid(), list.at(1));
}

void TestIOSetup::headerDoubleClickOpensTheRowsObject()
{
    SetupRig rig(KindIndicator);
    QVERIFY(rig.settled());
    // The spy sits on the window and not on the table, so this also covers the signal being passed
    // on from the table.
    QSignalSpy opened(rig.window.get(), SIGNAL(openUuid(QUuid)));
    rig.table->verticalHeader()->sectionDoubleClicked(1);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().at(0).toUuid(), rig.backUuids().at(1));
    // The rig has rows 0 to 2; -1 and 7 lie outside on either side and must open nothing, so the
    // count stays at 1.
    rig.table->verticalHeader()->sectionDoubleClicked(-1);
    rig.table->verticalHeader()->sectionDoubleClicked(7);
    QCOMPARE(opened.count(), 1);
}

void TestIOSetup::buttonHotKeyCell()
{
    SetupRig rig(KindButton, 2);
    QVERIFY(rig.settled());
    Button *back = rig.pair->backEnd()->keypad()->getButtons().at(1);
    back->setHotkey(QStringLiteral("f"), false);
    // The mirror has its own Button object, so it is looked up by the uuid both sides share.
    Button *mirror = rig.pair->mirror()->keypad()->getButton(back->getUuid());
    QTRY_VERIFY_WITH_TIMEOUT(!mirror->getHotkey().isEmpty(), 10000);
    QCOMPARE(rig.table->item(0, 2)->text(), QString());
    // Read without further waiting: the cell must be up to date as soon as the mirror's button has
    // its key.
    QCOMPARE(rig.table->item(1, 2)->text(), mirror->getHotkeyText());
    QVERIFY(!rig.table->item(1, 2)->text().isEmpty());
    QCOMPARE(rig.table->item(1, 0)->text(), mirror->getNameText());
}

void TestIOSetup::switchStatusShowsTheTimeOfThePresentState_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QTime>("on");
    QTest::addColumn<QTime>("off");
    QTest::addColumn<QString>("text");
    // An invalid QTime stands for a switch that never happened. The text then has no time but
    // keeps the space after the word, and the comparison is exact.
    QTest::newRow("never switched") << false << QTime() << QTime() << "OFF ";
    QTest::newRow("on, never off") << true << QTime(14, 3, 7) << QTime() << "ON at 14:03:07";
    QTest::newRow("off after on") << false << QTime(10, 0, 0) << QTime(11, 30, 0) << "OFF at 11:30:00";
    // Went on at 23:59 and off at 00:01. Picking the later clock time would show 23:59, so the
    // text has to follow the present state and take the time that belongs to it.
    QTest::newRow("off past midnight") << false << QTime(23, 59, 0) << QTime(0, 1, 0) << "OFF at 00:01:00";
    QTest::newRow("on past midnight") << true << QTime(0, 2, 0) << QTime(23, 58, 0) << "ON at 00:02:00";
}

void TestIOSetup::switchStatusShowsTheTimeOfThePresentState()
{
    QFETCH(bool, active);
    QFETCH(QTime, on);
    QFETCH(QTime, off);
    QFETCH(QString, text);
    QCOMPARE(SetupTable::switchStatusText(active, on.isValid(), on, off.isValid(), off), text);
}

void TestIOSetup::actionStatusCellFollowsTheBackEnd()
{
    SetupRig rig(KindAction, 2);
    QVERIFY(rig.settled());
    QCOMPARE(rig.table->item(1, 1)->text(), QStringLiteral("OFF "));
    Action *mirror = rig.pair->mirror()->rules()->getActions().at(1);
    // The status is fed straight into the mirror's action, not sent by the back end, so the cell
    // can be compared at once without waiting.
    mirror->statusFromJson(QJsonObject{{"uuid", Utils::uuidToText(mirror->getUuid())},
                                       {"is-active", true},
                                       {"active-triggered", true},
                                       {"active-time", "23:59:00"}});
    QCOMPARE(rig.table->item(1, 1)->text(), QStringLiteral("ON at 23:59:00"));
    // The new time is earlier on the clock than the 23:59:00 shown before, and must still replace
    // it because the action is now off.
    mirror->statusFromJson(QJsonObject{{"uuid", Utils::uuidToText(mirror->getUuid())},
                                       {"is-active", false},
                                       {"deactive-triggered", true},
                                       {"deactive-time", "00:01:00"}});
    QCOMPARE(rig.table->item(1, 1)->text(), QStringLiteral("OFF at 00:01:00"));
    // Row 0 got no message and must be unchanged, which shows that an update reaches its own row
    // only.
    QCOMPARE(rig.table->item(0, 1)->text(), QStringLiteral("OFF "));
}

void TestIOSetup::ioStatusCellFollowsTheDevice_data()
{
    QTest::addColumn<int>("dark");
    QTest::newRow("light") << 0;
    QTest::newRow("dark") << 1;
}

void TestIOSetup::ioStatusCellFollowsTheDevice()
{
    QFETCH(int, dark);
    // Made without SetupRig, whose hook would overwrite the IO's address as it is added; this IO
    // has to point at the fake device.
    auto pair = MirrorPair::create(MirrorPair::LogicModule);
    auto device = std::make_unique<FakeIoDevice>(QStringLiteral("127.0.0.31"));
    QVERIFY(device->start());
    IO *back = pair->backEnd()->items()->addIo(false);
    back->setInformation(IO::ColIp, QStringLiteral("127.0.0.31"), false);
    back->setInformation(IO::ColPort, device->port(), false);
    back->newDatablock(false);
    // The mirror's list has to hold the IO before first() is called on it and before the window
    // builds its row.
    QTRY_COMPARE_WITH_TIMEOUT(pair->mirror()->items()->ios()->size(), 1, 10000);
    IO *mirror = pair->mirror()->items()->ios()->first();

    IOSetup setup;
    setup.setItems(pair->mirror()->items(), dark);
    // The same item is read to the end of the test, so this relies on status changes updating the
    // cell in place and not replacing the row.
    QTableWidgetItem *status = setup.table()->item(0, 1);
    // Text and both colours must match in the same moment, so a cell with the new text but the old
    // colours does not pass. The item is read afresh on every call, which lets the lambda be
    // polled.
    const auto shows = [&](const QString &text, Utils::StatusLevel level) {
        return status->text() == text && status->background().color() == Utils::statusColour(level, dark) &&
               status->foreground().color() == Utils::statusTextColour(level, dark);
    };
    QTRY_VERIFY_WITH_TIMEOUT(shows("CONNECTED", Utils::StatusOK), 20000);
    QCOMPARE(mirror->statusText(), QStringLiteral("CONNECTED"));
    QTRY_COMPARE_WITH_TIMEOUT(setup.table()->item(0, 2)->text(), QStringLiteral("127.0.0.31"), 10000);
    // The device becomes unreachable: the link goes to a port where nothing
    // listens any more.
    quint16 deadPort = 0;
    {
        // Listening without a port number picks a free one. The server is destroyed at the end of
        // this block, so the number stays known while nothing listens on it.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress(QStringLiteral("127.0.0.31"))));
        deadPort = closed.serverPort();
    }
    back->setInformation(IO::ColPort, deadPort, false);
    QTRY_VERIFY2_WITH_TIMEOUT(shows("--", Utils::StatusOffline),
                              qPrintable(status->text() + " back end " + back->statusText()), 20000);
    // Up again.
    back->setInformation(IO::ColPort, device->port(), false);
    QTRY_VERIFY_WITH_TIMEOUT(shows("CONNECTED", Utils::StatusOK), 20000);
    // The palette of the window's theme: white on #353535 in the dark one.
    QCOMPARE(status->background().color(), QColor(dark ? "#353535" : "#ffffff"));
    QCOMPARE(status->foreground().color(), QColor(dark ? "#ffffff" : "#000000"));
}

void TestIOSetup::reorderByDraggingSendsOneRequestAndKeepsTheDrop()
{
    SetupRig rig(KindIo);
    QVERIFY(rig.settled());
    const QList<QUuid> before = rig.backUuids();
    auto *table = static_cast<IOTable *>(rig.table);
    rig.pair->clearRecord();
    // The arguments are places on screen, from 2 to 0, and the header reports the move as it does
    // after a drag with the mouse.
    table->verticalHeader()->moveSection(2, 0);
    const QList<QJsonObject> sent = rig.sent("io-reorder");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("from").toInt(), 2);
    QCOMPARE(sent.first().value("to").toInt(), 0);
    // Moving place 2 to place 0 shifts the other two down by one: 0, 1, 2 becomes 2, 0, 1.
    QTRY_COMPARE_WITH_TIMEOUT(rig.mirrorUuids(), (QList<QUuid>{before.at(2), before.at(0), before.at(1)}),
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(!table->awaitsReorderEcho(), 10000);
    // Left as dropped: the moved section stays first on screen.
    QCOMPARE(table->verticalHeader()->logicalIndex(0), 2);
    // Still one after the echo: taking in the echo must not send a further request.
    QCOMPARE(rig.sent("io-reorder").size(), 1);
    QCOMPARE(table->rowCount(), 3);
}

void TestIOSetup::reorderElsewhereRebuildsInModelOrder()
{
    SetupRig rig(KindIo);
    QVERIFY(rig.settled());
    const QList<QUuid> before = rig.backUuids();
    // Moves the first IO from place 0 to place 2, so 0, 1, 2 becomes 1, 2, 0. No drag is pending
    // in this window, so the rows themselves have to change order.
    rig.pair->backEnd()->items()->reorderIo(rig.pair->backEnd()->items()->ios()->first(), 0, 2, false);
    const QList<QUuid> after{before.at(1), before.at(2), before.at(0)};
    QTRY_COMPARE_WITH_TIMEOUT(rig.rowUuids(), after, 10000);
    QCOMPARE(rig.table->item(2, 0)->text(), QStringLiteral("IO 1"));
    // Rebuilding in answer to the back end must not be taken for a drag and sent back as a
    // request.
    QCOMPARE(rig.sent("io-reorder").size(), 0);
}

void TestIOSetup::reorderWithoutEchoRebuildsFromTheModel()
{
    SetupRig rig(KindIo);
    QVERIFY(rig.settled());
    const QList<QUuid> before = rig.backUuids();
    auto *table = static_cast<IOTable *>(rig.table);
    // Set before the move, so the request is swallowed and the table waits for an echo that does
    // not come.
    rig.pair->setDroppedCommands({"io-reorder"});
    table->verticalHeader()->moveSection(2, 0);
    QVERIFY(table->awaitsReorderEcho());
    QTRY_COMPARE_WITH_TIMEOUT(rig.pair->droppedCommands().size(), 1, 10000);
    // Without the echo the rows return to the list's order...
    QTRY_VERIFY_WITH_TIMEOUT(!table->awaitsReorderEcho(), 10000);
    QCOMPARE(rig.rowUuids(), before);
    // Putting the rows back is not enough; the header section moved by the drag has to return to
    // its place too.
    QCOMPARE(table->verticalHeader()->logicalIndex(0), 0);
    // ...and a reorder made elsewhere afterwards is shown.
    rig.pair->setDroppedCommands({});
    // Moves the second IO to the front, giving 1, 0, 2. It shows only if the table has really
    // stopped waiting for its own echo.
    rig.pair->backEnd()->items()->reorderIo(rig.pair->backEnd()->items()->ios()->at(1), 1, 0, false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.rowUuids(), (QList<QUuid>{before.at(1), before.at(0), before.at(2)}),
                              10000);
}

void TestIOSetup::screenshots()
{
    for (int kind : {int(KindIo), int(KindAction), int(KindIndicator), int(KindButton)}) {
        // A fresh rig for each kind, destroyed at the end of the pass; the images are named
        // iosetup_io, iosetup_action and so on.
        SetupRig rig{SetupKind(kind)};
        QVERIFY(rig.settled());
        const QString name = QStringLiteral("iosetup_") + rig.prefix;
        QVERIFY(saveScreenshot(rig.window.get(), name));
    }
}

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestIOSetup)
#include "tst_iosetup.moc"
