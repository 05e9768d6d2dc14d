#include "framework/testenv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUdpSocket>

namespace TestEnv {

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

} // namespace TestEnv
