/*
 * Answers questions of tests from the running system: tables and process folders under /proc,
 * ports the system hands out, the environment and the build's own flags. Apart from the message
 * routing, the functions keep nothing between calls, so a caller who wants a change takes two
 * readings and compares them. The routing is shared by all threads: keepThreadMessagesOutOfTestLog
 * puts routeThreadMessages in front of the handler installed before, and the router passes that
 * handler the main thread's messages only. Failures come back as values: port 0, count or size -1,
 * an empty text or list.
 */
#include "framework/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// The handler the router replaced. Null until keepThreadMessagesOutOfTestLog has stored it; atomic
// because the router loads it on whichever thread logs.
std::atomic<QtMessageHandler> testLogHandler{nullptr};
QMutex stderrMutex;

void routeThreadMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QCoreApplication *app = QCoreApplication::instance();
    const QtMessageHandler testLog = testLogHandler.load();
    // Without an application object there is no main thread to compare with, so the message goes
    // to the stream, as it does before the handler is stored.
    if (testLog && app && QThread::currentThread() == app->thread()) {
        testLog(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    QMutexLocker locker(&stderrMutex);
    fprintf(stderr, "%s\n", line.constData());
    fflush(stderr);
    if (type == QtFatalMsg)
        abort();
}

// The named counters of a /proc/net/snmp table ("Ip: names" then
// "Ip: values") or of /proc/net/snmp6 (one "name value" per line).
QHash<QByteArray, qint64> netCounters(const QString &path)
{
    QHash<QByteArray, qint64> counters;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return counters;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() == 2 && !fields.first().endsWith(':')) {
            counters.insert(fields.at(0), fields.at(1).toLongLong());
        } else if (fields.size() > 1 && fields.first().endsWith(':') && i + 1 < lines.size()) {
            // The inner ++i consumes the line of values, so the next round starts at the next
            // table. Field 0 is the label on both lines; "Ip:" and "OutNoRoutes" become the key
            // "Ip:OutNoRoutes".
            const QList<QByteArray> values = lines.at(++i).simplified().split(' ');
            for (int f = 1; f < fields.size() && f < values.size(); ++f)
                counters.insert(fields.first() + fields.at(f), values.at(f).toLongLong());
        }
    }
    return counters;
}

bool nameServerOnLoopback()
{
    QFile file(QStringLiteral("/etc/resolv.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields.first() == "nameserver" &&
            QHostAddress(QString::fromLatin1(fields.at(1))).isLoopback())
            return true;
    }
    return false;
}

} // namespace

namespace TestEnv {

qint64 packetsTowardsNameServers()
{
    const QHash<QByteArray, qint64> v4 = netCounters(QStringLiteral("/proc/net/snmp"));
    const QHash<QByteArray, qint64> v6 = netCounters(QStringLiteral("/proc/net/snmp6"));
    if (!v4.contains("Ip:OutNoRoutes"))
        return -1;
    // A counter missing from the IPv6 table counts as 0. With 3 and 2 unroutable packets the
    // result is 5; with a name server on loopback and 10 and 4 datagrams sent, it is 19.
    qint64 count = v4.value("Ip:OutNoRoutes") + v6.value("Ip6OutNoRoutes");
    if (nameServerOnLoopback())
        count += v4.value("Udp:OutDatagrams") + v6.value("Udp6OutDatagrams");
    return count;
}

QString python3()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

void keepThreadMessagesOutOfTestLog()
{
    if (testLogHandler.load())
        return;
    const QtMessageHandler previous = qInstallMessageHandler(routeThreadMessages);
    // Storing the router as its own predecessor would make it call itself without end.
    if (previous != routeThreadMessages)
        testLogHandler.store(previous);
}

QString sourceDir()
{
    return QString::fromLocal8Bit(qgetenv("TARVEL_SOURCE_DIR"));
}

bool addressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

quint16 freeTcpPort(const QHostAddress &address)
{
    // Port 0 lets the system choose. The server closes on return, so the port is not held for the
    // caller.
    QTcpServer server;
    if (!server.listen(address, 0))
        return 0;
    return server.serverPort();
}

QStringList commandsOf(const QSignalSpy &spy)
{
    QStringList commands;
    for (const QList<QVariant> &call : spy)
        commands << call.at(0).toString();
    return commands;
}

quint16 freeUdpPort(const QHostAddress &address)
{
    QUdpSocket socket;
    if (!socket.bind(address, 0))
        return 0;
    return socket.localPort();
}

QStringList threadNames(qint64 pid)
{
    const QString root = pid ? QStringLiteral("/proc/%1/task").arg(pid) : QStringLiteral("/proc/self/task");
    QStringList names;
    for (const QString &task : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(root + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    return names;
}

// The time is checked only between calls of the condition. With 1000 ms, steps of 200 and a
// condition taking 700, the second call starts at 900 and ends at 1600, and only then is false
// returned.
bool waitByClock(const std::function<bool()> &condition, int milliseconds, int stepMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(stepMs);
    }
    return true;
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // "VmRSS:" is six characters long; from "VmRSS: 51200 kB" the number 51200 is left.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace TestEnv
