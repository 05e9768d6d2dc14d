/*
 * Polls the server status once a second while the keep-alive timer runs, and keeps the local wagon
 * list in step with the IDs the server reports. A status that differs from the stored one is
 * stored, signalled and then compared with the wagons, which are added or removed to match. The
 * connection owns the wagons and deletes them on removal, with one signal before and one after
 * each change. Status values go to the log manager under names that contain the server address.
 */
#include "wagon/dkserverconnection.h"

#include "wagon/dkwagon.h"
#include "wagon/logging/logmanager.h"
#include "wagon/wagontraces.h"

// The server status polling, the wagon list and the connection's log names.

#include <QDebug>
#include <QTimer>

#include <set>

using namespace kd::dornbeck::client_server_messages;

namespace KX {

namespace {

const QString &statusLogRoot()
{
    static const QString root = QStringLiteral("ServerConnection");
    return root;
}

// Set once the connection's meta information is registered; touched only
// on the connections' thread.
bool statusLogMetaDataDone = false;

constexpr int statusKeepAliveIntervalMs = 1000;

} // namespace

DKServerConnection::ServerStatus::~ServerStatus() = default;

// Decides whether a status reply is signalled. A field added to ServerStatus has to be compared
// here too, or a change in it alone goes unnoticed. The wagon IDs compare in order: 1, 2 and 2, 1
// count as different.
bool DKServerConnection::ServerStatus::operator!=(const ServerStatus &other) const
{
    return serverOk != other.serverOk || virtualMode != other.virtualMode || isMaster != other.isMaster ||
           emergencyStopped != other.emergencyStopped || version != other.version ||
           installation != other.installation || nrOfMessages != other.nrOfMessages ||
           availableWagons != other.availableWagons || triggeredEstops != other.triggeredEstops;
}

// Has to run before the start, stop and running methods below, which use the timer without
// creating it.
void DKServerConnection::setupKeepAliveTimer()
{
    _pKeepAliveTimer = new QTimer(this);
    _pKeepAliveTimer->setInterval(statusKeepAliveIntervalMs);
    _pKeepAliveTimer->setSingleShot(false);
    connect(_pKeepAliveTimer, &QTimer::timeout, this, &DKServerConnection::requestServerStatus);
}

void DKServerConnection::startKeepAliveTimer()
{
    Q_ASSERT(_pKeepAliveTimer);
    // The first request goes out one interval after the start, not at once. Calling this on a
    // running timer begins the interval again.
    _pKeepAliveTimer->start();
}

void DKServerConnection::stopKeepAliveTimer()
{
    Q_ASSERT(_pKeepAliveTimer);
    if (_pKeepAliveTimer->isActive())
        _pKeepAliveTimer->stop();
}

bool DKServerConnection::isKeepAliveRunning() const
{
    return _pKeepAliveTimer->isActive();
}

void DKServerConnection::requestServerStatus()
{
    if (_state != Registered) {
        qCDebug(lcWagon) << "Not requesting server status: client is not registered!";
        return;
    }
    Request request;
    Request_ClientRequest *client = request.mutable_client_request();
    client->set_client_name(_clientName);
    client->mutable_server_status_req();
    sendRequest(request, false, [this](const Response &response) { handleServerStatusResponse(response); });
}

void DKServerConnection::handleServerStatusResponse(const Response &response)
{
    if (response.has_client_response() && response.client_response().has_server_status_cnf()) {
        const ServerStatusCnf &cnf = response.client_response().server_status_cnf();
        ServerStatus status;
        // The status is a set of bit flags, so each is masked out on its own and several can be
        // set at once.
        status.serverOk = (cnf.status() & ServerStatusCnf::SERVER_OK) != 0;
        status.virtualMode = (cnf.status() & ServerStatusCnf::VIRTUAL_MODE) != 0;
        status.isMaster = (cnf.status() & ServerStatusCnf::IS_MASTER) != 0;
        status.emergencyStopped = (cnf.status() & ServerStatusCnf::SERVER_EMERGENCY_STOPPED) != 0;
        status.version = QString::fromStdString(cnf.version());
        status.installation = QString::fromStdString(cnf.installation());
        status.nrOfMessages = cnf.nr_of_messages();
        status.availableWagons.assign(cnf.available_wagons().begin(), cnf.available_wagons().end());
        for (const std::string &estop : cnf.triggered_estop())
            status.triggeredEstops << QString::fromStdString(estop);
        if (status != _serverStatus) {
            // Stored before the signal, so that slots asking the connection see the new status.
            // The wagon list is adjusted only after the signal.
            _serverStatus = std::move(status);
            emit serverStatusChanged(_serverStatus);
            checkServerWagons();
        } else if (_wagonsStale) {
            // The first reply after the link returned: the wagons were
            // cleared with the link, the stored status was not.
            checkServerWagons();
        }
        // Logged for each confirmation, changed or not, so the log shows a value per poll.
        logStatus(cnf);
    } else if (response.has_client_response() && response.client_response().has_server_status_rej()) {
        qCDebug(lcWagon) << "Server status request rejected!";
    } else {
        qCDebug(lcWagon) << "Error handling server status response: invalid reponse:"
                         << response.DebugString().c_str();
    }
}

// Makes the wagons match the server's list. With wagons 1, 2, 3 here and 2, 3, 5 on the server, 2
// and 3 stay as they are, 1 is removed and 5 is added. A wagon added by discovery goes as well if
// the list lacks its ID.
void DKServerConnection::checkServerWagons()
{
    _wagonsStale = false;
    // Sets, so that an ID listed twice is added only once.
    std::set<quint32> existing;
    std::set<quint32> added;
    for (const quint32 id : _serverStatus.availableWagons)
        (_wagons.contains(id) ? existing : added).insert(id);
    // Collected first and removed afterwards, because removeWagon erases from the container this
    // loop walks through.
    std::vector<quint32> removed;
    for (auto it = _wagons.constBegin(); it != _wagons.constEnd(); ++it) {
        if (existing.count(it.key()) == 0)
            removed.push_back(it.key());
    }
    for (const quint32 id : removed)
        removeWagon(id);
    for (const quint32 id : added) {
        Q_ASSERT(!_wagons.contains(id));
        // The status has only IDs. Address and version stay empty until a scan reports a
        // controller with this wagon ID.
        addWagon(id, QString(), QString());
    }
    qCDebug(lcWagon) << "Wagons checked with server:" << existing.size() << "existing wagon(s),"
                     << added.size() << "new wagon(s)," << removed.size() << "wagon(s) removed";
}

// Creates a wagon owned by the connection. If the ID is taken, the old wagon is deleted first,
// with its own pair of signals, and pointers to it become invalid.
DKWagon *DKServerConnection::addWagon(quint32 wagonId, const QString &address, const QString &version)
{
    if (_wagons.contains(wagonId)) {
        qCDebug(lcWagon) << "Warning: overwriting wagon" << wagonId;
        removeWagon(wagonId);
    }
    emit wagonsWillChange();
    DKWagon *created = new DKWagon(this, wagonId, address, version);
    _wagons.insert(wagonId, created);
    emit wagonsChanged();
    return created;
}

bool DKServerConnection::removeWagon(quint32 wagonId)
{
    const auto found = _wagons.find(wagonId);
    if (found == _wagons.end())
        return false;
    // Emitted while the wagon is still listed and alive, the last chance for listeners to let go
    // of their pointers.
    emit wagonsWillChange();
    DKWagon *gone = found.value();
    // Taken out before the delete, so that a lookup during destruction does not find a
    // half-destroyed wagon.
    _wagons.erase(found);
    delete gone;
    emit wagonsChanged();
    return true;
}

void DKServerConnection::clearWagons()
{
    if (_wagons.isEmpty())
        return;
    emit wagonsWillChange();
    // The list is emptied through a copy, so that lookups find nothing while the wagons are being
    // deleted. One pair of signals covers them all.
    const auto wagons = _wagons;
    _wagons.clear();
    qDeleteAll(wagons);
    emit wagonsChanged();
}

bool DKServerConnection::hasWagon(quint32 wagonId) const
{
    return _wagons.contains(wagonId);
}

DKWagon *DKServerConnection::wagon(quint32 wagonId) const
{
    return _wagons.value(wagonId, nullptr);
}

// Walks through all wagons. Wagons known only from the status have an empty address, so an empty
// argument finds one of those.
DKWagon *DKServerConnection::wagonWithAddress(const QString &address) const
{
    for (auto it = _wagons.constBegin(); it != _wagons.constEnd(); ++it) {
        if (it.value()->address() == address)
            return it.value();
    }
    return nullptr;
}

// Finds the lowest free ID from 1 up: wagons 1, 2 and 4 give 3, no wagons give 1, and a wagon 0 is
// skipped. Stopping at the first gap is right only if _wagons is walked in ascending order of ID.
quint32 DKServerConnection::firstAvailableWagonId() const
{
    quint32 candidate = 1;
    for (auto it = _wagons.constBegin(); it != _wagons.constEnd(); ++it) {
        if (it.key() < candidate)
            continue;
        if (it.key() != candidate)
            break;
        ++candidate;
    }
    return candidate;
}

// Sends a bare keep-alive flag without a handler. The keep-alive timer does not use it: its ticks
// send status requests.
void DKServerConnection::sendKeepAlive()
{
    Request request;
    Request_ClientRequest *client = request.mutable_client_request();
    client->set_client_name(_clientName);
    client->set_keep_alive(true);
    sendRequest(request, false, ResponseCallback());
}

QString DKServerConnection::logName(const QString &quantity) const
{
    // The arguments are filled in together in one pass, so a percent sign in the address is not
    // taken for a placeholder.
    return QStringLiteral("%1/%2/%3").arg(statusLogRoot(), _serverAddress, quantity);
}

// The %1 stays in the result on purpose, in the place of the server address:
// ServerConnection/%1/status describes that quantity for every server.
QString DKServerConnection::logWildcardName(const QString &quantity)
{
    return statusLogRoot() + QLatin1String("/%1/") + quantity;
}

void DKServerConnection::logState(const QString &quantity, int value)
{
    LogManager::getInstance().state(logName(quantity), value);
}

void DKServerConnection::logValue(const QString &quantity, double value)
{
    LogManager::getInstance().value(logName(quantity), value);
}

void DKServerConnection::logStatus(const ServerStatusCnf &reply)
{
    logState(QStringLiteral("status"), int(reply.status()));
    logState(QStringLiteral("nr_of_messages"), int(reply.nr_of_messages()));
}

// Runs once per process, not per connection: the descriptions use the wildcard name and so fit all
// server addresses.
void DKServerConnection::setupLogMetaData()
{
    if (statusLogMetaDataDone)
        return;
    statusLogMetaDataDone = true;
    setLogCategoryMetaData(statusLogRoot(), QStringLiteral("Server"),
                           QStringLiteral("A Dornbeck server connection"));
    setLogMetaData(QStringLiteral("status"), QStringLiteral("Status"),
                   QStringLiteral("The status flags of the server"));
    setLogMetaData(QStringLiteral("version"), QStringLiteral("Version"),
                   QStringLiteral("The version of the server"));
    setLogMetaData(QStringLiteral("installation"), QStringLiteral("Installation"),
                   QStringLiteral("The installation name of the server"));
    setLogMetaData(QStringLiteral("nr_of_messages"), QStringLiteral("Number of messages"),
                   QStringLiteral("The number of available messages"));
}

bool DKServerConnection::setLogCategoryMetaData(const QString &path, QString name, const QString &description)
{
    MetaInfo info;
    // The path of a category ends in a slash, added if missing: ServerConnection becomes
    // ServerConnection/.
    info.path = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    info.name = std::move(name);
    info.description = description;
    return LogManager::getInstance().setMetaInfo(info);
}

bool DKServerConnection::setLogMetaData(const QString &quantity, QString name, const QString &description)
{
    return setLogMetaData(quantity, std::move(name), description, {});
}

bool DKServerConnection::setLogMetaData(const QString &quantity, QString name, const QString &description,
                                        const std::vector<MetaInfo::ParamInfo> &parameters)
{
    MetaInfo info;
    info.path = logWildcardName(quantity);
    info.name = std::move(name);
    info.description = description;
    MetaInfo::ParamInfo address;
    // Index 0 belongs to the %1 of the wildcard name. Further parameters are appended with the
    // index their caller gave them, so they should not use 0 again.
    address.index = 0;
    address.name = QStringLiteral("Server address");
    info.params << address;
    for (const MetaInfo::ParamInfo &parameter : parameters)
        info.params << parameter;
    return LogManager::getInstance().setMetaInfo(info);
}

} // namespace KX
