/*
 * Each test drives an LtcReader with encoded timecode or hand-made samples pushed into a scripted
 * audio backend, then checks the clock, the detected type, the levels, the log or the stored
 * settings. A reader finds the backend without being handed it, so the backend has to exist before
 * the first reader and outlive the last one. Samples pass from LtcSignal through the backend into
 * the reader, and the tests compare signal counts and clock values straight after a push. The
 * tests on settings and switching look at the backend's open, initialise and terminate counts
 * instead.
 */
#include <QtTest>

#include "core/appproperties.h"
#include "cues/ltcreader.h"
#include "framework/ltcsignal.h"
#include "framework/scriptedaudiobackend.h"

#include <QSettings>

#include <memory>

namespace {
// Has to equal the framesPerBuffer that streamFormat expects: the level test counts one signal per
// buffer, and the silence test counts in whole buffers.
constexpr int kBuffer = 512;
} // namespace

// Decoding signals made by libltc's own encoder, fed through a scripted
// audio input in 512-sample buffers.
class LtcReaderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedAudioBackend> backend;

    // With no input name stored, switching on falls to the default device. The caller owns the
    // reader and must let it go before cleanup drops the backend.
    std::unique_ptr<LtcReader> readingReader()
    {
        auto reader = std::make_unique<LtcReader>(0);
        reader->setActive(true);
        return reader;
    }

