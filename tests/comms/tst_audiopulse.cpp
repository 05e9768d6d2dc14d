// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "comms/intercom/audioinput.h"
#include "comms/intercom/audiooutput.h"

#include "framework/testenv.h"
#include "framework/testpulseaudio.h"

#include <QAudioDeviceInfo>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Capture and playback on real sound devices: a private PulseAudio server
// with two null sinks, reached by Qt Multimedia. What the playback plays is
// recorded from its sink's monitor with parec; what pacat plays into the
// other sink is captured from that sink's monitor. Both recordings are
// measured by a Python peer with numpy.
namespace {

const QString pulsePlaybackSink = QStringLiteral("intercom_playback");
const QString pulseCaptureSink = QStringLiteral("intercom_capture");

QAudioFormat pulseStream()
{
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(1);
    f.setSampleSize(32);
    f.setSampleType(QAudioFormat::Float);
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setCodec(QStringLiteral("audio/pcm"));
    return f;
}

// The device Qt Multimedia lists under a name; null when none.
QAudioDeviceInfo pulseDevice(QAudio::Mode mode, const QString &name)
{
    const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(mode);
    for (const QAudioDeviceInfo &device : devices) {
        if (device.deviceName() == name)
            return device;
    }
    return QAudioDeviceInfo();
}

// `frames` frames of a 1 kHz sine at `amplitude`, from frame `first` on,
// every channel alike.
QByteArray pulseTone(qint64 first, int frames, int rate, int channels, double amplitude)
{
    std::vector<float> samples;
    samples.reserve(static_cast<size_t>(frames * channels));
    for (int i = 0; i < frames; ++i) {
        const auto x =
            static_cast<float>(amplitude * std::sin(2.0 * M_PI * 1000.0 * double(first + i) / rate));
        for (int c = 0; c < channels; ++c)
            samples.push_back(x);
    }
    return QByteArray(reinterpret_cast<const char *>(samples.data()), static_cast<int>(samples.size() * 4));
}

std::vector<float> pulseFloats(const QByteArray &bytes)
{
    std::vector<float> out(static_cast<size_t>(bytes.size()) / 4);
    std::memcpy(out.data(), bytes.constData(), out.size() * 4);
    return out;
}

// The part of a mono recording where the tone sounds, less 200 ms at
// either end (the fades of starting and stopping).
std::vector<float> pulseToneSection(const std::vector<float> &samples, int rate)
{
    size_t first = 0;
    while (first < samples.size() && std::abs(samples[first]) < 0.05f)
        ++first;
    size_t last = samples.size();
    while (last > first && std::abs(samples[last - 1]) < 0.05f)
        --last;
    const size_t margin = static_cast<size_t>(rate / 5);
    if (last - first <= 2 * margin)
        return {};
    return std::vector<float>(samples.begin() + static_cast<long>(first + margin),
                              samples.begin() + static_cast<long>(last - margin));
}

// Frequency, level and the rest of the spectrum of a mono float section.
QJsonObject pulseMeasure(const QString &folder, const std::vector<float> &section, int rate)
{
    const QString file = folder + QStringLiteral("/section.raw");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(reinterpret_cast<const char *>(section.data()), static_cast<qint64>(section.size() * 4));
    out.close();
    QProcess python;
    python.start(TestEnv::python3(), {TestEnv::sourceDir() + QStringLiteral("/tests/comms/tone_measure.py"),
                                      file, QString::number(rate), QStringLiteral("1"), QStringLiteral("0")});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

class AudioPulseTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        m_server.reset(new TestPulseAudio({pulsePlaybackSink, pulseCaptureSink}));
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        // Before Qt Multimedia's PulseAudio back end first connects.
        m_server->exportToProcess();
        QTRY_VERIFY_WITH_TIMEOUT(!pulseDevice(QAudio::AudioOutput, pulsePlaybackSink).isNull(), 30000);
    }

    void cleanupTestCase()
    {
        if (m_server) {
            m_server->stop();
            QVERIFY(!m_server->isRunning());
        }
    }

