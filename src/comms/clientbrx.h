#pragma once

#include "comms/serverentry.h"
#include "comms/showprotocol.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class AppProperties;
class ClientNotifier;
class ClientSession;
class QTcpSocket;
class QTimer;
class QUdpSocket;
class ShowData;

// The front end's side of the show protocol: one TCP connection to a show
// server, re-established by itself every second; sends every command the
// mirror raises and a login refresh whenever the login details change, each
// with the user's credentials; applies the server's pushes and status to
// the mirror and hands the level it returns to the front-end access object;
// asks for the server password; warns once per connection when the server's
// version differs; says once when a lost connection stays lost (after the
// interruption period) and again when it is back; and (client program)
// lists the servers announced on the local network.
//
// Thread: lives in the GUI thread with the mirror; every slot, timer and
// socket runs there. The notifier's dialogs run nested in that thread:
// messages arriving meanwhile wait and are handled afterwards, in order.
class ClientBRX final : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // All-in-one program: always connects to localAddress (the address
        // setting is stored but not used) and hears no announcements.
        bool allInOne = true;
        // The back end of the same process: 127.0.0.1 unless it listens on
        // another loopback address (tests and local runs).
        QHostAddress localAddress = QHostAddress::LocalHost;
        quint16 port = ShowProtocol::DefaultPort;
        // Client program: where announcements are heard.
        QHostAddress announceBindAddress = QHostAddress::Any;
        quint16 announcePort = ShowProtocol::AnnouncePort;
        int retryMs = 1000;
        int interruptionMs = 15000;
        int listPeriodMs = 5000;
    };

    ClientBRX(ShowData *show, AppProperties *settings, ClientSession *session, QObject *parent);
    ClientBRX(ShowData *show, AppProperties *settings, ClientSession *session, QObject *parent,
              const Options &options);
    ~ClientBRX() override;

    // Not owned; null restores the default (diagnostics only, questions
    // cancelled). Must outlive the link or be replaced first.
    void setNotifier(ClientNotifier *notifier);

    QString serverAddress() const;
    // Where the connection attempts go: the back end's own address in the
    // all-in-one program, the address setting (serverAddress) otherwise;
    // and the show port.
    QString connectAddress() const;
    quint16 port() const { return m_options.port; }
    // True when connectAddress is the address setting ("appsettings/link-ip").
    bool followsAddressSetting() const { return !m_options.allInOne; }
    // Stores the address, drops the connection and connects anew.
    void setServerAddress(const QString &address);
    bool isConnected() const { return m_connected; }
    QString connectionStatusText() const;
    QList<ServerEntry> availableServers() const { return m_availableServers; }

signals:
    void serverListChanged();
    void connectionStatusChanged(bool statusConnected);

public slots:
    void connectSocket();
    // Sends a copy of the object with the credentials added; the login
    // refresh when empty.
    void sendToSocket(const QJsonObject &dataObject);
    void sendToSocket();
    void addCommand(QString command, QJsonObject dataObject);
    void readBuffer();
    void processDatagram(const QByteArray &datagram);
    void connected();
    void disconnected();
    void connectionTimeout();
    void readPendingDatagrams();
    void checkAvaliableServers();

private:
    // Sends as sendToSocket does; false when the message was dropped (not
    // connected, or the server password not yet confirmed).
    bool send(const QJsonObject &dataObject);
    void applyCommand(const QJsonObject &entry);
    void askPassword();
    ClientNotifier *notifier() const;
    // The message of a connection that is back after the interruption
    // message, and telling it (when still connected).
    QString backText() const;
    void tellBack();

    ShowData *m_show = nullptr;
    AppProperties *m_settings = nullptr;
    ClientSession *m_session = nullptr;
    Options m_options;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_retryTimer = nullptr;
    QTimer *m_interruptionTimer = nullptr;
    QByteArray m_receiveBuffer;
    QList<QByteArray> m_pending; // received packets not yet handled
    bool m_handling = false;     // a packet is being handled (maybe in a dialog)
    bool m_connected = false;
    bool m_timeoutArmed = false;
    bool m_versionWarned = false;
    bool m_passwordEntered = false;
    // The interruption message was shown since the last connection: the
    // next connection is told as well ("back"); while that message is
    // still open, after it has closed.
    bool m_interruptionShown = false;
    bool m_interruptionOpen = false;
    bool m_backOwed = false;
    // Messages sent and replies received on this connection, and the
    // number of the message that carried the latest "newshow" (0: none
    // awaits its reply).
    quint64 m_messagesSent = 0;
    quint64 m_repliesReceived = 0;
    quint64 m_showMessage = 0;
    QList<ServerEntry> m_availableServers;
    QList<ServerEntry> m_heardServers;
    QUdpSocket *m_announceSocket = nullptr;
    QTimer *m_listTimer = nullptr;
    std::unique_ptr<ClientNotifier> m_defaultNotifier;
    ClientNotifier *m_notifier = nullptr;
};