private slots:
    // Qt Test runs this before every test function and again for every data row, so neither stored
    // settings nor call counts carry over.
    void init()
    {
        AppProperties::appSettings().remove(QStringLiteral("ltc"));
        backend = std::make_unique<ScriptedAudioBackend>();
        // An entry with 0 cannot be opened as an input, which failedOpenIsLogged relies on. The
        // default device below is a position in this list, so 1 is "LTC In".
        backend->deviceList = {{QStringLiteral("Speakers"), 0}, {QStringLiteral("LTC In"), 2}};
        backend->defaultDevice = 1;
    }
    // Readers are locals of the test functions and are gone by now, so their closing calls still
    // reached a live backend.
    void cleanup() { backend.reset(); }

    void streamFormat()
    {
        auto reader = readingReader();
        QVERIFY(reader->isReading());
        const AudioInputBackend::StreamFormat format = backend->lastFormat();
        QCOMPARE(format.channels, 1);
        // At this rate a buffer of 512 samples lasts about 10.7 ms, so the suggested latency of 20
        // ms is a little less than two buffers.
        QCOMPARE(format.sampleRate, 48000.0);
        QCOMPARE(format.framesPerBuffer, 512ul);
        QCOMPARE(format.suggestedLatency, 0.02);
    }

    // The type is chosen at the second wrap to frame 0 that follows the same
    // last frame number, once, whatever frame the signal starts on.
    void frameRateDetection_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("startFrame");
        QTest::addColumn<int>("type");
        QTest::newRow("25") << 25 << 5 << 3;
        QTest::newRow("25 from frame 0") << 25 << 0 << 3;
        QTest::newRow("24") << 24 << 5 << 2;
        QTest::newRow("30") << 30 << 5 << 5;
        QTest::newRow("30 from frame 0") << 30 << 0 << 5;
    }
    void frameRateDetection()
    {
        QFETCH(int, fps);
        QFETCH(int, startFrame);
        QFETCH(int, type);
        auto reader = readingReader();
        QSignalSpy types(reader.get(), &LtcReader::timeCodeTypeChanged);
        QSignalSpy times(reader->clock(), &CommonClock::timeChanged);

        LtcSignal signal(fps);
        signal.setTimecode(1, 0, 0, startFrame);
        // Four seconds leave room for more wraps than the two needed. At 25 fps from frame 5, the
        // wraps come at 01:00:01:00 and 01:00:02:00, 20 and 45 frames after the start; the later
        // ones must not signal the type again.
        backend->push(signal.frames(4 * fps));
        backend->flush();

        QCOMPARE(types.count(), 1);
        QCOMPARE(int(types.first().first().value<CommonTimeCodeType>()), type);
        QCOMPARE(int(reader->timeCodeType()), type);
        // Until then every frame gave 0 ticks: the first time is that of
        // the frame 0 of the second wrap.
        const auto t = CommonTimeCodeType(type);
        // A start on frame 0 is no wrap, since no last frame number comes before it, so both kinds
        // of row expect second 2. The outer parentheses keep the commas inside the braces from
        // splitting the macro's arguments.
        QCOMPARE(times.first().first().value<CommonTime>(), (CommonTimeCode{1, 0, 2, 0}.ticks(t)));
    }

    void forwardAdvancesOneFramePerFrame()
    {
        auto reader = readingReader();
        LtcSignal signal(25);
        signal.setTimecode(10, 20, 30, 5);
        backend->push(signal.frames(75)); // detected at 10:20:32:00
        // Created after the detection, so the jump from 0 ticks to the first real time is not
        // among the differences checked below.
        QSignalSpy times(reader->clock(), &CommonClock::timeChanged);
        backend->push(signal.frames(50));
        backend->flush();
        // Without this lower bound the loop would pass on an empty list. A frame lasts 960 ticks
        // at 25 fps, which makes 24000 ticks a second.
        QVERIFY(times.count() >= 49);
        for (int i = 1; i < times.count(); ++i)
            QCOMPARE(times.at(i).first().value<CommonTime>() - times.at(i - 1).first().value<CommonTime>(),
                     CommonTime(960));
        QCOMPARE(reader->clock()->rate(), 1.0);
        // The last frame encoded, 10:20:35 04, ends only with the audio that
        // follows it.
        QCOMPARE(ticksToText(reader->clock()->time(), reader->timeCodeType()),
                 QStringLiteral("10:20:35 03f"));
    }

    // Backward play gives rate -1 and does not change the detected type
    // (frame 1 comes before each frame 0).
    void backwardKeepsTheType()
    {
        auto reader = readingReader();
        LtcSignal signal(25);
        signal.setTimecode(1, 0, 0, 5);
        backend->push(signal.frames(100));
        QCOMPARE(reader->timeCodeType(), TimeCode25);
        QSignalSpy types(reader.get(), &LtcReader::timeCodeTypeChanged);
        // Taken near 01:00:04, later than any frame of the backward run, so the comparison with
        // the final time holds only if the clock really went back.
        const CommonTime before = reader->clock()->time();

        // Counting down 100 frames from 01:00:03:10 passes frame 0 at seconds 3, 2, 1 and 0, which
        // gives the detection four chances to go wrong.
        signal.setTimecode(1, 0, 3, 10);
        backend->push(signal.frames(100, -1));
        backend->flush();
        QCOMPARE(reader->clock()->rate(), -1.0);
        QVERIFY(reader->clock()->time() < before);
        QCOMPARE(types.count(), 0);
        QCOMPARE(reader->timeCodeType(), TimeCode25);
    }

    void repeatedFrameStopsTheRate()
    {
        auto reader = readingReader();
        LtcSignal signal(25);
        signal.setTimecode(1, 0, 0, 5);
        backend->push(signal.frames(80));
        QCOMPARE(reader->clock()->rate(), 1.0);
        // A held frame 0: neither a wrap for the detection nor a move.
        signal.setTimecode(1, 0, 4, 0);
        // The step of 0 encodes the same frame four times. This first push brings the clock to
        // 01:00:04:00, so the spy made afterwards sees only the repeats.
        backend->push(signal.frames(4, 0));
        const CommonTime held = reader->clock()->time();
        QCOMPARE(ticksToText(held, reader->timeCodeType()), QStringLiteral("01:00:04 00f"));
        QSignalSpy times(reader->clock(), &CommonClock::timeChanged);
        backend->push(signal.frames(4, 0));
        QCOMPARE(reader->clock()->rate(), 0.0);
        QCOMPARE(reader->clock()->time(), held);
        QCOMPARE(times.count(), 0);
        QCOMPARE(reader->timeCodeType(), TimeCode25);
    }

    // More than 20 buffers without a frame, counting the one that held the
    // last frame, make the rate 0, once; the clock keeps its time.
    void silenceStopsTheRateOnce()
    {
        auto reader = readingReader();
        LtcSignal signal(25);
        signal.setTimecode(1, 0, 0, 5);
        QVector<qint16> audio = signal.frames(80);
        // Twice the 20 buffers after which the rate drops, so a second stop signal would still
        // fall inside the run.
        audio += LtcSignal::silence(40 * kBuffer);
        QSignalSpy times(reader->clock(), &CommonClock::timeChanged);
        QSignalSpy rates(reader->clock(), &CommonClock::rateChanged);
        int lastFrameBuffer = -1;
        int stopBuffer = -1;
        // One buffer per push ties each signal to the buffer that caused it, which a single push
        // of the whole signal could not show.
        for (int buffer = 0; (buffer + 1) * kBuffer <= audio.size(); ++buffer) {
            const int timesBefore = times.count();
            const int ratesBefore = rates.count();
            backend->push(audio.mid(buffer * kBuffer, kBuffer));
            if (times.count() > timesBefore)
                lastFrameBuffer = buffer;
            // The change to rate 1 at the start of the signal also counts as a rate change, so
            // only a new value of 0 marks the stop. Comparing stopBuffer with -1 first makes a
            // second stop fail.
            if (rates.count() > ratesBefore && rates.last().first().value<CommonRate>() == 0.0) {
                QCOMPARE(stopBuffer, -1);
                stopBuffer = buffer;
            }
        }
        QVERIFY(lastFrameBuffer > 0);
        // If the last frame came in buffer n, that buffer counts as the first and n + 20 as the
        // twenty-first, the first count above 20. At 48000 samples a second this is about 213 ms,
        // more than five frames at 25 fps.
        QCOMPARE(stopBuffer - lastFrameBuffer, 20);
        // The 80 frames end with 01:00:03:09, but silence does not complete that frame, so the
        // clock stays one earlier.
        QCOMPARE(ticksToText(reader->clock()->time(), TimeCode25), QStringLiteral("01:00:03 08f"));
    }

    void levels_data()
    {
        QTest::addColumn<QVector<qint16>>("samples");
        QTest::addColumn<int>("minLevel");
        QTest::addColumn<int>("maxLevel");
        // The zeros around the samples belong to the buffer too, so a buffer with only positive
        // samples has minimum 0, and one with only negative samples has maximum 0.
        QTest::newRow("positive only") << QVector<qint16>{5, 3400, 12} << 0 << 3400;
        QTest::newRow("negative only") << QVector<qint16>{-5, -1200, -12} << -1200 << 0;
        QTest::newRow("both") << QVector<qint16>{-1200, 3400, 0} << -1200 << 3400;
        // The lowest 16-bit value has no positive counterpart in 16 bits, so this row fails if a
        // level is negated or stored too narrowly.
        QTest::newRow("extremes") << QVector<qint16>{-32768, 32767} << -32768 << 32767;
    }
    void levels()
    {
        QFETCH(QVector<qint16>, samples);
        QFETCH(int, minLevel);
        QFETCH(int, maxLevel);
        auto reader = readingReader();
        QSignalSpy levels(reader.get(), &LtcAudioInput::audioProcessed);
        QVector<qint16> buffer(kBuffer, 0);
        // Placed inside the buffer, not at its start, so the scan has to go past the leading
        // zeros.
        std::copy(samples.begin(), samples.end(), buffer.begin() + 100);
        backend->push(buffer);
        QCOMPARE(levels.count(), 1);
        QCOMPARE(levels.first().at(0).toInt(), minLevel);
        QCOMPARE(levels.first().at(1).toInt(), maxLevel);
    }

    void settingsAreReadAndWritten()
    {
        {
            QSettings settings = AppProperties::appSettings();
            settings.setValue(QStringLiteral("ltc/input-active"), true);
            settings.setValue(QStringLiteral("ltc/input-name"), QStringLiteral("LTC In"));
        }
        auto reader = std::make_unique<LtcReader>(0);
        // No setActive call here: the constructor alone reads the settings and opens the stored
        // input, found by name at position 1 of the device list.
        QVERIFY(reader->isReading());
        QCOMPARE(reader->inputName(), QStringLiteral("LTC In"));
        QCOMPARE(backend->lastOpenedDevice(), 1);

        reader->setActive(false);
        QVERIFY(!reader->isReading());
        QCOMPARE(backend->openStreams(), 0);
        QCOMPARE(AppProperties::appSettings().value(QStringLiteral("ltc/input-active")).toBool(), false);
        // While the reader is off, an empty name succeeds without a device and is still written to
        // the settings.
        QVERIFY(reader->setInputName(QString())); // off: nothing to open
        QCOMPARE(AppProperties::appSettings().value(QStringLiteral("ltc/input-name")).toString(), QString());
    }

    // A device that cannot be opened is reported once with its name; the
    // reader stays switched on and tries the same device at the next start.
    void failedOpenIsLogged()
    {
        auto reader = std::make_unique<LtcReader>(0);
        QSignalSpy log(reader.get(), &LtcReader::log);
        QSignalSpy inputs(reader.get(), &LtcReader::inputChanged);
        // The reader is still off, so the missing device goes unnoticed until setActive tries to
        // open it.
        reader->setInputName(QStringLiteral("Gone"));
        reader->setActive(true);
        QVERIFY(reader->isActive());
        QVERIFY(!reader->isReading());
        QCOMPARE(backend->openStreams(), 0);
        QCOMPARE(log.count(), 1);
        QVERIFY(log.first().at(2).toString().contains(QStringLiteral("Gone")));
        QCOMPARE(inputs.count(), 2);
        QCOMPARE(AppProperties::appSettings().value(QStringLiteral("ltc/input-name")).toString(),
                 QStringLiteral("Gone"));
        // The reader is on, so each new name is tried at once. "Speakers" exists but offers no
        // input and adds the second log entry; "LTC In" opens and adds none.
        QVERIFY(!reader->setInputName(QStringLiteral("Speakers")));
        QVERIFY(reader->setInputName(QStringLiteral("LTC In")));
        QVERIFY(reader->isReading());
        QCOMPARE(log.count(), 2);
    }

    // The devices are probed when reading is switched on, by the settings at
    // construction or later, and only once however often it is switched.
    void probesOnlyWhenSwitchedOn_data()
    {
        QTest::addColumn<bool>("storedOn");
        QTest::newRow("stored off") << false;
        QTest::newRow("stored on") << true;
    }
    void probesOnlyWhenSwitchedOn()
    {
        QFETCH(bool, storedOn);
        AppProperties::appSettings().setValue(QStringLiteral("ltc/input-active"), storedOn);
        {
            LtcReader reader(0);
            QCOMPARE(backend->initialiseCalls(), storedOn ? 1 : 0);
            QCOMPARE(reader.isReading(), storedOn);
            // Changing the name never probes by itself: a reader that is off only keeps the name,
            // and one that is on reuses its earlier probe.
            reader.setInputName(QStringLiteral("LTC In"));
            QCOMPARE(backend->initialiseCalls(), storedOn ? 1 : 0);
            reader.setActive(true);
            reader.setActive(false);
            reader.setActive(true);
            QVERIFY(reader.isReading());
            QCOMPARE(backend->initialiseCalls(), 1);
            QCOMPARE(backend->terminateCalls(), 0);
        }
        // The terminate call comes from the reader's destructor at the end of the block, not from
        // switching off, and balances the single initialise call.
        QCOMPARE(backend->terminateCalls(), 1);
    }

    void mirrorIsInert()
    {
        {
            QSettings settings = AppProperties::appSettings();
            settings.setValue(QStringLiteral("ltc/input-active"), true);
        }
        {
            // The argument 1 makes a mirror, where the other tests pass 0. The stored "on" would
            // make an ordinary reader open its input right here.
            LtcReader mirror(1);
            QVERIFY(!mirror.hasDecoder());
            QVERIFY(!mirror.isActive());
            mirror.setInputName(QStringLiteral("LTC In"));
            mirror.setActive(true);
            QVERIFY(!mirror.isReading());
            QSignalSpy levels(&mirror, &LtcAudioInput::audioProcessed);
            QCOMPARE(mirror.processBuffer(LtcSignal::silence(kBuffer).constData(), nullptr, kBuffer), 0);
            QCOMPARE(levels.count(), 0);
            QCOMPARE(backend->openCalls(), 0);
            QCOMPARE(backend->initialiseCalls(), 0);
        }
        // Having never initialised the audio library, the mirror must not terminate it either.
        QCOMPARE(backend->terminateCalls(), 0);
        QSettings settings = AppProperties::appSettings();
        // This lists the whole settings store, not just the ltc group, so it shows that the mirror
        // wrote no input name and also needs a store without other keys.
        QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("ltc/input-active")});
        QCOMPARE(settings.value(QStringLiteral("ltc/input-active")).toBool(), true);
    }
};

QTEST_MAIN(LtcReaderTest)
#include "tst_ltcreader.moc"
