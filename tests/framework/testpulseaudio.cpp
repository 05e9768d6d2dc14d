/*
 * Runs a sound server as a child process inside a temporary folder, and the recording and playing
 * clients as further children that find it through their environment. The folder exists from
 * construction on, so the address and the client environment can be asked for before the server
 * runs; the files they point to appear during start. The socket path ties the two sides together:
 * start writes it into the server's script, and serverAddress gives the same path to clients.
 * Start the server before a Recorder or Player. The server and both clients are ended by the same
 * helper, pulseEnd.
 */
#include "testpulseaudio.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace {

QString pulseProgram(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin")});
    return path;
}

// Ends a child by its process id: politely, then for good.
void pulseEnd(QProcess &process)
{
    // A child already known to have ended gets no signal, since its process id may by then belong
    // to another process. Otherwise each of the two signals is given up to 10 seconds.
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!process.waitForFinished(10000)) {
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        process.waitForFinished(10000);
    }
}

// Shared by parec and pacat, so a recorded file can be played back with the same rate and
// channels. Raw files have no header to tell these: at 48000 Hz and 2 channels a second takes
// 48000 * 2 * 4 = 384000 bytes, and the 20 ms of latency 7680.
QStringList pulseSampleArguments(int rate, int channels)
{
    return {QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(rate),
            QStringLiteral("--channels=%1").arg(channels), QStringLiteral("--raw"),
            // Short buffers: a null sink renders in steps of the latency
            // its streams ask for (two seconds by default).
            QStringLiteral("--latency-msec=20")};
}

} // namespace

TestPulseAudio::TestPulseAudio(const QStringList &sinks) : m_sinks(sinks) {}

TestPulseAudio::~TestPulseAudio()
{
    stop();
}

QString TestPulseAudio::serverAddress() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

QProcessEnvironment TestPulseAudio::clientEnvironment() const
{
    // Starts from this process's environment and replaces only what decides which server a client
    // finds and where it keeps its files.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), m_dir.filePath(QStringLiteral("client.conf")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
    return env;
}

// Changes the environment of the whole process, so children started later inherit it, and it stays
// set after this object is gone. The names repeat those of clientEnvironment: one added there has
// to be added here too.
void TestPulseAudio::exportToProcess() const
{
    const QProcessEnvironment env = clientEnvironment();
    for (const char *name : {"PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
        qputenv(name, env.value(QString::fromLatin1(name)).toLocal8Bit());
}

bool TestPulseAudio::start(int timeoutMs)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString program = pulseProgram(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    QFile script(m_dir.filePath(QStringLiteral("server.pa")));
    if (!script.open(QIODevice::WriteOnly)) {
        m_error = script.errorString();
        return false;
    }
    script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n")
                     .arg(socket)
                     .toLocal8Bit());
    // A sink "left" gets its own line with sink_name=left, and can be recorded as "left.monitor".
    // Names go into the script unquoted, so they must not contain spaces.
    for (const QString &sink : qAsConst(m_sinks))
        script.write(QStringLiteral("load-module module-null-sink sink_name=%1\n").arg(sink).toLocal8Bit());
    script.close();
    QFile client(m_dir.filePath(QStringLiteral("client.conf")));
    if (!client.open(QIODevice::WriteOnly)) {
        m_error = client.errorString();
        return false;
    }
    // Keeps a client that finds no server from starting one of its own, which would hide that the
    // test's server is gone.
    client.write("autospawn = no\n");
    client.close();

    QProcessEnvironment env = clientEnvironment();
    // The server shares the clients' folders but not their address, as it opens that socket
    // itself. The home and XDG folders move into the temporary one, to keep the user's own sound
    // settings out of the test.
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // With -n the default script is skipped and only the modules of server.pa are loaded. Without
    // daemonizing, the server stays the direct child whose process id stop uses, and the idle time
    // of -1 keeps it alive while no client is connected.
    m_process.start(program, {QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(),
                              QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                              QStringLiteral("--high-priority=no"), QStringLiteral("--disable-shm=yes"),
                              QStringLiteral("--log-target=stderr")});
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("pulseaudio ended: ") + QString::fromLocal8Bit(log());
            return false;
        }
        if (QFileInfo(socket).exists())
            return true;
        // Serves as the pause between two looks at the socket, and also lets QProcess notice that
        // the server has ended, which the state check above depends on.
        m_process.waitForReadyRead(50);
    }
    m_error = QStringLiteral("pulseaudio did not open its socket: ") + QString::fromLocal8Bit(log());
    stop();
    return false;
}

// Takes the output out of the process's buffer: the next call returns only what was written since,
// and text that start has put into the error string does not come again.
QByteArray TestPulseAudio::log()
{
    return m_process.readAll();
}

void TestPulseAudio::stop()
{
    pulseEnd(m_process);
}

bool TestPulseAudio::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

TestPulseAudio::Recorder::~Recorder()
{
    stop();
}

bool TestPulseAudio::Recorder::start(const TestPulseAudio &server, const QString &source, int rate,
                                     int channels, const QString &file)
{
    m_process.setProcessEnvironment(server.clientEnvironment());
    // parec writes its samples to standard output. QProcess empties an existing file first, so a
    // size above 0 below means samples of this recording.
    m_process.setStandardOutputFile(file);
    m_process.start(pulseProgram(QStringLiteral("parec")),
                    QStringList{QStringLiteral("--device=") + source} + pulseSampleArguments(rate, channels));
    if (!m_process.waitForStarted(10000))
        return false;
    // Connected once the recording stream is there: the file grows.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (QFileInfo(file).size() > 0)
            return true;
        QThread::msleep(20);
    }
    // parec may still be running here; stop or the destructor ends it.
    return false;
}

void TestPulseAudio::Recorder::stop()
{
    pulseEnd(m_process);
}

TestPulseAudio::Player::~Player()
{
    stop();
}

bool TestPulseAudio::Player::start(const TestPulseAudio &server, const QString &sink, int rate, int channels,
                                   const QString &file)
{
    m_process.setProcessEnvironment(server.clientEnvironment());
    m_process.start(pulseProgram(QStringLiteral("pacat")),
                    QStringList{QStringLiteral("--playback"), QStringLiteral("--device=") + sink} +
                        pulseSampleArguments(rate, channels) + QStringList{file});
    // True means only that pacat was launched. Whether it could read the file and reach the sink
    // shows in its exit code, which waitForEnd checks.
    return m_process.waitForStarted(10000);
}

// Call it while pacat is still running: for a process already seen to end, waitForFinished returns
// false. After a time-out pacat goes on playing until stop.
bool TestPulseAudio::Player::waitForEnd(int timeoutMs)
{
    return m_process.waitForFinished(timeoutMs) && m_process.exitCode() == 0;
}

void TestPulseAudio::Player::stop()
{
    pulseEnd(m_process);
}
