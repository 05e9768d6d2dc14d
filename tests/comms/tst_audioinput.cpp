/*
 * Drives an AudioInput on a scripted audio backend and checks the device format it opens, the
 * float blocks it emits, the errors it reports and the threads it keeps. Each case creates the
 * backend before the harness, so the capture is destroyed while its backend still exists. Fed
 * bytes go in as raw PCM; results come back through signal spies, backend counters and thread
 * names. The capture works in a thread of its own, so a case first waits for an observable state
 * and only then compares what depends on it. The thread counts read /proc and so need Linux.
 */
#include <QtTest>

#include "comms/intercom/audioinput.h"

#include "framework/scriptedaudiodevice.h"

#include <QDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Audio capture on the scripted device: the device format it asks for,
// the nearest-format rule with its message, mute, and the resampler's
// life across restarts.
namespace {

QAudioFormat captureFormat(int rate, int channels, int size, QAudioFormat::SampleType type,
                           QAudioFormat::Endian order = QAudioFormat::LittleEndian)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleSize(size);
    f.setSampleType(type);
    f.setByteOrder(order);
    // QAudioFormat counts as valid only with a codec set, and its equality compares the codec too,
    // so the format checks below depend on this.
    f.setCodec(QStringLiteral("audio/pcm"));
    return f;
}

QAudioFormat captureStream()
{
    return captureFormat(44100, 1, 32, QAudioFormat::Float);
}

// Threads of this process by name, from the kernel's view.
int captureThreadsNamed(const QString &name)
{
    // Counts across the whole process, so a thread left over from an earlier case is included.
    int count = 0;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        // A thread may end between the listing and this open; the open then fails and the thread
        // is not counted. The kernel ends the name with a newline, hence the trim.
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toLatin1())
            ++count;
    }
    return count;
}

QByteArray captureInt16(const std::vector<qint16> &samples)
{
    // Copies the bytes, so callers may pass a temporary vector. Samples keep the host's byte
    // order: 441 samples become 882 bytes.
    return QByteArray(reinterpret_cast<const char *>(samples.data()), static_cast<int>(samples.size() * 2));
}

// A capture owned by a plain object, with spies.
struct CaptureHarness
{
    // Declared first because the input takes it as parent and the spies need the input.
    // Destruction runs in reverse: the spies go first, then the owner deletes the input.
    std::unique_ptr<QObject> owner{new QObject};
    // Turns null when the owner deletes the capture, which resamplerLife uses to see that it is
    // gone.
    QPointer<AudioInput> input{new AudioInput(owner.get())};
    QSignalSpy blocks{input.data(), &AudioInput::readyRead};
    QSignalSpy errors{input.data(), &AudioInput::error};

    std::vector<float> received() const
    {
        std::vector<float> out;
        for (const QList<QVariant> &b : blocks) {
            const QByteArray bytes = b.at(0).toByteArray();
            // Too short for even one float, as an empty block is; it adds nothing to the result.
            if (bytes.size() < 4)
                continue;
            const size_t at = out.size();
            // Grows the vector before data() is taken, since resizing may move the storage. Only
            // whole floats count: 10 bytes would add 2 floats and copy 8 bytes.
            out.resize(at + static_cast<size_t>(bytes.size()) / 4);
            std::memcpy(out.data() + at, bytes.constData(), static_cast<size_t>(bytes.size()) / 4 * 4);
        }
        return out;
    }
};

} // namespace

