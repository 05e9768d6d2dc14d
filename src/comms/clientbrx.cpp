/*
 * Links a mirror of the show to its server over one TCP connection. readBuffer() cuts incoming
 * bytes into packets, queues them in m_pending and has processDatagram() apply them one at a time;
 * outgoing messages pass through send(), which adds the credentials and counts them, so that
 * replies can be matched by number. connectSocket() and the retry timer bring a lost connection
 * back, while flags shared by connected(), connectionTimeout() and tellBack() see that an
 * interruption message is followed by one when the link is back.
 */
#include "comms/clientbrx.h"

#include "comms/clientnotifier.h"
#include "comms/clientsession.h"
#include "core/appproperties.h"
#include "core/utils.h"
#include "motion/items.h"
#include "platform/logcategories.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

namespace {
const char *const kClientBrxPrefix = "ClientBRX:";

// Stands in while no notifier is set: messages go to the log, and a password question counts as
// cancelled, so the text pointer is never touched.
class DiagnosticNotifier final : public ClientNotifier
{
public:
    void showMessage(const QString &text) override
    {
        qCWarning(lcLink).noquote() << kClientBrxPrefix << text;
    }
    bool askPassword(const QString &, const QString &label, QString *) override
    {
        qCWarning(lcLink).noquote() << kClientBrxPrefix << label << "(no one to answer; cancelled)";
        return false;
    }
};

// The command names of a message, for the diagnostics of a dropped one.
QString commandNames(const QJsonObject &message)
{
    if (message.contains(QStringLiteral("show-saved")))
        return QStringLiteral("show saved");
    const QJsonValue commands = message.value(QStringLiteral("commands"));
    // A message without a command array, such as the empty object of sendToSocket(), is named a
    // login refresh; two commands a and b give "a, b".
    if (!commands.isArray())
        return QStringLiteral("login refresh");
    QStringList names;
    for (const QJsonValue &entry : commands.toArray())
        names << entry.toObject().value(QStringLiteral("command")).toString();
    return names.join(QStringLiteral(", "));
}
} // namespace

ClientBRX::ClientBRX(ShowData *show, AppProperties *settings, ClientSession *session, QObject *parent)
    : ClientBRX(show, settings, session, parent, Options())
{
}

ClientBRX::ClientBRX(ShowData *show, AppProperties *settings, ClientSession *session, QObject *parent,
                     const Options &options)
    : QObject(parent), m_show(show), m_settings(settings), m_session(session), m_options(options),
      m_defaultNotifier(new DiagnosticNotifier)
{
    m_socket = new QTcpSocket(this);
    m_retryTimer = new QTimer(this);
    // Single shot: connectSocket() arms it again on each try that finds no standing connection,
    // and connected() stops it.
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(m_options.retryMs);
    connect(m_retryTimer, &QTimer::timeout, this, &ClientBRX::connectSocket);
    m_interruptionTimer = new QTimer(this);
    m_interruptionTimer->setSingleShot(true);
    m_interruptionTimer->setInterval(m_options.interruptionMs);
    connect(m_interruptionTimer, &QTimer::timeout, this, &ClientBRX::connectionTimeout);

    connect(m_session->access(), &Access::loginDetailsChanged, this, qOverload<>(&ClientBRX::sendToSocket));
    connect(m_show, &ShowData::clientRemoteCommand, this, &ClientBRX::addCommand);
    // The back end learns that its show was saved (a key an older server
    // ignores), so that later logins are not told it changed.
    connect(m_show, &ShowData::saved, this, [this](const QByteArray &fingerprint) {
        send(QJsonObject{{QStringLiteral("show-saved"), QString::fromLatin1(fingerprint)}});
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &ClientBRX::readBuffer);
    connect(m_socket, &QTcpSocket::connected, this, &ClientBRX::connected);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientBRX::disconnected);

    if (!m_options.allInOne) {
        m_announceSocket = new QUdpSocket(this);
        if (!m_announceSocket->bind(m_options.announceBindAddress, m_options.announcePort,
                                    QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
            qCWarning(lcLink) << kClientBrxPrefix
                              << "cannot hear server announcements:" << m_announceSocket->errorString();
        connect(m_announceSocket, &QUdpSocket::readyRead, this, &ClientBRX::readPendingDatagrams);
        m_listTimer = new QTimer(this);
        m_listTimer->setInterval(m_options.listPeriodMs);
        connect(m_listTimer, &QTimer::timeout, this, &ClientBRX::checkAvaliableServers);
    }
    // No network session is needed on this platform: connect at once.
    connectSocket();
    if (m_listTimer)
        m_listTimer->start();
}

ClientBRX::~ClientBRX()
{
    // The mirror outlives the link; no signal of the socket may reach a
    // half-destroyed link.
    m_socket->disconnect(this);
    m_socket->abort();
}

void ClientBRX::setNotifier(ClientNotifier *notifier)
{
    m_notifier = notifier;
}

ClientNotifier *ClientBRX::notifier() const
{
    return m_notifier ? m_notifier : m_defaultNotifier.get();
}

QString ClientBRX::serverAddress() const
{
    return m_settings->linkIp();
}

// The address is stored first because connectSocket() reads it through connectAddress(). Aborting
// a standing connection already starts a new attempt through disconnected(); the last call serves
// a socket that was idle or still connecting, which signals no disconnection.
void ClientBRX::setServerAddress(const QString &address)
{
    m_settings->setLinkIp(address);
    m_socket->abort();
    connectSocket();
}

QString ClientBRX::connectAddress() const
{
    return m_options.allInOne ? m_options.localAddress.toString() : m_settings->linkIp();
}

QString ClientBRX::connectionStatusText() const
{
    return m_connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected");
}

// An attempt still under way is left to run, and only the timer is armed again. An empty address
// makes no attempt but keeps the timer going, so each later try reads the address anew.
void ClientBRX::connectSocket()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        return;
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        m_socket->abort();
        // Half a packet left from the old connection must not be joined to the first bytes of the
        // new one.
        m_receiveBuffer.clear();
        const QString address = connectAddress();
        if (!address.isEmpty())
            m_socket->connectToHost(address, m_options.port, QIODevice::ReadWrite,
                                    QAbstractSocket::AnyIPProtocol);
    }
    // Armed while not connected, also after an attempt that failed without
    // a disconnection: retrying goes on until a connection stands.
    m_retryTimer->start();
}

