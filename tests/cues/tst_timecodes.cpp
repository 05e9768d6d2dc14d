/*
 * Feeds times into the clock of a Timecodes reader and checks what the module makes of them: its
 * status, its signals and the TimerEngine behind it. A time goes from decode() through the clock
 * to the module and on to the timer's timecodeTime(), while commands enter through
 * processCommand() and come back as remote-command signals. init() builds a fresh backend, timer
 * and module for each test, in that order, and cleanup() takes them down in reverse. The fixture
 * runs in mode 0; tests of a mirror build their own pair in mode 1.
 */
#include <QtTest>

#include "core/appproperties.h"
#include "cues/ltcreader.h"
#include "cues/timecodes.h"
#include "cues/timerengine.h"
#include "framework/scriptedaudiobackend.h"

#include <QSettings>

#include <memory>
#include <thread>

namespace {
// Takes argument 0 of each recorded emission and drops the rest, so the spied signal has to carry
// its command text first. The order of emission is kept.
QStringList commandsOf(const QSignalSpy &spy)
{
    QStringList commands;
    for (const QList<QVariant> &call : spy)
        commands << call.first().toString();
    return commands;
}
} // namespace

// The timecode module with its reader on a scripted audio input; decoded
// times are set on the reader's clock as the decoding would.
class TimecodesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedAudioBackend> backend;
    // The module is handed this timer as a plain pointer, so the timer has to outlive it.
    std::unique_ptr<TimerEngine> timer;
    std::unique_ptr<Timecodes> module;

    // A decoded time code: 01:00:00 plus frames.
    void decode(int frames, CommonTimeCodeType type = TimeCode25)
    {
        // The type goes in before the time, so that whatever reacts to the new time already finds
        // the frame rate its ticks were computed with.
        module->reader()->setTimeCodeType(type);
        // For example decode(125) at 25 fps is five seconds past the hour, 3605000 ms.
        module->reader()->clock()->setTime(CommonTimeCode{1, 0, 0, 0}.ticks(type) +
                                           frames * ticksPerFrame(type));
    }

