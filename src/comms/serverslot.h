#pragma once

#include "show/access.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class AppProperties;
class Logger;
class QTcpSocket;
class ShowData;

// The show server's side of one front-end connection: greets it, checks the
// server password, resolves the credentials each message carries, filters,
// logs and applies its commands, pushes the show's changes and the status
// to it, sends the whole show once per logged-in stretch, and stops all
// motion when a logged-in front end goes away.
//
// Input is handled in turns: the messages of a read are handled in order for
// about 10 ms, then the rest waits behind a queued call so that the
// status cycle and the other connections run in between; what arrives
// meanwhile is handled after them. Messages that arrived before the front
// end went away are handled before the stop on its disconnection; none are
// handled after a wrong server password or once the connection was closed
// as lost.
//
// Output is bounded: while more than Limits::holdBackBytes wait unsent, status
// deltas are held back and the full status follows once the output drained;
// past Limits::maxPendingBytes the connection is closed as lost. Input past
// Utils::MaxReceiveBuffer without a separator closes it too.
//
// Thread: lives in the show server's thread (the core worker thread) with its
// socket, the show and the shared state; every slot runs there. Deletes
// itself after its socket disconnected.
class ServerSlot final : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        qint64 holdBackBytes = 4 * 1024 * 1024;
        qint64 maxPendingBytes = 64 * 1024 * 1024;
    };

    // What all connections of one show server share (owned by the server,
    // touched only in its thread).
    struct Shared
    {
        // Set from "ignore-messages" to the next "newshow": nothing but that
        // "newshow" is pushed meanwhile.
        bool ignoringMessages = false;
        Limits limits;
        // Status deltas gathered so far (the server numbers them 1, 2, ...).
        quint64 statusBuilds = 0;
    };

    // Takes the socket over (it becomes a child), writes the welcome and
    // logs the new connection. shared must outlive the slot.
    ServerSlot(QTcpSocket *socket, ShowData *show, Access *access, Logger *logger, AppProperties *settings,
               Shared *shared, QObject *parent);

    // The connection's level as its last well-formed message left it.
    Access::AccessType level() const { return m_user.type; }
    QTcpSocket *socket() const { return m_socket; }
    // Messages received and not handled yet: their turn is queued.
    bool hasPendingInput() const { return !m_received.isEmpty(); }

    // One command entry: ShowProtocol::ReplyError bits, 0 when it was
    // carried out (or ignored as malformed); an applied one is counted for
    // settingsChanged(). AccessRefused: the access filter
    // blocked it. MotionRefused: the motion it would have started was
    // refused; its refusal text is appended to a non-null refusals.
    int executeCommand(const QJsonObject &entry, const Access::UserAccess &user,
                       QStringList *refusals = nullptr);

signals:
    // Once per applied command, after the replies to the messages read with
    // it went out (drives the backup rule, which may write the whole show).
    void settingsChanged();

public slots:
    void readyRead();
    // Pushes one change of the show (slot on the show's serverRemoteCommand)
    // and logs it as a command; a whole show ("newshow") is logged as
    // ShowProtocol::newShowSummary.
    void addCommand(QString command, QJsonObject dataObject);
    // Writes {"data": newDataObject}.
    void addData(QJsonObject newDataObject);
    // A status delta serialised once by the server for every connection
    // (build: its number in Shared::statusBuilds): written unless held back
    // (output bound), this connection has not given the server password, or
    // it was gathered before the connection came or before a full status
    // written here since, which holds it.
    void addDataPacket(quint64 build, const QByteArray &packet);
    // The full status.
    void newData();
    void clientDisconnected();

private:
    // Handles the received messages for one turn (or all of them), then
    // queues the next turn while any remain, or ends the slot when the front
    // end went away meanwhile.
    void handleReceived(bool wholeQueue = false);
    // The stop on disconnection and the slot's end.
    void finishDisconnection();
    void processMessage(const QByteArray &packet);
    void sendWelcome();
    // Writes one packet unless the connection is gone; past the output bound
    // the connection is closed as lost.
    void writePacket(const QByteArray &packet);
    // A status packet, unless gated (password, output bound).
    void writeStatusPacket(const QByteArray &packet);
    // Hands the pending output to the kernel, as much as it takes now.
    void flushOutput();
    void onBytesWritten();
    // Closes at once (output or input past its bound).
    void dropConnection(const char *why);
    void log(const QString &text);

    QTcpSocket *m_socket = nullptr;
    ShowData *m_show = nullptr;
    Access *m_access = nullptr;
    Logger *m_logger = nullptr;
    AppProperties *m_settings = nullptr;
    Shared *m_shared = nullptr;
    QByteArray m_receiveBuffer;
    // Complete messages not handled yet, oldest first.
    QList<QByteArray> m_received;
    bool m_turnQueued = false;
    // No further message is handled (a wrong server password, closed as lost).
    bool m_inputClosed = false;
    // The front end went away while messages were still waiting.
    bool m_disconnectPending = false;
    bool m_newShowSent = false;
    Access::UserAccess m_user;
    // The server password was given (always true on a server without one).
    bool m_passwordGiven = false;
    // Status deltas were held back; the full status goes out once drained.
    bool m_statusHeld = false;
    // Deltas up to this number (Shared::statusBuilds) are not written here:
    // they were gathered before the connection came or before the last full
    // status written to it.
    quint64 m_statusBuildsSeen = 0;
    bool m_gone = false;
    // Commands applied and not yet announced by settingsChanged().
    int m_appliedCommands = 0;
};
