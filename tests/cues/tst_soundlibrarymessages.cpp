// test-labels: integration
#include <QtTest>

#include "cues/ltcaudioinput.h"
#include "cues/portaudiobackend.h"
#include "cues/soundlibrarymessages.h"

#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <unistd.h>

namespace {
const QString kPrefix = QStringLiteral("SoundLibraryMessages:");

// Everything written to file descriptor 2 between construction and take().
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        if (m_file.open()) {
            m_saved = ::dup(STDERR_FILENO);
            ::dup2(m_file.handle(), STDERR_FILENO);
        }
    }
    ~StderrCapture() { take(); }
    bool isCapturing() const { return m_saved >= 0; }
    QByteArray take()
    {
        if (m_saved < 0)
            return m_taken;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
        m_file.seek(0);
        m_taken = m_file.readAll();
        return m_taken;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QByteArray m_taken;
};

// The lines of captured stderr output, less the warning ALSA's JACK plugin
// writes itself, past ALSA's handler, when the program's name is too long
// for a JACK client name (this test's is), and the refusal that JACK's
// metadata store (Berkeley DB, past JACK's handler) writes when its folder
// /dev/shm/jack_db-<uid> belongs to another user: root of a user namespace
// (an ordinary user's test run) has uid 0 and meets the folder a run as
// the machine's root left.
QStringList linesOf(const QByteArray &written)
{
    QStringList lines = QString::fromLocal8Bit(written).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &line) {
                                   return line.startsWith(QLatin1String("snd_pcm_jack_open: WARNING: JACK "
                                                                        "client name")) ||
                                          (line.startsWith(QLatin1String("/dev/shm/jack_db-")) &&
                                           line.endsWith(QLatin1String(": Permission denied")));
                               }),
                lines.end());
    return lines;
}

// The debug lines of SoundLibraryMessages, collected beside Qt Test's own
// handling.
QStringList reportLines;
QtMessageHandler testHandler = nullptr;
void collectReports(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(kPrefix))
        reportLines << message;
    testHandler(type, context, message);
}
} // namespace

// The sound libraries' own output, provoked by a PCM and a JACK server that
// exist nowhere and by probing the devices: routed to our handler instead of
// stderr, and one line about it per run. The order of the functions is the
// order of a run.
class SoundLibraryMessagesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testHandler = qInstallMessageHandler(collectReports); }
    void cleanupTestCase() { qInstallMessageHandler(testHandler); }

    void alsaAndJackWriteNothingToStderr()
    {
        QCOMPARE(SoundLibraryMessages::count(), 0);
        QVERIFY(SoundLibraryMessages::first().isEmpty());
        SoundLibraryMessages::install();

        StderrCapture capture;
        QVERIFY(capture.isCapturing());
        snd_pcm_t *pcm = nullptr;
        const int opened = snd_pcm_open(&pcm, "tarvel_no_such_pcm", SND_PCM_STREAM_CAPTURE, 0);
        if (opened == 0)
            snd_pcm_close(pcm);
        const int afterAlsa = SoundLibraryMessages::count();
        jack_status_t status;
        // A server of that name runs nowhere, also where JACK is in use.
        jack_client_t *client = jack_client_open(
            "tarvel-test", JackOptions(JackNoStartServer | JackServerName), &status, "tarvel-no-such-server");
        if (client)
            jack_client_close(client);
        const QByteArray written = capture.take();

        QVERIFY(opened < 0);
        QVERIFY(!client);
        QVERIFY2(linesOf(written).isEmpty(), written.constData());
        QVERIFY(afterAlsa >= 1);
        QVERIFY2(SoundLibraryMessages::count() > afterAlsa, "JACK's messages are counted");
        const QString first = SoundLibraryMessages::first();
        QVERIFY2(first.startsWith(QStringLiteral("ALSA lib ")) &&
                     first.contains(QStringLiteral("Unknown PCM tarvel_no_such_pcm")),
                 qPrintable(first));
        // Nothing logged yet: the line comes with the probe of the devices.
        QVERIFY(reportLines.isEmpty());
    }

    void probingThroughPortAudioLogsOneLine()
    {
        PortAudioBackend *portAudio = PortAudioBackend::instance();
        QCOMPARE(portAudio->initialisations(), 0);

        StderrCapture capture;
        QVERIFY(capture.isCapturing());
        LtcAudioInput::inputDeviceNames();
        LtcAudioInput::inputDeviceNames();
        const QByteArray written = capture.take();

        QCOMPARE(portAudio->initialisations(), 2);
        QVERIFY2(linesOf(written).isEmpty(), written.constData());
        QCOMPARE(reportLines.size(), 1);
        QVERIFY2(reportLines.first().contains(QStringLiteral("the first: ALSA lib ")),
                 qPrintable(reportLines.first()));
        QVERIFY(!SoundLibraryMessages::reportOnce());
        QCOMPARE(reportLines.size(), 1);
    }
};

QTEST_GUILESS_MAIN(SoundLibraryMessagesTest)
#include "tst_soundlibrarymessages.moc"
