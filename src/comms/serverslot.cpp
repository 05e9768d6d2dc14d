#include "comms/serverslot.h"

#include "comms/showprotocol.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "motion/items.h"
#include "motion/motiongate.h"
#include "platform/logcategories.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {
const char *const kServerSlotPrefix = "ServerSlot:";
const QString kServerSlotFrom = QStringLiteral("Server slot");
// A turn of received messages lasts about this long (at least one message):
// a front end that sends thousands of commands at once (a path import) holds
// the show thread, and with it the status cycle, for no longer than this.
constexpr qint64 kReadTurnNs = 10000000;

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
} // namespace

ServerSlot::ServerSlot(QTcpSocket *socket, ShowData *show, Access *access, Logger *logger,
                       AppProperties *settings, Shared *shared, QObject *parent)
    : QObject(parent), m_socket(socket), m_show(show), m_access(access), m_logger(logger),
      m_settings(settings), m_shared(shared)
{
    m_socket->setParent(this);
    m_passwordGiven = !m_settings->requiresAppPass();
    m_statusBuildsSeen = m_shared->statusBuilds;
    connect(m_socket, &QTcpSocket::readyRead, this, &ServerSlot::readyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ServerSlot::clientDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ServerSlot::onBytesWritten);
    connect(m_show, &ShowData::serverRemoteCommand, this, &ServerSlot::addCommand);
    sendWelcome();
    log(QStringLiteral("New client machine connected"));
}

void ServerSlot::sendWelcome()
{
    writePacket(ShowProtocol::welcomePacket(m_settings->appName(), m_settings->requiresAppPass(),
                                            m_settings->appId()));
}

void ServerSlot::readyRead()
{
    if (m_gone)
        return;
    const bool withinCap = Utils::readPackets(m_socket, m_receiveBuffer, m_received);
    if (!withinCap) {
        // The messages completed before the overflow are handled first.
        handleReceived(true);
        dropConnection("sent more than the receive limit without a separator");
        return;
    }
    // Behind a queued turn, the new messages wait for it.
    if (!m_turnQueued)
        handleReceived();
}

void ServerSlot::handleReceived(bool wholeQueue)
{
    m_turnQueued = false;
    if (m_gone)
        return;
    QElapsedTimer turn;
    turn.start();
    bool handledAny = false;
    while (!m_received.isEmpty()) {
        // Nothing more is handled once the connection is closing (a wrong
        // password) or gone.
        if (m_gone || m_inputClosed) {
            m_received.clear();
            break;
        }
        if (handledAny && !wholeQueue && turn.nsecsElapsed() >= kReadTurnNs)
            break;
        processMessage(m_received.takeFirst());
        handledAny = true;
    }
    // The replies go to the kernel now: ahead of the other connections'
    // pending output and of the backup the applied commands may call for.
    flushOutput();
    for (; m_appliedCommands > 0; --m_appliedCommands)
        emit settingsChanged();
    if (m_gone)
        return;
    if (!m_received.isEmpty()) {
        m_turnQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { handleReceived(); }, Qt::QueuedConnection);
    } else if (m_disconnectPending) {
        finishDisconnection();
    }
}

void ServerSlot::processMessage(const QByteArray &packet)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(packet, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Answered as a message without members, but it neither ends a
        // logged-in stretch nor cancels the stop on disconnection.
        qCDebug(lcLink).noquote() << "====ERROR:SERVER:START====";
        qCDebug(lcLink).noquote() << ShowProtocol::maskedDump(packet);
        qCDebug(lcLink).noquote() << "====ERROR:SERVER:END====";
        writePacket(Utils::jsonToPacket(ShowProtocol::reply(Access::accessTypeName(Access::NoAccess),
                                                            m_user.key, m_user.username, false)));
        return;
    }
    const QJsonObject message = doc.object();

    if (m_settings->requiresAppPass()) {
        const QJsonValue given = message.value(QStringLiteral("password"));
        if (!given.isString() || !m_settings->appPassMatches(given.toString())) {
            qCWarning(lcLink) << kServerSlotPrefix << "wrong or missing server password; connection closed";
            m_passwordGiven = false;
            m_inputClosed = true;
            m_socket->disconnectFromHost();
            return;
        }
        m_passwordGiven = true;
    }

    m_user.type = Access::NoAccess;
    const QJsonValue access = message.value(QStringLiteral("access"));
    if (access.isObject())
        m_user = m_access->checkCredentials(access.toObject());
    const QJsonValue forceView = message.value(QStringLiteral("force-view"));
    if (forceView.isBool() && forceView.toBool() && m_user.type != Access::NoAccess)
        m_user.type = Access::Viewer;

    int errors = 0;
    QStringList refusals;
    const QJsonValue commands = message.value(QStringLiteral("commands"));
    if (commands.isArray()) {
        if (m_user.type == Access::NoAccess) {
            errors |= ShowProtocol::AccessRefused;
        } else {
            const QJsonArray entries = commands.toArray();
            for (const QJsonValue &entry : entries) {
                if (m_gone)
                    return;
                if (entry.isObject())
                    errors |= executeCommand(entry.toObject(), m_user, &refusals);
            }
        }
    }

    // The station wrote the show to a file: when it is the show held here,
    // the back end's show counts as saved (what later logins are told).
    const QJsonValue saved = message.value(QStringLiteral("show-saved"));
    if (saved.isString() && m_user.type != Access::NoAccess &&
        !m_show->takeSaved(saved.toString().toLatin1()))
        qCDebug(lcLink) << kServerSlotPrefix << m_user.username
                        << "saved a show that is no longer the one held here; it still counts as changed";

    if (m_user.type == Access::NoAccess) {
        m_newShowSent = false;
    } else if (!m_newShowSent) {
        m_newShowSent = true;
        addCommand(QStringLiteral("newshow"), m_show->loginShowData());
    }
    writePacket(Utils::jsonToPacket(ShowProtocol::reply(Access::accessTypeName(m_user.type), m_user.key,
                                                        m_user.username, errors, refusals)));
}

