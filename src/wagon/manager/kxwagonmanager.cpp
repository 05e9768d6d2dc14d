/*
 * Turns the state of one master server connection into Qt signals and keeps the settings that
 * drive it. Loading the settings stores the server and requests the connection, then stores the
 * scan range. A successful registration starts a scan with that range, and later changes of the
 * connection's wagon list are compared with `_wagonIds` to report arrivals and departures. Each
 * new wagon also gets a status handler that reports changed properties and movement. Saving builds
 * the same JSON layout back from the members, not from the connection.
 */
#include "kxwagonmanager.h"

#include "wagon/dkclientservercommunication.h"
#include "wagon/dkserverconnection.h"
#include "wagon/dkwagon.h"
#include "wagon/dkwagonstatus.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The manager's traces, "tarvel.wagon.manager" (debug off unless a rule
// turns it on).
Q_LOGGING_CATEGORY(lcWagonManager, "tarvel.wagon.manager", QtInfoMsg)
} // namespace

namespace KX {

namespace {

// The cast is unchecked. It holds because the constructor stores a DKClientServerCommunication in
// `_pServerCommunication` and nothing replaces it before the destructor clears it, so no caller
// may use this after that point.
DKServerConnection *masterOf(QObject *communication)
{
    return static_cast<DKClientServerCommunication *>(communication)->masterConnection();
}

// A whole number that fits a signed 32-bit integer, else `fallback`.
int readInteger(const QJsonObject &object, const QString &key, int fallback)
{
    const QJsonValue value = object.value(key);
    // A missing key reads as undefined and a quoted number as a string. Neither is a double, so
    // both take the fallback.
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. 50003.0 passes as 50003, while 50003.5 differs from its floor and takes the
    // fallback.
    if (!std::isfinite(number) || std::floor(number) != number ||
        number < double(std::numeric_limits<qint32>::min()) ||
        number > double(std::numeric_limits<qint32>::max()))
        return fallback;
    return int(number);
}

// A scan octet: an integer as readInteger reads it that also lies in 0-255.
// A value outside that range would reach the scan as its low 8 bits only
// (300 as 44) and miss the controllers it was meant to reach, so it is
// refused with a debug line and the key takes its default.
int readOctet(const QJsonObject &object, const QString &key, int fallback)
{
    const int value = readInteger(object, key, fallback);
    // Only whole numbers outside the octet range, such as -1 or 256, end here with a debug line. A
    // fraction or a string was already replaced by the fallback in readInteger, without a message.
    if (value < 0 || value > 255) {
        qCDebug(lcWagonManager).noquote()
            << QStringLiteral("[WagonManager::loadWagons]")
            << WagonManager::tr("Error: %1 must lie between 0 and 255, not %2; using %3")
                   .arg(key, QString::number(value), QString::number(fallback));
        return fallback;
    }
    return value;
}

// The comparison is exact, with no tolerance, so the smallest change counts as movement. NaN on
// either side counts too, even when both are NaN, so a wagon whose position holds a NaN is
// reported as moved at every status change.
bool positionComponentMoved(double previous, double current)
{
    return std::isnan(previous) || std::isnan(current) || previous != current;
}

} // namespace

WagonManager::WagonManager(QObject *parent) : QObject(parent)
{
    // Parented to the manager, but the destructor deletes it explicitly and does not leave it to
    // QObject's child cleanup.
    auto *communication = new DKClientServerCommunication(this);
    _pServerCommunication = communication;
    DKServerConnection *master = communication->masterConnection();
    // `this` is the context object of these lambdas: Qt drops the connections when the manager is
    // destroyed, and the destructor can cut them by receiver.
    connect(master, &DKServerConnection::connectToServerFinished, this,
            [this](bool success, const QString &errorMsg) { onConnectToServerFinished(success, errorMsg); });
    connect(master, &DKServerConnection::disconnectedFromServer, this,
            [this](const QString &errorMsg) { onDisconnectedFromServer(errorMsg); });
    setupDiscovery();
}

// The master connection unregisters in its destructor, running the
// thread's events while it waits for the reply; its signals and its wagons'
// would reach this object's handlers while the communication object is half
// destroyed, so they are cut first.
WagonManager::~WagonManager()
{
    DKServerConnection *master = masterOf(_pServerCommunication);
    const QList<quint32> ids = master->wagonIds();
    // Only connections that end at this manager are cut; other receivers of a wagon's signals keep
    // theirs.
    for (quint32 id : ids)
        disconnect(master->wagon(id), nullptr, this, nullptr);
    disconnect(master, nullptr, this, nullptr);
    // Deleted here, while the manager's members still exist. QObject's own child cleanup would run
    // only after they are destroyed. Deleting a child also takes it off the parent's list, so it
    // is not deleted twice.
    delete _pServerCommunication;
    _pServerCommunication = nullptr;
}

// Every call adds a new set of connections. A second call would run each handler twice per signal,
// so one registration would then start two scans.
void WagonManager::setupDiscovery()
{
    DKServerConnection *master = masterOf(_pServerCommunication);
    connect(master, &DKServerConnection::registerClientFinished, this,
            [this](const QString &clientName, bool success, const QString &errorMsg) {
                onRegisterClientFinished(clientName, success, errorMsg);
            });
    connect(
        master, &DKServerConnection::scanForControllersFinished, this,
        [this](bool success, const QString &errorMsg) { onScanForControllersFinished(success, errorMsg); });
    connect(master, &DKServerConnection::wagonsChanged, this, [this] { onWagonsChanged(); });
}

// The return value says only that the request was handed to the connection. The outcome arrives
// later in onScanForControllersFinished.
bool WagonManager::discoverWagons(quint8 thirdOctetFrom, quint8 thirdOctetTo, quint8 fourthOctetFrom,
                                  quint8 fourthOctetTo)
{
    masterOf(_pServerCommunication)
        ->scanForControllers(thirdOctetFrom, thirdOctetTo, fourthOctetFrom, fourthOctetTo);
    return true;
}

// Covers 2 x 254 = 508 addresses. The numbers repeat the defaults of the scan members but are not
// tied to them, so a change to one must be made to the other by hand.
bool WagonManager::discoverWagons()
{
    return discoverWagons(1, 2, 1, 254);
}

bool WagonManager::getWagonPosition(uint wagonID, double &x, double &y, double &phi) const
{
    const DKServerConnection *master = masterOf(_pServerCommunication);
    // Tested first so that the wagon pointer is followed only for an id the connection holds, and
    // so that the outputs stay untouched otherwise.
    if (!master->hasWagon(wagonID))
        return false;
    // The status is copied once, so x, y and phi come from the same status and not from three
    // separate reads.
    const DKWagonStatus status = master->wagon(wagonID)->status();
    x = status.actualPosition.x;
    y = status.actualPosition.y;
    phi = status.actualPosition.phi;
    return true;
}

// A failed attempt emits nothing: a host learns of it only by the absence of connectedToServer.
void WagonManager::onConnectToServerFinished(bool success, const QString &errorMsg)
{
    if (success)
        emit connectedToServer();
    else
        qCDebug(lcWagonManager) << "Error connecting to server:" << errorMsg;
}

// The signal goes out with or without an error text; the text only adds a debug line. `_wagonIds`
// is left alone here, because removals are reported by onWagonsChanged alone.
void WagonManager::onDisconnectedFromServer(const QString &errorMsg)
{
    if (!errorMsg.isEmpty())
        qCDebug(lcWagonManager) << "Error disconnecting from server:" << errorMsg;
    emit disconnectedFromServer();
}

void WagonManager::onRegisterClientFinished(const QString &, bool success, const QString &errorMsg)
{
    if (!success) {
        qCDebug(lcWagonManager).noquote() << tr("Error registering client:") << errorMsg;
        return;
    }
    // The mode and the range are read when registration finishes, not when the connection was
    // requested. Each further registration therefore scans again with the values then in force.
    if (_virtualMode)
        masterOf(_pServerCommunication)->setVirtual(true);
    // Load refuses values outside 0-255, so the narrowing keeps them whole.
    discoverWagons(quint8(_scanThirdOctetFrom), quint8(_scanThirdOctetTo), quint8(_scanFourthOctetFrom),
                   quint8(_scanFourthOctetTo));
}

// Traces the result only. The wagons themselves are reported through onWagonsChanged.
void WagonManager::onScanForControllersFinished(bool success, const QString &errorMsg)
{
    if (success)
        qCDebug(lcWagonManager).noquote() << tr("Successfully discovered wagons");
    else
        qCDebug(lcWagonManager).noquote() << tr("Error discovering wagons:") << errorMsg;
}

// Works out the difference between the connection's list and the ids reported so far. With 1 and 2
// known and 2 and 3 now listed, 2 remains, 1 is reported as removed and then 3 as added.
void WagonManager::onWagonsChanged()
{
    DKServerConnection *master = masterOf(_pServerCommunication);
    QList<quint32> current = master->wagonIds();
    // Sorted so that additions are reported in ascending id order, whatever order the connection
    // lists them in.
    std::sort(current.begin(), current.end());
    QList<quint32> added;
    QSet<quint32> remaining;
    for (quint32 id : current) {
        if (_wagonIds.contains(id))
            remaining.insert(id);
        else
            added.append(id);
    }
    QList<quint32> removed;
    for (quint32 id : qAsConst(_wagonIds)) {
        if (!remaining.contains(id))
            removed.append(id);
    }
    // A QSet iterates in no defined order, so removals are sorted as well.
    std::sort(removed.begin(), removed.end());
    // Updated before any signal is emitted: if a receiver's reaction leads back into this method,
    // the comparison starts from the new list and does not report the same ids again.
    _wagonIds = QSet<quint32>(current.begin(), current.end());

    for (quint32 id : qAsConst(removed))
        emit wagonRemoved(id);
    for (quint32 id : qAsConst(added)) {
        DKWagon *wagon = master->wagon(id);
        Q_ASSERT(wagon);
        // Q_ASSERT vanishes from release builds, so this test stops the program there before the
        // null pointer is used.
        if (!wagon)
            qFatal("WagonManager: the master connection lists wagon %u without its object", id);
        emit wagonAdded(id, wagon->status().saveToJson());
        // Connected only after wagonAdded went out, so this handler cannot report a change or a
        // move of a wagon before its arrival was announced. The id is captured by value because
        // the handler outlives this loop.
        connect(wagon, &DKWagon::statusChanged, this,
                [this, id](const DKWagonStatus &prevStatus, const DKWagonStatus &newStatus) {
                    // The difference holds what changed from the previous to the new status. When
                    // it is empty no wagonChanged is sent, but the position is still compared on
                    // its own below.
                    const QJsonObject diff = newStatus.saveDiffToJson(prevStatus);
                    if (!diff.isEmpty())
                        emit wagonChanged(id, diff);
                    const DKWagonStatus::Position &a = prevStatus.actualPosition;
                    const DKWagonStatus::Position &b = newStatus.actualPosition;
                    // One moved component is enough, and the signal then carries all three. If
                    // only x goes from 100 to 105, the receiver gets 105 with the unchanged y and
                    // phi.
                    if (positionComponentMoved(a.x, b.x) || positionComponentMoved(a.y, b.y) ||
                        positionComponentMoved(a.phi, b.phi))
                        emit wagonMoved(id, b.x, b.y, b.phi);
                });
        // Switched on last, when the status handler is already in place to pass on what the
        // requests bring in.
        if (_autoRequestStatus)
            wagon->setAutoRequestStatus(true);
    }
}

// Settings.

bool WagonManager::loadFromJson(const QJsonObject &settings)
{
    // The order matters for a failure: if the wagons part is refused afterwards, the server values
    // stay stored and the connection request stays made, although the result is false.
    if (!loadServers(settings)) {
        qCDebug(lcWagonManager).noquote() << tr("Error loading servers");
        return false;
    }
    if (!loadWagons(settings)) {
        qCDebug(lcWagonManager).noquote() << tr("Error loading wagons");
        return false;
    }
    return true;
}

bool WagonManager::loadServers(const QJsonObject &settings)
{
    if (!settings.contains(QStringLiteral("masterServer"))) {
        qCDebug(lcWagonManager).noquote() << QStringLiteral("[WagonManager::loadServers]")
                                          << tr("Error: settings must contain masterServer");
        return false;
    }
    // Only the key must be present. A value that is not an object reads as an empty one, so every
    // entry below takes its default and the connection goes to localhost with ports 50003 and
    // 50005.
    const QJsonObject master = settings.value(QStringLiteral("masterServer")).toObject();
    const QJsonValue addressValue = master.value(QStringLiteral("address"));
    const QString address = addressValue.isString() ? addressValue.toString() : QStringLiteral("localhost");
    const int udpPort = readInteger(master, QStringLiteral("udpPort"), 50003);
    const int tcpPort = readInteger(master, QStringLiteral("tcpPort"), 50005);
    qCDebug(lcWagonManager) << "Master server:" << address << udpPort << tcpPort;
    // Kept apart from the connection, which forgets its server when the
    // link is lost: a save writes the server named here.
    _serverAddress = address;
    _udpPort = udpPort;
    _tcpPort = tcpPort;
    masterOf(_pServerCommunication)->connectToServer(address, udpPort, tcpPort);

    const QJsonValue backup = settings.value(QStringLiteral("backupServer"));
    // An empty object counts as no backup server.
    if (backup.isObject() && !backup.toObject().isEmpty())
        qCDebug(lcWagonManager) << "A backup server is configured, but we don't support it yet!";
    else
        qCDebug(lcWagonManager) << "No backup server configured";

    const QJsonValue virtualMode = settings.value(QStringLiteral("virtualMode"));
    // Only a JSON boolean is accepted; 1 or "true" gives false, as does a missing key.
    _virtualMode = virtualMode.isBool() ? virtualMode.toBool() : false;
    qCDebug(lcWagonManager) << "Virtual mode ?" << _virtualMode;
    return true;
}

bool WagonManager::loadWagons(const QJsonObject &settings)
{
    // The key is required but its entries are not: an empty "wagons" object gives the ranges 1 to
    // 2 and 1 to 254.
    if (!settings.contains(QStringLiteral("wagons"))) {
        qCDebug(lcWagonManager).noquote()
            << QStringLiteral("[WagonManager::loadWagons]") << tr("Error: settings must contain wagons");
        return false;
    }
    const QJsonObject wagons = settings.value(QStringLiteral("wagons")).toObject();
    _scanThirdOctetFrom = readOctet(wagons, QStringLiteral("scanThirdOctetFrom"), 1);
    _scanThirdOctetTo = readOctet(wagons, QStringLiteral("scanThirdOctetTo"), 2);
    _scanFourthOctetFrom = readOctet(wagons, QStringLiteral("scanFourthOctetFrom"), 1);
    _scanFourthOctetTo = readOctet(wagons, QStringLiteral("scanFourthOctetTo"), 254);
    return true;
}

// Writes both keys that loading insists on, so a saved object can be loaded again. The object is
// built from nothing, so other entries of the loaded settings, such as "backupServer", are not
// carried over.
QJsonObject WagonManager::saveToJson() const
{
    QJsonObject object;
    saveServers(object);
    saveWagons(object);
    return object;
}

bool WagonManager::saveServers(QJsonObject &object) const
{
    // Inserting replaces a value already stored under the key, so the caller may pass an object
    // that is partly filled.
    object.insert(QStringLiteral("masterServer"), QJsonObject{{QStringLiteral("address"), _serverAddress},
                                                              {QStringLiteral("udpPort"), _udpPort},
                                                              {QStringLiteral("tcpPort"), _tcpPort}});
    object.insert(QStringLiteral("virtualMode"), _virtualMode);
    return true;
}

bool WagonManager::saveWagons(QJsonObject &object) const
{
    object.insert(QStringLiteral("wagons"),
                  QJsonObject{{QStringLiteral("scanThirdOctetFrom"), _scanThirdOctetFrom},
                              {QStringLiteral("scanThirdOctetTo"), _scanThirdOctetTo},
                              {QStringLiteral("scanFourthOctetFrom"), _scanFourthOctetFrom},
                              {QStringLiteral("scanFourthOctetTo"), _scanFourthOctetTo}});
    return true;
}

// An empty object stands for every failure, and a file that holds just {} gives the same result. A
// caller cannot tell these apart.
QJsonObject WagonManager::loadJsonFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcWagonManager) << "Error opening json document from" << fileName;
        return QJsonObject();
    }
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcWagonManager) << "Error parsing json document at position" << error.offset << ":"
                                << error.errorString();
        return QJsonObject();
    }
    // Valid JSON may also have an array as its root, which has no keys to read settings from.
    if (!document.isObject()) {
        qCDebug(lcWagonManager) << "Error parsing json document: the root object is invalid!";
        return QJsonObject();
    }
    return document.object();
}

