// test-labels: integration
#include <QtTest>

#include "comms/artdmxcommand.h"
#include "comms/artnetserver.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "cues/timerengine.h"
#include "framework/artnetpackets.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "motion/motiongate.h"
#include "show/showdata.h"

#include <QJsonArray>

#include <memory>

// Commands that would start motion, sent to a back-end show whose engine is
// not running, are refused as a whole: the router reports it, one log line
// names the command, nothing moves, and nothing moves once the engine runs
// later either. The same commands act while the engine runs (so the
// refusals are not an artefact of the rig), and stops act either way.
//
// The engine is stepped by hand; "the engine starts" is its gate opening,
// followed by ticks. Devices and the construct axis run on simulators, whose
// command lines ("Simulate Move: ...", "Send Move: ...") show what was asked.
namespace {

constexpr int NeverStarts = 24 * 3600 * 1000; // ms: a start delay no test outlives
const QString Operator = QStringLiteral("operator");

bool isMotionLine(const QString &line)
{
    return line.startsWith(QLatin1String("Simulate Move")) || line.startsWith(QLatin1String("Send Move")) ||
           line.startsWith(QLatin1String("Set Universal Timer")) ||
           line.startsWith(QLatin1String("Preload Delayed Move"));
}

bool isStopLine(const QString &line)
{
    return line == QLatin1String("Simulate Quick Stop Command") ||
           line == QLatin1String("Send Quick Stop Command");
}

// The 11 command channels of a DMX slot: position, speed, accel, decel, command.
QByteArray slotChannels(const char *position, const char *speed, const char *accel, const char *decel,
                        int command)
{
    return QByteArray::fromHex(QByteArray(position) + speed + accel + decel) + char(command);
}

// A back-end show with one simulated hoist (DMX slot 1), a construct whose z
// axis is active, a simple cue on the hoist as master cue of playback 4, a
// loaded time cue at 0 ms on the hoist and a loaded timeline on the axis.
struct Rig
{
    std::unique_ptr<ShowData> show;
    Device *device = nullptr;
    Construct *construct = nullptr;
    Axis *axis = nullptr;
    Playback *playback = nullptr;
    QStringList lines; // the data of every text log line of the show

