// test-labels: integration
// test-timeout: 180
#include <QtTest>

#include "core/utils.h"
#include "cues/playback.h"
#include "framework/fakeiodevice.h"
#include "framework/iotestdevice.h"
#include "framework/logicshow.h"
#include "io/io.h"
#include "logic/action.h"
#include "logic/input.h"
#include "logic/output.h"
#include "logic/rules.h"
#include "motion/device.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QElapsedTimer>
#include <QSignalSpy>

// Actions on a back-end show and its mirror: arming, switching real
// playbacks from conditions on simulated devices, status transfer, and the
// show-file forms.
class ActionTest : public QObject
{
    Q_OBJECT
private:
    // Must outlast building a show and running startHoist(), because tests check that evaluations
    // made in that span are dropped. It must also stay well below the 10000 ms that the tests wait
    // for arming.
    static constexpr int kShortArming = 1500; // ms

    // A back-end action: "position of Hoist 1 <activeWhen> <value>" switches
    // playback `number` with play-and-stop.
    static Action *watchAndPlay(LogicShow &show, int activeWhen, int value, int number)
    {
        // The false passed here and to the setters below applies the value on this object at once.
        // With true a setter only emits a command and leaves the value alone, as
        // commandsCarryThePrefix() checks.
        Action *action = show.backEnd()->rules()->newAction(false);
        Input *in = action->getInput();
        in->setType(Input::TypeDevice, false);
        // A device is picked by the uuid in the first field, and the index stays 0.
        in->setId({show.device(0)->uuid(), -1, QUuid(), 0}, false);
        in->setVariable(Input::Position, false);
        in->setActiveWhen(activeWhen, false);
        in->setValue(value, false);
        Output *out = action->getOutput();
        out->setType(Output::TypePlayback, false);
        // A playback has no uuid here; the last field picks it by its number, so 3 means the
        // object that show.playback(3) returns.
        out->setId({QUuid(), -1, QUuid(), number}, false);
        out->setVariable(Output::PlayAndStop, false);
        return action;
    }
    // Hoist 1 starts moving (played from playback 1), so every tick reports
    // a new position and every tick evaluates the conditions on it.
    static void startHoist(LogicShow &show)
    {
        // Playback 1 and device 0 are taken by this helper. Tests therefore load the playback that
        // the action switches with device 1, so that the two moves do not share a hoist.
        show.loadMove(1, show.device(0), 5000);
        show.playback(1)->play(false);
        // Ticks only: no timer may fire in between.
        for (int i = 0; i < 500 && show.device(0)->position() <= 0; ++i)
            show.step();
        // A QVERIFY returns only from the function it stands in: a failure here is recorded, but
        // the calling test carries on after the call.
        QVERIFY(show.device(0)->position() > 0);
    }

private slots:
    // Qt Test runs this before each test function and each data row, so a test that changes the
    // delay, as realArmingDelay() does, does not affect the next one.
    void init() { Action::setArmingDelayForTests(kShortArming); }
    // The delay is a static setting of Action, not part of a show, so it outlives the tests'
    // objects until -1 puts the regular one back.
    void cleanupTestCase() { Action::setArmingDelayForTests(-1); }