bool WagonManager::saveJsonFile(const QJsonObject &object, const QString &fileName)
{
    const QByteArray data = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (data.isEmpty()) {
        qCDebug(lcWagonManager) << "Error seriailzing json!";
        return false;
    }
    // Written beside the file and renamed over it once whole: a failed
    // write leaves the old file as it was. Unbuffered, so that a write cut
    // short (a full disk) shows in write's count: a buffered device reports
    // it nowhere and would commit the truncated file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
        qCDebug(lcWagonManager) << "Error opening json document for writing at" << fileName;
        return false;
    }
    if (file.write(data) != data.size()) {
        qCDebug(lcWagonManager) << "Error writing json document to" << fileName << ":" << file.errorString();
        file.cancelWriting();
        return false;
    }
    // This is the step that puts the new content under `fileName`. Returning before it leaves the
    // old file in place.
    if (!file.commit()) {
        qCDebug(lcWagonManager) << "Error writing json document to" << fileName << ":" << file.errorString();
        return false;
    }
    return true;
}

bool WagonManager::loadFromJsonFile(QString fileName)
{
    const QJsonObject settings = loadJsonFile(fileName);
    // Covers unreadable and malformed files as well as an empty root object. In each case nothing
    // is loaded and no connection is requested.
    if (settings.isEmpty())
        return false;
    return loadFromJson(settings);
}

bool WagonManager::saveToJsonFile(QString fileName)
{
    // saveServers and saveWagons insert their keys unconditionally, so the object is not empty
    // here and the result is that of saveJsonFile.
    const QJsonObject object = saveToJson();
    if (object.isEmpty())
        return false;
    return saveJsonFile(object, fileName);
}

} // namespace KX
