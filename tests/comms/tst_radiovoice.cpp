// test-labels: integration slow
// test-timeout: 400
// test-serial
#include <QtTest>

#include "comms/intercom/audioinput.h"
#include "comms/radioclient.h"
#include "comms/ui/radiosettingswidget.h"

#include "framework/radiotestpeers.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "framework/testpulseaudio.h"

#include <QAudioDeviceInfo>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <vector>

using RadioTest::BackEnd;

namespace {

const QString kMicrophoneSink = QStringLiteral("intercom_voice_in");
const QString kSpeakerSink = QStringLiteral("intercom_voice_out");
constexpr int kRate = 44100;

bool listed(QAudio::Mode mode, const QString &name)
{
    for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(mode)) {
        if (device.deviceName() == name)
            return true;
    }
    return false;
}

QByteArray tone(int frames, double amplitude)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = float(amplitude * std::sin(2.0 * M_PI * 1000.0 * i / kRate));
    return QByteArray(reinterpret_cast<const char *>(samples.data()), frames * 4);
}

// Samples of a recording louder than 0.05, and the stretch between the
// first and the last of them less 200 ms at either end.
std::vector<float> toneSection(const QByteArray &bytes)
{
    std::vector<float> samples(static_cast<size_t>(bytes.size()) / 4);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
    size_t first = 0;
    while (first < samples.size() && std::abs(samples[first]) < 0.05f)
        ++first;
    size_t last = samples.size();
    while (last > first && std::abs(samples[last - 1]) < 0.05f)
        --last;
    const size_t margin = kRate / 5;
    if (last - first <= 2 * margin)
        return {};
    return std::vector<float>(samples.begin() + long(first + margin), samples.begin() + long(last - margin));
}

} // namespace

// Voice from one station to another through the intercom server: a tone
// played into the sink whose monitor is station A's microphone arrives in
// the sink station B's speaker plays into (a private PulseAudio server;
// pacat plays, parec records). Sound moves in real time here, so the test
// runs alone.
class TestRadioVoice : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestPulseAudio> m_pulse;

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        m_pulse.reset(new TestPulseAudio({kMicrophoneSink, kSpeakerSink}));
        QVERIFY2(m_pulse->start(), qPrintable(m_pulse->errorString()));
        m_pulse->exportToProcess();
        QTRY_VERIFY_WITH_TIMEOUT(listed(QAudio::AudioOutput, kSpeakerSink), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(listed(QAudio::AudioInput, kMicrophoneSink + ".monitor"), 30000);
    }
    void cleanupTestCase()
    {
        if (m_pulse)
            m_pulse->stop();
    }

    void settingsPageOnRealDevices();

    void toneArrivesAtTheOtherStation()
    {
        BackEnd backEnd;
        RadioServer server(backEnd.settings.get(), backEnd.access.get(), nullptr,
                           QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(server.serverPort() != 0, 10000);

        // Each station its own settings: A talks, B listens.
        AppProperties settingsA, settingsB;
        settingsA.setRadioClientSettings({{"enable", true},
                                          {"volume", 100},
                                          {"audio-input", kMicrophoneSink + ".monitor"},
                                          {"audio-output", ""}});
        settingsB.setRadioClientSettings(
            {{"enable", true}, {"volume", 100}, {"audio-input", ""}, {"audio-output", kSpeakerSink}});
        Access accessA(&settingsA, true), accessB(&settingsB, true);
        accessA.logIn(QStringLiteral("designer"), QStringLiteral("designer-pass"));
        accessB.logIn(QStringLiteral("operator"), QStringLiteral("operator-pass"));
        RadioClientConnection::Options options;
        options.port = server.serverPort();
        RadioClient a(&settingsA), b(&settingsB);
        a.setLinkOptions(options);
        b.setLinkOptions(options);
        a.startRadio(&accessA, nullptr);
        b.startRadio(&accessB, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(a.isConnected() && b.isConnected(), 20000);
        QCOMPARE(a.inputDevice(), kMicrophoneSink + ".monitor");
        QCOMPARE(b.outputDevice(), kSpeakerSink);
        // Both logins are through once a text gets across.
        QSignalSpy heard(&b, &RadioClient::newMessage);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                a.sendMessage(QStringLiteral("ping"));
                return heard.count() > 0;
            }(),
            20000);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString recording = folder.filePath(QStringLiteral("speaker.raw"));
        const QString source = folder.filePath(QStringLiteral("tone.raw"));
        QFile toneFile(source);
        QVERIFY(toneFile.open(QIODevice::WriteOnly));
        toneFile.write(tone(3 * kRate, 0.5));
        toneFile.close();

        TestPulseAudio::Recorder recorder;
        QVERIFY(recorder.start(*m_pulse, kSpeakerSink + ".monitor", kRate, 1, recording));
        // Push-to-talk.
        a.setMute(false);
        TestPulseAudio::Player player;
        QVERIFY(player.start(*m_pulse, kMicrophoneSink, kRate, 1, source));
        QVERIFY(player.waitForEnd(60000));
        // What was played has reached B's speaker: a second of tone or more.
        // The recording grows all the while and reading it is slow on a
        // loaded machine, so the wait is bounded by the clock (QTRY counts
        // its steps and leaves the checks' own time out).
        QElapsedTimer clock;
        clock.start();
        bool heardTone = false;
        while (!heardTone && clock.elapsed() < 30000) {
            QTest::qWait(100);
            QFile file(recording);
            heardTone = file.open(QIODevice::ReadOnly) && toneSection(file.readAll()).size() > size_t(kRate);
        }
        QVERIFY(heardTone);
        a.setMute(true);
        recorder.stop();

        QFile file(recording);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::vector<float> section = toneSection(file.readAll());
        // Zero crossings of a 1 kHz tone: 2000 a second, counted in the
        // 10 ms blocks that carry sound. A station starved of processor
        // time (a loaded machine) leaves gaps in what the other one hears;
        // the gaps are no part of the tone.
        const size_t block = kRate / 100;
        std::vector<bool> loud(section.size() / block);
        for (size_t b = 0; b < loud.size(); ++b) {
            double energy = 0;
            for (size_t i = b * block; i < (b + 1) * block; ++i)
                energy += double(section[i]) * section[i];
            loud[b] = std::sqrt(energy / double(block)) > 0.1;
        }
        int crossings = 0;
        size_t loudBlocks = 0;
        for (size_t b = 0; b < loud.size(); ++b) {
            if (!loud[b])
                continue;
            ++loudBlocks;
            for (size_t i = qMax<size_t>(b * block, 1); i < (b + 1) * block; ++i) {
                if ((section[i - 1] < 0) != (section[i] < 0) && (i % block != 0 || loud[b - 1]))
                    ++crossings;
            }
        }
        const double seconds = double(loudBlocks * block) / kRate;
        QVERIFY2(seconds >= 1.0, qPrintable(QString::number(seconds)));
        const double frequency = crossings / seconds / 2.0;
        QVERIFY2(std::abs(frequency - 1000.0) < 50.0, qPrintable(QString::number(frequency)));
    }
};