    // Checks the regular delay from end to end: a condition that is already true must switch
    // nothing until the action is armed, and arming must be logged exactly once.
    void realArmingDelay()
    {
        // Undoes the short delay from init(); the comparison with Action::ArmingDelay below needs
        // the regular one.
        Action::setArmingDelayForTests(-1);
        QElapsedTimer clock;
        // Started before the action exists, so the reading covers at least the whole arming wait.
        // A value below ArmingDelay can then only mean that the action armed too early.
        clock.start();
        LogicShow show;
        QSignalSpy log(show.backEnd(), qOverload<QString, QString, QString>(&ShowData::log));
        show.loadMove(3, show.device(1), 5000);
        // The helper leaves the hoist above 0, so "greater than -1" holds on every tick from then
        // on.
        Action *action = watchAndPlay(show, Input::Greater, -1, 3);
        action->setName("Hoist up", false);
        startHoist(show); // true from now on, but not armed yet
        QVERIFY(!action->isArmed());
        QCOMPARE(show.playback(3)->status(), int(Utils::PlaybackStopped));
        QVERIFY(!action->isActiveTriggered());
        QTRY_VERIFY_WITH_TIMEOUT(action->isArmed(), 20000);
        QVERIFY2(clock.elapsed() >= Action::ArmingDelay, qPrintable(QString::number(clock.elapsed())));
        QList<QVariantList> armed;
        // The log signal carries source, a second text and message, in that order. Entries are
        // picked by message, so other log lines do not disturb the count.
        for (const QVariantList &entry : log) {
            if (entry.at(2).toString() == QLatin1String("Action detection active"))
                armed << entry;
        }
        QCOMPARE(armed.size(), 1);
        QCOMPARE(armed.at(0).at(0).toString(), QStringLiteral("Action: Hoist up"));
        QCOMPARE(armed.at(0).at(1).toString(), QString());
        // What was evaluated before arming is gone, so the armed action gets a fresh tick to act
        // on.
        show.step();
        QCOMPARE(show.playback(3)->status(), int(Utils::PlaybackPlaying));
        QVERIFY(action->isActive());
        // The mirror's action is never armed.
        QVERIFY(show.mirror()->rules()->getAction(action->getUuid()));
        QVERIFY(!show.mirror()->rules()->getAction(action->getUuid())->isArmed());
        // Status reaches the mirror through the event loop, so equality has to be awaited and
        // cannot be compared at once.
        QTRY_VERIFY_WITH_TIMEOUT(show.rulesEqual(), 5000);
    }

    // The first evaluation after arming switches in the condition's
    // direction: the latch starts cleared, so "off" acts too.
    void firstEvaluationAfterArming_data()
    {
        QTest::addColumn<bool>("condition");
        QTest::newRow("true plays") << true;
        QTest::newRow("false stops") << false;
    }
    void firstEvaluationAfterArming()
    {
        QFETCH(bool, condition);
        LogicShow show;
        show.loadMove(3, show.device(1), 5000);
        // Both rows compare with -1 and differ only in the operator. At a position of 5, for
        // instance, Greater gives true and Lower gives false.
        Action *action = watchAndPlay(show, condition ? Input::Greater : Input::Lower, -1, 3);
        if (!condition)
            show.playback(3)->play(false);
        // Stopped in the "true" row and playing in the "false" row, the opposite of what the
        // action will bring about. A switch before arming would therefore show up in either row.
        const int before = show.playback(3)->status();
        startHoist(show);
        QCOMPARE(show.playback(3)->status(), before); // dropped before arming
        QVERIFY(!action->isActiveTriggered() && !action->isDeactiveTriggered());
        QTRY_VERIFY_WITH_TIMEOUT(action->isArmed(), 10000);
        // Read before the tick that switches, as a lower bound for the stored time.
        const QTime earliest = QTime::currentTime();
        show.step();
        QCOMPARE(show.playback(3)->status(),
                 int(condition ? Utils::PlaybackPlaying : Utils::PlaybackStopped));
        QCOMPARE(action->isActive(), condition);
        QCOMPARE(action->isActiveTriggered(), condition);
        QCOMPARE(action->isDeactiveTriggered(), !condition);
        const QTime switched = condition ? action->getActiveTime() : action->getDeactiveTime();
        // The bound is cut to its whole second: 10:00:05.700 becomes 10:00:05.000, so a switch
        // time without milliseconds would pass too.
        QVERIFY(switched.isValid() && switched >= earliest.addMSecs(-earliest.msec()));
        // Only the direction that ran gets a time; the other one stays null.
        QVERIFY((condition ? action->getDeactiveTime() : action->getActiveTime()).isNull());

        // The mirror shows the switch with whole seconds.
        Action *mirrored = show.mirror()->rules()->getAction(action->getUuid());
        QVERIFY(mirrored);
        QTRY_VERIFY_WITH_TIMEOUT(condition ? mirrored->isActiveTriggered() : mirrored->isDeactiveTriggered(),
                                 5000);
        QCOMPARE(mirrored->isActive(), condition);
        const QTime shown = condition ? mirrored->getActiveTime() : mirrored->getDeactiveTime();
        QCOMPARE(shown.msec(), 0);
        // Times travel as text down to the second, so a switch at 10:00:05.734 on the back end is
        // 10:00:05.000 on the mirror. The milliseconds are removed before comparing.
        QCOMPARE(shown, switched.addMSecs(-switched.msec()));
        QTRY_VERIFY_WITH_TIMEOUT(show.rulesEqual(), 5000);
    }