void ClientBRX::connected()
{
    m_connected = true;
    // The counts start at zero before connectionStatusChanged is emitted, so a message that a
    // receiver sends at once is number 1 of this connection.
    m_messagesSent = 0;
    m_repliesReceived = 0;
    m_showMessage = 0;
    m_timeoutArmed = false;
    m_interruptionTimer->stop();
    m_retryTimer->stop();
    emit connectionStatusChanged(true);
    // If the interruption message is still open, connectionTimeout() tells the return after it
    // closes; if it has closed, the return is told from the event loop; if none was shown, nothing
    // is said.
    if (m_interruptionShown) {
        m_interruptionShown = false;
        if (m_interruptionOpen)
            m_backOwed = true;
        else
            // Not inside the socket's signal: the message is a modal dialog.
            QMetaObject::invokeMethod(this, &ClientBRX::tellBack, Qt::QueuedConnection);
    }
}

void ClientBRX::tellBack()
{
    if (m_connected)
        notifier()->showMessage(backText());
    else
        m_interruptionShown = true; // lost again first: told when it is back
}

void ClientBRX::disconnected()
{
    m_connected = false;
    // Whatever the server had not answered is lost with the connection.
    m_showMessage = 0;
    m_show->dropPendingFilePath();
    emit connectionStatusChanged(false);
    m_versionWarned = false;
    // m_timeoutArmed stays set until connected(), so the period counts from the first loss and the
    // message comes at most once per loss.
    if (!m_timeoutArmed) {
        m_timeoutArmed = true;
        m_interruptionTimer->start();
    }
    connectSocket();
}

// showMessage() may run a nested event loop in which the link is deleted or connected again, hence
// the self check and m_backOwed. Example: lost at 0 s, message at 15 s, back at 20 s with the
// message open, closed at 30 s: connected() only sets m_backOwed, and the second message follows
// at 30 s.
void ClientBRX::connectionTimeout()
{
    if (m_connected || m_interruptionOpen)
        return;
    m_interruptionShown = true;
    m_interruptionOpen = true;
    QPointer<ClientBRX> self(this);
    notifier()->showMessage(QStringLiteral("The connection to the server was interrupted."));
    if (!self)
        return;
    m_interruptionOpen = false;
    // Back while the message was open: said now, after it.
    if (m_backOwed) {
        m_backOwed = false;
        tellBack();
    }
}

QString ClientBRX::backText() const
{
    return QStringLiteral("The connection to the server is back (%1:%2).")
        .arg(connectAddress())
        .arg(m_options.port);
}

void ClientBRX::sendToSocket()
{
    sendToSocket(QJsonObject());
}

void ClientBRX::sendToSocket(const QJsonObject &dataObject)
{
    send(dataObject);
}

