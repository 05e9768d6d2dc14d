// test-labels: integration gui
// test-timeout: 300
#include "core/utils.h"
#include "core/windowconfig.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/ui/cuetableconstruct.h"
#include "cues/ui/cuetabledevice.h"
#include "cues/ui/cuetableio.h"
#include "cues/ui/cuetree.h"
#include "framework/backendshow.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace {
constexpr int kTableWait = 20000; // ms; generous bound on a loaded machine
// The colour the device table gives a position that has reached the device's maxposition; other
// cells stay black.
const QColor kRed(0xff, 0x41, 0x36);

// Engine ticks by hand, simulated devices; set once per test program.
int cueTablesHandTicks()
{
    BackEndShow::installSimulatorDrivers();
    // With the engine stepped by hand, motion advances through the ticks that step() issues, so
    // how far a move has come depends on the number of ticks and not on the speed of the machine.
    Engine::setStartDelayForTests(Engine::StepByHand);
    return 0;
}

// A bool, bool, int16 block that is written, and a bool block that is not.
QJsonObject cueTablesIoJson(const QList<QUuid> &cells)
{
    // The cell ids come from the caller, so a test can later find a row by the same uuid. The
    // block and device ids are made up on the spot, since no test looks them up.
    const auto cell = [](const QUuid &uuid, const char *format, const char *name) {
        return QJsonObject{{"cell-uuid", Utils::uuidToText(uuid)}, {"format", format}, {"name", name}};
    };
    // The write flag belongs to the block and not to the cell: a boolean in a block with do-write
    // false gets no row in the IO table.
    const auto block = [](const QJsonArray &cellArray, bool write) {
        return QJsonObject{{"datablock-uuid", Utils::uuidToText(QUuid::createUuid())},
                           {"cells", cellArray},
                           {"modbus-register", 10},
                           {"address", 1},
                           {"type", "holding-register"},
                           {"do-write", write}};
    };
    // A receive-only protocol: the device opens no socket.
    return QJsonObject{
        {"name", "Rack"},
        {"uuid", Utils::uuidToText(QUuid::createUuid())},
        {"ip", "127.0.17.13"},
        {"port", 502},
        {"protocol", "mpr-psn"},
        {"datablocks",
         QJsonArray{block(QJsonArray{cell(cells.at(0), "bool", "Pyro"), cell(cells.at(1), "bool", "Haze"),
                                     cell(cells.at(2), "int16", "Level")},
                          true),
                    block(QJsonArray{cell(cells.at(3), "bool", "Door")}, false)}}};
}
} // namespace

