/*
 * Holds two server connections of the same class and turns their signals into debug lines that
 * tell the two apart. The constructor makes both connections and then wires them with the same set
 * of lambdas. Each lambda adds the pointer of its connection to the signal's arguments and calls a
 * handler, which asks role() for the word to print. The handlers only observe: none of them
 * changes a connection or keeps anything.
 */
#include "wagon/dkclientservercommunication.h"

#include "wagon/dkserverconnection.h"
#include "wagon/wagontraces.h"

#include <QDebug>

namespace KX {

// Both pointers are set before the first signal is wired, because role() compares a sender with
// _pMasterConnection.
DKClientServerCommunication::DKClientServerCommunication(QObject *parent) : QObject(parent)
{
    _pMasterConnection = new DKServerConnection(this);
    _pBackupConnection = new DKServerConnection(this);
    setupConnections(_pMasterConnection);
    setupConnections(_pBackupConnection);
}

// The connections go with the QObject children; each disconnects from its
// server in its own destructor.
DKClientServerCommunication::~DKClientServerCommunication() = default;

// The signals do not say which connection sent them, so the lambdas capture the pointer. Calling
// this twice for one connection would print its lines twice, since connect() does not look for
// duplicates. When this object is destroyed, QObject cuts these connections before it deletes the
// children, so the disconnect in a child's destructor prints nothing here.
void DKClientServerCommunication::setupConnections(DKServerConnection *pConnection)
{
    Q_ASSERT(pConnection);
    connect(pConnection, &DKServerConnection::connectToServerStarted, this,
            [this, pConnection](const QString &address, int udpPort, int tcpPort) {
                onConnectToServerStarted(pConnection, address, udpPort, tcpPort);
            });
    connect(pConnection, &DKServerConnection::connectToServerFinished, this,
            [this, pConnection](bool success, const QString &errorMsg) {
                onConnectToServerFinished(pConnection, success, errorMsg);
            });
    connect(
        pConnection, &DKServerConnection::disconnectedFromServer, this,
        [this, pConnection](const QString &errorMsg) { onDisconnectedFromServer(pConnection, errorMsg); });
    connect(
        pConnection, &DKServerConnection::registerClientStarted, this,
        [this, pConnection](const QString &clientName) { onRegisterClientStarted(pConnection, clientName); });
    connect(pConnection, &DKServerConnection::registerClientFinished, this,
            [this, pConnection](const QString &clientName, bool success, const QString &errorMsg) {
                onRegisterClientFinished(pConnection, clientName, success, errorMsg);
            });
    connect(pConnection, &DKServerConnection::unregisterClientStarted, this,
            [this, pConnection](const QString &clientName) {
                onUnregisterClientStarted(pConnection, clientName);
            });
    connect(pConnection, &DKServerConnection::unregisterClientFinished, this,
            [this, pConnection](const QString &clientName, bool success, const QString &errorMsg) {
                onUnregisterClientFinished(pConnection, clientName, success, errorMsg);
            });
}

// Only the pointer decides, so a further connection passed to setupConnections would be logged as
// the backup.
QString DKClientServerCommunication::role(const DKServerConnection *pConnection) const
{
    Q_ASSERT(pConnection);
    return pConnection == _pMasterConnection ? tr("master") : tr("backup");
}

void DKClientServerCommunication::onConnectToServerStarted(DKServerConnection *pConnection,
                                                           const QString &address, int udpPort, int tcpPort)
{
    // The ports become strings because this form of arg() takes strings only. It fills the four
    // markers in one pass, so a "%3" inside the address would stay as it is.
    qCDebug(lcWagon).noquote()
        << tr("Connecting to %1 server at address %2. UDP port is %3 and TCP port is %4")
               .arg(role(pConnection), address, QString::number(udpPort), QString::number(tcpPort));
}

void DKClientServerCommunication::onConnectToServerFinished(DKServerConnection *pConnection, bool success,
                                                            const QString &errorMsg)
{
    if (success)
        qCDebug(lcWagon).noquote() << tr("Connected to %1 server").arg(role(pConnection));
    else
        qCDebug(lcWagon).noquote()
            << tr("Error connecting to %1 server: %2").arg(role(pConnection), errorMsg);
}

// The message is the TCP socket's error string, which the connection passes on for a requested
// disconnect as well as for a lost link.
void DKClientServerCommunication::onDisconnectedFromServer(DKServerConnection *pConnection,
                                                           const QString &errorMsg)
{
    qCDebug(lcWagon).noquote() << tr("Disconnected from %1 server: %2").arg(role(pConnection), errorMsg);
}

void DKClientServerCommunication::onRegisterClientStarted(DKServerConnection *pConnection,
                                                          const QString &clientName)
{
    qCDebug(lcWagon).noquote()
        << tr("Registering client on %1 server with name %2").arg(role(pConnection), clientName);
}

// The name has to come from the signal: after a rejection the connection has already cleared its
// own copy when it emits this.
void DKClientServerCommunication::onRegisterClientFinished(DKServerConnection *pConnection,
                                                           const QString &clientName, bool success,
                                                           const QString &errorMsg)
{
    if (success)
        qCDebug(lcWagon).noquote()
            << tr("Client registered on %1 server with name %2").arg(role(pConnection), clientName);
    else
        qCDebug(lcWagon).noquote() << tr("Error registering client on %1 server with name %2: %3")
                                          .arg(role(pConnection), clientName, errorMsg);
}

// Arrives after the request was handed to the socket and the connection's state became
// Unregistering.
void DKClientServerCommunication::onUnregisterClientStarted(DKServerConnection *pConnection,
                                                            const QString &clientName)
{
    qCDebug(lcWagon).noquote()
        << tr("Unregistering client on %1 server with name %2").arg(role(pConnection), clientName);
}

void DKClientServerCommunication::onUnregisterClientFinished(DKServerConnection *pConnection,
                                                             const QString &clientName, bool success,
                                                             const QString &errorMsg)
{
    // Both branches say "unregistered" because the connection drops its registration even when the
    // server answers with a rejection; errorMsg then holds the reason.
    if (success)
        qCDebug(lcWagon).noquote()
            << tr("Client unregistered on %1 server with name %2").arg(role(pConnection), clientName);
    else
        qCDebug(lcWagon).noquote() << tr("Client unregistered on %1 server with name %2, with a problem: %3")
                                          .arg(role(pConnection), clientName, errorMsg);
}

} // namespace KX