// True means handed to the socket, not received by the server. The keys added here replace equal
// ones in the caller's object.
bool ClientBRX::send(const QJsonObject &dataObject)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        qCWarning(lcLink).noquote() << kClientBrxPrefix
                                    << "not connected; dropped:" << commandNames(dataObject);
        return false;
    }
    Access *access = m_session->access();
    QJsonObject message = dataObject;
    message.insert(QStringLiteral("access"), access->credentialsToJson());
    message.insert(QStringLiteral("force-view"), access->forceView());
    const QString password = m_session->clientPassword();
    // After a cancelled question an older password may stay stored; messages are then dropped here
    // until a new one is typed or the server says it needs none. With no password stored, the
    // message goes out without the key.
    if (!password.isEmpty()) {
        if (!m_passwordEntered) {
            qCWarning(lcLink).noquote()
                << kClientBrxPrefix << "server password not confirmed; dropped:" << commandNames(dataObject);
            return false;
        }
        message.insert(QStringLiteral("password"), password);
    }
    m_socket->write(Utils::jsonToPacket(message));
    // Counts only what was written: a dropped message gets no reply, so counting it would shift
    // every later match.
    ++m_messagesSent;
    return true;
}

void ClientBRX::addCommand(QString command, QJsonObject dataObject)
{
    const bool sent = send(ShowProtocol::commandMessage(command, dataObject));
    // Only a newshow is tracked. A later one overwrites m_showMessage, so just the latest is
    // awaited.
    if (command != QLatin1String("newshow"))
        return;
    // The reply to this message settles the mirror's pending show file; a
    // show that never reaches the server must not take it over at all.
    if (sent)
        m_showMessage = m_messagesSent;
    else
        m_show->dropPendingFilePath();
}

// Also entered from the event loop of a dialog opened further down: that inner call only adds to
// m_pending, and the outer loop picks it up, since it tests the list anew on each turn.
void ClientBRX::readBuffer()
{
    if (!Utils::readPackets(m_socket, m_receiveBuffer, m_pending)) {
        qCWarning(lcLink) << kClientBrxPrefix
                          << "server sent more than the receive limit without a separator; reconnecting";
        m_socket->abort();
    }
    // A dialog opened by a message runs a nested event loop; what arrives
    // meanwhile waits in m_pending and is handled after it, in order.
    if (m_handling)
        return;
    m_handling = true;
    QPointer<ClientBRX> self(this);
    while (!m_pending.isEmpty()) {
        processDatagram(m_pending.takeFirst());
        // Handling the packet may have deleted the link; even m_handling must not be touched then.
        if (!self)
            return;
    }
    m_handling = false;
}

// Applies one server message. Each key is checked for its type, so a missing or ill-typed one is
// skipped without losing the rest. The order matters: commands are applied before the reply is
// counted, so a newshow in the same message reaches the mirror before the pending path is dropped.
void ClientBRX::processDatagram(const QByteArray &datagram)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(datagram, &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcLink).noquote() << "====ERROR:CLIENT:START====";
        qCDebug(lcLink).noquote() << ShowProtocol::maskedDump(datagram);
        qCDebug(lcLink).noquote() << "====ERROR:CLIENT:END====";
        return;
    }
    if (!doc.isObject())
        return;
    const QJsonObject message = doc.object();
    Access *access = m_session->access();
    QPointer<ClientBRX> self(this);

    const QJsonValue commands = message.value(QStringLiteral("commands"));
    if (commands.isArray()) {
        for (const QJsonValue &entry : commands.toArray())
            applyCommand(entry.toObject());
    }
    const QJsonValue data = message.value(QStringLiteral("data"));
    if (data.isObject())
        m_show->statusFromJson(data.toObject());
    const QJsonValue version = message.value(QStringLiteral("version"));
    if (version.isString()) {
        m_show->setServerVersion(version.toString());
        if (version.toString() != ShowProtocol::versionText() && !m_versionWarned) {
            m_versionWarned = true;
            notifier()->showMessage(QStringLiteral("Server's version differs from client."));
            if (!self)
                return;
        }
    }
    const QJsonValue key = message.value(QStringLiteral("access-key"));
    if (key.isString())
        access->setUserKey(key.toString());
    const QJsonValue name = message.value(QStringLiteral("access-name"));
    if (name.isString())
        access->setUserName(name.toString());
    const QJsonValue level = message.value(QStringLiteral("access-credentials"));
    if (level.isString())
        access->setAccessType(Access::accessTypeFromName(level.toString()));
    // The server answers every message once, in order, with a reply that
    // carries the level. An accepted show comes back as "newshow" before
    // the reply to the message that sent it, so whatever is still pending
    // at that reply was refused: it is dropped, and the file path stays.
    if (level.isString()) {
        ++m_repliesReceived;
        // If the newshow was the third message sent, m_showMessage is 3: replies 1 and 2 pass, and
        // the third drops what is still pending. Zero then ends the wait.
        if (m_showMessage != 0 && m_repliesReceived == m_showMessage) {
            m_showMessage = 0;
            m_show->dropPendingFilePath();
        }
    }
    const QJsonValue accessError = message.value(QStringLiteral("access-error"));
    if (accessError.isDouble() && (int(accessError.toDouble()) & ShowProtocol::AccessRefused))
        access->showNoClearanceMessage();
    // The motion the server refused (its engine not running yet): the
    // windows that move machinery say so. Texts from the network: strings
    // only, a few, each of bounded length.
    const QJsonValue refused = message.value(QStringLiteral("motion-refused"));
    if (refused.isArray()) {
        constexpr int MaxRefusals = 8;
        constexpr int MaxRefusalLength = 200;
        const QJsonArray texts = refused.toArray();
        // The limit counts entries, not strings: of ten entries the last two are ignored, even if
        // some of the first eight are not strings.
        for (int i = 0; i < texts.size() && i < MaxRefusals; ++i) {
            if (texts.at(i).isString())
                m_show->items()->reportMotionRefused(texts.at(i).toString().left(MaxRefusalLength));
        }
    }
    const QJsonValue serverName = message.value(QStringLiteral("server-name"));
    if (serverName.isString())
        access->setServerName(serverName.toString());
    const QJsonValue serverUuid = message.value(QStringLiteral("server-uuid"));
    if (serverUuid.isString())
        access->setServerUuid(Utils::textToUuid(serverUuid.toString()));
    const QJsonValue requirePass = message.value(QStringLiteral("server-require-pass"));
    if (requirePass.isBool()) {
        if (requirePass.toBool()) {
            askPassword();
            if (!self)
                return;
        } else {
            m_session->setClientPassword(QString());
        }
    }
    // The greeting is answered with a login refresh, after the password question, so that a
    // password just typed goes with it.
    if (message.value(QStringLiteral("hello")).isString())
        sendToSocket();
}

