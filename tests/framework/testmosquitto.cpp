/*
 * Runs a broker as a child process on a port of its own and talks to it through the command-line
 * clients, also as child processes. Starting writes the configuration, launches the program and
 * then tries connections until one is taken, so clients can connect as soon as start returns true.
 * A Recorder needs a running broker: it subscribes, has the broker object publish probes until one
 * comes back, and from then on collects messages whenever it is asked for them. No event loop is
 * needed, since the waits drive the processes directly.
 */
#include "framework/testmosquitto.h"

#include "logic/mosquittobroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

TestMosquitto::TestMosquitto(const QString &host) : m_host(host) {}

TestMosquitto::~TestMosquitto()
{
    stop();
}

QString TestMosquitto::findProgram(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path =
            QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return path;
}

bool TestMosquitto::start(int timeoutMs)
{
    if (isRunning())
        return true;
    const QString program = findProgram(QStringLiteral("mosquitto"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("mosquitto is not installed");
        return false;
    }
    // Entered only while there is no folder, so a start after a stop keeps the port. The probe
    // server closes at the end of this block, before the broker has to bind the same port.
    if (!m_dir) {
        m_dir = std::make_unique<QTemporaryDir>();
        QTcpServer probe;
        if (!probe.listen(QHostAddress(m_host), 0)) {
            m_error = QStringLiteral("no free port");
            return false;
        }
        m_port = probe.serverPort();
    }
    const QString config = m_dir->filePath(QStringLiteral("mosquitto.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    // Kept on the user it is started as (uid 0 in a user namespace would
    // otherwise switch to a user the namespace does not map, and end).
    file.write(QStringLiteral("%1\nlistener %2 %3\nallow_anonymous true\npersistence false\n")
                   .arg(MosquittoBroker::runAsUserLine())
                   .arg(m_port)
                   .arg(m_host)
                   .toUtf8());
    file.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, {QStringLiteral("-c"), config});
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("mosquitto did not start");
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A new socket for each try. An accepted TCP connection is proof enough that the broker
        // listens; no MQTT is spoken on it.
        QTcpSocket socket;
        socket.connectToHost(m_host, m_port);
        if (socket.waitForConnected(500))
            return true;
        if (m_process.state() != QProcess::Running)
            break;
        QThread::msleep(50);
    }
    m_error =
        QStringLiteral("mosquitto takes no connections: %1").arg(QString::fromUtf8(m_process.readAll()));
    stop();
    return false;
}

// Waiting for the end lets QProcess notice it, so that a following start does not take the dead
// broker for a running one.
void TestMosquitto::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

bool TestMosquitto::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

bool TestMosquitto::publish(const QString &topic, const QByteArray &payload) const
{
    QProcess pub;
    pub.start(findProgram(QStringLiteral("mosquitto_pub")),
              {QStringLiteral("-h"), m_host, QStringLiteral("-p"), QString::number(m_port),
               QStringLiteral("-q"), QStringLiteral("0"), QStringLiteral("-t"), topic, QStringLiteral("-s")});
    if (!pub.waitForStarted(10000))
        return false;
    // With -s the whole standard input is one message, so the payload may hold zero bytes and line
    // ends. Closing the channel marks its end; without that mosquitto_pub would go on reading
    // until the wait runs out.
    pub.write(payload);
    pub.closeWriteChannel();
    return pub.waitForFinished(10000) && pub.exitStatus() == QProcess::NormalExit && pub.exitCode() == 0;
}

// --- recorder ----------------------------------------------------------------

TestMosquitto::Recorder::~Recorder()
{
    stop();
}

bool TestMosquitto::Recorder::start(const TestMosquitto &broker, const QString &filter, int timeoutMs)
{
    const QString probe =
        QStringLiteral("tarvel-probe/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The payload is printed in hex (%x), so tabs and line ends in it cannot break the format of
    // one line per message with four fields. The \t and \n reach mosquitto_sub as escapes, which
    // it expands itself.
    m_process.start(findProgram(QStringLiteral("mosquitto_sub")),
                    {QStringLiteral("-h"), broker.host(), QStringLiteral("-p"),
                     QString::number(broker.port()), QStringLiteral("-q"), QStringLiteral("0"),
                     QStringLiteral("-t"), filter, QStringLiteral("-t"), probe, QStringLiteral("-F"),
                     QStringLiteral("%t\\t%q\\t%r\\t%x\\n")});
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    // The subscription stands once a probe comes back.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Sent again in each round, because a QoS 0 message published before the subscription
        // stands is lost to this client.
        broker.publish(probe, "probe");
        m_process.waitForReadyRead(200);
        messages();
        if (m_probeSeen) {
            // What arrived up to the probe is dropped, such as retained messages delivered on
            // subscribing.
            m_messages.clear();
            return true;
        }
    }
    return false;
}

// Returns the whole list since the start, not only what is new. The wait of 0 ms takes in what the
// pipe holds without blocking, and an unfinished line stays in m_buffer for the next call.
QList<TestMosquitto::Received> TestMosquitto::Recorder::messages()
{
    m_process.waitForReadyRead(0);
    m_buffer += m_process.readAllStandardOutput();
    int end = 0;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4)
            continue;
        // Probes repeated by start may arrive late, and a filter such as "#" catches them too;
        // they are not recorded.
        if (fields.at(0).startsWith("tarvel-probe/")) {
            m_probeSeen = true;
            continue;
        }
        // The line "a/b", "0", "1", "6f6e" becomes topic a/b, QoS 0, retained, payload "on". An
        // empty payload still gives four fields, the last one empty.
        m_messages.append(Received{QString::fromUtf8(fields.at(0)), fields.at(1).toInt(), fields.at(2) == "1",
                                   QByteArray::fromHex(fields.at(3))});
    }
    return m_messages;
}

void TestMosquitto::Recorder::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}
