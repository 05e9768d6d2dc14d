#include "framework/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

std::atomic<QtMessageHandler> testLogHandler{nullptr};
QMutex stderrMutex;

void routeThreadMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QCoreApplication *app = QCoreApplication::instance();
    const QtMessageHandler testLog = testLogHandler.load();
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

} // namespace

namespace TestEnv {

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
    if (previous != routeThreadMessages)
        testLogHandler.store(previous);
}

QString sourceDir()
{
    return QString::fromLocal8Bit(qgetenv("TARVEL_SOURCE_DIR"));
}

quint16 freeTcpPort(const QHostAddress &address)
{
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

bool waitByClock(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(200);
    }
    return true;
}

} // namespace TestEnv