void ClientBRX::askPassword()
{
    QString text;
    const bool accepted = notifier()->askPassword(
        QStringLiteral("TARVEL Server"),
        m_session->access()->serverName() + QStringLiteral(" requests a password:"), &text);
    // The old confirmation is void whatever the answer, so after a cancelled or empty one send()
    // holds messages back as long as a password is stored.
    m_passwordEntered = false;
    if (accepted && !text.isEmpty()) {
        m_session->setClientPassword(text);
        m_passwordEntered = true;
    }
}

void ClientBRX::applyCommand(const QJsonObject &entry)
{
    const QJsonValue command = entry.value(QStringLiteral("command"));
    const QJsonValue data = entry.value(QStringLiteral("data"));
    if (command.isString() && data.isObject())
        m_show->processMessageFromRemote(command.toString(), data.toObject(), QString());
}

// Collects equal entries only once in m_heardServers; checkAvaliableServers() relies on that when
// it compares sizes.
void ClientBRX::readPendingDatagrams()
{
    while (m_announceSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_announceSocket->receiveDatagram(4096);
        QString name;
        if (!ShowProtocol::parseAnnouncement(datagram.data(), &name))
            continue;
        QHostAddress sender = datagram.senderAddress();
        bool ok = false;
        // An IPv4 sender can appear in IPv6-mapped form; it is turned into plain IPv4, so that one
        // server is not listed under two spellings. A true IPv6 sender leaves ok false and is kept
        // as it is.
        const QHostAddress v4(sender.toIPv4Address(&ok));
        if (ok)
            sender = v4;
        const ServerEntry entry{name, sender.toString()};
        if (!m_heardServers.contains(entry))
            m_heardServers.append(entry);
    }
}

// Publishes the servers heard during the last period. Neither list holds an entry twice, so equal
// sizes with every old entry heard again mean the same set, whatever the order. With A and B
// listed and B and C heard, the sizes agree but A is missing, so the list is replaced.
void ClientBRX::checkAvaliableServers()
{
    bool changed = m_availableServers.size() != m_heardServers.size();
    for (const ServerEntry &entry : qAsConst(m_availableServers)) {
        if (!m_heardServers.contains(entry))
            changed = true;
    }
    if (changed) {
        m_availableServers = m_heardServers;
        emit serverListChanged();
        // Moves by itself only while nobody ever chose an address.
        if (!m_connected && !m_availableServers.isEmpty() && !m_settings->hasLinkIp())
            setServerAddress(m_availableServers.first().address);
    }
    // Each period starts empty, so a server silent for a whole period leaves the list.
    m_heardServers.clear();
}