int ServerSlot::executeCommand(const QJsonObject &entry, const Access::UserAccess &user,
                               QStringList *refusals)
{
    const QJsonValue command = entry.value(QStringLiteral("command"));
    const QJsonValue data = entry.value(QStringLiteral("data"));
    if (!command.isString() || !data.isObject())
        return 0;
    const QString name = command.toString();
    const bool blocked = ShowProtocol::isCommandBlocked(name, user.type);
    if (m_logger) {
        m_logger->addCommandLog(blocked ? user.username + QStringLiteral(" ***BLOCKED***") : user.username,
                                Access::accessTypeName(user.type), Logger::commandGroup(name),
                                Logger::commandAction(name), compact(data.toObject()));
    }
    if (blocked)
        return ShowProtocol::AccessRefused;
    const bool carriedOut = m_show->processMessageFromRemote(name, data.toObject(), user.username);
    ++m_appliedCommands;
    if (carriedOut)
        return 0;
    if (refusals)
        refusals->append(MotionGate::RefusalText + QStringLiteral(": ") + name);
    return ShowProtocol::MotionRefused;
}

void ServerSlot::addCommand(QString command, QJsonObject dataObject)
{
    if (command == QLatin1String("ignore-messages")) {
        m_shared->ignoringMessages = true;
        return;
    }
    if (command == QLatin1String("newshow"))
        m_shared->ignoringMessages = false;
    else if (m_shared->ignoringMessages)
        return;
    if (m_user.type == Access::NoAccess || m_gone)
        return;

    const QByteArray packet = Utils::jsonToPacket(ShowProtocol::commandMessage(command, dataObject));
    writePacket(packet);
    const bool newShow = command == QLatin1String("newshow");
    if (newShow)
        newData();
    if (m_logger) {
        // The show itself is in the backups; its record only names it, so
        // that a login costs the log a few bytes whatever the show's size.
        const QString data =
            newShow ? compact(ShowProtocol::newShowSummary(m_show->showSettings()->name(), packet.size()))
                    : compact(dataObject);
        m_logger->addCommandLog(QStringLiteral("[BRX to ") + m_user.username + QLatin1Char(']'),
                                Access::accessTypeName(Access::Administrator), Logger::commandGroup(command),
                                Logger::commandAction(command), data);
    }
}

void ServerSlot::addData(QJsonObject newDataObject)
{
    writeStatusPacket(Utils::jsonToPacket(QJsonObject{{QStringLiteral("data"), newDataObject}}));
}

void ServerSlot::addDataPacket(quint64 build, const QByteArray &packet)
{
    // Older than the connection, or than the full status that went out here:
    // sent now it would take the front end back to values already replaced.
    if (build <= m_statusBuildsSeen)
        return;
    writeStatusPacket(packet);
}

void ServerSlot::writeStatusPacket(const QByteArray &packet)
{
    if (m_gone || !m_passwordGiven || m_statusHeld)
        return;
    if (m_socket->bytesToWrite() > m_shared->limits.holdBackBytes) {
        m_statusHeld = true;
        return;
    }
    writePacket(packet);
    // Out at its cycle, not after whatever the show thread does next (a
    // turn of another connection's commands, a backup).
    flushOutput();
}

void ServerSlot::flushOutput()
{
    // As much as the kernel takes without waiting; flush() writes one block
    // per call.
    while (!m_gone && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() > 0 &&
           m_socket->flush()) {
    }
}

void ServerSlot::newData()
{
    m_statusHeld = false;
    m_statusBuildsSeen = m_shared->statusBuilds;
    writePacket(Utils::jsonToPacket(QJsonObject{{QStringLiteral("data"), m_show->statusToJson(true)}}));
}

void ServerSlot::onBytesWritten()
{
    if (m_statusHeld && !m_gone && m_socket->bytesToWrite() == 0)
        newData();
}

void ServerSlot::writePacket(const QByteArray &packet)
{
    if (m_gone || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(packet);
    if (m_socket->bytesToWrite() > m_shared->limits.maxPendingBytes)
        dropConnection("does not read its output");
}

void ServerSlot::dropConnection(const char *why)
{
    if (m_gone)
        return;
    qCWarning(lcLink) << kServerSlotPrefix << "front end" << m_user.username << why
                      << "; connection closed as lost";
    m_inputClosed = true;
    m_socket->abort();
    clientDisconnected();
}

void ServerSlot::clientDisconnected()
{
    if (m_gone || m_disconnectPending)
        return;
    // What the front end sent before it went away is handled first (in
    // turns, as ever), so no command of it acts after the stop below. When
    // called from within a turn, that turn goes on.
    if (!m_inputClosed && !m_received.isEmpty()) {
        m_disconnectPending = true;
        return;
    }
    finishDisconnection();
}

void ServerSlot::finishDisconnection()
{
    if (m_gone)
        return;
    m_gone = true;
    m_received.clear();
    if (m_user.type != Access::NoAccess) {
        log(QStringLiteral("Stopping all Items due to Client ") + m_user.username +
            QStringLiteral(" Disconnection"));
        m_show->items()->stopAll(false);
    }
    log(QStringLiteral("Client machine disconnected"));
    deleteLater();
}

void ServerSlot::log(const QString &text)
{
    if (m_logger)
        m_logger->processLog(kServerSlotFrom, QString(), text);
}
