/*
 * Gives intercom tests a scripted partner for either end of a connection, plus a record of what
 * gets logged. BackEnd holds the settings and user accounts a server needs, and credentials()
 * builds the matching login object from the same settings. RawStation writes packets to a plain
 * socket and files the replies as they arrive, which after connecting happens while its wait
 * methods spin the event loop. MessageLog hooks Qt's global message handler for as long as it
 * lives.
 */
#pragma once

// Header only: shared by the intercom tests.

#include "comms/intercom/radioserver.h"
#include "core/appproperties.h"
#include "core/utils.h"
#include "show/access.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace RadioTest {

// The back end's side: settings without server password and a user per
// name ("<name>-pass").
struct BackEnd
{
    explicit BackEnd(const QStringList &users = {QStringLiteral("designer"), QStringLiteral("operator"),
                                                 QStringLiteral("viewer")})
    {
        settings.reset(new AppProperties);
        settings->setAppPass(QString());
        access.reset(new Access(settings.get(), false));
        const QList<Access::AccessType> levels{Access::Designer, Access::Operator, Access::Viewer};
        // The index advances past skipped names too, so a level follows the position in the list:
        // with {"a", "a", "b"} the second "a" is skipped and "b", at index 2, becomes a Viewer.
        for (int i = 0; i < users.size(); ++i) {
            bool present = false;
            for (const Access::UserAccess *existing : access->users())
                present = present || existing->username == users[i];
            // A name already listed keeps the password and type it has.
            if (present)
                continue;
            Access::UserAccess *added = access->addUser(users[i]);
            access->setUserProperty(added->uuid, QStringLiteral("password"),
                                    users[i] + QStringLiteral("-pass"));
            // Names from the fourth on run past the three levels and become Operators.
            access->setUserProperty(added->uuid, QStringLiteral("type"),
                                    Access::accessTypeName(levels.value(i, Access::Operator)));
        }
    }
    // The login object a front end of `user` sends (empty: none).
    QJsonObject credentials(const QString &user, const QString &password = QString()) const
    {
        Access front(settings.get(), true);
        // Only a null password selects "<user>-pass"; an empty but non-null one is used as given,
        // so a test can try a blank password.
        front.logIn(user, password.isNull() ? user + QStringLiteral("-pass") : password);
        return front.credentialsToJson();
    }

    std::unique_ptr<AppProperties> settings;
    // Declared after settings, so it is destroyed first and the raw pointer it was given outlives
    // it.
    std::unique_ptr<Access> access;
};

// A station speaking the intercom protocol by hand over a raw socket.
class RawStation
{
public:
    bool connectTo(quint16 port, const QString &address = QStringLiteral("127.0.0.1"))
    {
        // Connected before connectToHost, so that even the first bytes find the handler in place.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            QList<QByteArray> pieces;
            Utils::readPackets(&socket, buffer, pieces);
            for (const QByteArray &piece : pieces) {
                raw.append(piece);
                // A piece that is no JSON object is stored as an empty object, which keeps
                // received and raw equally long: the same index means the same packet in both.
                received.append(QJsonDocument::fromJson(piece).object());
            }
        });
        socket.connectToHost(address, port);
        return socket.waitForConnected(10000);
    }
    void send(const QJsonObject &packet)
    {
        socket.write(Utils::jsonToPacket(packet));
        socket.flush();
    }
    // Adds no framing, so a test can send partial, joined or malformed packets.
    void sendRaw(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // Waits until at least n packets arrived.
    bool waitFor(int n, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        // Counts all packets since the station was made, not new ones: with 2 already there,
        // waitFor(3) waits for one more.
        while (received.size() < n && clock.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return received.size() >= n;
    }
    // Also true at once for a socket that never connected.
    bool waitClosed(int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (socket.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return socket.state() == QAbstractSocket::UnconnectedState;
    }

    QTcpSocket socket;
    QByteArray buffer;
    QList<QJsonObject> received;
    QList<QByteArray> raw;
};

// Collects the text of every debug message (any thread) while it exists,
// passing each on to the handler installed before.
class MessageLog
{
public:
    MessageLog()
    {
        // Set before the handler goes in, so the first message already finds its log; the
        // destructor undoes both in the opposite order. There is one slot, so only one log can be
        // active at a time.
        instance() = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    QString text() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.join(QLatin1Char('\n'));
    }

private:
    static MessageLog *&instance()
    {
        static MessageLog *log = nullptr;
        return log;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        MessageLog *log = instance();
        if (!log)
            return;
        {
            // Released before the previous handler runs: QMutex is not recursive here, so a
            // handler that called text() under the lock would deadlock.
            QMutexLocker lock(&log->m_mutex);
            log->m_lines.append(message);
        }
        if (log->m_previous)
            log->m_previous(type, context, message);
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace RadioTest
