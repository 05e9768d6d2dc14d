/*
 * Drives a real ShowData, as back end (mode 0) or mirror (mode 1), and checks how it joins its
 * parts. Commands enter through processMessageFromRemote, pass the module gates and reach one
 * part; signals from the parts leave again through the show's own command and log signals, where
 * spies pick them up. Further tests change the settings and watch which objects the show removes,
 * then check that clear resets the show and that deletion takes the parts down in a fixed order. A
 * spy is created after the setup it should not count, so the order of statements inside a test
 * matters.
 */
#include <QtTest>

#include "core/appproperties.h"
#include "core/measurementlog.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/ltcreader.h"
#include "cues/pbholder.h"
#include "cues/simplecue.h"
#include "cues/timecodes.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "cues/timerengine.h"
#include "dashboard/dbvproject.h"
#include "framework/mutexprobe.h"
#include "framework/scriptedaudiobackend.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "logic/keypad.h"
#include "logic/paneldisplay.h"
#include "logic/rules.h"
#include "motion/construct.h"
#include "motion/engine.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/scenicobject.h"
#include "show/area.h"
#include "show/showdata.h"

#include <QPointer>

#include <thread>

namespace {

// Records what the router hands to which part, and whether the engine mutex
// was held at that moment, then lets the show apply it.
class RoutingShow final : public ShowData
{
public:
    using ShowData::Route;
    using ShowData::ShowData;

    // One routed command as it stood on arrival. The lock state is stored as a value because the
    // router has released the mutex by the time a test reads the list.
    struct Delivery
    {
        Route route;
        QString command;
        QString user;
        bool engineLocked;
    };
    QList<Delivery> deliveries;

protected:
    // Takes the record before calling the base, so the probe shows the lock the router took and
    // not one the receiving part might take while applying the command. The base call has to stay:
    // moduleGateReadsCurrentSetting depends on the settings command really changing the show.
    void deliver(Route route, const QString &command, const QJsonObject &data, const QString &user) override
    {
        deliveries.append({route, command, user, heldElsewhere(engine()->mutex())});
        ShowData::deliver(route, command, data, user);
    }
};

using Route = RoutingShow::Route;

// Reduces a spy on a command signal to the command names in the order they were emitted, so one
// comparison checks names, count and order together. The first signal argument must be the command
// text.
QStringList commandsOf(const QSignalSpy &spy)
{
    QStringList commands;
    for (const QList<QVariant> &call : spy)
        commands << call.at(0).toString();
    return commands;
}

// Expects a recorded call with its JSON data as second argument. Data without a uuid gives an
// empty string, which then fails the comparison with a real object's uuid.
QString uuidOf(const QList<QVariant> &call)
{
    return call.at(1).toJsonObject().value(QStringLiteral("uuid")).toString();
}

} // namespace

// Lets Route be used as a test data column and be read back with QFETCH. The macro specialises a
// Qt template, so it has to stand at global scope, outside the unnamed namespace, and ahead of the
// first use.
Q_DECLARE_METATYPE(Route)

class ShowDataTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    void construction()
    {
        ShowData backEnd(0, QUuid::createUuid());
        QCOMPARE(backEnd.clientMode(), 0);
        QCOMPARE(backEnd.versionText(), QStringLiteral("1.5.25"));
        QCOMPARE(backEnd.filePath(), QString());
        // The dashboard project is left out of this list because it is held by a shared pointer
        // and is checked separately below.
        const QList<QObject *> parts{backEnd.items(),       backEnd.simpleCue(), backEnd.timeCue(),
                                     backEnd.timeLine(),    backEnd.rules(),     backEnd.panelDisplay(),
                                     backEnd.keypad(),      backEnd.area(),      backEnd.pbHolder(),
                                     backEnd.timerEngine(), backEnd.timecodes(), backEnd.showSettings(),
                                     backEnd.engine()};
        for (QObject *part : parts) {
            QVERIFY(part);
            QCOMPARE(part->parent(), &backEnd);
        }
        QVERIFY(backEnd.dashboardProject());
        // A QObject parent would delete the project along with the show even while a shared
        // pointer elsewhere still held it, and that pointer would then delete it a second time.
        QCOMPARE(backEnd.dashboardProject()->parent(), nullptr);

        ShowData mirror(1, QUuid::createUuid());
        QCOMPARE(mirror.clientMode(), 1);
        // The back end has its version text from construction on, while a mirror starts with an
        // empty one.
        QCOMPARE(mirror.versionText(), QString());

        // An unknown mode must not build a second back end.
        ShowData odd(7, QUuid());
        QCOMPARE(odd.clientMode(), 1);
    }

    // Each row gives a command, the two module switches and the expected outcome. Where routed is
    // false, the route and engineLocked columns are mere fillers that router() does not compare.
    void router_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("logic");
        QTest::addColumn<bool>("time");
        QTest::addColumn<bool>("routed");
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("engineLocked");

        QTest::newRow("device, modules off")
            << "device-move" << false << false << true << Route::Items << false;
        QTest::newRow("device, modules on") << "device-move" << true << true << true << Route::Items << false;
        // These two rows share Route::Items with the device rows but expect the engine mutex to be
        // held. The lock therefore follows from the command's prefix and not from its route:
        // items-stop-all arrives locked, device-move does not.
        QTest::newRow("items under mutex")
            << "items-stop-all" << false << false << true << Route::Items << true;
        // A bare prefix without hyphen or action counts as a match too, and is locked in the same
        // way as the longer form.
        QTest::newRow("items alone") << "items" << false << false << true << Route::Items << true;
        QTest::newRow("group") << "group-add" << false << false << true << Route::Items << false;
        QTest::newRow("construct") << "construct-axis-move" << false << false << true << Route::Items
                                   << false;
        QTest::newRow("scenicobject")
            << "scenicobject-add" << false << false << true << Route::Items << false;
        QTest::newRow("wagon") << "wagon-move" << false << false << true << Route::Items << false;
        QTest::newRow("wagoncontroller")
            << "wagoncontroller-x" << false << false << true << Route::Items << false;
        QTest::newRow("newshow") << "newshow" << false << false << true << Route::NewShow << false;
        QTest::newRow("simplecue") << "simplecue-add" << false << false << true << Route::SimpleCue << false;
        QTest::newRow("zone") << "zone-add" << false << false << true << Route::Area << false;
        QTest::newRow("playback") << "playback-play" << false << false << true << Route::Playback << false;
        QTest::newRow("showsettings")
            << "showsettings-x" << false << false << true << Route::ShowSettings << false;
        QTest::newRow("dashboard") << "dashboard" << false << false << true << Route::Dashboard << false;

        // In the gated rows the other module has the opposite setting. Here logic is off and time
        // is on, so a gate that read the wrong switch would let the command through and fail the
        // row. The timer and timecue rows work the same way with the roles swapped.
        QTest::newRow("io, logic off")
            << "io-set-settings" << false << true << false << Route::Items << false;
        QTest::newRow("io, logic on") << "io-set-settings" << true << false << true << Route::Items << false;
        QTest::newRow("action, logic off") << "action-add" << false << true << false << Route::Rules << false;
        QTest::newRow("action") << "action-add" << true << false << true << Route::Rules << false;
        QTest::newRow("indicator") << "indicator-add" << true << false << true << Route::PanelDisplay
                                   << false;
        QTest::newRow("button") << "button-add" << true << false << true << Route::Keypad << false;

        QTest::newRow("timer, time off")
            << "timer-play-all" << true << false << false << Route::Timer << false;
        QTest::newRow("timer, time on") << "timer-play-all" << false << true << true << Route::Timer << false;
        QTest::newRow("timer alone") << "timer" << false << true << true << Route::Timer << false;
        QTest::newRow("timecue") << "timecue-add" << false << true << true << Route::TimeCue << false;
        QTest::newRow("timecue, time off")
            << "timecue-add" << true << false << false << Route::TimeCue << false;
        QTest::newRow("timeline") << "timeline-add" << false << true << true << Route::TimeLine << false;
        QTest::newRow("timecode") << "timecode-load" << false << true << true << Route::Timecode << false;

        // From here on both modules are on, so a command that goes nowhere was refused for its
        // name and not by a gate. Matching is case sensitive, starts at the first character and
        // needs the full prefix: dev-move does not count as device.
        QTest::newRow("case differs") << "Device-move" << true << true << false << Route::Items << false;
        QTest::newRow("items upper case")
            << "ITEMS-stop-all" << true << true << false << Route::Items << false;
        QTest::newRow("leading hyphen") << "-device-move" << true << true << false << Route::Items << false;
        QTest::newRow("ignore-messages")
            << "ignore-messages" << true << true << false << Route::Items << false;
        QTest::newRow("empty") << "" << true << true << false << Route::Items << false;
        QTest::newRow("prefix only") << "dev-move" << true << true << false << Route::Items << false;
    }
    void router()
    {
        QFETCH(QString, command);
        QFETCH(bool, logic);
        QFETCH(bool, time);
        QFETCH(bool, routed);
        QFETCH(Route, route);
        QFETCH(bool, engineLocked);

        // A fresh show for each row keeps module settings and recorded deliveries from leaking
        // into the next one.
        RoutingShow show(1, QUuid::createUuid());
        show.showSettings()->setLogicModule(logic, false);
        show.showSettings()->setTimeModule(time, false);
        show.processMessageFromRemote(command, QJsonObject{{"uuid", "AAAAAAAAAAAAAAAAAAAAAA=="}},
                                      QStringLiteral("operator"));

        // Asks for exactly one delivery, so a command handed to two parts fails just like one that
        // is lost. The size check also guards the first() call below against an empty list.
        QCOMPARE(show.deliveries.size(), routed ? 1 : 0);
        if (routed) {
            const RoutingShow::Delivery &d = show.deliveries.first();
            QCOMPARE(d.route, route);
            QCOMPARE(d.command, command);
            QCOMPARE(d.user, QStringLiteral("operator"));
            QCOMPARE(d.engineLocked, engineLocked);
        }
        // Checked for unrouted rows as well: whichever way the router leaves, the mutex must be
        // free again.
        QVERIFY(!heldElsewhere(show.engine()->mutex()));
    }

    // The gate has to look at the setting for every command. A value remembered at construction
    // would still drop the second io command after the module was switched on.
    void moduleGateReadsCurrentSetting()
    {
        RoutingShow show(1, QUuid::createUuid());
        show.processMessageFromRemote(QStringLiteral("io-set-settings"), {}, QString());
        QVERIFY(show.deliveries.isEmpty());
        // The mirror follows the back end's settings command through the router.
        show.processMessageFromRemote(QStringLiteral("showsettings-set-logic-module"),
                                      QJsonObject{{"logic-module", true}}, QString());
        QVERIFY(show.showSettings()->logicModule());
        show.processMessageFromRemote(QStringLiteral("io-set-settings"), {}, QString());
        // The first io command was dropped and left no record, so the two entries are the settings
        // command and the second io command.
        QCOMPARE(show.deliveries.size(), 2);
        QCOMPARE(show.deliveries.last().route, Route::Items);
    }

    void ignoreMessagesDoesNothing()
    {
        ShowData show(0, QUuid::createUuid());
        const QJsonObject before = show.showSettings()->toJson();
        QSignalSpy client(&show, &ShowData::clientRemoteCommand);
        QSignalSpy server(&show, &ShowData::serverRemoteCommand);
        // The log signal has two overloads, one with three strings and one with a MeasurementLog
        // pointer, so the spy must name the one it wants.
        QSignalSpy textLog(&show, qOverload<QString, QString, QString>(&ShowData::log));
        show.processMessageFromRemote(QStringLiteral("ignore-messages"), QJsonObject{{"name", "x"}},
                                      QString());
        // Counts cannot be negative, so a sum of 0 means that each of the three signals stayed
        // silent.
        QCOMPARE(client.count() + server.count() + textLog.count(), 0);
        QCOMPARE(show.showSettings()->toJson(), before);
    }

    void dashboard_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("back end") << 0;
        QTest::newRow("front end") << 1;
    }
    void dashboard()
    {
        QFETCH(int, mode);
        ShowData show(mode, QUuid::createUuid());
        QSignalSpy client(&show, &ShowData::clientRemoteCommand);
        QSignalSpy server(&show, &ShowData::serverRemoteCommand);
        const QJsonObject project{
            {"name", "Rigging"}, {"creation-date", "2024-01-02"}, {"pages", QJsonArray()}};

        show.processMessageFromRemote(QStringLiteral("dashboard"), project, QString());
        // Taken from the project after loading and not from the JSON sent in, so the comparisons
        // below hold even if the project writes its fields differently from how it received them.
        const QJsonObject loaded = show.dashboardProject()->toJson();
        QCOMPARE(loaded.value("name").toString(), QStringLiteral("Rigging"));
        // Loading must not produce a command towards the back end, in either role. It also fixes
        // the starting point for the page-saved step, where the count goes from 0 to exactly 1.
        QCOMPARE(client.count(), 0);
        if (mode == 0) {
            // Re-announced as the project now holds it.
            QCOMPARE(server.count(), 1);
            QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("dashboard"));
            QCOMPARE(server.at(0).at(1).toJsonObject(), loaded);
        } else {
            QCOMPARE(server.count(), 0);
        }

        // A saved page sends the whole project to the back end, in both roles.
        emit show.dashboardProject()->pageSaved();
        QCOMPARE(client.count(), 1);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("dashboard"));
        QCOMPARE(client.at(0).at(1).toJsonObject(), loaded);
    }

    void dashboardProjectOutlivesShow()
    {
        // Declared outside the inner block so that this reference is still there after the show is
        // destroyed. The project must survive, and its signal must no longer lead to the dead
        // show.
        QSharedPointer<DbvProject> held;
        {
            ShowData show(0, QUuid::createUuid());
            held = show.dashboardProject();
        }
        QVERIFY(held);
        emit held->pageSaved(); // no show left to relay it
        QCOMPARE(held->toJson().value("name").toString(), QString());
    }

    void commandRelays()
    {
        ShowData show(0, QUuid::createUuid());
        QSignalSpy client(&show, &ShowData::clientRemoteCommand);
        QSignalSpy server(&show, &ShowData::serverRemoteCommand);
        const QJsonObject data{{"uuid", "x"}};

        // Emits the part's two signals directly, without running a real command, so just the
        // wiring to the show is tested. The pointer is auto because the parts are of different
        // classes that each declare signals of these names.
        const auto relayed = [&](auto *part, const QString &command) {
            emit part->clientRemoteCommand(command, data);
            emit part->serverRemoteCommand(command, data);
        };
        relayed(show.items(), QStringLiteral("device-add"));
        relayed(show.simpleCue(), QStringLiteral("simplecue-add"));
        relayed(show.timeCue(), QStringLiteral("timecue-add"));
        relayed(show.timeLine(), QStringLiteral("timeline-add"));
        relayed(show.rules(), QStringLiteral("action-add"));
        relayed(show.panelDisplay(), QStringLiteral("indicator-add"));
        relayed(show.keypad(), QStringLiteral("button-add"));
        relayed(show.area(), QStringLiteral("zone-add"));
        relayed(show.pbHolder(), QStringLiteral("playback-play"));
        relayed(show.timerEngine(), QStringLiteral("timer-stop"));
        relayed(show.showSettings(), QStringLiteral("showsettings-set-name"));
        relayed(show.timecodes(), QStringLiteral("timecode-load"));

        // Same order as the calls above. Each call emits once per direction, so twelve calls must
        // give twelve names in each spy; a missing connection drops a name and a doubled one
        // repeats it. A relay that crossed the directions would put a name into the wrong spy.
        const QStringList expected{"device-add",
                                   "simplecue-add",
                                   "timecue-add",
                                   "timeline-add",
                                   "action-add",
                                   "indicator-add",
                                   "button-add",
                                   "zone-add",
                                   "playback-play",
                                   "timer-stop",
                                   "showsettings-set-name",
                                   "timecode-load"};
        QCOMPARE(commandsOf(client), expected);
        QCOMPARE(commandsOf(server), expected);
        QCOMPARE(client.at(0).at(1).toJsonObject(), data);
    }

    void logRelays()
    {
        ShowData show(0, QUuid::createUuid());
        // Set before the measurements are emitted, because the show adds its current name to them
        // as a tag.
        show.showSettings()->setName(QStringLiteral("Gala Night"), false);
        QSignalSpy textLog(&show, qOverload<QString, QString, QString>(&ShowData::log));

        emit show.items()->log(QStringLiteral("Device: A"), QStringLiteral("KX-NET"), QStringLiteral("1"));
        emit show.rules()->log(QStringLiteral("r"), QStringLiteral("t"), QStringLiteral("2"));
        emit show.panelDisplay()->log(QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("3"));
        emit show.keypad()->log(QStringLiteral("k"), QStringLiteral("t"), QStringLiteral("4"));
        emit show.pbHolder()->log(QStringLiteral("b"), QStringLiteral("t"), QStringLiteral("5"));
        emit show.timecodes()->log(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("6"));
        QCOMPARE(textLog.count(), 6);
        QCOMPARE(textLog.at(0), (QList<QVariant>{"Device: A", "KX-NET", "1"}));
        QCOMPARE(textLog.at(5).at(2).toString(), QStringLiteral("6"));

        // The measurement lives only for the emit: read it inside the call.
        QList<QVector<QPair<QString, QString>>> tagsSeen;
        // The show appends its tag before passing the pointer on, so the last entry already
        // carries it here. The tags are copied into tagsSeen, which stays valid after the log goes
        // out of scope.
        connect(&show, qOverload<MeasurementLog *>(&ShowData::log), this,
                [&](MeasurementLog *m) { tagsSeen << m->at(m->count() - 1).tags; });
        {
            MeasurementLog m;
            m.measurement(QStringLiteral("device")).tag(QStringLiteral("Name"), QStringLiteral("Hoist 1"));
            emit show.items()->log(&m);
        }
        {
            MeasurementLog m;
            m.measurement(QStringLiteral("Indicator"));
            emit show.panelDisplay()->log(&m);
        }
        using Tag = QPair<QString, QString>;
        QCOMPARE(tagsSeen.size(), 2);
        QCOMPARE(tagsSeen.at(0), (QVector<Tag>{{"Name", "Hoist 1"}, {"Show", "Gala Night"}}));
        // A measurement without tags of its own still gets the Show tag. In the first one the new
        // tag comes after the existing Name tag.
        QCOMPARE(tagsSeen.at(1), (QVector<Tag>{{"Show", "Gala Night"}}));
    }

    void showTypeSwitchOnBackEnd()
    {
        ShowData show(0, QUuid::createUuid());
        Items *items = show.items();
        // These lists are separate from the show's own, which the switch empties, so the expected
        // uuids can still be looked up by index. Two objects of each kind are the least that makes
        // the removal order visible.
        QList<Construct *> constructs;
        QList<ScenicObject *> scenic;
        QList<Group *> groups;
        for (int i = 0; i < 2; ++i) {
            constructs << new Construct(items, QStringLiteral("Object %1").arg(i + 1), false,
                                        show.showSettings(), items->devices(), items->constructRoots(),
                                        QString());
            scenic << new ScenicObject(items, QStringLiteral("Scenic %1").arg(i + 1), false,
                                       items->scenicRoots(), QString());
            groups << new Group(items, QStringLiteral("Group %1").arg(i + 1), false, items->devices(),
                                QString());
        }
        *items->constructs() = constructs;
        *items->scenicObjects() = scenic;
        *items->groups() = groups;
        // Created after the lists are filled, so the spy starts with the first command of the
        // switch.
        QSignalSpy server(&show, &ShowData::serverRemoteCommand);

        // Object motion: the groups go, last first; then the settings command.
        show.processMessageFromRemote(QStringLiteral("showsettings-set-show-type"),
                                      QJsonObject{{"show-type", "object"}}, QString());
        QCOMPARE(commandsOf(server),
                 (QStringList{"group-remove", "group-remove", "showsettings-set-show-type"}));
        // Call 0 removes Group 2 and call 1 removes Group 1. The settings command comes last, at
        // index 2, after the objects that do not fit the new type are gone.
        QCOMPARE(uuidOf(server.at(0)), Utils::uuidToText(groups.at(1)->uuid()));
        QCOMPARE(uuidOf(server.at(1)), Utils::uuidToText(groups.at(0)->uuid()));
        QVERIFY(items->groups()->isEmpty());
        QCOMPARE(items->constructs()->size(), 2);
        QCOMPARE(items->scenicObjects()->size(), 2);

        // Direct motion: constructs, then scenic objects, each last first.
        server.clear();
        show.showSettings()->setShowType(0, false);
        // Five calls: 0 and 1 remove Object 2 and Object 1, 2 and 3 remove Scenic 2 and Scenic 1,
        // and 4 is the setting itself. This time the setter is called directly and not through the
        // router, and the show reacts just the same.
        QCOMPARE(commandsOf(server),
                 (QStringList{"construct-remove", "construct-remove", "scenicobject-remove",
                              "scenicobject-remove", "showsettings-set-show-type"}));
        QCOMPARE(uuidOf(server.at(0)), Utils::uuidToText(constructs.at(1)->uuid()));
        QCOMPARE(uuidOf(server.at(2)), Utils::uuidToText(scenic.at(1)->uuid()));
        QVERIFY(items->constructs()->isEmpty());
        QVERIFY(items->scenicObjects()->isEmpty());
    }

    void logicModuleOffRemovesIoOnBackEnd()
    {
        ShowData show(0, QUuid::createUuid());
        show.showSettings()->setLogicModule(true, false);
        Items *items = show.items();
        IO *first = new IO(items, QStringLiteral("IO 1"), false, QStringLiteral("127.0.0.2"), 512, QString());
        IO *second =
            new IO(items, QStringLiteral("IO 2"), false, QStringLiteral("127.0.0.3"), 512, QString());
        *items->ios() = {first, second};
        QSignalSpy server(&show, &ShowData::serverRemoteCommand);

        show.showSettings()->setLogicModule(true, false); // unchanged: nothing happens
        // Setting the same value again still announces the settings command, but the IOs stay.
        QCOMPARE(commandsOf(server), QStringList{"showsettings-set-logic-module"});

        server.clear();
        show.showSettings()->setLogicModule(false, false);
        QCOMPARE(commandsOf(server),
                 (QStringList{"io-remove", "io-remove", "showsettings-set-logic-module"}));
        // The IO added last is removed first, as with the groups and constructs.
        QCOMPARE(uuidOf(server.at(0)), Utils::uuidToText(second->getUuid()));
        QVERIFY(items->ios()->isEmpty());

        // Switching on again restores nothing.
        show.showSettings()->setLogicModule(true, false);
        QVERIFY(items->ios()->isEmpty());
    }

    void mirrorDoesNotReactToSettings()
    {
        ShowData show(1, QUuid::createUuid());
        Items *items = show.items();
        items->groups()->append(
            new Group(items, QStringLiteral("Group 1"), true, items->devices(), QString()));
        items->constructs()->append(new Construct(items, QStringLiteral("Object 1"), true,
                                                  show.showSettings(), items->devices(),
                                                  items->constructRoots(), QString()));
        items->ios()->append(
            new IO(items, QStringLiteral("IO 1"), true, QStringLiteral("127.0.0.2"), 512, QString()));
        // Switched on first so that switching it off below is a real change, the one that removes
        // the IOs on a back end.
        show.showSettings()->setLogicModule(true, false);
        QSignalSpy server(&show, &ShowData::serverRemoteCommand);

        // Going to 1 and back to 0 passes through both changes that make a back end remove groups
        // and then constructs. The mirror must keep its objects and wait for the back end's own
        // remove commands.
        show.showSettings()->setShowType(1, false);
        show.showSettings()->setShowType(0, false);
        show.showSettings()->setLogicModule(false, false);
        QCOMPARE(items->groups()->size(), 1);
        QCOMPARE(items->constructs()->size(), 1);
        QCOMPARE(items->ios()->size(), 1);
        QVERIFY(!commandsOf(server).contains(QStringLiteral("group-remove")));
    }

    void clearResetsShowAndLocksItems()
    {
        ShowData show(0, QUuid::createUuid());
        // Read before the clear, since the folder is the one setting checked here that has to
        // survive it.
        const QString folder = show.showSettings()->showFolder();
        show.showSettings()->setName(QStringLiteral("Old"), false);
        show.showSettings()->setLogicModule(true, false);
        show.showSettings()->setTimeModule(true, false);
        show.processMessageFromRemote(QStringLiteral("dashboard"), QJsonObject{{"name", "Board"}}, QString());
        Items *items = show.items();
        items->groups()->append(
            new Group(items, QStringLiteral("Group 1"), false, items->devices(), QString()));

        // Stays false if groupRemoved is not emitted at all, so the group added above is needed
        // for this check. The slot runs inside clear(), at the moment the item is removed.
        bool lockedDuringItemsClear = false;
        connect(items, &Items::groupRemoved, this,
                [&] { lockedDuringItemsClear = heldElsewhere(show.engine()->mutex()); });
        QSignalSpy moduleSignals(show.showSettings(), &ShowSettings::logicModuleChanged);

        show.clear();
        QVERIFY(lockedDuringItemsClear);
        QVERIFY(!heldElsewhere(show.engine()->mutex()));
        QVERIFY(items->groups()->isEmpty());
        QCOMPARE(show.showSettings()->toJson(), ShowSettings().toJson());
        QCOMPARE(show.showSettings()->showFolder(), folder);
        // The logic module goes from on back to its default of off, yet no change signal may be
        // sent: clear resets the settings silently.
        QCOMPARE(moduleSignals.count(), 0);
        QCOMPARE(show.dashboardProject()->toJson().value("name").toString(), QString());
    }

    // A show document, back end or mirror, leaves the audio library alone
    // until the back end's timecode input is switched on.
    void audioLibraryOnlyForTheTimecodeInput_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("back end") << 0;
        QTest::newRow("mirror") << 1;
    }
    void audioLibraryOnlyForTheTimecodeInput()
    {
        QFETCH(int, mode);
        // Drops stored timecode settings that could switch the input on by themselves. The removal
        // at the end is skipped when a check fails, because a failing check returns at once, so it
        // is needed here too.
        AppProperties::appSettings().remove(QStringLiteral("ltc"));
        // Lives outside the inner block because its terminate count is read after the show has
        // been destroyed.
        ScriptedAudioBackend audio;
        audio.deviceList = {{QStringLiteral("LTC In"), 2}};
        audio.defaultDevice = 0;
        {
            ShowData show(mode, QUuid::createUuid());
            // Loads the show's own saved form, so both construction and opening a document are
            // covered by the zero count that follows.
            QVERIFY(show.openShowData(QJsonDocument(show.toJson()).toJson(), false));
            QCOMPARE(audio.initialiseCalls(), 0);
            show.timecodes()->reader()->setActive(true);
            QCOMPARE(audio.initialiseCalls(), mode == 0 ? 1 : 0);
            QCOMPARE(show.timecodes()->isEnabled(), mode == 0);
        }
        // Compared after the show is gone: one start and one stop for the back end, none of either
        // for the mirror.
        QCOMPARE(audio.terminateCalls(), audio.initialiseCalls());
        AppProperties::appSettings().remove(QStringLiteral("ltc"));
    }

    void destructionOrder()
    {
        auto *show = new ShowData(0, QUuid::createUuid());
        QStringList order;
        // The name is captured by value because the parameter ends with this call, while order is
        // captured by reference and outlives the show. The signal comes from the QObject
        // destructor, so entries appear in the order in which the parts really end.
        const auto watch = [&](QObject *part, const QString &name) {
            connect(part, &QObject::destroyed, this, [&order, name] { order << name; });
        };
        watch(show->engine(), "engine");
        watch(show->pbHolder(), "playbacks");
        watch(show->timerEngine(), "timer");
        watch(show->timecodes(), "timecodes");
        watch(show->simpleCue(), "simplecue");
        watch(show->timeCue(), "timecue");
        watch(show->timeLine(), "timeline");
        watch(show->rules(), "rules");
        watch(show->panelDisplay(), "paneldisplay");
        watch(show->keypad(), "keypad");
        watch(show->area(), "area");
        watch(show->items(), "items");
        watch(show->showSettings(), "showsettings");
        // A guarded pointer holds no reference. Keeping the shared pointer here would keep the
        // project alive and make the last check fail.
        QPointer<DbvProject> project = show->dashboardProject().data();

        delete show;
        // The engine must go first and the settings last, with the items just before them, after
        // the cue, logic and area parts. The order in which the parts are watched above has no
        // influence on this list.
        QCOMPARE(order,
                 (QStringList{"engine", "playbacks", "timer", "timecodes", "simplecue", "timecue", "timeline",
                              "rules", "paneldisplay", "keypad", "area", "items", "showsettings"}));
        QVERIFY(project.isNull()); // the show held the last reference
    }
};

// Runs the tests with an event loop but without a GUI application, so no display is needed. The
// moc include below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ShowDataTest)
#include "tst_showdata.moc"