// The settings page on real devices: a choice is saved and starts that
// direction, "Refresh" keeps it, "Enable" off stops capture while the chat
// goes on.
void TestRadioVoice::settingsPageOnRealDevices()
{
    BackEnd backEnd;
    RadioServer server(backEnd.settings.get(), backEnd.access.get(), nullptr,
                       QHostAddress(QStringLiteral("127.0.0.1")), 0);
    QTRY_VERIFY_WITH_TIMEOUT(server.serverPort() != 0, 10000);
    AppProperties settings;
    settings.setRadioClientSettings(
        {{"enable", true}, {"volume", 100}, {"audio-input", ""}, {"audio-output", ""}});
    Access access(&settings, true);
    access.logIn(QStringLiteral("designer"), QStringLiteral("designer-pass"));
    RadioClientConnection::Options options;
    options.port = server.serverPort();
    RadioClient client(&settings);
    client.setLinkOptions(options);
    client.startRadio(&access, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(client.isConnected() && client.audioInput(), 20000);
    // Blocks the microphone delivers (a null sink's monitor delivers
    // silence all the time), counted in this thread.
    int blocks = 0;
    QObject counter;
    connect(
        client.audioInput(), &AudioInput::readyRead, &counter, [&blocks] { ++blocks; }, Qt::QueuedConnection);
    client.setMute(false);

    RadioSettingsWidget page;
    page.setRadioClient(&client);
    auto *input = page.findChild<QComboBox *>(QStringLiteral("inputComboBox"));
    auto *enable = page.findChild<QGroupBox *>(QStringLiteral("enableRadioWidgetGroupBox"));
    QVERIFY(input && enable);
    QVERIFY(enable->isChecked());
    QCOMPARE(input->currentIndex(), 0);
    const QString microphone = kMicrophoneSink + ".monitor";
    const int index = input->findText(microphone);
    QVERIFY(index > 0);
    QCOMPARE(blocks, 0);
    input->setCurrentIndex(index);
    QCOMPARE(settings.radioClientSettings().value("audio-input").toString(), microphone);
    QTRY_VERIFY_WITH_TIMEOUT(blocks > 10, 20000);
    page.findChild<QPushButton *>(QStringLiteral("refreshPushButton"))->click();
    QCOMPARE(input->currentText(), microphone);
    QVERIFY(saveScreenshot(&page, QStringLiteral("radio_settings_devices")));

    enable->setChecked(false);
    emit enable->clicked(false);
    QVERIFY(!client.isEnabled());
    // Capture has stopped: no block for half a second.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&blocks] {
            const int before = blocks;
            QTest::qWait(500);
            return blocks == before;
        }(),
        20000);
    QSignalSpy sent(&client, &RadioClient::messageSent);
    client.sendMessage(QStringLiteral("chat still works"));
    QCOMPARE(sent.count(), 1);
    QVERIFY(client.isConnected());
}

QTEST_MAIN(TestRadioVoice)
#include "tst_radiovoice.moc"