// A back end with three simulated hoists (limits 0-3000 mm, speed and
// accel 0-500) and an IO device, joined to a front-end mirror; a tree and
// the three tables bound to the mirror as a cue builder binds them.
struct CueTablesWorld
{
    std::unique_ptr<MirrorPair> pair;
    // Index 0 is Pyro and 1 is Haze, the two that get rows in the IO table. Index 2 is Level, left
    // out for being an int16, and index 3 is Door, left out for sitting in the unwritten block.
    QList<QUuid> cells{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    // Declared ahead of the tables, which are given its address, so that it is destroyed after
    // them.
    WindowConfig config;
    CueTree tree;
    CueTableDevice devices;
    CueTableConstruct constructs;
    CueTableIO ios;

    CueTablesWorld()
    {
        // Comes before the pair is created, so the simulated drivers and the hand-stepped start
        // are in place when the back end comes up.
        cueTablesHandTicks();
        pair = MirrorPair::create(MirrorPair::TimeModule, false);
        // Qt's JSON objects and arrays are values, so show, items and list are copies. Each
        // changed level has to be put back into its parent, from the device up to the show, or the
        // new limits would be lost.
        QJsonObject show = BackEndShow::deviceShow(3, "Cue Tables").value("show").toObject();
        QJsonObject items = show.value("items").toObject();
        QJsonArray list = items.value("devices").toArray();
        for (int i = 0; i < list.size(); ++i) {
            QJsonObject device = list.at(i).toObject();
            // Fixed limits give the tests known numbers to clamp against: a typed position of 5000
            // has to come out just under 3000, and speeds and accels up to 500 pass unchanged.
            device.insert("maxposition", 3000);
            device.insert("minposition", 0);
            device.insert("maxspeed", 500);
            device.insert("minspeed", 0);
            device.insert("maxaccel", 500);
            device.insert("minaccel", 0);
            list[i] = device;
        }
        items.insert("devices", list);
        items.insert("ios", QJsonArray{cueTablesIoJson(cells)});
        show.insert("items", items);
        // The show is applied before the mirror connects and the tables are bound last. Tests
        // compare the device and IO row counts straight after construction, without waiting, so
        // the items must have reached the mirror by then.
        pair->backEnd()->applyNewShow(QJsonObject{{"show", show}});
        pair->connectMirror();
        tree.setSimpleCue(pair->mirror()->simpleCue(), QUuid());
        // The tree needs a size and must be shown, because select() clicks at the place where a
        // row is laid out in its viewport.
        tree.resize(200, 300);
        tree.show();
        devices.setItems(mirror()->items(), &tree, 0, &config);
        constructs.setItems(mirror()->items(), &tree, 0, &config);
        ios.setItems(mirror()->items(), &tree, &config);
    }
    // The destructor body runs ahead of the members' own destruction, so the pair goes while the
    // tree and tables still exist. Left to the order of declaration it would go last.
    ~CueTablesWorld() { pair.reset(); }

    ShowData *back() const { return pair->backEnd(); }
    ShowData *mirror() const { return pair->mirror(); }
    Device *backDevice(int i) const { return back()->items()->devices()->at(i); }
    Device *mirrorDevice(int i) const { return mirror()->items()->devices()->at(i); }

    void step(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            // Posted events are delivered after each tick, so calls that a tick has queued run
            // before the next tick and do not pile up until the end of the loop.
            back()->engine()->tick(Engine::DefaultPeriod);
            QCoreApplication::sendPostedEvents();
        }
    }

    // A back-end top cue, mirrored, selected in the tree.
    Cue *selectNewCue(const QString &name)
    {
        Cue *cue = back()->simpleCue()->addCue(false, nullptr);
        cue->setName(name, false);
        // The QTRY macros return without a value on failure, which a function returning Cue*
        // cannot do, hence the lambda. The wait covers the name as well as the cue, because the
        // name is set after the cue has been added.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(mirrorCue(cue) && mirrorCue(cue)->name() == name, kTableWait); }();
        select(cue);
        return cue;
    }
    // The two sides hold separate Cue objects that share a uuid. The result is null as long as the
    // cue has not reached the mirror, which selectNewCue() relies on while it waits.
    Cue *mirrorCue(Cue *backCue) const { return mirror()->simpleCue()->findCue(backCue->uuid()); }
    void select(Cue *backCue)
    {
        // Needs the cue's row to exist in the tree, so the cue must have been mirrored first. The
        // click goes to the viewport because visualItemRect() gives viewport coordinates.
        QTreeWidgetItem *row = tree.itemOfCue(backCue->uuid());
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualItemRect(row).center());
    }

    // Covers what was recorded since the last clearRecord(), which is why tests clear the record
    // just before the action they measure.
    QVector<MirrorPair::Message> sent(const QString &command) const { return pair->sentToBackEnd(command); }
};

class CueTablesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CueTablesWorld> w;

    // The table is sorted, so a device's index in the show is not its row number; the uuid leads
    // to the row.
    static int deviceRow(CueTableDevice &table, Device *device) { return table.rowOfDevice(device->uuid()); }
    static void edit(QTableWidget &table, int row, int column, const QString &text)
    {
        // Stands in for typing: changing an item's text emits itemChanged, the signal a finished
        // edit gives as well. Setting the text an item already has emits nothing, so a test must
        // write something different from what the cell shows.
        table.item(row, column)->setText(text);
    }
    static void selectCells(QTableWidget &table, const QList<QPair<int, int>> &cells)
    {
        // setSelected() adds to the selection, so the old one is dropped first.
        table.clearSelection();
        for (const auto &cell : cells)
            table.item(cell.first, cell.second)->setSelected(true);
    }

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    // QtTest calls this before each test function and again for each data row, so no cue, target
    // or recorded message carries over from one case to the next.
    void init() { w = std::make_unique<CueTablesWorld>(); }
    void cleanup() { w.reset(); }

    void deviceRowsAndColumns()
    {
        CueTableDevice &t = w->devices;
        QCOMPARE(t.rowCount(), 3);
        // The tests below use the columns by number: 0 is the name, 1 position, 2 accel, 3 speed,
        // 5 delay and 9 the Cue information. Column 6 belongs to the effects.
        QCOMPARE(t.columnCount(), 10);
        QCOMPARE(t.horizontalHeaderItem(7)->text(), QString("Δ(mm)"));
        QCOMPARE(t.item(deviceRow(t, w->mirrorDevice(1)), 0)->text(), QString("Hoist 2"));
        QVERIFY(t.isSortingEnabled());
        QVERIFY(!(t.item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(t.item(0, 1)->flags() & Qt::ItemIsEditable);
        // Effects off: motion columns shown, effect columns hidden.
        QVERIFY(!t.isColumnHidden(2) && t.isColumnHidden(6));
    }

    // One typed number sets, in each selected cell's row, the parameter of
    // that cell's own column, limited to what the device takes.
    void typedValuesGoOutPerSelectedCell_data()
    {
        QTest::addColumn<QList<int>>("columns"); // per device row 0..2, -1 none
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("three speed cells")
            << QList<int>{3, 3, 3} << "120" << QStringList{"speed", "speed", "speed"}
            << QList<double>{120, 120, 120};
        // One text, two meanings: 120 becomes the speed of the first hoist and the accel of the
        // second, because each selected cell's column picks the parameter.
        QTest::newRow("speed of one row, accel of another")
            << QList<int>{3, 2, -1} << "120" << QStringList{"speed", "accel"} << QList<double>{120, 120};
        // Typed positions are held 5 mm inside the limits. With a range of 0 to 3000, 5000 becomes
        // 3000 - 5 = 2995, and -20 in the next row becomes 0 + 5 = 5. The blanks around that -20
        // are ignored.
        QTest::newRow("position above the limit")
            << QList<int>{1, -1, -1} << "5000" << QStringList{"position"} << QList<double>{2995};
        QTest::newRow("position below the limit")
            << QList<int>{1, -1, -1} << " -20 " << QStringList{"position"} << QList<double>{5};
        QTest::newRow("negative delay")
            << QList<int>{5, -1, -1} << "-3" << QStringList{"delay"} << QList<double>{0};
        // Exponent notation counts as a number, so 1e9 is accepted and then cut to the upper bound
        // of 86400.
        QTest::newRow("huge delay") << QList<int>{5, -1, -1} << "1e9" << QStringList{"delay"}
                                    << QList<double>{86400};
        // Text that does not parse sends nothing at all; it is not read as 1 or 15.
        QTest::newRow("comma is no number")
            << QList<int>{3, -1, -1} << "1,5" << QStringList{} << QList<double>{};
    }
    void typedValuesGoOutPerSelectedCell()
    {
        QFETCH(QList<int>, columns);
        QFETCH(QString, text);
        QFETCH(QStringList, parameters);
        QFETCH(QList<double>, values);
        w->selectNewCue("Edit");
        CueTableDevice &t = w->devices;
        QList<QPair<int, int>> cells;
        // The position in the list is the device index, and -1 leaves that device out. Going
        // through the uuid turns the index into the row the sorting has given it.
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i) >= 0)
                cells << qMakePair(deviceRow(t, w->mirrorDevice(i)), columns.at(i));
        // The selection has to stand before the edit, since the table spreads a typed value over
        // the cells selected at that moment.
        selectCells(t, cells);
        w->pair->clearRecord();
        // Text is put into the first cell alone; the messages for the other rows can come from
        // nothing but the selection. They are compared in device order, so their order is checked
        // too.
        edit(t, cells.first().first, cells.first().second, text);
        const auto sets = w->sent("simplecue-set-target");
        QCOMPARE(sets.size(), parameters.size());
        for (int i = 0; i < sets.size(); ++i) {
            QCOMPARE(sets.at(i).data.value("parameter").toString(), parameters.at(i));
            QCOMPARE(sets.at(i).data.value("value").toDouble(), values.at(i));
            QCOMPARE(sets.at(i).data.value("type").toString(), QString("device"));
        }
        // Until (and unless) the echo comes, the cell shows the cue's value.
        if (sets.isEmpty())
            QCOMPARE(t.item(cells.first().first, cells.first().second)->text(), QString());
    }

    void echoedValuesShowAndAnEmptiedCellClearsTheTarget()
    {
        Cue *cue = w->selectNewCue("Values");
        CueTableDevice &t = w->devices;
        const int row = deviceRow(t, w->mirrorDevice(0));
        edit(t, row, 1, "3000");
        edit(t, row, 3, "200");
        // Position was sent before speed, so once the speed has come back the position can be
        // compared without a wait of its own. It reads 2995 because the typed 3000 was clamped on
        // its way out.
        QTRY_COMPARE_WITH_TIMEOUT(t.item(row, 3)->text(), QString("200"), kTableWait);
        QCOMPARE(t.item(row, 1)->text(), QString("2995"));
        // A target at maxposition (set elsewhere) is shown red.
        cue->setDeviceTargetValue(w->backDevice(0), Target::Position, 3000, false);
        QTRY_COMPARE_WITH_TIMEOUT(t.item(row, 1)->text(), QString("3000"), kTableWait);
        QCOMPARE(t.item(row, 1)->foreground().color(), kRed);
        QCOMPARE(t.item(row, 3)->foreground().color(), QColor(Qt::black));
        w->pair->clearRecord();
        selectCells(t, {qMakePair(row, 3)});
        // Emptying one parameter's cell gives up the device's whole target and not just its speed,
        // so the position cell has to turn empty as well, and that is what the wait below looks
        // at.
        edit(t, row, 3, "");
        const auto clears = w->sent("simplecue-clear-target");
        QCOMPARE(clears.size(), 1);
        QCOMPARE(clears.first().data.value("type").toString(), QString("device"));
        QTRY_COMPARE_WITH_TIMEOUT(t.item(row, 1)->text(), QString(), kTableWait);
        QCOMPARE(cue->targetCount(), 0);
    }

    void withoutACueNothingIsSent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("messages");
        // The column holds the number of prompts expected. Letters raise none, because text that
        // is not a number is dropped without asking for a cue.
        QTest::newRow("number") << "10" << 1;
        QTest::newRow("letters") << "abc" << 0;
    }
    void withoutACueNothingIsSent()
    {
        QFETCH(QString, text);
        QFETCH(int, messages);
        // Has to exist before the edit, so that it is there to take the message when the table
        // raises it.
        ScriptedPrompt prompt;
        w->pair->clearRecord();
        edit(w->devices, 0, 3, text);
        QCOMPARE(prompt.texts(), messages ? QStringList{"Select a Cue first."} : QStringList());
        // The typed text is taken back in both cases, whether or not a message was shown.
        QCOMPARE(w->devices.item(0, 3)->text(), QString());
        QVERIFY(w->sent("simplecue-set-target").isEmpty());
    }

    // The Cue information follows a device and a construct axis as they
    // really move, until the on-target text.
    void cueInformationFollowsMovingTargets()
    {
        Construct *construct = w->back()->items()->addConstruct(false);
        Axis *z = construct->getAxis(Axis::Z);
        z->setSetting(Axis::Active, true, false);
        // Gives the axis the same upper limits as the hoists, so the targets of 400 fit both and
        // the two moves can share one expected text.
        for (const auto &setting :
             {qMakePair(int(Axis::MaxPosition), 3000.0), qMakePair(int(Axis::MaxSpeed), 500.0),
              qMakePair(int(Axis::MaxAccel), 500.0)})
            z->setSetting(setting.first, setting.second, false);
        Cue *cue = w->selectNewCue("Move");
        for (int parameter : {int(Target::Speed), int(Target::Accel), int(Target::Decel)}) {
            cue->setDeviceTargetValue(w->backDevice(0), parameter, 400, false);
            cue->setAxisTargetValue(construct, Axis::Z, parameter, 400, false);
        }
        cue->setDeviceTargetValue(w->backDevice(0), Target::Position, 400, false);
        cue->setAxisTargetValue(construct, Axis::Z, Target::Position, 400, false);
        // Targets are counted per device or axis and not per parameter: four values on the hoist
        // and four on the axis make two targets.
        QTRY_COMPARE_WITH_TIMEOUT(w->mirrorCue(cue)->targetCount(), 2, kTableWait);
        const int deviceRowNumber = deviceRow(w->devices, w->mirrorDevice(0));
        QTRY_VERIFY_WITH_TIMEOUT(w->constructs.rowOf(construct->uuid(), "Z") >= 0, kTableWait);
        // Item pointers are kept in place of row numbers, because sorting moves an item along with
        // its row. The construct table has an extra axis column at 1, so its columns sit one
        // further right: 10 here against 9 for devices.
        QTableWidgetItem *cells[2] = {w->devices.item(deviceRowNumber, 9),
                                      w->constructs.item(w->constructs.rowOf(construct->uuid(), "Z"), 10)};
        QStringList seen[2];
        for (int i = 0; i < 2; ++i) {
            // Waits for a text before the move starts, so that the first entry in each list is the
            // one shown at rest.
            QTRY_VERIFY_WITH_TIMEOUT(!cells[i]->text().isEmpty(), kTableWait);
            seen[i] << cells[i]->text();
        }
        Playback *playback = w->back()->pbHolder()->playbacks().first();
        playback->setMasterCue(cue, false);
        playback->play(false);
        // Position, speed, accel and decel are all 400, so one text serves as the goal for both
        // cells.
        const QString onTarget = Utils::moveTimeText(Utils::moveTime(400, 400, 400, 400, 400));
        // Advances five ticks and notes each cell's text if it differs from the last one noted.
        // QTRY_VERIFY calls this until it returns true and then once more for its final check, so
        // the on-target text must also hold after arrival.
        const auto follow = [&] {
            w->step(5);
            bool done = true;
            for (int i = 0; i < 2; ++i) {
                if (seen[i].last() != cells[i]->text())
                    seen[i] << cells[i]->text();
                done = done && cells[i]->text() == onTarget;
            }
            return done;
        };
        QTRY_VERIFY_WITH_TIMEOUT(follow(), 60000);
        // Three entries mean the text at rest, at least one in between and the on-target text. A
        // cell that jumped straight from start to end would have two.
        for (int i = 0; i < 2; ++i)
            QVERIFY2(seen[i].size() >= 3, qPrintable(seen[i].join(" | ")));
    }

    void effectsToggleSurvivesCueSelectionAndCheckpointsShowTargetOnly()
    {
        CueTableDevice &t = w->devices;
        // Switched on with no cue selected, so the checks after each selection show that choosing
        // a cue leaves the setting alone.
        t.setEffectsVisible(true);
        Cue *first = w->selectNewCue("First");
        QVERIFY(t.isColumnHidden(2) && !t.isColumnHidden(6) && !t.isColumnHidden(9));
        Cue *checkpoint = w->selectNewCue("Check");
        checkpoint->setCheckpoint(true, false);
        QTRY_VERIFY_WITH_TIMEOUT(w->mirrorCue(checkpoint)->isCheckpoint(), kTableWait);
        // Leaves the checkpoint and comes back, so that it is selected with its flag already on
        // the mirror.
        w->select(first);
        w->select(checkpoint);
        // A checkpoint hides the motion and effect columns and the Cue information alike, even
        // though the effects setting is still on. Name and position remain.
        for (int c = 2; c <= 9; ++c)
            QVERIFY2(t.isColumnHidden(c), qPrintable(QString::number(c)));
        QVERIFY(!t.isColumnHidden(0) && !t.isColumnHidden(1));
        w->select(first);
        QVERIFY(t.effectsVisible());
        QVERIFY(t.isColumnHidden(2) && !t.isColumnHidden(6) && !t.isColumnHidden(9));
    }

    // A cue removed while current: the tree reports a null cue and the
    // tables act as with none.
    void removedCurrentCueCountsAsNone()
    {
        Cue *cue = w->selectNewCue("Gone");
        QCOMPARE(w->devices.cue(), w->mirrorCue(cue));
        w->back()->simpleCue()->removeCue(cue, false);
        // The removal reaches the mirror later, and all three tables have to let go of the cue
        // before the edit below.
        QTRY_VERIFY_WITH_TIMEOUT(!w->devices.cue() && !w->constructs.cue() && !w->ios.cue(), kTableWait);
        ScriptedPrompt prompt;
        edit(w->devices, 0, 1, "10");
        QCOMPARE(prompt.texts(), QStringList{"Select a Cue first."});
    }

    void constructRowsFollowActiveAxes()
    {
        Items *backItems = w->back()->items();
        Construct *construct = backItems->addConstruct(false);
        QVERIFY(construct);
        // Sets all seven axes explicitly, so the result does not hang on which ones a new
        // construct has active.
        for (int type = 0; type < 7; ++type)
            construct->getAxis(type)->setSetting(Axis::Active, type == Axis::Z || type == Axis::Tilt, false);
        CueTableConstruct &t = w->constructs;
        // Collects the axis names of the rows not hidden, sorted so that the comparison does not
        // depend on the table's own row order.
        const auto shownAxes = [&] {
            QStringList axes;
            for (int r = 0; r < t.rowCount(); ++r)
                if (!t.isRowHidden(r))
                    axes << t.item(r, 1)->text();
            axes.sort();
            return axes;
        };
        QTRY_COMPARE_WITH_TIMEOUT(shownAxes(), (QStringList{"Tilt", "Z"}), kTableWait);
        // Inactive axes keep their rows and are merely hidden, so rowCount() stays at 7 whatever
        // is active. Activating X below reveals a row.
        QCOMPARE(t.rowCount(), 7);
        construct->getAxis(Axis::X)->setSetting(Axis::Active, true, false);
        QTRY_COMPARE_WITH_TIMEOUT(shownAxes(), (QStringList{"Tilt", "X", "Z"}), kTableWait);
        // A value typed into the Z row goes out for that construct axis.
        w->selectNewCue("Axes");
        w->pair->clearRecord();
        const int z = t.rowOf(construct->uuid(), "Z");
        edit(t, z, 4, "150");
        const auto sets = w->sent("simplecue-set-target");
        QCOMPARE(sets.size(), 1);
        QCOMPARE(sets.first().data.value("motion-axis").toString(), QString("z"));
        QCOMPARE(sets.first().data.value("parameter").toString(), QString("speed"));
        // Removing the construct takes away its rows, the hidden ones included, so the count drops
        // from 7 to 0.
        backItems->removeConstruct(construct, false);
        QTRY_COMPARE_WITH_TIMEOUT(t.rowCount(), 0, kTableWait);
    }

    // --- IO table ------------------------------------------------------------

    void ioRowsPerWrittenBooleanCell()
    {
        CueTableIO &t = w->ios;
        // Of the four cells, Pyro and Haze qualify. A row needs a boolean in a written block,
        // which rules out the int16 Level and the unwritten Door.
        QCOMPARE(t.rowCount(), 2);
        const int pyro = t.rowOf(w->mirror()->items()->ios()->first()->getUuid(), w->cells.at(0));
        QVERIFY(pyro >= 0);
        QCOMPARE(t.item(pyro, CueTableIO::NameColumn)->text(), QString("Pyro"));
        QVERIFY(t.rowOf(w->mirror()->items()->ios()->first()->getUuid(), w->cells.at(3)) < 0);
        auto *combo = qobject_cast<QComboBox *>(t.cellWidget(0, CueTableIO::ModeColumn));
        QCOMPARE(combo->count(), 6);
        QCOMPARE(combo->itemText(0), QString("Not Used"));
        QCOMPARE(combo->itemText(5), QString("Pulse"));
    }

    void ioModesAndValues()
    {
        Cue *cue = w->selectNewCue("Outputs");
        CueTableIO &t = w->ios;
        IO *io = w->mirror()->items()->ios()->first();
        const int row = t.rowOf(io->getUuid(), w->cells.at(0));
        auto *combo = qobject_cast<QComboBox *>(t.cellWidget(row, CueTableIO::ModeColumn));
        w->pair->clearRecord();
        // Changing the index by code emits the same currentIndexChanged signal as a user's choice.
        // Index 5 is Pulse, which goes out as the text t-pulse and not as a number.
        combo->setCurrentIndex(5);
        auto sets = w->sent("simplecue-set-target");
        QCOMPARE(sets.size(), 1);
        QCOMPARE(sets.first().data.value("parameter").toString(), QString("trigger-mode"));
        QCOMPARE(sets.first().data.value("value").toString(), QString("t-pulse"));
        // The target must have arrived on the mirror before the mode goes back, so that there is
        // one to clear.
        QTRY_COMPARE_WITH_TIMEOUT(w->mirrorCue(cue)->targetCount(), 1, kTableWait);
        w->pair->clearRecord();
        // Not Used is no mode to be sent: choosing it clears the target.
        combo->setCurrentIndex(0);
        const auto clears = w->sent("simplecue-clear-target");
        QCOMPARE(clears.size(), 1);
        QCOMPARE(clears.first().data.value("type").toString(), QString("io"));
        QTRY_COMPARE_WITH_TIMEOUT(w->mirrorCue(cue)->targetCount(), 0, kTableWait);

        // 250 in an empty Pulse Time: the echo creates the target, mode On.
        const int other = t.rowOf(io->getUuid(), w->cells.at(1));
        edit(t, other, CueTableIO::PulseColumn, "250");
        auto *otherCombo = qobject_cast<QComboBox *>(t.cellWidget(other, CueTableIO::ModeColumn));
        QTRY_COMPARE_WITH_TIMEOUT(otherCombo->currentText(), QString("On"), kTableWait);
        QCOMPARE(t.item(other, CueTableIO::PulseColumn)->text(), QString("250"));
        QCOMPARE(t.item(other, CueTableIO::DelayColumn)->text(), QString("0"));
        // Limits of 0 to 86 400 s.
        w->pair->clearRecord();
        // The -5 is raised to 0 and 1e7 is cut to 86400. Each edit sends its own message, in the
        // order of the edits.
        edit(t, other, CueTableIO::DelayColumn, "-5");
        edit(t, other, CueTableIO::PulseColumn, "1e7");
        sets = w->sent("simplecue-set-target");
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets.at(0).data.value("value").toDouble(), 0.0);
        QCOMPARE(sets.at(1).data.value("value").toDouble(), 86400.0);
        QTRY_COMPARE_WITH_TIMEOUT(t.item(other, CueTableIO::PulseColumn)->text(), QString("86400"),
                                  kTableWait);

        // Cleared elsewhere: the row is reset at once.
        w->back()
            ->simpleCue()
            ->findCue(cue->uuid())
            ->clearTarget(Target::IoTarget, w->back()->items()->ios()->first(), -1, w->cells.at(1), false);
        // The row itself stays, since it belongs to the cell and not to the target; its mode
        // returns to Not Used and its pulse time is emptied.
        QTRY_COMPARE_WITH_TIMEOUT(otherCombo->currentText(), QString("Not Used"), kTableWait);
        QCOMPARE(t.item(other, CueTableIO::PulseColumn)->text(), QString());
    }

    void ioModeWithoutACueShowsTheMessageAndStays()
    {
        ScriptedPrompt prompt;
        CueTableIO &t = w->ios;
        auto *combo = qobject_cast<QComboBox *>(t.cellWidget(0, CueTableIO::ModeColumn));
        w->pair->clearRecord();
        combo->setCurrentIndex(1);
        QCOMPARE(prompt.texts(), QStringList{"Select a Cue first."});
        // Unlike a text cell, which loses what was typed when no cue is selected, the combo box
        // keeps the new choice although nothing was sent.
        QCOMPARE(combo->currentText(), QString("On"));
        QVERIFY(w->sent("simplecue-set-target").isEmpty());
    }

    // Widths resized in one table open in the next table of that name.
    void columnWidthsFollowTheTableName()
    {
        w->devices.horizontalHeader()->resizeSection(0, 211);
        CueTableDevice next;
        next.setItems(w->mirror()->items(), &w->tree, 0, &w->config);
        // Both device tables use the same config, through which the width of 211 carries over. The
        // construct table below shares that config too, yet opens at 120, because widths are kept
        // by table name.
        QCOMPARE(next.columnWidth(0), 211);
        CueTableConstruct other;
        other.setItems(w->mirror()->items(), &w->tree, 0, &w->config);
        QCOMPARE(other.columnWidth(0), 120);
    }

    void screenshots()
    {
        Cue *cue = w->selectNewCue("Look");
        cue->setDeviceTargetValue(w->backDevice(0), Target::Position, 1200, false);
        cue->setDeviceTargetValue(w->backDevice(0), Target::Speed, 250, false);
        cue->setDeviceTargetValue(w->backDevice(0), Target::Accel, 100, false);
        cue->setDeviceTargetValue(w->backDevice(0), Target::Decel, 100, false);
        // The second hoist sits at its maxposition and carries the effect values, so the picture
        // has both a red position and filled effect columns.
        cue->setDeviceTargetValue(w->backDevice(1), Target::Position, 3000, false);
        cue->setDeviceTargetValue(w->backDevice(1), Target::Amplitude, 50, false);
        cue->setDeviceTargetValue(w->backDevice(1), Target::Period, 2000, false);
        cue->setDeviceTargetValue(w->backDevice(1), Target::Phase, 25, false);
        cue->setIoTriggerMode(w->back()->items()->ios()->first(), w->cells.at(0), IO::Pulse, false);
        cue->setIoTargetValue(w->back()->items()->ios()->first(), w->cells.at(0), Target::PulseTimer, 250,
                              false);
        Construct *construct = w->back()->items()->addConstruct(false);
        construct->getAxis(Axis::Z)->setSetting(Axis::Active, true, false);
        construct->getAxis(Axis::Z)->setSetting(Axis::MaxPosition, 2000, false);
        cue->setAxisTargetValue(construct, Axis::Z, Target::Position, 800, false);
        cue->setAxisTargetValue(construct, Axis::Z, Target::Speed, 100, false);
        // Two hoists, one IO cell and one axis make four targets, however many values each holds.
        QTRY_COMPARE_WITH_TIMEOUT(w->mirrorCue(cue)->targetCount(), 4, kTableWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            w->constructs.rowCount() == 7 &&
                !w->constructs.item(w->constructs.rowOf(construct->uuid(), "Z"), 2)->text().isEmpty(),
            kTableWait);
        w->devices.resize(1100, 160);
        w->devices.setEffectsVisible(true);
        QVERIFY(saveScreenshot(&w->devices, "cues_devicetable_effects"));
        const int zRow = w->constructs.rowOf(construct->uuid(), "Z");
        // Whether the row is shown follows the axis's active setting on the mirror, so the picture
        // waits for that as well as for the position text.
        QTRY_VERIFY_WITH_TIMEOUT(!w->constructs.isRowHidden(zRow), kTableWait);
        w->constructs.resize(1150, 120);
        QVERIFY(saveScreenshot(&w->constructs, "cues_constructtable_light"));
        CueTableConstruct dark;
        dark.setItems(w->mirror()->items(), &w->tree, 1, &w->config);
        // This table is made after the cue was selected in the tree, so it is handed the cue
        // directly.
        dark.currentCue(w->mirrorCue(cue));
        // palette() gives a copy to work on; the colours take effect with setPalette() below.
        QPalette palette = dark.palette();
        palette.setColor(QPalette::Base, QColor(0x2b, 0x2b, 0x2b));
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::Window, QColor(0x33, 0x33, 0x33));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
        palette.setColor(QPalette::ButtonText, Qt::white);
        dark.setPalette(palette);
        dark.resize(1150, 120);
        QVERIFY(saveScreenshot(&dark, "cues_constructtable_dark"));
        w->ios.resize(560, 120);
        QVERIFY(saveScreenshot(&w->ios, "cues_iotable"));
    }
};

// Builds the QApplication that the widgets need. The moc include after it is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(CueTablesTest)
#include "tst_cuetables.moc"
