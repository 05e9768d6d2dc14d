/*
 * Runs the Python peer and turns its standard output into member state. readLines() is the one
 * place that parses this output and fills the ports, requests, events and echoes; it runs on the
 * process's signal and again from the accessors. The wait functions poll that state while they run
 * the event loop, so code under test in the same thread goes on working. The lists are not
 * cleared, so the counts waited for are totals and not new arrivals.
 */
#include "wagonserverpeer.h"

#include "testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <functional>

#include <sys/types.h>

namespace {

// Runs the event loop until `done` or the deadline.
bool wagonPeerWaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // The condition is tested before the deadline, so one that already holds succeeds even
        // with a timeout of 0.
        if (deadline.hasExpired())
            return false;
        // processEvents() returns once nothing is pending, so the short sleep keeps the loop from
        // spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace

WagonServerPeer::~WagonServerPeer()
{
    stop();
}

bool WagonServerPeer::start(const QString &host, QString *error)
{
    m_host = host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces an inherited PYTHONPATH instead of adding to it.
    environment.insert(QStringLiteral("PYTHONPATH"),
                       QCoreApplication::applicationDirPath() + QStringLiteral("/wagon/python"));
    environment.insert(QStringLiteral("PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION"), QStringLiteral("python"));
    // Python buffers its output in blocks when it goes to a pipe, and the READY line could stay in
    // that buffer.
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before the start so that no output is missed. The connection ends with m_process,
    // a member, so `this` outlives it.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    m_process.start(TestEnv::python3(),
                    {TestEnv::sourceDir() + QStringLiteral("/tests/framework/wagon_server_peer.py"), host});
    if (!m_process.waitForStarted(30000)) {
        *error = QStringLiteral("wagon server peer did not start: ") + m_process.errorString();
        return false;
    }
    // Port 0 means that no READY line has come. The exit of the peer ends the wait early, hence
    // the second look at the port.
    if (!wagonPeerWaitFor([this] { return m_udpPort != 0 || m_process.state() == QProcess::NotRunning; },
                          60000) ||
        m_udpPort == 0) {
        *error = QStringLiteral("wagon server peer did not listen on ") + host;
        stop();
        return false;
    }
    return true;
}

void WagonServerPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = m_process.processId();
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    // SIGTERM lets the peer end by itself; one that is still there after 10 s is killed.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void WagonServerPeer::script(const QString &line)
{
    m_process.write(line.toUtf8() + '\n');
    m_process.waitForBytesWritten(5000);
}

bool WagonServerPeer::scriptAndSync(const QString &line, int timeoutMs)
{
    script(line);
    // A new number for each call, so an echo from an earlier call cannot end this wait. The first
    // call sends "echo 1" and waits for "ECHO 1".
    const QString marker = QString::number(++m_nextEcho);
    script(QStringLiteral("echo ") + marker);
    return wagonPeerWaitFor([this, &marker] { return m_echoes.contains(marker); }, timeoutMs);
}

QList<WagonServerPeer::Request> WagonServerPeer::requests()
{
    // Takes in what QProcess has already buffered, without waiting for more.
    readLines();
    return m_requests;
}

QList<WagonServerPeer::Request> WagonServerPeer::requests(const QString &member)
{
    QList<Request> out;
    for (const Request &request : requests()) {
        if (request.member == member)
            out << request;
    }
    return out;
}

bool WagonServerPeer::waitForRequests(const QString &member, int count, int timeoutMs)
{
    return wagonPeerWaitFor(
        [this, &member, count] {
            // More than `count` is also a success, so a caller that needs an exact number must
            // check it afterwards.
            return (member.isEmpty() ? requests().size() : requests(member).size()) >= count;
        },
        timeoutMs);
}

QStringList WagonServerPeer::events()
{
    readLines();
    return m_events;
}

bool WagonServerPeer::waitForEvent(const QString &event, int count, int timeoutMs)
{
    return wagonPeerWaitFor([this, &event, count] { return events().count(event) >= count; }, timeoutMs);
}

void WagonServerPeer::readLines()
{
    // A read may end in the middle of a line; the rest stays in m_pending until its newline comes.
    // Cutting the bytes before decoding keeps a split UTF-8 character whole.
    m_pending += m_process.readAllStandardOutput();
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        const QStringList words = line.split(QLatin1Char(' '));
        // The first word and the exact number of words must both fit. Lines of another shape are
        // dropped without a message.
        if (words.value(0) == QLatin1String("READY") && words.size() == 3) {
            m_udpPort = quint16(words[1].toUInt());
            m_tcpPort = quint16(words[2].toUInt());
        } else if (words.value(0) == QLatin1String("REQ") && words.size() == 5) {
            Request request;
            request.group = words[1];
            request.member = words[2];
            request.sequenceNumber = words[3].toUInt();
            // The frame comes as hex text, so its bytes can hold neither a space nor a newline
            // that would break the line format.
            request.frame = QByteArray::fromHex(words[4].toLatin1());
            m_requests << request;
        } else if (words.value(0) == QLatin1String("EVENT") && words.size() == 2) {
            m_events << words[1];
        } else if (words.value(0) == QLatin1String("ECHO") && words.size() == 2) {
            m_echoes << words[1];
        }
    }
}
