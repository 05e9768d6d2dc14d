// test-labels: gui
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "show/area.h"
#include "show/showdata.h"
#include "show/ui/zonesettings.h"
#include "show/ui/zonesetup.h"
#include "show/ui/zonetable.h"
#include "show/zone.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <memory>

namespace {

// Drives the zone list and the zone editor with simulated mouse and key events, and checks both
// what they show and what they ask of the back end. Each test row gets a new ZoneWorld, and its
// message record is cleared once the mirror has filled, so a test starts from zero recorded
// commands. A test then clicks, reads the recorded commands and polls until the back end's answer
// has come through the mirror to the widgets. The double-click helpers first wait for the view to
// be laid out, so tests that use them show their window beforehand.
QString text(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

// A back end with three devices, two groups, two constructs and the zones
// A (listing this station, holding device 1 and construct 2), B and C,
// mirrored to a front end: the zone windows work on the mirror's area with
// the mirror's own station uuid, and every edit must pass the back end.
struct ZoneWorld
{
    // Fills the back end completely before connecting, so the mirror takes over a finished state.
    // The mirror's contents arrive through the event loop, so whoever builds a ZoneWorld must wait
    // for them before using zone().
    ZoneWorld()
    {
        pair = MirrorPair::create(MirrorPair::NoModule, false);
        ShowData *back = pair->backEnd();
        Items *items = back->items();
        ShowSettings *settings = back->showSettings();
        for (int i = 1; i <= 3; ++i)
            items->appendDevice(new Device(items, QStringLiteral("Device %1").arg(i), false, settings,
                                           QStringLiteral("127.0.16.%1").arg(i), 502, QString()));
        for (int i = 1; i <= 2; ++i)
            items->appendGroup(
                new Group(items, QStringLiteral("Group %1").arg(i), false, items->devices(), QString()));
        for (int i = 1; i <= 2; ++i)
            items->appendConstruct(new Construct(items, QStringLiteral("Construct %1").arg(i), false,
                                                 settings, items->devices(), items->constructRoots(),
                                                 QString()));
        // The uuid comes from the mirror's area but is added to a zone of the back end below. That
        // makes the windows, which work on the mirror, find their own station in zone A.
        station = pair->mirror()->area()->stationUuid();
        for (const char *name : {"A", "B", "C"})
            back->area()->newZone(false)->setName(QString::fromLatin1(name), false);
        // Zones keep the order they were created in, so index 0 is A, 1 is B and 2 is C. The tests
        // rely on these indexes.
        Zone *a = back->area()->zones().at(0);
        a->addClient(station, false);
        a->addDevice(items->devices()->at(0), false);
        // Index 1 is "Construct 2", a different position from the device's, so a mix-up of row and
        // member shows in the editor's lists.
        a->addConstruct(items->constructs()->at(1), false);
        pair->connectMirror();
    }

    Area *area() const { return pair->mirror()->area(); }
    Area *backArea() const { return pair->backEnd()->area(); }
    Zone *zone(int i) const { return area()->zones().at(i); }
    // The two ends hold separate Zone objects for the same zone, and the uuid is what links them.
    // A mirror zone has to be translated here before it is passed to a call on the back end's
    // area.
    Zone *backZone(const Zone *mirrorZone) const { return backArea()->zoneByUuid(mirrorZone->uuid()); }
    // The commands the back end received, as "command uuid-of-zone".
    QStringList sent() const
    {
        QStringList lines;
        // Reads the whole record since the last clearRecord(), in order of arrival, so comparing
        // the result checks the number and order of commands too. A command without a uuid field
        // gives a line that ends in a space.
        for (const MirrorPair::Message &m : pair->toBackEnd())
            lines << m.command + QLatin1Char(' ') + m.data.value(QStringLiteral("uuid")).toString();
        return lines;
    }
    // A few event loop turns, for anything queued to pass.
    static void settle()
    {
        // processEvents() returns once the pending events are handled, without waiting for more.
        // Repeating it lets through events that were themselves queued by an earlier turn.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Whether nothing reached the back end over a few event loop turns.
    bool nothingSent() const
    {
        // The turns must come before the look at the record: an empty record straight after a
        // click could just mean that the request is still queued.
        settle();
        return pair->toBackEnd().isEmpty();
    }

    std::unique_ptr<MirrorPair> pair;
    QUuid station;
};

// A double-click as a mouse gives it: press, release, double-click,
// release (an item view acts on a double-click only at the index pressed).
void doubleClickAt(QWidget *viewport, const QPoint &at)
{
    // The events go to the viewport because that is where an item view receives its mouse input,
    // and the point is in viewport coordinates, as visualItemRect() gives them.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

// A view lays its items out once shown and its events are handled: wait
// until the point to click lies inside its viewport.
void waitLaidOut(QAbstractItemView *view, const std::function<QRect()> &rect)
{
    // The rectangle is passed as a function so that each poll measures it again. A value taken
    // once before layout would stay empty or outdated until the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(
        view->isVisible() && !rect().isEmpty() && view->viewport()->rect().contains(rect().center()), 10000);
}

void doubleClickCell(QTableWidget *table, int row, int column)
{
    waitLaidOut(table, [=] { return table->visualItemRect(table->item(row, column)); });
    // Measured again after the wait, since the geometry may have changed while events were
    // handled.
    const QRect rect = table->visualItemRect(table->item(row, column));
    doubleClickAt(table->viewport(), rect.center());
}

void doubleClickHeader(QTableWidget *table, int row)
{
    // The row header is a view of its own with its own viewport, so the click goes there and not
    // to the table's. The wait uses the cell in column 0, which shares the row's height and
    // position.
    QHeaderView *header = table->verticalHeader();
    waitLaidOut(table, [=] { return table->visualItemRect(table->item(row, 0)); });
    // Aims at the middle of the section: one that starts at 60 and is 30 high is clicked at y =
    // 75. The viewport position already takes scrolling into account.
    const QPoint at(header->width() / 2, header->sectionViewportPosition(row) + header->sectionSize(row) / 2);
    doubleClickAt(header->viewport(), at);
}

void doubleClickItem(QListWidget *list, int row)
{
    // The list has to be on the tab page in front. On a hidden page isVisible() stays false and
    // the wait runs into its timeout.
    waitLaidOut(list, [=] { return list->visualItemRect(list->item(row)); });
    const QRect rect = list->visualItemRect(list->item(row));
    doubleClickAt(list->viewport(), rect.center());
}

QStringList itemTexts(const QListWidget *list)
{
    // Keeps row order, so comparisons with the result check the order of the entries as well as
    // their texts.
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

// Qt Test pairs each function with the one of the same name ending in _data and runs it once per
// row, with init() before and cleanup() after each row. Rows therefore cannot see each other's
// edits.
class ZoneWindowsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZoneWorld> m_world;

    // Finds a widget at any depth by type and object name, so the names used in the tests must
    // match those set in the forms. A missing child ends the whole run with its name instead of
    // leading to a null pointer in the test.
    template <typename T> static T *child(QWidget *form, const char *name)
    {
        T *widget = form->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }

private slots:
    // Runs once before the first test, with releaseDevices() as its counterpart after the last
    // one; init() and cleanup() run in between for each row.
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }
    void init()
    {
        m_world = std::make_unique<ZoneWorld>();
        // zone(i) indexes the mirror's list, so the three zones must have arrived before a test
        // may use it.
        QTRY_COMPARE_WITH_TIMEOUT(m_world->area()->zones().size(), 3, 10000);
        // Drops what the mirror sent while connecting, so that sent() and nothingSent() tell only
        // of the test's own actions. It has to follow the wait above.
        m_world->pair->clearRecord();
    }
    // The windows are local to the test functions, so they are already destroyed when the areas
    // they refer to go away here.
    void cleanup() { m_world.reset(); }

    // --- Zone list ------------------------------------------------------

    void listRowsFollowTheArea()
    {
        ZoneSetup setup(m_world->area());
        QCOMPARE(setup.windowTitle(), QStringLiteral("Zones Setup"));
        QCOMPARE(setup.size(), QSize(763, 487));
        ZoneTable *table = setup.table();
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
        QCOMPARE(table->columnWidth(1), 150);
        QCOMPARE(table->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            const Zone *zone = m_world->zone(row);
            const QTableWidgetItem *header = table->verticalHeaderItem(row);
            // The header carries the zone's uuid as its 16 raw bytes, with an icon and no text.
            // This is what ties a row to a zone, independent of its name or position.
            QCOMPARE(header->data(Qt::UserRole).toByteArray(), zone->uuid().toRfc4122());
            QCOMPARE(header->text(), QString());
            QVERIFY(!header->icon().isNull());
            // 'A' + row gives A, B and C for rows 0 to 2. Only row 0 expects "IN ZONE", as the
            // station was added to zone A alone.
            QCOMPARE(table->item(row, 0)->text(), QString(QLatin1Char('A' + row)));
            QCOMPARE(table->item(row, 1)->text(),
                     row == 0 ? QStringLiteral("IN ZONE") : QStringLiteral(" -- "));
            QVERIFY(table->item(row, 0)->flags() & Qt::ItemIsSelectable);
            QVERIFY(!(table->item(row, 0)->flags() & Qt::ItemIsEditable));
            // Status cells must not be selectable: copy and remove work on the selected cells, and
            // a status cell must not count as a choice of its zone.
            QVERIFY(!(table->item(row, 1)->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEditable)));
        }
        QVERIFY(saveScreenshot(&setup, QStringLiteral("zone_list")));

        // A zone the back end adds later comes last; a removed one goes.
        QTest::mouseClick(child<QPushButton>(&setup, "addZone"), Qt::LeftButton);
        // The click sends a request, and the new row appears only when the back end's new zone
        // reaches the mirror, hence the polling.
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 4, 10000);
        QCOMPARE(m_world->pair->commandsToBackEnd(), QStringList{QStringLiteral("zone-add")});
        QCOMPARE(table->rowUuid(3), m_world->zone(3)->uuid());
        QCOMPARE(table->item(3, 0)->text(), m_world->zone(3)->name());
        // The uuid is copied out first because the mirror's Zone object goes away with the
        // removal. It is still needed below to check that rowOf() gives -1 for a zone that is
        // gone.
        const QUuid b = m_world->zone(1)->uuid();
        m_world->backArea()->removeZone(m_world->backArea()->zoneByUuid(b), false);
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 3, 10000);
        QCOMPARE(table->rowOf(b), -1);
        // With B removed from A, B, C and the added zone, C moves up from row 2 to row 1.
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("C"));
    }

    // A Status double-click joins or leaves (one request each, the cell
    // changes only on the echo); a Name double-click does nothing.
    void statusDoubleClickJoinsAndLeaves()
    {
        ZoneSetup setup(m_world->area());
        // Needed for the double-click helpers, which wait for the table to be visible.
        setup.show();
        ZoneTable *table = setup.table();
        const QString b = text(m_world->zone(1)->uuid());

        doubleClickCell(table, 1, ZoneTable::NameColumn);
        QVERIFY(m_world->nothingSent());

        doubleClickCell(table, 1, ZoneTable::StatusColumn);
        // Read before the event loop runs again, so this proves that the click itself leaves the
        // cell alone. The polling line after it then waits for the echo.
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral(" -- "));
        QTRY_COMPARE_WITH_TIMEOUT(table->item(1, 1)->text(), QStringLiteral("IN ZONE"), 10000);
        QCOMPARE(m_world->sent(), QStringList{QStringLiteral("zone-add-client ") + b});
        QCOMPARE(m_world->pair->toBackEnd().at(0).data.value("client-uuid").toString(),
                 text(m_world->station));

        doubleClickCell(table, 1, ZoneTable::StatusColumn);
        QTRY_COMPARE_WITH_TIMEOUT(table->item(1, 1)->text(), QStringLiteral(" -- "), 10000);
        // The record is not cleared between the two double-clicks, so it holds both requests in
        // order. The same cell sends the opposite command once the zone lists the station.
        QCOMPARE(m_world->sent(), (QStringList{QStringLiteral("zone-add-client ") + b,
                                               QStringLiteral("zone-remove-client ") + b}));
    }

    // Copy and remove act on the zones of the selected cells, each once,
    // in selection order.
    void copyAndRemoveSelected_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<QPoint>>("cells"); // (row, column) as (x, y)
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("zones");
        // Row 2 is selected before row 0, so the copies must be requested for C and then A.
        // Sorting by row would give A first and fail here.
        QTest::newRow("copy two, in selection order")
            << "copyZone" << QList<QPoint>{{2, 0}, {0, 0}} << "zone-copy" << QList<int>{2, 0};
        QTest::newRow("copy nothing selected")
            << "copyZone" << QList<QPoint>{} << "zone-copy" << QList<int>{};
        QTest::newRow("remove one") << "removeZone" << QList<QPoint>{{1, 0}} << "zone-remove"
                                    << QList<int>{1};
        // Column 1 is the status column, whose cells lack the selectable flag. The selection model
        // leaves such a cell out of its selected indexes, so the button finds nothing to remove.
        QTest::newRow("status cells are not selected")
            << "removeZone" << QList<QPoint>{{1, 1}} << "zone-remove" << QList<int>{};
    }
    void copyAndRemoveSelected()
    {
        QFETCH(QString, button);
        QFETCH(QList<QPoint>, cells);
        QFETCH(QString, command);
        QFETCH(QList<int>, zones);
        ZoneSetup setup(m_world->area());
        ZoneTable *table = setup.table();
        // Selects through the model, which needs no visible window. The plain Select flag adds to
        // the selection without clearing it, so the cells build up in the listed order.
        for (const QPoint &cell : cells)
            table->selectionModel()->select(table->model()->index(cell.x(), cell.y()),
                                            QItemSelectionModel::Select);
        QTest::mouseClick(child<QPushButton>(&setup, button.toLatin1().constData()), Qt::LeftButton);
        QStringList expected;
        // The uuids are collected before events are handled again. Once the removal of B is
        // echoed, zone(1) would be C and the expected line would name the wrong zone.
        for (int zone : zones)
            expected << command + QLatin1Char(' ') + text(m_world->zone(zone)->uuid());
        if (expected.isEmpty()) {
            QVERIFY(m_world->nothingSent());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_world->sent().size(), expected.size(), 10000);
        QCOMPARE(m_world->sent(), expected);
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), m_world->area()->zones().size(), 10000);
    }

    // A row-header double-click opens that zone's editor; stepping wraps
    // over the area's order from the current zone.
    void headerOpensAndStepping_data()
    {
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("expected");
        // The test first makes C current, index 2 of three zones. Next goes from 2 round to 0,
        // which is A, and previous goes from 2 to 1, which is B.
        QTest::newRow("next after C is A") << true << 0;
        QTest::newRow("previous before C is B") << false << 1;
    }
    void headerOpensAndStepping()
    {
        QFETCH(bool, next);
        QFETCH(int, expected);
        ZoneSetup setup(m_world->area());
        setup.show();
        ZoneTable *table = setup.table();
        QSignalSpy opened(&setup, &ZoneSetup::openUuid);
        table->nextZone();
        QCOMPARE(opened.count(), 0); // no current zone yet

        // The double-click does two things that stepping builds on: it emits openUuid once and
        // makes C the current zone.
        doubleClickHeader(table, 2);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toUuid(), m_world->zone(2)->uuid());
        QCOMPARE(table->currentZone(), m_world->zone(2));
        // A section of -1 stands for no row and must not emit, so the count stays at 1.
        table->verticalZoneHeaderDoubleClicked(-1);
        QCOMPARE(opened.count(), 1);

        next ? table->nextZone() : table->previousZone();
        QCOMPARE(opened.count(), 2);
        QCOMPARE(opened.at(1).at(0).toUuid(), m_world->zone(expected)->uuid());
        // Opening and stepping are matters of the windows alone and must not cause a request.
        QVERIFY(m_world->nothingSent());
    }

    // --- Zone editor ----------------------------------------------------

    void editorForm()
    {
        ZoneSettings editor;
        QCOMPARE(editor.size(), QSize(560, 486));
        editor.setZone(m_world->zone(0));
        // The editor was not shown explicitly: setZone() itself brings it up.
        QVERIFY(editor.isVisible());
        QCOMPARE(editor.windowTitle(), QStringLiteral("Modify zone A"));
        QCOMPARE(child<QTabWidget>(&editor, "tabWidget")->currentIndex(), 2);
        QCOMPARE(child<QLineEdit>(&editor, "zoneName")->text(), QStringLiteral("A"));
        // The lists of all items also contain the zone's members, so "Device 1" and "Construct 2"
        // appear both here and in the zone's own lists below.
        QCOMPARE(itemTexts(child<QListWidget>(&editor, "allDevicesList")),
                 (QStringList{"Device 1", "Device 2", "Device 3"}));
        QCOMPARE(itemTexts(child<QListWidget>(&editor, "allGroupsList")),
                 (QStringList{"Group 1", "Group 2"}));
        QCOMPARE(itemTexts(child<QListWidget>(&editor, "allConstructsList")),
                 (QStringList{"Construct 1", "Construct 2"}));
        QCOMPARE(itemTexts(child<QListWidget>(&editor, "zoneDeviceList")), QStringList{"Device 1"});
        QCOMPARE(itemTexts(child<QListWidget>(&editor, "zoneGroupsList")), QStringList());
        QCOMPARE(itemTexts(child<QListWidget>(&editor, "zoneConstructsList")), QStringList{"Construct 2"});
        // The zone has one construct, so its index 0 is "Construct 2". The list item must carry
        // that construct's uuid, which a double-click needs to name the member.
        const Construct *second = m_world->area()->zones().at(0)->constructs().at(0);
        QCOMPARE(child<QListWidget>(&editor, "zoneConstructsList")->item(0)->data(Qt::UserRole).toByteArray(),
                 second->uuid().toRfc4122());
        QVERIFY(saveScreenshot(&editor, QStringLiteral("zone_editor")));
    }

    // Both text states, and the button's one request with the texts
    // switching only on the echo.
    void editorClientButton_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("infoAfter");
        QTest::addColumn<QString>("buttonAfter");
        const QString in = QStringLiteral("This BRX app belongs to zone ");
        const QString out = QStringLiteral("This BRX app DOES NOT belong to zone ");
        const QString remove = QStringLiteral("Remove Client from Zone");
        const QString add = QStringLiteral("Add Client to Zone");
        // Each row ends in the texts the other state starts with: leaving A shows the "DOES NOT"
        // text and offers to add, and joining B does the reverse.
        QTest::newRow("in zone A") << 0 << in + "A" << remove << "zone-remove-client" << out + "A" << add;
        QTest::newRow("not in zone B") << 1 << out + "B" << add << "zone-add-client" << in + "B" << remove;
    }
    void editorClientButton()
    {
        QFETCH(int, zone);
        QFETCH(QString, info);
        QFETCH(QString, button);
        QFETCH(QString, command);
        QFETCH(QString, infoAfter);
        QFETCH(QString, buttonAfter);
        ZoneSettings editor;
        editor.setZone(m_world->zone(zone));
        auto *label = child<QLabel>(&editor, "inZoneInfo");
        auto *push = child<QPushButton>(&editor, "addRemoveZone");
        QCOMPARE(label->text(), info);
        QCOMPARE(push->text(), button);
        QTest::mouseClick(push, Qt::LeftButton);
        // Still the old text, as no events have been handled since the click. A button that
        // switched its texts by itself would fail here.
        QCOMPARE(label->text(), info);
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), infoAfter, 10000);
        // Checked without polling, so both texts must switch in the same update.
        QCOMPARE(push->text(), buttonAfter);
        QCOMPARE(m_world->sent(),
                 QStringList{command + QLatin1Char(' ') + text(m_world->zone(zone)->uuid())});
    }

    // Double-clicks add from the right-hand lists and remove from the
    // zone's lists, one request each, also for a member added again.
    void editorMembership_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("zoneList");
        QTest::addColumn<QStringList>("members");
        // Row 2 of all devices is "Device 3". Zone A already holds "Device 1", so the new member
        // comes second.
        QTest::newRow("add device") << "allDevicesList" << 2 << "zone-add-device"
                                    << "zoneDeviceList" << QStringList{"Device 1", "Device 3"};
        // Row 0 is already a member. The request is sent all the same, but the zone must not list
        // the device twice.
        QTest::newRow("add a member again") << "allDevicesList" << 0 << "zone-add-device"
                                            << "zoneDeviceList" << QStringList{"Device 1"};
        QTest::newRow("add group") << "allGroupsList" << 1 << "zone-add-group"
                                   << "zoneGroupsList" << QStringList{"Group 2"};
        QTest::newRow("remove construct") << "zoneConstructsList" << 0 << "zone-remove-construct"
                                          << "zoneConstructsList" << QStringList();
        QTest::newRow("remove device") << "zoneDeviceList" << 0 << "zone-remove-device"
                                       << "zoneDeviceList" << QStringList();
    }
    void editorMembership()
    {
        QFETCH(QString, list);
        QFETCH(int, row);
        QFETCH(QString, command);
        QFETCH(QString, zoneList);
        QFETCH(QStringList, members);
        ZoneSettings editor;
        editor.setZone(m_world->zone(0));
        editor.show();
        auto *tabs = child<QTabWidget>(&editor, "tabWidget");
        auto *source = child<QListWidget>(&editor, list.toLatin1().constData());
        // setCurrentWidget() takes a page of the tab widget, so each list has to be a direct child
        // of its page. Without the switch the list could be hidden and doubleClickItem() would
        // time out.
        tabs->setCurrentWidget(source->parentWidget());
        // Read before the double-click, because a removal deletes the item when its echo arrives.
        const QByteArray uuid = source->item(row)->data(Qt::UserRole).toByteArray();
        const int before = child<QListWidget>(&editor, "allDevicesList")->count();
        doubleClickItem(source, row);
        QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->toBackEnd().size(), 1, 10000);
        QCOMPARE(m_world->pair->toBackEnd().at(0).command, command);
        // Takes the command apart at the dashes: "zone-add-device" has the sections zone, add and
        // device, so section 2 gives the key "device-uuid".
        const QString key = command.section(QLatin1Char('-'), 2) + QStringLiteral("-uuid");
        QCOMPARE(m_world->pair->toBackEnd().at(0).data.value(key).toString(), text(QUuid::fromRfc4122(uuid)));
        QTRY_COMPARE_WITH_TIMEOUT(itemTexts(child<QListWidget>(&editor, zoneList.toLatin1().constData())),
                                  members, 10000);
        // Neither adding nor removing a member may change the list of all devices, whichever list
        // was clicked.
        QCOMPARE(child<QListWidget>(&editor, "allDevicesList")->count(), before);
        // When a member is added again, the list already matches before any echo, so the wait
        // above ends at once. These extra turns give a second, unwanted request time to show up in
        // the count.
        ZoneWorld::settle();
        QCOMPARE(m_world->pair->toBackEnd().size(), 1);
    }

    // A rename sends one request even without a change; the title keeps
    // the name the editor was opened with.
    void editorRename()
    {
        ZoneSettings editor;
        editor.setZone(m_world->zone(1));
        auto *name = child<QLineEdit>(&editor, "zoneName");
        name->setText(QStringLiteral("Fly floor"));
        // setText() only fills the field; the Return key is what sends the rename. The key goes
        // directly to the widget.
        QTest::keyClick(name, Qt::Key_Return);
        // Waits for the name on the mirror's zone, which changes after the round trip through the
        // back end. The record and texts are compared after that.
        QTRY_COMPARE_WITH_TIMEOUT(m_world->zone(1)->name(), QStringLiteral("Fly floor"), 10000);
        QCOMPARE(m_world->sent(),
                 QStringList{QStringLiteral("zone-set-name ") + text(m_world->zone(1)->uuid())});
        QCOMPARE(m_world->pair->toBackEnd().at(0).data.value("name").toString(), QStringLiteral("Fly floor"));
        QCOMPARE(name->text(), QStringLiteral("Fly floor"));
        QCOMPARE(editor.windowTitle(), QStringLiteral("Modify zone B"));
    }

    // Previous and Next ask for the neighbour of the zone shown.
    void editorSteps()
    {
        ZoneSettings editor;
        editor.setZone(m_world->zone(1));
        QSignalSpy sibling(&editor, &ZoneSettings::openSibling);
        // The editor does not switch by itself: it emits the uuid of the zone it shows and a step,
        // -1 for Previous and 1 for Next, and leaves finding the neighbour to the receiver.
        QTest::mouseClick(child<QPushButton>(&editor, "pushButtonPrevious"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&editor, "pushButtonNext"), Qt::LeftButton);
        QCOMPARE(sibling.count(), 2);
        QCOMPARE(sibling.at(0).at(0).toUuid(), m_world->zone(1)->uuid());
        QCOMPARE(sibling.at(0).at(1).toInt(), -1);
        QCOMPARE(sibling.at(1).at(1).toInt(), 1);
        QVERIFY(m_world->nothingSent());
    }

    // After a switch to another zone, the zone shown before no longer
    // refreshes or closes the editor; its own zone's removal closes it.
    void editorRebindingDropsThePreviousZone()
    {
        ZoneSettings editor;
        QSignalSpy gone(&editor, &ZoneSettings::zoneGone);
        // Binds A and then C without closing in between. The second call has to cut the ties to A,
        // which the rest of the test probes with a rename and a removal of A.
        editor.setZone(m_world->zone(0));
        editor.setZone(m_world->zone(2));
        QVERIFY(editor.isVisible());
        // A is looked up by uuid from here on, as the indexes shift when zones are removed.
        const QUuid a = m_world->zone(0)->uuid();

        m_world->backZone(m_world->zone(0))->setName(QStringLiteral("A renamed"), false);
        // Waits until the rename has reached the mirror. Checked earlier, the editor's fields
        // would still be right even if it listened to A.
        QTRY_COMPARE_WITH_TIMEOUT(m_world->area()->zoneByUuid(a)->name(), QStringLiteral("A renamed"), 10000);
        QCOMPARE(child<QLineEdit>(&editor, "zoneName")->text(), QStringLiteral("C"));
        QCOMPARE(child<QLabel>(&editor, "inZoneInfo")->text(),
                 QStringLiteral("This BRX app DOES NOT belong to zone C"));

        // A QPointer turns null when its object is destroyed. Polling it waits for the actual end
        // of the Zone object, so that a reaction to its destruction would show in the checks that
        // follow.
        QPointer<Zone> shownBefore = m_world->area()->zoneByUuid(a);
        m_world->backArea()->removeZone(m_world->backArea()->zoneByUuid(a), false);
        QTRY_VERIFY_WITH_TIMEOUT(shownBefore.isNull(), 10000);
        QVERIFY(editor.isVisible());
        QCOMPARE(gone.count(), 0);
        // With A removed, B and C remain, so the last zone is C, the one the editor was bound to.
        QCOMPARE(editor.zone(), m_world->area()->zones().last());

        QPointer<Zone> shown = editor.zone();
        // Now the zone on display is removed, which must hide the editor and emit zoneGone exactly
        // once, after the zero counted for A.
        m_world->backArea()->removeZone(m_world->backZone(shown), false);
        QTRY_VERIFY_WITH_TIMEOUT(shown.isNull(), 10000);
        QVERIFY(!editor.isVisible());
        QCOMPARE(gone.count(), 1);
    }
};

// Supplies main() with an application object and runs the test class. The moc include after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ZoneWindowsTest)
#include "tst_zonewindows.moc"
