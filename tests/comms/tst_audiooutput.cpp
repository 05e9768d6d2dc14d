#include <QtTest>

#include "comms/intercom/audiooutput.h"

#include "framework/scriptedaudiodevice.h"
#include "framework/testenv.h"

#include <cstring>
#include <memory>
#include <vector>

// Audio playback on the scripted device: the jitter buffer's state machine
// with exact byte counts. Resampled blocks are handed to the playback
// directly (its resampler is tested on its own); the device takes what the
// test says it has room for, and the arrival-rate clock is stepped by hand.
namespace {

QAudioFormat playbackFormat(int rate, int channels, int size, QAudioFormat::SampleType type,
                            QAudioFormat::Endian order = QAudioFormat::LittleEndian)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleSize(size);
    f.setSampleType(type);
    f.setByteOrder(order);
    f.setCodec(QStringLiteral("audio/pcm"));
    return f;
}

QAudioFormat playbackStream()
{
    return playbackFormat(44100, 1, 32, QAudioFormat::Float);
}

// 16-bit mono at 44.1 kHz: 88.2 bytes per ms.
QAudioFormat playbackInt16()
{
    return playbackFormat(44100, 1, 16, QAudioFormat::SignedInt);
}

// One 10 ms block of floats at one level (882 bytes once at 16 bits).
QByteArray playbackBlock(float level = 0.25f, int frames = 441)
{
    const std::vector<float> samples(static_cast<size_t>(frames), level);
    return QByteArray(reinterpret_cast<const char *>(samples.data()), frames * 4);
}

std::vector<qint16> playbackSamples16(const QByteArray &bytes)
{
    std::vector<qint16> out(static_cast<size_t>(bytes.size()) / 2);
    std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
}

std::vector<float> playbackSamplesFloat(const QByteArray &bytes)
{
    std::vector<float> out(static_cast<size_t>(bytes.size()) / 4);
    std::memcpy(out.data(), bytes.constData(), out.size() * 4);
    return out;
}

// A playback owned by a plain object, with spies.
struct PlaybackHarness
{
    std::unique_ptr<QObject> owner{new QObject};
    QPointer<AudioOutput> output{new AudioOutput(owner.get())};
    QSignalSpy monitor{output.data(), &AudioOutput::veryOutputData};
    QSignalSpy errors{output.data(), &AudioOutput::error};

    // A block as the resampler hands it over.
    void arrive(const QByteArray &floats, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            QMetaObject::invokeMethod(output.data(), "resampledData", Qt::QueuedConnection,
                                      Q_ARG(QByteArray, floats));
    }
    // The state once everything queued so far (and the plays it queued)
    // has run.
    AudioOutput::BufferState settled()
    {
        output->bufferState();
        output->bufferState();
        return output->bufferState();
    }
    bool started() { return output->bufferState().started; }
};

} // namespace

class AudioOutputTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The process is shared with the real threads of the playback.
        TestEnv::keepThreadMessagesOutOfTestLog();
    }

    // Before a successful start (none, a refused format, a device that
    // does not open) every block is dropped.
    void blocksBeforeStartDropped()
    {
        ScriptedAudioDeviceBackend backend;
        PlaybackHarness h;
        h.arrive(playbackBlock(), 5);
        h.output->write(playbackBlock());
        QCOMPARE(h.settled().bufferedBytes, 0);

        backend.setNearest(playbackFormat(44100, 1, 24, QAudioFormat::SignedInt));
        h.output->start(QAudioDeviceInfo(), playbackStream(), 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(h.errors.count(), 1, 30000);
        h.arrive(playbackBlock(), 5);
        QCOMPARE(h.settled().bufferedBytes, 0);

        backend.setSupported({playbackInt16()});
        backend.setStartFails(true);
        h.output->start(QAudioDeviceInfo(), playbackStream(), 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(h.errors.count(), 2, 30000);
        QCOMPARE(h.errors.at(1).at(0).toString(), QStringLiteral("Failed to open output audio device"));
        h.arrive(playbackBlock(), 5);
        QCOMPARE(h.settled().bufferedBytes, 0);
        QVERIFY(!h.started());

        backend.setStartFails(false);
        h.output->start(QAudioDeviceInfo(), playbackStream(), 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(h.started(), 30000);
        h.arrive(playbackBlock(), 5);
        QCOMPARE(h.settled().bufferedBytes, 5 * 882);
        QVERIFY(backend.written().isEmpty()); // no room on the device
    }

    // A time to buffer of 0: the first block plays at once.
    void zeroTimeToBufferPlaysAtOnce()
    {
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({playbackInt16()});
        backend.setBytesFree(4 * 1764);
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(h.started(), 30000);
        QCOMPARE(h.settled().preBufferBytes, 0);
        h.arrive(playbackBlock(0.25f));
        QTRY_COMPARE_WITH_TIMEOUT(backend.written().size(), 882, 30000);
        // 0.25 → 8191 at 16 bits, × 0.70710677 (volume 100) → 5791.
        for (qint16 s : playbackSamples16(backend.written()))
            QCOMPARE(s, qint16(5791));
        const AudioOutput::BufferState state = h.settled();
        QCOMPARE(state.bufferedBytes, 0);
        QVERIFY(state.adaptive);
        QVERIFY(state.initialFill);
        QCOMPARE(backend.bufferSizes(), QList<int>{10240});
    }

    // 200 ms at 44.1 kHz mono 16-bit: 17640 bytes of pre-buffer, overflow
    // at 105840, verify every 200 ms; nothing plays below the pre-buffer,
    // all of it at once when it is reached.
    void preBufferFigures()
    {
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({playbackInt16()});
        backend.setBytesFree(100 * 1764);
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), 200, false);
        QTRY_VERIFY_WITH_TIMEOUT(h.started(), 30000);
        AudioOutput::BufferState state = h.settled();
        QCOMPARE(state.preBufferBytes, 17640);
        QCOMPARE(state.overflowBytes, 105840);
        QCOMPARE(state.verifyIntervalMs, 200);
        QVERIFY(!state.adaptive);
        QVERIFY(state.waiting);

        h.arrive(playbackBlock(), 19);
        QCOMPARE(h.settled().bufferedBytes, 19 * 882);
        QTest::qWait(100); // play timer rounds
        QVERIFY(backend.written().isEmpty());
        h.arrive(playbackBlock());
        QTRY_COMPARE_WITH_TIMEOUT(backend.written().size(), 17640, 30000);
        QCOMPARE(h.settled().bufferedBytes, 0);
        // Ran empty: the next play round waits for the pre-buffer again.
        QTRY_VERIFY_WITH_TIMEOUT(h.settled().waiting, 30000);
    }

    // Reaching the overflow level empties the buffer whole.
    void overflowEmptiedWhole_data()
    {
        QTest::addColumn<int>("timeToBuffer");
        QTest::addColumn<int>("overflow");
        QTest::newRow("200 ms") << 200 << 105840;
        QTest::newRow("adaptive") << 0 << 88200;
    }
    void overflowEmptiedWhole()
    {
        QFETCH(int, timeToBuffer);
        QFETCH(int, overflow);
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({playbackInt16()});
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), timeToBuffer, false);
        QTRY_VERIFY_WITH_TIMEOUT(h.started(), 30000);
        const int below = overflow / 882 - 1;
        h.arrive(playbackBlock(), below);
        QCOMPARE(h.settled().bufferedBytes, below * 882);
        QTest::qWait(3 * qMax(timeToBuffer, 10) + 100); // verify rounds
        QCOMPARE(h.settled().bufferedBytes, below * 882);
        h.arrive(playbackBlock());
        QTRY_COMPARE_WITH_TIMEOUT(h.output->bufferState().bufferedBytes, 0, 30000);
        QVERIFY(backend.written().isEmpty());
    }

    // Adaptive: slow arrival raises the time to buffer in 100 ms steps;
    // steady arrival drops it to 0 and discards what was buffered.
    void steadyAfterSlowResets()
    {
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({playbackInt16()});
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(h.started(), 30000);
        // The initial second (not measured), emptied as an overflow.
        h.arrive(playbackBlock(), 100);
        QVERIFY(!h.settled().initialFill);
        QTRY_COMPARE_WITH_TIMEOUT(h.output->bufferState().bufferedBytes, 0, 30000);
        // Its second arrived at once: normal speed, nothing changes.
        backend.advanceClock(600);
        h.arrive(playbackBlock());
        QCOMPARE(h.settled().timeToBuffer, 0);
        // One block per 600 ms: slow.
        for (int step = 1; step <= 3; ++step) {
            backend.advanceClock(600);
            h.arrive(playbackBlock());
            const AudioOutput::BufferState state = h.settled();
            QCOMPARE(state.timeToBuffer, 100 * step);
            QCOMPARE(state.preBufferBytes, 8820 * step);
            QCOMPARE(state.overflowBytes, 8820 * step + 88200);
        }
        QCOMPARE(h.settled().bufferedBytes, 4 * 882);
        // 60 blocks in the next 600 ms: 44100 bytes per 500 ms, steady.
        h.arrive(playbackBlock(), 59);
        QCOMPARE(h.settled().bufferedBytes, 63 * 882);
        backend.advanceClock(600);
        h.arrive(playbackBlock());
        const AudioOutput::BufferState state = h.settled();
        QCOMPARE(state.timeToBuffer, 0);
        QCOMPARE(state.preBufferBytes, 0);
        QCOMPARE(state.overflowBytes, 88200);
        QCOMPARE(state.bufferedBytes, 882); // only the block that measured
    }

    // A pre-buffer raised to a whole second keeps its overflow level a
    // second above it, so the buffer fills up to it and plays.
    void adaptivePreBufferOfOneSecondPlays()
    {
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({playbackInt16()});
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(h.started(), 30000);
        h.arrive(playbackBlock(), 100);
        QTRY_COMPARE_WITH_TIMEOUT(h.output->bufferState().bufferedBytes, 0, 30000);
        for (int window = 0; window < 12; ++window) {
            backend.advanceClock(600);
            h.arrive(playbackBlock());
            h.settled(); // measured at this clock reading
        }
        AudioOutput::BufferState state = h.settled();
        QCOMPARE(state.timeToBuffer, 1000);
        QCOMPARE(state.preBufferBytes, 88200);
        QCOMPARE(state.overflowBytes, 176400);
        // Fill past the pre-buffer within one measuring window.
        h.arrive(playbackBlock(), 100);
        QTest::qWait(100); // verify rounds
        state = h.settled();
        QCOMPARE(state.bufferedBytes, 112 * 882);
        QVERIFY(backend.written().isEmpty());
        backend.setBytesFree(10 * 1764);
        QTRY_COMPARE_WITH_TIMEOUT(backend.written().size(), 10 * 1764, 30000);
        QVERIFY(!h.output->bufferState().waiting);
    }

    // An underrun during the initial second (less buffered than the
    // device has room for) raises the reserve, and with it the pre-buffer
    // and the overflow level, by 100 ms.
    void underrunReserve()
    {
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({playbackInt16()});
        backend.setBytesFree(4 * 1764);
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(h.started(), 30000);
        h.arrive(playbackBlock());
        QTRY_COMPARE_WITH_TIMEOUT(backend.written().size(), 882, 30000);
        AudioOutput::BufferState state = h.settled();
        QCOMPARE(state.underrunReserveBytes, 8820);
        QCOMPARE(state.preBufferBytes, 8820);
        QCOMPARE(state.overflowBytes, 8820 + 88200);
        // Playback resumes once the raised pre-buffer is there.
        h.arrive(playbackBlock(), 9);
        QCOMPARE(h.settled().bufferedBytes, 9 * 882);
        QCOMPARE(backend.written().size(), 882);
        h.arrive(playbackBlock());
        QTRY_VERIFY_WITH_TIMEOUT(backend.written().size() > 882, 30000);
    }

    // A block that arrives while the device is stopping is buffered but
    // not played; once the device is released, blocks are dropped.
    void blockWhileStopping()
    {
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({playbackInt16()});
        backend.setStopHeld(true);
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(h.started(), 30000);
        h.arrive(playbackBlock());
        QCOMPARE(h.settled().bufferedBytes, 882);
        h.output->stop();
        h.settled();
        backend.setBytesFree(10 * 1764);
        h.arrive(playbackBlock());
        QTest::qWait(100); // play timer rounds
        AudioOutput::BufferState state = h.settled();
        QCOMPARE(state.bufferedBytes, 1764);
        QVERIFY(state.deviceOpen);
        QVERIFY(backend.written().isEmpty());

        backend.releaseStop();
        QTRY_COMPARE_WITH_TIMEOUT(backend.liveDevices(), 0, 30000);
        QVERIFY(!h.output->bufferState().deviceOpen);
        h.arrive(playbackBlock(), 10);
        QTest::qWait(100);
        state = h.settled();
        QCOMPARE(state.bufferedBytes, 1764);
        QVERIFY(state.started);
        QVERIFY(backend.written().isEmpty());
    }

    // A started playback with no device open (released after a stop, or a
    // restart that failed to open it) drops what arrives.
    void noDeviceDropsBlocks_data()
    {
        QTest::addColumn<bool>("failedRestart");
        QTest::newRow("stopped") << false;
        QTest::newRow("failed restart") << true;
    }
    void noDeviceDropsBlocks()
    {
        QFETCH(bool, failedRestart);
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({playbackInt16()});
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), 200, false);
        QTRY_VERIFY_WITH_TIMEOUT(h.started(), 30000);
        h.output->stop();
        QTRY_COMPARE_WITH_TIMEOUT(backend.liveDevices(), 0, 30000);
        if (failedRestart) {
            h.output->stop(); // idle: the timers go
            backend.setStartFails(true);
            h.output->start(QAudioDeviceInfo(), playbackStream(), 200, false);
            QTRY_COMPARE_WITH_TIMEOUT(h.errors.count(), 1, 30000);
            QCOMPARE(h.settled().verifyIntervalMs, -1);
        }
        h.arrive(playbackBlock(), 300);
        const AudioOutput::BufferState state = h.settled();
        QVERIFY(state.started);
        QVERIFY(!state.deviceOpen);
        QCOMPARE(state.bufferedBytes, 0);
    }

    void volume_data()
    {
        QTest::addColumn<int>("volume"); // -1: never set
        QTest::addColumn<bool>("floatDevice");
        QTest::addColumn<double>("expected"); // the first sample written
        QTest::newRow("float, unset") << -1 << true << double(0.5f * 0.70710677f);
        QTest::newRow("float, 100") << 100 << true << double(0.5f * 0.70710677f);
        QTest::newRow("float, 50") << 50 << true << double(0.5f * (0.5f * 0.70710677f));
        QTest::newRow("float, 0") << 0 << true << 0.0;
        QTest::newRow("float, 141") << 141 << true << double(0.5f * (1.41f * 0.70710677f));
        QTest::newRow("float, 142") << 142 << true << 0.5;
        QTest::newRow("float, 150") << 150 << true << 0.5;
        // 0.5 → 16383; × 0.70710677 = 11584.5; × 0.35355338 = 5792.3; truncated.
        QTest::newRow("int16, 100") << 100 << false << 11584.0;
        QTest::newRow("int16, 50") << 50 << false << 5792.0;
        QTest::newRow("int16, 0") << 0 << false << 0.0;
        QTest::newRow("int16, 150") << 150 << false << 16383.0;
    }
    void volume()
    {
        QFETCH(int, volume);
        QFETCH(bool, floatDevice);
        QFETCH(double, expected);
        ScriptedAudioDeviceBackend backend;
        if (floatDevice)
            backend.setNearest(playbackFormat(44100, 1, 32, QAudioFormat::Float));
        else
            backend.setSupported({playbackInt16()});
        backend.setBytesFree(10 * 1764);
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), 0, true);
        if (volume >= 0)
            h.output->setVolume(volume);
        QTRY_VERIFY_WITH_TIMEOUT(h.started(), 30000);
        h.arrive(playbackBlock(0.5f));
        const int bytes = floatDevice ? 441 * 4 : 441 * 2;
        QTRY_COMPARE_WITH_TIMEOUT(backend.written().size(), bytes, 30000);
        if (floatDevice) {
            for (float s : playbackSamplesFloat(backend.written()))
                QCOMPARE(s, static_cast<float>(expected));
        } else {
            for (qint16 s : playbackSamples16(backend.written()))
                QCOMPARE(s, static_cast<qint16>(expected));
        }
    }

    // The monitor carries every chunk as floats before the volume, also
    // from an integer device; without it nothing is emitted.
    void monitor_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("floatDevice");
        QTest::newRow("int16") << true << false;
        QTest::newRow("float") << true << true;
        QTest::newRow("disabled") << false << false;
    }
    void monitor()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, floatDevice);
        ScriptedAudioDeviceBackend backend;
        backend.setPeriodSize(floatDevice ? 800 : 400);
        if (floatDevice)
            backend.setNearest(playbackFormat(44100, 1, 32, QAudioFormat::Float));
        else
            backend.setSupported({playbackInt16()});
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), 0, enabled);
        h.output->setVolume(50);
        QTRY_VERIFY_WITH_TIMEOUT(h.started(), 30000);
        h.arrive(playbackBlock(0.5f));
        QCOMPARE(h.settled().bufferedBytes, floatDevice ? 1764 : 882);
        backend.setBytesFree(100000);
        QTRY_COMPARE_WITH_TIMEOUT(h.output->bufferState().bufferedBytes, 0, 30000);
        h.settled();
        if (!enabled) {
            QCOMPARE(h.monitor.count(), 0);
            return;
        }
        // Chunks of one period, the last one shorter.
        QCOMPARE(h.monitor.count(), 3);
        QCOMPARE(h.monitor.at(0).at(0).toByteArray().size(), 800);
        QCOMPARE(h.monitor.at(2).at(0).toByteArray().size(), 164);
        const float level = floatDevice ? 0.5f : 16383.0f / 32767.0f;
        for (const QList<QVariant> &chunk : qAsConst(h.monitor)) {
            for (float s : playbackSamplesFloat(chunk.at(0).toByteArray()))
                QCOMPARE(s, level);
        }
        if (floatDevice)
            QCOMPARE(playbackSamplesFloat(backend.written()).front(), 0.5f * (0.5f * 0.70710677f));
        else
            QCOMPARE(playbackSamples16(backend.written()).front(), qint16(5792));
    }

    // Blocks written through the public slot pass the resampler (same
    // rate here) and reach the device at their level.
    void writeThroughResampler()
    {
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({playbackInt16()});
        backend.setBytesFree(1000000);
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), 100, false);
        h.output->setVolume(100);
        for (int i = 0; i < 200; ++i)
            h.output->write(playbackBlock(0.25f));
        QTRY_VERIFY_WITH_TIMEOUT(backend.written().size() >= 150000, 30000);
        const std::vector<qint16> samples = playbackSamples16(backend.written());
        QVERIFY2(qAbs(samples.back() - 5791) <= 3, qPrintable(QString::number(samples.back())));
    }

    // Unusable nearest formats, among them 24-bit samples, are refused
    // with both formats described.
    void unusableNearestFormat_data()
    {
        QTest::addColumn<QAudioFormat>("nearest");
        QTest::addColumn<QString>("supported");
        QTest::newRow("24 bits") << playbackFormat(48000, 2, 24, QAudioFormat::SignedInt)
                                 << "Sample size: 24 bits\nSample rate: 48000 hz\nChannels: 2\n"
                                    "Sample type: Integer\nByte order: Little endian\n";
        QTest::newRow("big endian") << playbackFormat(44100, 1, 16, QAudioFormat::SignedInt,
                                                      QAudioFormat::BigEndian)
                                    << "Sample size: 16 bits\nSample rate: 44100 hz\nChannels: 1\n"
                                       "Sample type: Integer\nByte order: Big endian\n";
        QTest::newRow("float 64") << playbackFormat(44100, 2, 64, QAudioFormat::Float)
                                  << "Sample size: 64 bits\nSample rate: 44100 hz\nChannels: 2\n"
                                     "Sample type: Float\nByte order: Little endian\n";
    }
    void unusableNearestFormat()
    {
        QFETCH(QAudioFormat, nearest);
        QFETCH(QString, supported);
        ScriptedAudioDeviceBackend backend;
        backend.setNearest(nearest);
        PlaybackHarness h;
        h.output->start(QAudioDeviceInfo(), playbackStream(), 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(h.errors.count(), 1, 30000);
        QCOMPARE(h.errors.at(0).at(0).toString(),
                 QStringLiteral("Format not supported by the output device\n\nFormat used:\n"
                                "Sample size: 16 bits\nSample rate: 44100 hz\nChannels: 1\n"
                                "Sample type: Integer\nByte order: Little endian\n"
                                "\n\nFormat supported:\n") +
                     supported);
        QVERIFY(backend.createdFormats().isEmpty());
        QVERIFY(!h.settled().started);
        QVERIFY(!TestEnv::threadNames().contains(QStringLiteral("r8brain")));
    }

    // Ten restarts leave one resampler thread; the owner's end takes the
    // device and every thread with it.
    void restartsAndOwnerEnd()
    {
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({playbackInt16()});
        PlaybackHarness h;
        for (int i = 0; i < 10; ++i) {
            h.output->stop();
            h.output->start(QAudioDeviceInfo(), playbackStream(), 0, false);
        }
        QTRY_COMPARE_WITH_TIMEOUT(backend.createdFormats().size(), 10, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(TestEnv::threadNames().count(QStringLiteral("r8brain")), 1, 30000);
        QCOMPARE(backend.liveDevices(), 1);
        QCOMPARE(TestEnv::threadNames().count(QStringLiteral("AudioOutput")), 1);
        h.owner.reset();
        QVERIFY(h.output.isNull());
        QCOMPARE(backend.liveDevices(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(TestEnv::threadNames().count(QStringLiteral("r8brain")), 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(TestEnv::threadNames().count(QStringLiteral("AudioOutput")), 0, 30000);
    }
};

QTEST_GUILESS_MAIN(AudioOutputTest)
#include "tst_audiooutput.moc"