private slots:
    void init()
    {
        // Application settings outlive the fixture, so what is kept under "ltc" is dropped before
        // the module is built.
        AppProperties::appSettings().remove(QStringLiteral("ltc"));
        backend = std::make_unique<ScriptedAudioBackend>();
        backend->deviceList = {{QStringLiteral("LTC In"), 2}};
        // Index 0 is the only device, so reading can be switched on without an input name being
        // set first.
        backend->defaultDevice = 0;
        timer = std::make_unique<TimerEngine>(0, nullptr, nullptr, nullptr);
        module = std::make_unique<Timecodes>(0, timer.get(), nullptr);
    }
    void cleanup()
    {
        // The module goes first because it points to the timer, and the backend last because the
        // reader may still hold a stream open on it.
        module.reset();
        timer.reset();
        backend.reset();
    }

    // Making the module touches no audio device; switching the input on
    // initialises the library and opens it.
    void audioProbedOnlyWhenSwitchedOn()
    {
        // init() has already built the module here, so a count of 0 covers its constructor as
        // well.
        QCOMPARE(backend->initialiseCalls(), 0);
        QVERIFY(!module->isEnabled());
        module->reader()->setActive(true);
        QCOMPARE(backend->initialiseCalls(), 1);
        QCOMPARE(backend->openStreams(), 1);
        QVERIFY(module->isEnabled());
    }

    // Follows one load and one release through module and timer. Status 0 is loaded and 2 is
    // released, and a request for the state already held sends no echo.
    void loadAndRelease()
    {
        QSignalSpy server(module.get(), &Timecodes::serverRemoteCommand);
        QSignalSpy client(module.get(), &Timecodes::clientRemoteCommand);
        QSignalSpy timerEcho(timer.get(), &TimerEngine::serverRemoteCommand);
        module->release(false); // released already: nothing
        QCOMPARE(server.count(), 0);

        module->processCommand(QStringLiteral("timecode-load"), {});
        // A second load while loaded: the list compared below still holds one entry.
        module->load(false);
        QCOMPARE(commandsOf(server), QStringList{"timecode-load"});
        QCOMPARE(module->status(), 0);
        QCOMPARE(module->statusText(), QStringLiteral("Timecode Loaded"));
        QVERIFY(timer->isTimecodeLoaded());
        // Loading also stops the show timer, which echoes this on its own signal.
        QCOMPARE(commandsOf(timerEcho), QStringList{"timer-stop"});
        QCOMPARE(timer->statusText(), QStringLiteral("Timer Stopped"));

        module->processCommand(QStringLiteral("timecode-release"), {});
        QCOMPARE(commandsOf(server), (QStringList{"timecode-load", "timecode-release"}));
        QCOMPARE(module->status(), 2);
        QCOMPARE(module->statusText(), QStringLiteral("Timecode Released"));
        QVERIFY(!timer->isTimecodeLoaded());
        // The release adds exactly one echo from the timer to the "timer-stop" of the load.
        QCOMPARE(timerEcho.count(), 2);

        // A front end's request only asks.
        module->load(true);
        QCOMPARE(commandsOf(client), QStringList{"timecode-load"});
        QVERIFY(!module->isLoaded());
    }

    // The whole command text has to match, including case, and only mode 0 acts on it. A near miss
    // is dropped without an echo.
    void routing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("loads");
        QTest::newRow("load") << 0 << "timecode-load" << true;
        QTest::newRow("mirror ignores") << 1 << "timecode-load" << false;
        QTest::newRow("readltc is not a command") << 0 << "timecode-readltc" << false;
        QTest::newRow("case differs") << 0 << "Timecode-load" << false;
        QTest::newRow("trailing part") << 0 << "timecode-load-" << false;
        QTest::newRow("other first word") << 0 << "timecodes-load" << false;
        QTest::newRow("empty") << 0 << "" << false;
    }
    void routing()
    {
        QFETCH(int, mode);
        QFETCH(QString, command);
        QFETCH(bool, loads);
        // The mode is fixed on construction, so the fixture's pair cannot serve the mirror row.
        // The timer is declared first and therefore destroyed after the module that points to it.
        TimerEngine modeTimer(mode, nullptr, nullptr, nullptr);
        Timecodes timecodes(mode, &modeTimer, nullptr);
        QSignalSpy server(&timecodes, &Timecodes::serverRemoteCommand);
        timecodes.processCommand(command, QJsonObject());
        QCOMPARE(timecodes.isLoaded(), loads);
        QCOMPARE(server.count(), loads ? 1 : 0);
    }

    // Decoded time codes reach the show timer in every case; a jump of more
    // than 250 ms releases the module. Decoded times are whole frames: at 24
    // fps 6 frames are exactly 250 ms, 7 frames 291 ms.
    void jumps_data()
    {
        // The number is cast to CommonTimeCodeType in jumps(): the rows use 2 for 24 fps and 3 for
        // 25 fps.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("frames");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<bool>("released");
        QTest::newRow("one frame at 25 fps") << 3 << 1 << qint64(40) << false;
        QTest::newRow("exactly 250 ms") << 2 << 6 << qint64(250) << false;
        QTest::newRow("250 ms back") << 2 << -6 << qint64(-250) << false;
        QTest::newRow("291 ms") << 2 << 7 << qint64(291) << true;
        // Forward and back differ by 1 ms because times are cut to whole milliseconds. The jump
        // starts at frame 27, 1125 ms past the hour; frame 34 is 1416.67, read as 1416 and so 291
        // on, while frame 20 is 833.33, read as 833 and so 292 back.
        QTest::newRow("292 ms back") << 2 << -7 << qint64(-292) << true;
        QTest::newRow("a minute on") << 3 << 1500 << qint64(60000) << true;
    }
    void jumps()
    {
        QFETCH(int, type);
        QFETCH(int, frames);
        QFETCH(qint64, step);
        QFETCH(bool, released);
        const auto t = CommonTimeCodeType(type);
        // As many frames as the rate is one second, so the start is 3601000 ms for each type.
        const int start = fpsOfType(t); // 01:00:01
        decode(start, t);
        // Loaded only after the first time is in, since the step from 0 to 01:00:01 is itself a
        // jump that would release the module.
        module->load(false);
        QCOMPARE(module->currentTime(), qint64(3601000));
        // Frame by frame it runs on loaded.
        for (int i = 1; i <= 3; ++i)
            decode(start + i, t);
        QVERIFY(module->isLoaded());
        const qint64 before = module->currentTime();

        decode(start + 3 + frames, t);
        QCOMPARE(module->currentTime(), before + step);
        QCOMPARE(timer->timecodeTime(), before + step);
        QCOMPARE(module->isLoaded(), !released);
        QCOMPARE(module->statusText(),
                 released ? QStringLiteral("Timecode Released") : QStringLiteral("Timecode Loaded"));
        QCOMPARE(timer->isTimecodeLoaded(), !released);
    }

    void releasedStillFollowsTheTime()
    {
        decode(0);
        // The result is dropped on purpose: reading a delta clears it, so the delta compared below
        // belongs to the second decode alone.
        module->statusJson(false);
        QVERIFY(!module->isLoaded());
        decode(125);
        QCOMPARE(module->currentTime(), qint64(3605000));
        QCOMPARE(timer->timecodeTime(), qint64(3605000));
        // A new time by itself puts only "current-time" into the delta.
        QCOMPARE(module->statusJson(false), (QJsonObject{{"current-time", 3605000}}));
        QCOMPARE(module->statusJson(false), QJsonObject());
    }

    // The slot reads the clock's latest time when it runs, in its own thread.
    void decodedTimeArrivesQueued()
    {
        module->reader()->setTimeCodeType(TimeCode25);
        std::thread audio([this] {
            CommonClock *clock = module->reader()->clock();
            for (int frame = 1; frame <= 5; ++frame)
                clock->setTime(CommonTimeCode{2, 0, 0, frame}.ticks(TimeCode25));
        });
        // All five times are written before this thread handles an event, so the module still
        // shows 0 below.
        audio.join();
        QCOMPARE(module->currentTime(), qint64(0));
        // The retry runs the event loop, which delivers the queued calls. Two hours plus 5 frames
        // of 40 ms make 7200200 ms.
        QTRY_COMPARE_WITH_TIMEOUT(module->currentTime(), qint64(7200200), 10000);
    }

    // A delta holds what changed since the last one was read, and fields travel in groups: a load
    // sends "enabled" along with the status although it stayed false.
    void statusGroups()
    {
        QCOMPARE(module->statusJson(true),
                 (QJsonObject{
                     {"status", "released"}, {"enabled", false}, {"status-text", ""}, {"current-time", 0}}));
        QCOMPARE(module->statusJson(false), QJsonObject());
        decode(0);
        module->load(false);
        QCOMPARE(module->statusJson(false), (QJsonObject{{"status", "loaded"},
                                                         {"enabled", false},
                                                         {"status-text", "Timecode Loaded"},
                                                         {"current-time", 3600000}}));
        QCOMPARE(module->statusJson(false), QJsonObject());
        // A full status leaves the flags.
        decode(1);
        module->statusJson(true);
        QCOMPARE(module->statusJson(false), (QJsonObject{{"current-time", 3600040}}));
    }

    // "enabled" is true only while reading is on and the input is open; a
    // failed open is reported to the log.
    void inputState()
    {
        QSignalSpy changed(module.get(), &Timecodes::timerChanged);
        QSignalSpy log(module.get(), &Timecodes::log);
        module->reader()->setActive(true);
        QVERIFY(module->isEnabled());
        QCOMPARE(module->statusJson(false).value("enabled"), QJsonValue(true));
        QCOMPARE(changed.count(), 1);

        // Naming a device that is not in the list while reading is on makes the open fail. Reading
        // stays switched on, and only "enabled" turns false.
        module->reader()->setInputName(QStringLiteral("Unplugged"));
        QVERIFY(module->reader()->isActive());
        QVERIFY(!module->isEnabled());
        QCOMPARE(module->inputName(), QStringLiteral("Unplugged"));
        QCOMPARE(module->statusJson(true).value("enabled"), QJsonValue(false));
        QCOMPARE(log.count(), 1);
        // The message is the third argument of the log signal and names the input that did not
        // open.
        QVERIFY(log.first().at(2).toString().contains(QStringLiteral("Unplugged")));
        QCOMPARE(changed.count(), 2);
    }

    // A mirror takes its state from status JSON instead of from a reader, and "loaded" becomes the
    // same status 0 as on the module that decodes.
    void mirrorStatus()
    {
        TimerEngine mirrorTimer(1, nullptr, nullptr, nullptr);
        Timecodes mirror(1, &mirrorTimer, nullptr);
        QSignalSpy changed(&mirror, &Timecodes::timerChanged);
        mirror.statusFromJson(QJsonObject{{"status", "loaded"},
                                          {"status-text", "Timecode Loaded"},
                                          {"current-time", 3600040},
                                          {"enabled", true}});
        QCOMPARE(mirror.status(), 0);
        QCOMPARE(mirror.statusText(), QStringLiteral("Timecode Loaded"));
        QCOMPARE(mirror.currentTime(), qint64(3600040));
        QVERIFY(mirror.isEnabled());
        QVERIFY(changed.count() >= 1);

        const int before = changed.count();
        // Values of the wrong JSON type are passed over, field by field, without a signal.
        mirror.statusFromJson(
            QJsonObject{{"status", 1}, {"status-text", false}, {"current-time", "x"}, {"enabled", "yes"}});
        // A number far beyond the range of qint64 leaves the time as it was, and the line after it
        // repeats the time already held, which is no change either.
        mirror.statusFromJson(QJsonObject{{"current-time", 1e300}});
        mirror.statusFromJson(QJsonObject{{"current-time", 3600040}});
        QCOMPARE(changed.count(), before);
        QCOMPARE(mirror.currentTime(), qint64(3600040));

        mirror.statusFromJson(QJsonObject{{"current-time", 3600080}});
        QCOMPARE(changed.count(), before + 1);
        // "enabled" on a mirror only reports the other side; setting it to true opens no stream
        // here.
        QCOMPARE(backend->openCalls(), 0);
    }

    // The module keeps nothing in the show file: the JSON is empty even while loaded, and neither
    // reading a show nor clearing it changes the loaded state.
    void showFileForm()
    {
        module->load(false);
        QCOMPARE(module->toJson(), QJsonObject());
        module->fromJson(QJsonObject{{"loaded", false}});
        module->clear();
        QVERIFY(module->isLoaded());
        QCOMPARE(module->toJson(), QJsonObject());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TimecodesTest)
#include "tst_timecodes.moc"