    explicit Rig(bool engineRuns)
    {
        Engine::setStartDelayForTests(engineRuns ? Engine::StepByHand : NeverStarts);
        show = std::make_unique<ShowData>(ShowData::BackEnd, QUuid::createUuid());
        QObject::connect(show.get(), qOverload<QString, QString, QString>(&ShowData::log), show.get(),
                         [this](const QString &, const QString &, const QString &data) { lines << data; });
        const QJsonObject hoist{{"name", "Hoist 1"},  {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                {"ip", "127.0.24.1"}, {"port", 502},
                                {"simulation", true}, {"artdmxslot", 1}};
        show->applyNewShow(
            QJsonObject{{"show", QJsonObject{{"items", QJsonObject{{"devices", QJsonArray{hoist}}}}}}});
        show->showSettings()->setTimeModule(true, false);
        device = show->items()->devices()->value(0);
        construct = show->items()->addConstruct(false);
        construct->setStatusLevel(Utils::StatusOK);
        axis = construct->getAxis(Axis::Z);
        axis->setSetting(Axis::Active, true, false);

        Cue *cue = show->simpleCue()->addCue(false, nullptr);
        cue->setDeviceTargetValue(device, Target::Position, 400, false);
        playback = show->pbHolder()->playbacks().value(3);
        show->processMessageFromRemote("playback-set-master-cue",
                                       {{"playback", 4}, {"cueuuid", cue->uuidText()}}, Operator);

        TimeCue *times = show->timeCue();
        times->addNewStore(false);
        Cue *timeCue = times->addCue(times->stores().last(), false);
        timeCue->setTime(TimerEngine::timeToText(0, false), false);
        timeCue->setDeviceTargetValue(device, Target::Position, 600, false);
        times->loadStore(times->stores().last(), false);

        TimeLine *timeline = show->timeLine();
        timeline->addNewStore(false);
        for (int i = 0; i < 2; ++i) {
            Cue *point = timeline->addCue(timeline->stores().last(), false);
            point->setTime(TimerEngine::timeToText(i * 1000, false), false);
            point->setAxisTargetValue(construct, Axis::Z, Target::Position, i * 40, false);
        }
        timeline->loadStore(timeline->stores().last(), false);
        show->timerEngine()->organiseCues();
        lines.clear();
    }

    QJsonObject payload(const QString &command) const
    {
        const QString deviceUuid = Utils::uuidToText(device->uuid());
        const QString constructUuid = Utils::uuidToText(construct->uuid());
        if (command == QLatin1String("device-move"))
            return {{"uuid", deviceUuid}, {"driver-uuid", Utils::uuidToText(QUuid())},
                    {"position", 500},    {"speed", 100},
                    {"accel", 100},       {"decel", 100}};
        if (command.startsWith(QLatin1String("device-")))
            return {{"uuid", deviceUuid}, {"phase", 0}, {"amplitude", 100}, {"period", 2000}};
        if (command == QLatin1String("construct-axis-move"))
            return {{"uuid", constructUuid}, {"type", "z"},  {"position", 500},
                    {"speed", 100},          {"accel", 100}, {"decel", 100}};
        if (command.startsWith(QLatin1String("construct-")))
            return {
                {"uuid", constructUuid}, {"type", "z"}, {"phase", 0}, {"amplitude", 100}, {"period", 2000}};
        if (command.startsWith(QLatin1String("playback-")))
            return {{"playback", 4}};
        return {};
    }

    // What the engine does once it runs: the gate opens, ticks follow.
    void runEngine(int ticks)
    {
        show->items()->motionGate()->setOpen(true);
        for (int i = 0; i < ticks; ++i) {
            show->engine()->tick(show->engine()->period());
            QCoreApplication::processEvents();
        }
    }

    QStringList matching(bool (*predicate)(const QString &)) const
    {
        QStringList found;
        for (const QString &line : lines) {
            if (predicate(line))
                found << line;
        }
        return found;
    }
    QStringList refusals() const
    {
        QStringList found;
        for (const QString &line : lines) {
            if (line.startsWith(MotionGate::RefusalText))
                found << line;
        }
        return found;
    }
};

} // namespace

class MotionRefusalTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
    }
    void cleanupTestCase()
    {
        Device::setDriverFactory(nullptr);
        Engine::setStartDelayForTests(Engine::DefaultStartDelay);
    }

    void motionCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("device move") << "device-move";
        QTest::newRow("device universal timer") << "device-universaltime";
        QTest::newRow("axis move") << "construct-axis-move";
        QTest::newRow("axis universal timer") << "construct-axis-universaltime";
        QTest::newRow("playback start") << "playback-play";
        QTest::newRow("time cues and timeline, all") << "timer-play-all";
        QTest::newRow("time cues and timeline, loaded") << "timer-play-loaded";
    }

    void motionCommands()
    {
        QFETCH(QString, command);
        {
            Rig rig(false);
            QVERIFY(!rig.show->engine()->isMotionRunning());
            QVERIFY(!rig.show->processMessageFromRemote(command, rig.payload(command), Operator));
            QCOMPARE(rig.refusals(), QStringList{MotionGate::RefusalText + ": " + command});
            QCOMPARE(rig.matching(isMotionLine), QStringList());

            // Nothing was kept for later.
            rig.runEngine(60);
            QCOMPARE(rig.matching(isMotionLine), QStringList());
            QCOMPARE(rig.refusals().size(), 1);
            QCOMPARE(rig.device->targetPosition(), 0.0);
            QVERIFY(!rig.device->isUniversalActive());
            QCOMPARE(rig.axis->targetPosition(), 0.0);
            QVERIFY(!rig.axis->isUniversalActive());
            QVERIFY(!rig.show->timerEngine()->isPlaying());
            QVERIFY(rig.playback->status() != 0); // not playing
        }
        {
            Rig rig(true);
            QVERIFY(rig.show->engine()->isMotionRunning());
            QVERIFY(rig.show->processMessageFromRemote(command, rig.payload(command), Operator));
            rig.runEngine(5);
            QCOMPARE(rig.refusals(), QStringList());
            QVERIFY2(!rig.matching(isMotionLine).isEmpty(), qPrintable(rig.lines.join('\n')));
        }
    }

    void stopsAct_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("reachesDrives");
        QTest::newRow("device stop") << "device-stop" << true;
        QTest::newRow("axis stop") << "construct-axis-stop" << true;
        QTest::newRow("stop all") << "items-stop-all" << true;
        QTest::newRow("playback stop") << "playback-stop" << true;
        QTest::newRow("timer stop") << "timer-stop" << false;
    }

    void stopsAct()
    {
        QFETCH(QString, command);
        QFETCH(bool, reachesDrives);
        Rig rig(false);
        QVERIFY(rig.show->processMessageFromRemote(command, rig.payload(command), Operator));
        QCOMPARE(rig.refusals(), QStringList());
        QCOMPARE(!rig.matching(isStopLine).isEmpty(), reachesDrives);
    }

    // Art-Net moves reach the devices without the router: the gate refuses
    // them where they arrive, one line per refused move.
    void dmxMove_data()
    {
        QTest::addColumn<bool>("engineRuns");
        QTest::newRow("engine not running") << false;
        QTest::newRow("engine running") << true;
    }

    void dmxMove()
    {
        QFETCH(bool, engineRuns);
        Rig rig(engineRuns);
        ArtNetServer server(nullptr, 0);
        ArtDMXCommand dmx(&server, rig.show->items());
        server.handleDatagram(ArtNetPackets::artDmx(0, slotChannels("00000190", "0064", "0064", "0064", 127)),
                              QHostAddress(QStringLiteral("127.0.24.7")));
        if (engineRuns) {
            QCOMPARE(rig.refusals(), QStringList());
            QCOMPARE(rig.matching(isMotionLine).size(), 1);
            return;
        }
        QCOMPARE(rig.refusals(), QStringList{MotionGate::RefusalText + ": device-move of Hoist 1"});
        QCOMPARE(rig.matching(isMotionLine), QStringList());
        rig.runEngine(60);
        QCOMPARE(rig.matching(isMotionLine), QStringList());
        QCOMPARE(rig.device->targetPosition(), 0.0);
    }
};

QTEST_GUILESS_MAIN(MotionRefusalTest)
#include "tst_motionrefusal.moc"
