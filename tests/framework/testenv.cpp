#include "framework/testenv.h"

#include <QSignalSpy>
#include <QTcpServer>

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

} // namespace TestEnv