    // Follows the latch through its cycle: the first true evaluation acts, the repeats do nothing,
    // and an edit of the condition lets the same direction act once more.
    void repeatsSwitchOnceUntilTheConditionIsEdited()
    {
        LogicShow show;
        show.loadMove(3, show.device(1), 5000);
        Action *action = watchAndPlay(show, Input::Greater, -1, 3);
        // Arming is awaited before the hoist starts here, so the first moving ticks already switch
        // the playback inside startHoist().
        QTRY_VERIFY_WITH_TIMEOUT(action->isArmed(), 10000);
        QSignalSpy updates(action, &Action::statusUpdate);
        // Counts evaluations apart from switches, to tell "evaluated but held by the latch" from
        // "not evaluated at all".
        QSignalSpy evaluations(action->getInput(), &Input::toggle);
        startHoist(show);
        QCOMPARE(show.playback(3)->status(), int(Utils::PlaybackPlaying));
        const QTime first = action->getActiveTime();
        // Stopped by hand: the following true evaluations leave it stopped.
        show.playback(3)->stop(false);
        // Lets the clock move on, so that a second switch would store a time different from the
        // first.
        QTest::qWait(20);
        show.step(10);
        // Without this check, the stopped playback below would prove nothing if the ticks had
        // brought no evaluations.
        QVERIFY(evaluations.count() >= 10);
        QCOMPARE(show.playback(3)->status(), int(Utils::PlaybackStopped));
        QCOMPARE(updates.count(), 1);
        QCOMPARE(action->getActiveTime(), first);

        // An edit of the condition, sent from the mirror, clears the latch.
        Action *mirrored = show.mirror()->rules()->getAction(action->getUuid());
        QVERIFY(mirrored);
        // The value goes from -1 to -2, and the hoist is above both, so the condition stays true
        // throughout. Only the cleared latch can explain the second play.
        mirrored->getInput()->setValue(-2, true);
        QTRY_COMPARE_WITH_TIMEOUT(action->getInput()->getValue(), -2, 5000);
        // The edit must be the only action command sent to the back end; the mirror's own copy of
        // the rule asks for nothing.
        QCOMPARE(show.pair().commandsToBackEnd().filter(QRegularExpression("^action-")),
                 QStringList({"action-input-set-value"}));
        show.step();
        QCOMPARE(show.playback(3)->status(), int(Utils::PlaybackPlaying));
        QCOMPARE(updates.count(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(show.rulesEqual(), 5000);
    }

    // A rule between two cells of a Modbus IO unit (the libmodbus fake):
    // an input register above 100 sets an output coil register, and
    // clears it when the value falls again.
    void ioCellSwitchesIoRegister()
    {
        FakeIoDevice fake(QStringLiteral("127.0.25.1"));
        QVERIFY(fake.start());
        LogicShow show(0);
        // Register 20 at address 2 is the one that fake.setInput(2, 20, ...) feeds below; the
        // numbers have to stay in step.
        const QJsonObject inputBlock = IoTestDevice::datablock(
            {"int16"}, {{"modbus-register", 20}, {"address", 2}, {"type", "input-register"}});
        // The output is one bool in holding register 10 at address 2, read back with
        // fake.holding(2, 10, 1). The block is marked for writing, as the action has to change it.
        const QJsonObject outputBlock = IoTestDevice::datablock(
            {"bool"},
            {{"modbus-register", 10}, {"address", 2}, {"type", "holding-register"}, {"do-write", true}});
        const QString ioUuid = Utils::uuidToText(QUuid::createUuid());
        // The unit is created by command, with a uuid chosen here so that findIo() can look it up
        // right afterwards.
        show.backEnd()->processMessageFromRemote("io-new",
                                                 {{"name", "Rack"},
                                                  {"uuid", ioUuid},
                                                  {"ip", fake.address()},
                                                  {"port", fake.port()},
                                                  {"protocol", "modbus"},
                                                  {"datablocks", QJsonArray{inputBlock, outputBlock}}},
                                                 "operator");
        IO *io = show.backEnd()->items()->findIo(Utils::textToUuid(ioUuid));
        QVERIFY(io);
        const QUuid level = IoTestDevice::cells(*io, 0).at(0);
        const QUuid coil = IoTestDevice::cells(*io, 1).at(0);
        // Waits until the unit reports a working connection before a rule is built on its cells.
        QTRY_COMPARE_WITH_TIMEOUT(io->statusLevel(), Utils::StatusOK, 20000);

        Action *action = show.backEnd()->rules()->newAction(false);
        action->getInput()->setType(Input::TypeDigitalInput, false);
        // For a cell, the first field names the IO unit and the third the cell inside it.
        action->getInput()->setId({io->getUuid(), -1, level, 0}, false);
        action->getInput()->setVariable(Input::State, false);
        action->getInput()->setActiveWhen(Input::Greater, false);
        action->getInput()->setValue(100, false);
        action->getOutput()->setType(Output::TypeDigitalOutput, false);
        action->getOutput()->setId({io->getUuid(), -1, coil, 0}, false);
        action->getOutput()->setVariable(Output::SetAndClear, false);
        QTRY_VERIFY_WITH_TIMEOUT(action->isArmed(), 10000);

        // 250 is above 100, so the register must become 1; the later 40 is not, so it must return
        // to 0.
        fake.setInput(2, 20, {250});
        QTRY_VERIFY_WITH_TIMEOUT(action->isActive(), 20000);
        // The action turns active before the write has reached the fake device, so the register
        // needs a wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(fake.holding(2, 10, 1), QVector<quint16>{1}, 20000);
        fake.setInput(2, 20, {40});
        QTRY_VERIFY_WITH_TIMEOUT(!action->isActive(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(fake.holding(2, 10, 1), QVector<quint16>{0}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(show.rulesEqual(), 5000);
    }

    // Covers the two forms of the status: the full one has its six keys at any time, while the
    // delta is empty unless something has changed since it was last read.
    void statusObjects()
    {
        LogicShow show(0);
        Action *action = show.backEnd()->rules()->newAction(false);
        const QJsonObject full = action->statusToJson(true);
        QCOMPARE(full.keys(), QStringList({"active-time", "active-triggered", "deactive-time",
                                           "deactive-triggered", "is-active", "uuid"}));
        // A time that was never set is sent as empty text, which statusFromJson() accepts as a
        // valid value.
        QCOMPARE(full.value("active-time").toString(), QString());
        QCOMPARE(action->statusToJson(false), QJsonObject());
        // Called directly so that the toggle on the next line acts at once, without waiting for
        // the arming delay.
        action->initActions();
        action->inputToggle(true);
        QCOMPARE(action->statusToJson(false).value("is-active").toBool(), true);
        // Reading the delta uses it up: the second read is empty although the action is still
        // active. Each change can therefore be collected only once.
        QCOMPARE(action->statusToJson(false), QJsonObject());
        // Eight characters are hours, minutes and seconds with colons, such as 12:34:56.
        QCOMPARE(action->statusToJson(true).value("active-time").toString().size(), 8);
    }

    // What a mirror takes from a status object.
    void statusFromJson_data()
    {
        QTest::addColumn<QJsonObject>("status");
        // Tells whether the object changes anything, that is, whether statusUpdate is emitted once
        // or not at all.
        QTest::addColumn<bool>("updated");
        QTest::addColumn<bool>("triggered");
        QTest::addColumn<QTime>("time");
        QTest::newRow("pair") << QJsonObject{{"active-triggered", true}, {"active-time", "12:34:56"}} << true
                              << true << QTime(12, 34, 56);
        // Flag and time count only as a pair: if either is unusable, neither is taken.
        QTest::newRow("flag without time")
            << QJsonObject{{"active-triggered", true}} << false << false << QTime();
        QTest::newRow("time not text")
            << QJsonObject{{"active-triggered", true}, {"active-time", 5}} << false << false << QTime();
        QTest::newRow("no time of day")
            << QJsonObject{{"active-triggered", true}, {"active-time", "25:00:00"}} << false << false
            << QTime();
        // Empty text is no error: the flag is taken and the time stays null.
        QTest::newRow("empty time") << QJsonObject{{"active-triggered", true}, {"active-time", ""}} << true
                                    << true << QTime();
        // The active state does not belong to the pair and is taken without any time.
        QTest::newRow("active only") << QJsonObject{{"is-active", true}} << true << false << QTime();
        // The type must match exactly; the number 1 is not read as true.
        QTest::newRow("active not bool") << QJsonObject{{"is-active", 1}} << false << false << QTime();
    }
    void statusFromJson()
    {
        QFETCH(QJsonObject, status);
        QFETCH(bool, updated);
        QFETCH(bool, triggered);
        QFETCH(QTime, time);
        Action action(nullptr, "A", Logic::Models(), 1, QString());
        QSignalSpy updates(&action, &Action::statusUpdate);
        // Only this row warns. Qt Test fails a test when an announced message does not arrive, so
        // the expectation must not be set for the other rows.
        if (status.value("active-time").toString() == QLatin1String("25:00:00"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Action: .*not a time of day"));
        action.statusFromJson(status);
        QCOMPARE(updates.count(), updated ? 1 : 0);
        QCOMPARE(action.isActiveTriggered(), triggered);
        QCOMPARE(action.getActiveTime(), time);
        action.statusFromJson(status);
        QCOMPARE(updates.count(), updated ? 1 : 0); // nothing new the second time
    }

    // Commands of the input and output parts travel with "action-" in front, in both directions.
    // Asking changes nothing, while an accepted message is applied and announced with the action's
    // uuid.
    void commandsCarryThePrefix()
    {
        LogicShow show(1);
        Action *action = show.backEnd()->rules()->newAction(false);
        QSignalSpy client(action, &Action::clientRemoteCommand);
        QSignalSpy server(action, &Action::serverRemoteCommand);
        action->getOutput()->setType(Output::TypeTimer, true);
        action->setName("Pump", true);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("action-output-set-type"));
        QCOMPARE(client.at(1).at(0).toString(), QStringLiteral("action-set-name"));
        // The name is still the one given at creation, since the setter with true has only asked.
        QCOMPARE(action->getName(), QStringLiteral("Action 1"));
        QCOMPARE(server.count(), 0);
        const QString uuid = Utils::uuidToText(action->getUuid());
        action->processMessageFromRemote("action-input-set-type", {{"uuid", uuid}, {"type", "timer"}});
        // The keys differ between the two parts: the input reads "type", the output "output-type".
        action->processMessageFromRemote("action-output-set-type",
                                         {{"uuid", uuid}, {"output-type", "timer"}});
        // A name that is not text is ignored and not announced.
        action->processMessageFromRemote("action-set-name", {{"uuid", uuid}, {"name", 3}});
        action->processMessageFromRemote("action-set-name", {{"uuid", uuid}, {"name", "Pump"}});
        action->processMessageFromRemote("action-new", {{"uuid", uuid}, {"name", "X"}});
        QCOMPARE(action->getInput()->getType(), int(Input::TypeTimer));
        QCOMPARE(action->getOutput()->getType(), int(Output::TypeTimer));
        QCOMPARE(action->getName(), QStringLiteral("Pump"));
        // Five messages give three announcements: input type, output type and the name "Pump". The
        // numeric name and "action-new" leave no trace.
        QCOMPARE(server.count(), 3);
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("action-input-set-type"));
        QCOMPARE(server.at(0).at(1).toJsonObject().value("uuid").toString(), uuid);
        action->getOutput()->setVariable(Output::PlayAndPause, false);
        action->getInput()->setVariable(Input::Status, false);
        action->getInput()->setActiveWhen(Input::Equal, false);
        action->getInput()->setValue(Input::Playing, false);
        QVERIFY(!action->getInput()->getDescription().isEmpty());
        // An output text may end in a space when its target has no name: "Play and pause timer "
        // joined with " when the " has two spaces in a row, which the description reduces to one.
        QCOMPARE(action->getDescription(), QString(action->getOutput()->getDescription() + " when the " +
                                                   action->getInput()->getDescription())
                                               .replace("  ", " "));
        QTRY_VERIFY_WITH_TIMEOUT(show.rulesEqual(), 5000);
    }

    // The nine flat keys of older show files read into the nested settings.
    void flatFormLoadsEqualToNested()
    {
        LogicShow show(1);
        const QString device = Utils::uuidToText(show.device(0)->uuid());
        const QJsonObject target{{"uuid", device}, {"axis", "notset"}, {"sub-uuid", ""}, {"index", 0}};
        // The playback is given by index alone, with empty uuid texts.
        const QJsonObject playback{{"uuid", ""}, {"axis", "notset"}, {"sub-uuid", ""}, {"index", 4}};
        const QString uuid = Utils::uuidToText(QUuid::createUuid());
        const QJsonObject flat{{"name", "Old"},
                               {"uuid", uuid},
                               {"active-when", "greater"},
                               {"input-type", "device"},
                               {"input-id", target},
                               {"input-variable", "position"},
                               {"input-value", 150.9},
                               {"output-type", "playback"},
                               {"output-id", playback},
                               {"output-variable", "play-and-pause"},
                               {"output-value", 2}};
        // The condition's "active-when" has no "input-" in its flat key, yet it belongs inside the
        // nested input object.
        const QJsonObject nested{{"name", "Old"},
                                 {"uuid", uuid},
                                 {"input", QJsonObject{{"active-when", "greater"},
                                                       {"type", "device"},
                                                       {"id", target},
                                                       {"variable", "position"},
                                                       {"value", 150}}},
                                 {"output", QJsonObject{{"type", "playback"},
                                                        {"id", playback},
                                                        {"variable", "play-and-pause"},
                                                        {"value", 2}}}};
        const Logic::Models models;
        // With no parent given, nothing else deletes the loaded actions, so the unique pointers
        // own them.
        std::unique_ptr<Action> fromFlat(Action::fromJson(flat, models, 1, nullptr));
        std::unique_ptr<Action> fromNested(Action::fromJson(nested, models, 1, nullptr));
        QVERIFY(fromFlat && fromNested);
        QCOMPARE(fromFlat->toJson(), fromNested->toJson());
        // Equality alone would also hold if both forms lost the same setting, so one value of the
        // input and one of the output are checked by themselves.
        QCOMPARE(fromNested->toJson().value("input").toObject().value("value").toInt(), 150);
        QCOMPARE(fromNested->getOutput()->getId().index, 4);
    }

    // Name and uuid are both required and must be text, and the uuid text must also decode. Each
    // row breaks one of these conditions.
    void unusableEntriesMakeNoAction_data()
    {
        QTest::addColumn<QJsonObject>("json");
        const QString uuid = Utils::uuidToText(QUuid::createUuid());
        QTest::newRow("no name") << QJsonObject{{"uuid", uuid}};
        QTest::newRow("no uuid") << QJsonObject{{"name", "A"}};
        QTest::newRow("uuid not text") << QJsonObject{{"name", "A"}, {"uuid", 7}};
        QTest::newRow("name not text") << QJsonObject{{"name", true}, {"uuid", uuid}};
        QTest::newRow("uuid of no uuid") << QJsonObject{{"name", "A"}, {"uuid", "not a uuid"}};
    }
    void unusableEntriesMakeNoAction()
    {
        QFETCH(QJsonObject, json);
        // Each refusal has to warn; a silent one fails the test, because the announced message
        // would be missing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Action: "));
        QVERIFY(!Action::fromJson(json, Logic::Models(), 0, this));
        // The test object was passed as parent, so an action that was built and then abandoned
        // would still be found among its children.
        QVERIFY(findChildren<Action *>().isEmpty());
    }
};

// Runs the tests with an event loop but no GUI, which the timers and awaited conditions above rely
// on.
QTEST_GUILESS_MAIN(ActionTest)
#include "tst_action.moc"
