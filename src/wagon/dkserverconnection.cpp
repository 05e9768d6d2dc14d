/*
 * Runs one client link to a wagon server: the TCP socket decides whether the link stands, while
 * registering and unregistering go out over UDP. TCP state changes lead to handleConnected, which
 * connects the UDP socket and registers the client, or to handleUnconnected. sendRequest files a
 * reply handler under the request's sequence number; data from both sockets passes through
 * processRecord to processResponse, which looks that number up. Handlers left without a reply are
 * called from the event loop with an empty response. _clientName is set from the start of a
 * registration until it ends.
 */
#include "wagon/dkserverconnection.h"

#include "wagon/dkwagon.h"
#include "wagon/logging/loglevel.h"
#include "wagon/logging/logmanager.h"
#include "wagon/wagontraces.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

using namespace kd::dornbeck::client_server_messages;

namespace KX {

namespace {

// Sent with every registration request as the client's group and its one playback.
const char *const connectionGroupName = "DK";
const char *const connectionPlaybackName = "pb";

// The string is built on first use and then shared by all connections.
const QString &connectionLogCategory()
{
    static const QString category = QStringLiteral("ServerConnection");
    return category;
}

// The wait of disconnectFromServer for the unregister reply.
constexpr qint64 connectionUnregisterWaitMs = 2000;
// At 200 ms a round, the 2000 ms wait comes to about ten rounds.
constexpr unsigned long connectionUnregisterPollMs = 200;

// valueToKey gives null for a value the enum does not name; the byte array is then empty, and so
// is that part of the message.
template <typename Enum> QByteArray connectionEnumKey(int value)
{
    return QByteArray(QMetaEnum::fromType<Enum>().valueToKey(value));
}

} // namespace

// The clock must run before the first request, whose handler is stamped with its time. The expiry
// timer is only prepared here: sendRequest starts it with the first waiting handler, and
// expireResponseCallbacks stops it when none is left. With a 250 ms interval a handler may outlive
// its lifetime by about that much.
DKServerConnection::DKServerConnection(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<KX::DKServerConnection::State>("KX::DKServerConnection::State");
    qRegisterMetaType<KX::DKServerConnection::ServerStatus>("KX::DKServerConnection::ServerStatus");
    _clock.start();
    setupLogMetaData();
    setupKeepAliveTimer();
    setupUdpSocket();
    setupTcpSocket();
    _pExpiryTimer = new QTimer(this);
    _pExpiryTimer->setInterval(250);
    connect(_pExpiryTimer, &QTimer::timeout, this, &DKServerConnection::expireResponseCallbacks);
}

// The disconnect comes first because it still needs the sockets, their signals and the reply
// handlers. It can block, as it may wait for the unregister reply and for unsent bytes.
DKServerConnection::~DKServerConnection()
{
    disconnectFromServer();
    // No socket signal reaches a half-destroyed connection.
    _pTcpSocket->disconnect(this);
    _pUdpSocket->disconnect(this);
    // The children go with the QObject base; the handlers are not called.
    _responseCallbacks.clear();
    _evictedResponses.clear();
}

void DKServerConnection::log(int level, const QString &text) const
{
    LogManager::getInstance().message(LogLevel(level), text, connectionLogCategory());
}

// The new state is stored before the signal, so a listener that reads it sees the new value.
// Setting the present state again emits nothing, which lets several steps of one teardown set it.
void DKServerConnection::setState(State state)
{
    if (state == _state)
        return;
    const State old = _state;
    _state = state;
    emit stateChanged(old, state);
}

void DKServerConnection::setupUdpSocket()
{
    _pUdpSocket = new QUdpSocket(this);
    connect(_pUdpSocket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { handleUdpError(int(error)); });
    connect(_pUdpSocket, &QIODevice::readyRead, this, &DKServerConnection::processPendingDatagrams);
}

void DKServerConnection::setupTcpSocket()
{
    _pTcpSocket = new QTcpSocket(this);
    connect(_pTcpSocket, &QAbstractSocket::stateChanged, this,
            [this](QAbstractSocket::SocketState state) { handleTcpStateChanged(int(state)); });
    connect(_pTcpSocket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { handleTcpError(int(error)); });
    connect(_pTcpSocket, &QIODevice::readyRead, this, &DKServerConnection::processPendingTcpData);
}

// Socket errors are only logged here; what a broken link changes is handled when the TCP socket
// reports its new state.
void DKServerConnection::handleUdpError(int error)
{
    const QString text =
        tr("UDP socket error: %1")
            .arg(QString::fromLatin1(connectionEnumKey<QAbstractSocket::SocketError>(error)));
    log(int(LogLevel::Error), text);
    qCDebug(lcWagon) << text;
}

void DKServerConnection::handleTcpError(int error)
{
    const QString text =
        tr("TCP socket error: %1")
            .arg(QString::fromLatin1(connectionEnumKey<QAbstractSocket::SocketError>(error)));
    log(int(LogLevel::Error), text);
    qCDebug(lcWagon) << text;
}

// Only the two end states count; lookup, connecting and closing pass without effect. On a loss the
// wagons go first, then the registration, then the link itself.
void DKServerConnection::handleTcpStateChanged(int socketState)
{
    if (socketState == QAbstractSocket::ConnectedState) {
        handleConnected();
    } else if (socketState == QAbstractSocket::UnconnectedState) {
        if (!_wagons.isEmpty()) {
            emit wagonsWillChange();
            // The member is emptied before the wagons are deleted, so code that runs during their
            // destruction finds no dying wagon in _wagons.
            const auto wagons = _wagons;
            _wagons.clear();
            qDeleteAll(wagons);
            emit wagonsChanged();
        }
        _wagonsStale = true;
        // With a name set, this call already moves the state to Disconnected, so stateChanged
        // comes before disconnectedFromServer; without one it comes after.
        if (!_clientName.empty())
            handleClientUnregistered();
        handleUnconnected();
    }
}

// The started signal is emitted for a refused call too, followed by a finished signal with false.
// A refusal leaves the state and the stored address and ports alone.
void DKServerConnection::connectToServer(const QString &address, int udpPort, int tcpPort)
{
    emit connectToServerStarted(address, udpPort, tcpPort);
    Q_ASSERT(_pUdpSocket && _pTcpSocket);
    if (_pTcpSocket->state() != QAbstractSocket::UnconnectedState) {
        log(int(LogLevel::Error), tr("Cannot connect to server: needs to be disconnected. UDP socket state: "
                                     "%1 - TCP socket state: %2")
                                      .arg(int(_pUdpSocket->state()))
                                      .arg(int(_pTcpSocket->state())));
        emit connectToServerFinished(false, tr("Needs to be disconnected"));
        return;
    }
    setState(Connecting);
    log(int(LogLevel::Info), tr("Connecting to %1...").arg(address));
    _serverAddress = address;
    _udpPort = udpPort;
    _tcpPort = tcpPort;
    // Bytes of an unfinished record from the last link must not be joined to the new stream.
    _tcpReceiveBuffer.clear();
    // A TCP drop leaves the UDP socket connected to the last server; a
    // second connectToHost on it would fail and keep that server.
    if (_pUdpSocket->state() != QAbstractSocket::UnconnectedState)
        _pUdpSocket->abort();
    // The UDP socket follows once the TCP link stands (handleConnected).
    _pTcpSocket->connectToHost(address, quint16(tcpPort), QIODevice::ReadWrite,
                               QAbstractSocket::AnyIPProtocol);
}

// Ends the registration first, then the link. The move to Disconnected is not made here but in
// handleTcpStateChanged, once the TCP socket reports that it is unconnected.
void DKServerConnection::disconnectFromServer()
{
    if (_state == Registered) {
        log(int(LogLevel::Info), tr("Unregistering client before disconnecting from server"));
        unregisterClient();
        QElapsedTimer waited;
        waited.start();
        // The reply can only arrive while events are processed: it reaches processResponse, whose
        // handler takes the state out of Unregistering. Other slots run in here as well, so the
        // link may be gone afterwards, which is why isConnected() is asked only after the loop.
        // When the time runs out the disconnect goes ahead without the reply.
        while (_state == Unregistering && waited.elapsed() < connectionUnregisterWaitMs) {
            QThread::msleep(connectionUnregisterPollMs);
            QCoreApplication::processEvents();
        }
    }
    if (!isConnected())
        return;
    setState(Disconnecting);
    log(int(LogLevel::Info), tr("Disconnecting from server"));
    // Gives written data up to 30 seconds per socket to leave before the sockets are closed.
    _pUdpSocket->waitForBytesWritten(30000);
    _pTcpSocket->waitForBytesWritten(30000);
    _pTcpSocket->disconnectFromHost();
    _pUdpSocket->disconnectFromHost();
}

// Only the TCP socket is asked: a UDP socket counts as connected without any answer from the other
// side. The result says nothing about registration.
bool DKServerConnection::isConnected() const
{
    Q_ASSERT(_pTcpSocket);
    return _pTcpSocket->state() == QAbstractSocket::ConnectedState;
}

bool DKServerConnection::isUsingTcp() const
{
    return false;
}

void DKServerConnection::handleConnected()
{
    // The UDP socket goes to the address the TCP link reached: a host name
    // is tried address by address by the TCP socket, while a UDP socket
    // would stay on the first one (localhost as ::1 first, the server on
    // 127.0.0.1 only). A connected UDP socket receives datagrams from the
    // server's address and port only: the kernel drops every other sender's.
    if (_pUdpSocket->state() != QAbstractSocket::UnconnectedState)
        _pUdpSocket->abort();
    _pUdpSocket->connectToHost(_pTcpSocket->peerAddress(), quint16(_udpPort), QIODevice::ReadWrite);
    emit connectToServerFinished(true, QString());
    setState(Connected);
    // A listener of the state change above may already have registered a name of its own; the call
    // below then returns early, because _clientName is set.
    log(int(LogLevel::Info), tr("Connected to server"));
    registerClient(QString());
}

// An attempt that never reached the server ends here too, so its listeners learn of it through
// disconnectedFromServer with the socket's error text.
void DKServerConnection::handleUnconnected()
{
    stopKeepAliveTimer();
    _serverAddress.clear();
    _udpPort = -1;
    _tcpPort = -1;
    emit disconnectedFromServer(_pTcpSocket->errorString());
    setState(Disconnected);
    log(int(LogLevel::Info), tr("Disconnected from server"));
}

// Forgets the registration on this side only; nothing is sent. Clearing _clientName is what allows
// a new registerClient, so callers that register again must come through here first.
void DKServerConnection::handleClientUnregistered()
{
    stopKeepAliveTimer();
    if (!_scanRequests.empty()) {
        // Emptied before the signal, so that a scan request queued by a listener in reply is not
        // wiped.
        _scanRequests = {};
        emit scanForControllersFinished(false, tr("Client not registered anymore on server"));
    }
    _clientName.clear();
    _registerPending = false;
    setState(isConnected() ? Connected : Disconnected);
}

// Starts a registration, under the application's name when clientName is empty. A set _clientName
// blocks a second one, whether the first is pending, confirmed or being ended.
void DKServerConnection::registerClient(const QString &clientName)
{
    const std::string name =
        (clientName.isEmpty() ? QCoreApplication::applicationName() : clientName).toStdString();
    if (!_clientName.empty()) {
        qCDebug(lcWagon) << "Not registering client with name" << name.c_str() << ": already"
                         << (_state == Registered ? "registered" : "registering") << "as"
                         << _clientName.c_str();
        return;
    }
    // A register request into a socket that is not connected could never
    // be answered, and its pending name would refuse the registration that
    // the link's coming up starts.
    if (!isConnected()) {
        qCDebug(lcWagon) << "Not registering client with name" << name.c_str() << ": not connected to server";
        return;
    }
    _clientName = name;
    _groupName = connectionGroupName;
    _playbackName = connectionPlaybackName;
    qCDebug(lcWagon) << "Registering client with name" << name.c_str();
    log(int(LogLevel::Info), tr("Registering client with name %1...").arg(QString::fromStdString(name)));

    Request request;
    RegisterClientReq *req = request.mutable_global_request()->mutable_register_client_req();
    req->set_client_name(name);
    req->set_group_name(_groupName);
    req->add_playback_name(_playbackName);
    // sendRequest takes this same number and then moves the counter on: at 7 the request carries
    // 7, the counter becomes 8 and _registerSequenceNumber is 7. registeredAfterDrop recognises
    // the request by it.
    const quint32 sequenceNumber = _nextSequenceNumber;
    const bool sent = sendRequest(request, false, [this](const Response &response) {
        if (response.has_global_response() && response.global_response().has_register_client_cnf()) {
            processRegisterClientConfirmation(response.global_response().register_client_cnf());
        } else if (response.has_global_response() && response.global_response().has_register_client_rej()) {
            processRegisterClientRejection(response.global_response().register_client_rej());
        } else {
            // The empty response of an expired request ends up here as well; registeredAfterDrop
            // then sees to the new attempt.
            const QString text = tr("Error handling register client response: invalid reponse!");
            log(int(LogLevel::Error), text);
            qCDebug(lcWagon) << text;
        }
    });
    // The handler runs from the event loop and not inside sendRequest, so these fields are in
    // place before a reply or an expiry looks at them.
    _registerSequenceNumber = sequenceNumber;
    _registerPending = sent;
    emit registerClientStarted(QString::fromStdString(name));
    setState(Registering);
}

void DKServerConnection::processRegisterClientConfirmation(const RegisterClientCnf &cnf)
{
    // A late reply to an earlier attempt under another name must not confirm the present one.
    if (cnf.client_name() != _clientName) {
        const QString text = tr("Ignoring Register Client confirmation for other client name: %1")
                                 .arg(QString::fromStdString(cnf.client_name()));
        log(int(LogLevel::Warning), text);
        qCDebug(lcWagon) << text;
        return;
    }
    _registerPending = false;
    const QString text = tr("Successfully registered client %1").arg(QString::fromStdString(_clientName));
    log(int(LogLevel::Info), text);
    qCDebug(lcWagon) << text;
    startKeepAliveTimer();
    setState(Registered);
    emit registerClientFinished(QString::fromStdString(_clientName), true, QString());
}

void DKServerConnection::processRegisterClientRejection(const RegisterClientRej &rej)
{
    if (rej.client_name() != _clientName) {
        const QString text = tr("Ignoring Register Client rejection for other client name: %1")
                                 .arg(QString::fromStdString(rej.client_name()));
        log(int(LogLevel::Warning), text);
        qCDebug(lcWagon) << text;
        return;
    }
    QString reason;
    switch (rej.reason()) {
    case RegisterClientRej::CLIENT_ALREADY_EXISTS:
        reason = tr("client already exists");
        break;
    case RegisterClientRej::TOO_MANY_CLIENTS:
        reason = tr("too many clients");
        break;
    default:
        reason = tr("unknown reason");
        break;
    }
    const QString text = tr("Register Client rejected with reason %1").arg(reason);
    log(int(LogLevel::Error), text);
    qCDebug(lcWagon) << text;
    // The name is cleared and the state settled before the signal, so a listener may call
    // registerClient with another name straight away. The signal therefore takes the name from the
    // rejection.
    _clientName.clear();
    _registerPending = false;
    stopKeepAliveTimer();
    setState(isConnected() ? Connected : Disconnected);
    emit registerClientFinished(QString::fromStdString(rej.client_name()), false, reason);
}

// _clientName stays set until the reply, so no new registration can start in between.
void DKServerConnection::unregisterClient()
{
    if (_state != Registered) {
        log(int(LogLevel::Warning), tr("Not unregistering client: not registered!"));
        return;
    }
    qCDebug(lcWagon) << "Unregistering client with name" << _clientName.c_str();
    log(int(LogLevel::Info),
        tr("Unregistering client with name %1...").arg(QString::fromStdString(_clientName)));
    Request request;
    Request_ClientRequest *client = request.mutable_client_request();
    client->set_client_name(_clientName);
    client->mutable_unregister_client_req();
    sendRequest(request, false, [this](const Response &response) {
        if (response.has_client_response() && response.client_response().has_unregister_client_cnf()) {
            processUnregisterClientConfirmation(response.client_response().unregister_client_cnf());
        } else if (response.has_client_response() && response.client_response().has_unregister_client_rej()) {
            processUnregisterClientRejection(response.client_response().unregister_client_rej());
        } else {
            const QString text = tr("Error handling unregister client response: invalid reponse!");
            log(int(LogLevel::Error), text);
            qCDebug(lcWagon) << text;
        }
    });
    setState(Unregistering);
    emit unregisterClientStarted(QString::fromStdString(_clientName));
}

void DKServerConnection::processUnregisterClientConfirmation(const UnregisterClientCnf &)
{
    // Copied first, because handleClientUnregistered clears _clientName and the signal still needs
    // it.
    const QString name = QString::fromStdString(_clientName);
    const QString text = tr("Successfully unregistered client %1").arg(name);
    log(int(LogLevel::Info), text);
    qCDebug(lcWagon) << text;
    handleClientUnregistered();
    emit unregisterClientFinished(name, true, QString());
    setState(isConnected() ? Connected : Disconnected);
}

void DKServerConnection::processUnregisterClientRejection(const UnregisterClientRej &rej)
{
    const QString name = QString::fromStdString(_clientName);
    QString reason;
    switch (rej.reason()) {
    case UnregisterClientRej::CLIENT_HAD_PLAYBACK_WITH_RESERVED_WAGON:
        reason = tr("client had playback with reserved wagon");
        break;
    case UnregisterClientRej::CLIENT_HAD_PLAYBACK_WITH_ENABLED_WAGON:
        reason = tr("client had playback with enabled wagon");
        break;
    default:
        reason = tr("unknown reason");
        break;
    }
    const QString text = tr("Problem while unregistering client: %1").arg(reason);
    log(int(LogLevel::Warning), text);
    qCDebug(lcWagon) << text;
    // The registration is dropped on this side despite the rejection; false and the reason only
    // tell listeners that the server reported a problem.
    handleClientUnregistered();
    emit unregisterClientFinished(name, false, reason);
}

bool DKServerConnection::sendMessage(const google::protobuf::Message &message, bool useTcp)
{
    const std::string frame = encodeMessage(message);
    QAbstractSocket *socket =
        useTcp ? static_cast<QAbstractSocket *>(_pTcpSocket) : static_cast<QAbstractSocket *>(_pUdpSocket);
    Q_ASSERT(socket);
    // The frame goes out in a single write because each write to a connected UDP socket becomes
    // one datagram. For TCP, success only means that the bytes were queued.
    if (socket->write(frame.data(), qint64(frame.size())) < 0) {
        qCDebug(lcWagon) << tr("Error writing to %1 socket: %2")
                                .arg(useTcp ? QStringLiteral("TCP") : QStringLiteral("UDP"),
                                     socket->errorString());
        return false;
    }
    return true;
}

// Returns false without calling or keeping the callback when the request was not sent, so the
// caller has to act on the result. The sequence number is used up either way.
bool DKServerConnection::sendRequest(Request &request, bool useTcp, ResponseCallback callback)
{
    const quint32 n = _nextSequenceNumber++;
    request.set_sequence_number(n);
    // The counter wraps to 0 after 4294967295, so a number can come round while an old handler
    // still waits under it; that handler is kept and the new request refused.
    if (_responseCallbacks.count(n) != 0) {
        qCDebug(lcWagon)
            << "Not sending request: a response callback for this sequence number already exists!";
        return false;
    }
    if (!sendMessage(request, useTcp)) {
        qCDebug(lcWagon) << "Error sending request!";
        return false;
    }
    if (callback) {
        // The bound: the oldest handlers make room (called later, from the
        // event loop, never inside this call).
        while (int(_responseCallbacks.size()) >= maximumHandlers && !_responseOrder.empty()) {
            const auto oldest = _responseOrder.front();
            _responseOrder.pop_front();
            // Answered requests leave their entries in _responseOrder. With 5, 6 and 7 sent and 6
            // answered, making room takes 5 first, later passes over 6 and takes 7. The serial
            // exposes an old entry whose number has since been given to a newer handler.
            const auto found = _responseCallbacks.find(oldest.first);
            if (found == _responseCallbacks.end() || found->second.serial != oldest.second)
                continue;
            _evictedResponses.emplace_back(found->first, std::move(found->second));
            _responseCallbacks.erase(found);
            scheduleExpiry();
        }
        PendingResponse pending;
        pending.callback = std::move(callback);
        pending.sentAtMs = _clock.elapsed();
        pending.serial = _nextResponseSerial++;
        _responseOrder.emplace_back(n, pending.serial);
        _responseCallbacks.emplace(n, std::move(pending));
        if (!_pExpiryTimer->isActive())
            _pExpiryTimer->start();
    }
    return true;
}

// One queued run serves all handlers evicted before it starts, so the flag keeps further ones from
// being queued.
void DKServerConnection::scheduleExpiry()
{
    if (_expiryQueued)
        return;
    _expiryQueued = true;
    QMetaObject::invokeMethod(this, &DKServerConnection::expireResponseCallbacks, Qt::QueuedConnection);
}

void DKServerConnection::expireResponseCallbacks()
{
    // Reset before any handler runs: a handler may send requests and evict others, which then need
    // a run of their own. For the same reason the evicted ones are swapped into a local vector,
    // which stays unchanged while it is walked.
    _expiryQueued = false;
    std::vector<std::pair<quint32, PendingResponse>> dropped;
    dropped.swap(_evictedResponses);
    const qint64 now = _clock.elapsed();
    while (!_responseOrder.empty()) {
        const auto oldest = _responseOrder.front();
        const auto found = _responseCallbacks.find(oldest.first);
        if (found != _responseCallbacks.end() && found->second.serial == oldest.second) {
            // Entries stand in the order of sending, so the first one still young enough ends the
            // search. With handlers sent at 1000 and 1400, a run at 1000 plus the lifetime drops
            // the first and keeps the second, which is 400 ms short.
            if (now - found->second.sentAtMs < handlerLifetimeMs)
                break;
            dropped.emplace_back(found->first, std::move(found->second));
            _responseCallbacks.erase(found);
        }
        _responseOrder.pop_front();
    }
    if (_responseCallbacks.empty()) {
        _responseOrder.clear();
        _pExpiryTimer->stop();
    }
    if (dropped.empty())
        return;
    qCDebug(lcWagon) << "Dropped" << dropped.size() << "response callback(s) without a response";
    // None of the has_ checks is true for an empty response, so the handlers of this class take
    // their error branch.
    const Response none;
    for (auto &entry : dropped) {
        entry.second.callback(none);
        registeredAfterDrop(entry.first);
    }
}

// Called for every dropped handler; the three conditions let only the latest register request
// through, and only while it is still waited for.
void DKServerConnection::registeredAfterDrop(quint32 sequenceNumber)
{
    // A register request whose reply never came: let go of it and register
    // again while the link is up.
    if (!_registerPending || sequenceNumber != _registerSequenceNumber || _state != Registering)
        return;
    _registerPending = false;
    // Without a link nothing is started, since handleConnected registers when the next one comes
    // up.
    if (!isConnected())
        return;
    // Needed before registerClient, which refuses while a name is set. The new attempt uses the
    // application's name.
    handleClientUnregistered();
    registerClient(QString());
}

// One datagram may hold several records. processRecord returns nothing, so a record that cannot be
// parsed or handled is only logged and does not change the result.
bool DKServerConnection::processPacket(const QByteArray &datagram)
{
    return decodeMessages(datagram, [this](const QByteArray &record) { processRecord(record); });
}

void DKServerConnection::processRecord(const QByteArray &record)
{
    Response response;
    if (!response.ParseFromArray(record.constData(), record.size())) {
        qCDebug(lcWagon) << "Error parsing response!";
        return;
    }
    if (!processResponse(response))
        qCDebug(lcWagon) << "Error processing response!";
}

void DKServerConnection::processPendingDatagrams()
{
    Q_ASSERT(_pUdpSocket);
    // Reads until nothing is pending, because readyRead is not emitted again for datagrams left
    // unread.
    while (_pUdpSocket->hasPendingDatagrams()) {
        // pendingDatagramSize() is -1 when there is none, hence the lower bound of 0. The buffer
        // starts uninitialised, so it is cut to the bytes really read.
        QByteArray datagram(int(qMax<qint64>(0, _pUdpSocket->pendingDatagramSize())), Qt::Uninitialized);
        const qint64 read = _pUdpSocket->readDatagram(datagram.data(), datagram.size());
        if (read < 0)
            break;
        datagram.truncate(int(read));
        processPacket(datagram);
    }
}

void DKServerConnection::processPendingTcpData()
{
    Q_ASSERT(_pTcpSocket);
    const QByteArray chunk = _pTcpSocket->readAll();
    // TCP delivers a stream without record borders, so the chunks go through the buffer, which
    // hands over records. An empty record holds no field to act on.
    _tcpReceiveBuffer.feed(chunk, [this](const QByteArray &record) {
        if (!record.isEmpty())
            processRecord(record);
    });
}

// A waiting handler has first claim on a response; without one, only rejections are understood.
// False means that the response was ignored, or was a playback rejection for an unknown client
// that no handler waited for.
bool DKServerConnection::processResponse(const Response &response)
{
    const quint32 n = response.sequence_number();
    bool result = true;
    const auto found = _responseCallbacks.find(n);
    if (found != _responseCallbacks.end()) {
        // Taken out before the call: the handler may send requests.
        const ResponseCallback callback = std::move(found->second.callback);
        _responseCallbacks.erase(found);
        callback(response);
    } else if (response.has_client_response() && response.client_response().has_client_request_rej()) {
        processClientRequestRejection(response.client_response().client_request_rej());
    } else if (response.has_client_playback_response() &&
               response.client_playback_response().has_client_playback__request_rej() &&
               response.client_playback_response().client_playback__request_rej().reason() ==
                   Response_ClientPlaybackRequestRej::CLIENT_DOES_NOT_EXIST) {
        // Does not return here, so that the check below can still start a new registration.
        result = false;
    } else {
        qCDebug(lcWagon) << "Ignored response:";
        qCDebug(lcWagon) << response.DebugString().c_str();
        return false;
    }

    // Made after a handler has run too, so news that the server no longer knows this client leads
    // to a new registration whichever request brought it.
    const bool clientGone =
        (response.has_client_response() && response.client_response().has_client_request_rej() &&
         response.client_response().client_request_rej().reason() ==
             Response_ClientRequestRej::CLIENT_DOES_NOT_EXIST) ||
        (response.has_client_playback_response() &&
         response.client_playback_response().has_client_playback__request_rej() &&
         response.client_playback_response().client_playback__request_rej().reason() ==
             Response_ClientPlaybackRequestRej::CLIENT_DOES_NOT_EXIST);
    if (!clientGone)
        return result;
    qCDebug(lcWagon)
        << "Error: CLIENT_DOES_NOT_EXIST received. This client is not registered anymore on the server";
    // When processClientRequestRejection has already done this, the second call finds no scan,
    // name or state left to change.
    handleClientUnregistered();
    registerClient(QString());
    return result;
}

void DKServerConnection::processClientRequestRejection(const Response_ClientRequestRej &rej)
{
    QString reason;
    switch (rej.reason()) {
    case Response_ClientRequestRej::CLIENT_DOES_NOT_EXIST:
        reason = tr("client does not exist");
        break;
    case Response_ClientRequestRej::NOT_MASTER:
        reason = tr("not master");
        break;
    default:
        reason = tr("unknown reason");
        break;
    }
    qCDebug(lcWagon) << "Client request rejected:" << reason;
    // Other reasons, such as "not master", are only logged and leave the registration standing.
    // The new registration is left to processResponse.
    if (rej.reason() == Response_ClientRequestRej::CLIENT_DOES_NOT_EXIST) {
        qCDebug(lcWagon) << "Unregistering client: we are removed by the server";
        handleClientUnregistered();
    }
}

} // namespace KX