class AudioInputTest : public QObject
{
    Q_OBJECT
private slots:
    // Muted at first: the device runs and is read, nothing is emitted;
    // unmuted, the next blocks come out.
    void nothingBeforeUnmute()
    {
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({captureFormat(44100, 1, 16, QAudioFormat::SignedInt)});
        CaptureHarness h;
        h.input->start(QAudioDeviceInfo(), captureStream());
        QTRY_VERIFY_WITH_TIMEOUT(backend.unreadBytes() == 0, 30000);
        // 441 samples are 10 ms at 44.1 kHz, so each loop feeds 200 ms in 20 blocks.
        for (int i = 0; i < 20; ++i)
            backend.feed(captureInt16(std::vector<qint16>(441, 8000)));
        // Without this wait, a count of 0 could just mean that the blocks had not been read yet.
        QTRY_VERIFY_WITH_TIMEOUT(backend.unreadBytes() == 0, 30000);
        QCOMPARE(h.blocks.count(), 0);
        // Queued into the capture's thread ahead of the next blocks.
        h.input->setMute(false);
        for (int i = 0; i < 20; ++i)
            backend.feed(captureInt16(std::vector<qint16>(441, 8000)));
        // Exactly 20, one per block fed after the unmute: the muted blocks are dropped, not held
        // back and delivered late.
        QTRY_COMPARE_WITH_TIMEOUT(h.blocks.count(), 20, 30000);
        QCOMPARE(h.errors.count(), 0);
        QCOMPARE(backend.liveDevices(), 1);
    }

    void deviceFormatChoice_data()
    {
        QTest::addColumn<int>("streamChannels");
        QTest::addColumn<int>("deviceChannels");
        QTest::newRow("mono") << 1 << 1;
        QTest::newRow("stereo") << 2 << 2;
        // A stream of more than two channels still asks the device for stereo.
        QTest::newRow("six") << 6 << 2;
    }
    void deviceFormatChoice()
    {
        QFETCH(int, streamChannels);
        QFETCH(int, deviceChannels);
        ScriptedAudioDeviceBackend backend;
        // The device is asked for 16-bit integers although the stream is 32-bit float; the rate
        // stays the stream's.
        const QAudioFormat wanted = captureFormat(44100, deviceChannels, 16, QAudioFormat::SignedInt);
        backend.setSupported({wanted});
        CaptureHarness h;
        h.input->start(QAudioDeviceInfo(), captureFormat(44100, streamChannels, 32, QAudioFormat::Float));
        QTRY_COMPARE_WITH_TIMEOUT(backend.createdFormats().size(), 1, 30000);
        QCOMPARE(backend.createdFormats().first(), wanted);
    }

    // The device can only do 48 kHz stereo 16-bit; the 44.1 kHz mono float
    // stream still arrives, a 1 kHz tone at its level.
    void nearestFormatDelivered()
    {
        ScriptedAudioDeviceBackend backend;
        const QAudioFormat nearest = captureFormat(48000, 2, 16, QAudioFormat::SignedInt);
        // No supported format is set, so the capture has to fall back to this one.
        backend.setNearest(nearest);
        CaptureHarness h;
        h.input->start(QAudioDeviceInfo(), captureStream());
        h.input->setMute(false);
        QTRY_VERIFY_WITH_TIMEOUT(backend.unreadBytes() == 0, 30000); // started
        QCOMPARE(backend.createdFormats().first(), nearest);
        const int blocks = 100; // 1 s in 10 ms blocks
        for (int b = 0; b < blocks; ++b) {
            std::vector<qint16> s;
            for (int i = 0; i < 480; ++i) {
                // Numbers the samples through the whole second, so the tone runs on across blocks:
                // block 1 starts at n = 480, after ten full periods.
                const int n = b * 480 + i;
                const auto v =
                    static_cast<qint16>(std::lround(16384.0 * std::sin(2.0 * M_PI * 1000.0 * n / 48000.0)));
                // Left and right get the same value, so the mono level expected below is that of
                // either channel.
                s.push_back(v);
                s.push_back(v);
            }
            backend.feed(captureInt16(s));
        }
        QTRY_COMPARE_WITH_TIMEOUT(h.blocks.count(), blocks, 30000);
        const std::vector<float> out = h.received();
        // 44.1 kHz mono: at most 44100 samples for 1 s, less the filter's delay.
        QVERIFY2(out.size() <= 44100 && out.size() > 40000, qPrintable(QString::number(out.size())));
        // Correlates the output with a cosine and a sine at 1 kHz. Their hypotenuse does not
        // depend on the phase, so the filter's delay need not be known.
        double re = 0.0, im = 0.0;
        // Skips the first 100 ms, where the filter settles. 22050 samples are 0.5 s, or 500 whole
        // periods, so the sums carry no partial period. The last index, 26459, lies within the
        // 40000 samples checked above.
        const size_t begin = 4410, used = 22050;
        for (size_t i = 0; i < used; ++i) {
            const double phase = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0;
            re += out[begin + i] * std::cos(phase);
            im += out[begin + i] * std::sin(phase);
        }
        // A sine of amplitude A sums to A × used / 2, hence the factor 2 / used.
        const double amplitude = 2.0 * std::hypot(re, im) / used;
        QVERIFY2(std::abs(amplitude - 16384.0 / 32767.0) < 0.005, qPrintable(QString::number(amplitude)));
    }

