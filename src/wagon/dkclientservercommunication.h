#pragma once

#include <QObject>
#include <QString>

namespace KX {

class DKServerConnection;

// The entry object of the wagon server client: it owns a master and a
// backup server connection (QObject children, made by the constructor and
// never null) and writes one debug line per connection and registration
// event of either, naming the role ("master" or "backup") it concerns. It
// adds no protocol logic: callers drive the connections directly.
//
// Thread: the object and its connections live in one thread; every handler
// runs there.
class DKClientServerCommunication : public QObject
{
    Q_OBJECT

public:
    explicit DKClientServerCommunication(QObject *parent = nullptr);
    ~DKClientServerCommunication() override;

    DKServerConnection *masterConnection() const { return _pMasterConnection; }
    DKServerConnection *backupConnection() const { return _pBackupConnection; }

    // Connects the connection and registration signals of `pConnection`
    // (never null) to the handlers below, with this object as context.
    void setupConnections(DKServerConnection *pConnection);

    // Each writes one translated debug line; `pConnection` (never null) is
    // the sending connection.
    void onConnectToServerStarted(DKServerConnection *pConnection, const QString &address, int udpPort,
                                  int tcpPort);
    void onConnectToServerFinished(DKServerConnection *pConnection, bool success, const QString &errorMsg);
    void onDisconnectedFromServer(DKServerConnection *pConnection, const QString &errorMsg);
    void onRegisterClientStarted(DKServerConnection *pConnection, const QString &clientName);
    void onRegisterClientFinished(DKServerConnection *pConnection, const QString &clientName, bool success,
                                  const QString &errorMsg);
    void onUnregisterClientStarted(DKServerConnection *pConnection, const QString &clientName);
    void onUnregisterClientFinished(DKServerConnection *pConnection, const QString &clientName, bool success,
                                    const QString &errorMsg);

private:
    // "master" for the master connection, "backup" otherwise, translated.
    QString role(const DKServerConnection *pConnection) const;

    DKServerConnection *_pMasterConnection = nullptr;
    DKServerConnection *_pBackupConnection = nullptr;
};

} // namespace KX