    // 2.5 s of a 1 kHz tone at 0.5 played at volume 100 (× 0.70710677)
    // arrive at the sink as that tone at 0.354 peak, 0.25 RMS.
    void playbackRecorded()
    {
        const QAudioDeviceInfo device = pulseDevice(QAudio::AudioOutput, pulsePlaybackSink);
        QVERIFY(!device.isNull());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString recording = folder.filePath(QStringLiteral("recording.raw"));
        TestPulseAudio::Recorder recorder;
        QVERIFY(
            recorder.start(*m_server, pulsePlaybackSink + QStringLiteral(".monitor"), 44100, 1, recording));

        {
            QObject owner;
            auto *output = new AudioOutput(&owner);
            QSignalSpy errors(output, &AudioOutput::error);
            output->start(device, pulseStream(), 100, false);
            output->setVolume(100);
            // Blocks of 10 ms as real time makes them due, 300 ms ahead.
            const qint64 total = 44100 * 5 / 2;
            qint64 sent = 0;
            QElapsedTimer clock;
            clock.start();
            while (sent < total) {
                const qint64 due = qMin(total, (clock.elapsed() + 300) * 44100 / 1000);
                for (; sent + 441 <= due; sent += 441)
                    output->write(pulseTone(sent, 441, 44100, 1, 0.5));
                QTest::qWait(10);
            }
            QTest::qWait(1500); // the rest plays out
            QCOMPARE(errors.count(), 0);
        }
        recorder.stop();

        QFile file(recording);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::vector<float> all = pulseFloats(file.readAll());
        const std::vector<float> section = pulseToneSection(all, 44100);
        QVERIFY2(section.size() > 44100, qPrintable(QString::number(section.size())));
        const QJsonObject tone = pulseMeasure(folder.path(), section, 44100);
        QVERIFY2(std::abs(tone["frequency"].toDouble() - 1000.0) < 2.0,
                 qPrintable(QString::number(tone["frequency"].toDouble())));
        QVERIFY2(std::abs(tone["rms"].toDouble() - 0.25) < 0.025,
                 qPrintable(QString::number(tone["rms"].toDouble())));
    }

    // pacat plays 48 kHz stereo; the capture delivers it as 44.1 kHz mono
    // float blocks: the 1 kHz tone at its level.
    void captureFromMonitor()
    {
        const QAudioDeviceInfo device =
            pulseDevice(QAudio::AudioInput, pulseCaptureSink + QStringLiteral(".monitor"));
        QVERIFY(!device.isNull());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString toneFile = folder.filePath(QStringLiteral("tone.raw"));
        {
            QFile file(toneFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pulseTone(0, 48000 * 2, 48000, 2, 0.5));
        }

        QObject owner;
        auto *input = new AudioInput(&owner);
        QSignalSpy blocks(input, &AudioInput::readyRead);
        QSignalSpy errors(input, &AudioInput::error);
        input->start(device, pulseStream());
        input->setMute(false);
        QTRY_VERIFY_WITH_TIMEOUT(blocks.count() >= 5, 30000); // running
        TestPulseAudio::Player player;
        QVERIFY(player.start(*m_server, pulseCaptureSink, 48000, 2, toneFile));
        QVERIFY(player.waitForEnd(60000));
        QTest::qWait(500);
        input->stop();
        QTest::qWait(200);
        QCOMPARE(errors.count(), 0);

        QByteArray captured;
        for (const QList<QVariant> &block : qAsConst(blocks))
            captured += block.at(0).toByteArray();
        QCOMPARE(captured.size() % 4, 0);
        const std::vector<float> section = pulseToneSection(pulseFloats(captured), 44100);
        // 2 s of tone less the margins, at 44.1 kHz.
        QVERIFY2(section.size() > 44100 && section.size() < 44100 * 2,
                 qPrintable(QString::number(section.size())));
        const QJsonObject tone = pulseMeasure(folder.path(), section, 44100);
        QVERIFY2(std::abs(tone["frequency"].toDouble() - 1000.0) < 2.0,
                 qPrintable(QString::number(tone["frequency"].toDouble())));
        QVERIFY2(std::abs(tone["rms"].toDouble() - 0.5 / std::sqrt(2.0)) < 0.035,
                 qPrintable(QString::number(tone["rms"].toDouble())));
    }

private:
    std::unique_ptr<TestPulseAudio> m_server;
};

QTEST_GUILESS_MAIN(AudioPulseTest)
#include "tst_audiopulse.moc"