    // A float device's bytes go to the resampler as they are.
    void floatDeviceSkipsConversion()
    {
        ScriptedAudioDeviceBackend backend;
        backend.setNearest(captureFormat(44100, 1, 32, QAudioFormat::Float));
        CaptureHarness h;
        h.input->start(QAudioDeviceInfo(), captureStream());
        h.input->setMute(false);
        QTRY_VERIFY_WITH_TIMEOUT(backend.unreadBytes() == 0, 30000); // started
        // A constant level comes through the resampler unchanged once it has settled, while bytes
        // misread as 16-bit samples would give another value.
        const std::vector<float> dc(441, 0.25f);
        for (int b = 0; b < 50; ++b)
            backend.feed(QByteArray(reinterpret_cast<const char *>(dc.data()), 441 * 4));
        QTRY_COMPARE_WITH_TIMEOUT(h.blocks.count(), 50, 30000);
        const std::vector<float> out = h.received();
        // 50 blocks hold 22050 samples; the lower bound leaves room for what the filter still
        // holds back. The last sample is the one furthest from the start-up.
        QVERIFY(out.size() > 15000);
        QVERIFY2(std::abs(out.back() - 0.25f) < 1e-4, qPrintable(QString::number(out.back())));
    }

    // A nearest format that cannot carry the blocks is refused with both
    // formats described; nothing is opened. 24-bit samples are among them.
    void unusableNearestFormat_data()
    {
        QTest::addColumn<QAudioFormat>("nearest");
        QTest::addColumn<QString>("supported");
        QTest::newRow("24 bits") << captureFormat(48000, 2, 24, QAudioFormat::SignedInt)
                                 << "Sample size: 24 bits\nSample rate: 48000 hz\nChannels: 2\n"
                                    "Sample type: Integer\nByte order: Little endian\n";
        // The message prints Integer for signed and unsigned samples alike, so this row's text
        // does not tell them apart.
        QTest::newRow("unsigned") << captureFormat(8000, 1, 8, QAudioFormat::UnSignedInt)
                                  << "Sample size: 8 bits\nSample rate: 8000 hz\nChannels: 1\n"
                                     "Sample type: Integer\nByte order: Little endian\n";
        QTest::newRow("big endian") << captureFormat(44100, 1, 16, QAudioFormat::SignedInt,
                                                     QAudioFormat::BigEndian)
                                    << "Sample size: 16 bits\nSample rate: 44100 hz\nChannels: 1\n"
                                       "Sample type: Integer\nByte order: Big endian\n";
        // Differs only in channel count from the float format that floatDeviceSkipsConversion
        // accepts.
        QTest::newRow("ten channels") << captureFormat(44100, 10, 32, QAudioFormat::Float)
                                      << "Sample size: 32 bits\nSample rate: 44100 hz\nChannels: 10\n"
                                         "Sample type: Float\nByte order: Little endian\n";
        // A default QAudioFormat has -1 for size, rate and channels; its unknown sample type is
        // still printed as Integer.
        QTest::newRow("no device") << QAudioFormat()
                                   << "Sample size: -1 bits\nSample rate: -1 hz\nChannels: -1\n"
                                      "Sample type: Integer\nByte order: Little endian\n";
    }
    void unusableNearestFormat()
    {
        QFETCH(QAudioFormat, nearest);
        QFETCH(QString, supported);
        ScriptedAudioDeviceBackend backend;
        backend.setNearest(nearest);
        CaptureHarness h;
        h.input->start(QAudioDeviceInfo(), captureStream());
        QTRY_COMPARE_WITH_TIMEOUT(h.errors.count(), 1, 30000);
        // The format used is the 16-bit one asked of the device, not the float stream passed to
        // start().
        QCOMPARE(h.errors.at(0).at(0).toString(),
                 QStringLiteral("Format not supported by the input device\n\nFormat used:\n"
                                "Sample size: 16 bits\nSample rate: 44100 hz\nChannels: 1\n"
                                "Sample type: Integer\nByte order: Little endian\n"
                                "\n\nFormat supported:\n") +
                     supported);
        QVERIFY(backend.createdFormats().isEmpty());
        QCOMPARE(captureThreadsNamed("r8brain"), 0);
    }

