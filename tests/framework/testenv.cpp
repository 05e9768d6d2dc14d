#include "framework/testenv.h"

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

} // namespace TestEnv