    void openFailure()
    {
        ScriptedAudioDeviceBackend backend;
        // The format is supported, so the start gets past the format check and fails only on
        // opening the device.
        backend.setSupported({captureFormat(44100, 1, 16, QAudioFormat::SignedInt)});
        backend.setStartFails(true);
        CaptureHarness h;
        h.input->start(QAudioDeviceInfo(), captureStream());
        QTRY_COMPARE_WITH_TIMEOUT(h.errors.count(), 1, 30000);
        QCOMPARE(h.errors.at(0).at(0).toString(), QStringLiteral("Failed to open input audio device"));
    }

    // Each restart replaces the resampler and its thread; a stop while
    // idle disposes of it; the owner's end takes everything with it.
    void resamplerLife()
    {
        ScriptedAudioDeviceBackend backend;
        backend.setSupported({captureFormat(44100, 1, 16, QAudioFormat::SignedInt)});
        // The resampler threads of the earlier cases end on their own.
        QTRY_COMPARE_WITH_TIMEOUT(captureThreadsNamed("r8brain"), 0, 30000);
        CaptureHarness h;
        for (int i = 0; i < 10; ++i) {
            // The first round stops a capture that was never started, which must do no harm.
            h.input->stop();
            h.input->start(QAudioDeviceInfo(), captureStream());
        }
        // One device is created per start, ten in all, while the checks after it allow only one
        // live device and one resampler thread.
        QTRY_COMPARE_WITH_TIMEOUT(backend.createdFormats().size(), 10, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(captureThreadsNamed("r8brain"), 1, 30000);
        QCOMPARE(backend.liveDevices(), 1);

        h.input->stop(); // closes the device, keeps the resampler
        // The device must be closed before the next stop(), because a stop disposes of the
        // resampler only when the capture is idle.
        QTRY_COMPARE_WITH_TIMEOUT(backend.liveDevices(), 0, 30000);
        QCOMPARE(captureThreadsNamed("r8brain"), 1);
        h.input->stop(); // idle: disposes of the resampler
        QTRY_COMPARE_WITH_TIMEOUT(captureThreadsNamed("r8brain"), 0, 30000);

        h.input->start(QAudioDeviceInfo(), captureStream());
        QTRY_COMPARE_WITH_TIMEOUT(captureThreadsNamed("r8brain"), 1, 30000);
        QCOMPARE(captureThreadsNamed("AudioInput"), 1);
        // Deletes the capture as a child of the owner while its device is still running.
        h.owner.reset();
        // Synchronous: the owner's destruction returned after all of it.
        QVERIFY(h.input.isNull());
        QCOMPARE(backend.liveDevices(), 0);
        // Waited for; the kernel may list an ended thread a moment longer.
        QTRY_COMPARE_WITH_TIMEOUT(captureThreadsNamed("r8brain"), 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(captureThreadsNamed("AudioInput"), 0, 30000);
    }
};

// Provides the event loop that the waits run on, without needing a display.
QTEST_GUILESS_MAIN(AudioInputTest)
#include "tst_audioinput.moc"
