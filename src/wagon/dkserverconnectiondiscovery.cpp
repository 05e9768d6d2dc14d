/*
 * Scans address ranges for wagon controllers, binds IDs to them, sends commands to the server and
 * repeats joystick speeds on a timer. A scan is a queue of requests whose front is the one in
 * flight; each confirmation updates the discovered controllers and the wagon list, then sends the
 * next. A non-empty queue is what marks a scan as running. Commands are built as protobuf requests
 * and go through sendRequest, with a handler where the reply matters. The automatic joystick
 * resends the last accepted speeds while they are fresh and releases the deadman once they are
 * stale.
 */
#include "wagon/dkserverconnection.h"

#include "wagon/dkwagon.h"
#include "wagon/logging/loglevel.h"
#include "wagon/logging/logmanager.h"
#include "wagon/wagonjoystick.h"
#include "wagon/wagontraces.h"

// Controller discovery, the server commands and the joystick of the
// client's playback.

#include <QDateTime>
#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <string>

using namespace kd::dornbeck::client_server_messages;

namespace KX {

namespace {

// Every wagon controller's address starts with this.
const char *const discoveryAddressPrefix = "10.11.";

// The wagon id of a controller address of four "."-separated parts: the
// third times 1000 plus the fourth (10.11.1.23 is 1023); a part that is
// not a decimal number counts as 0. False for fewer parts.
bool discoveryWagonId(const QString &address, quint32 *wagonId)
{
    // Empty parts are kept so that the later parts hold their places: 10.11..23 still has four
    // parts and gives 23.
    const QStringList parts = address.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 4)
        return false;
    *wagonId = parts.at(2).toUInt() * 1000u + parts.at(3).toUInt();
    return true;
}

} // namespace

// Starts a scan over the inclusive ranges of the third and fourth address parts. It is refused
// while unregistered, while another scan runs or when a range is reversed; a refusal is only
// logged and emits no signal.
void DKServerConnection::scanForControllers(uchar thirdOctetFrom, uchar thirdOctetTo, uchar fourthOctetFrom,
                                            uchar fourthOctetTo)
{
    if (_state != Registered) {
        qCDebug(lcWagon) << "Not scanning for controllers: client is not registered!";
        return;
    }
    // The queue keeps the request in flight until its reply is handled, so it is empty only when
    // no scan is running.
    if (!_scanRequests.empty()) {
        qCDebug(lcWagon) << "Already scanning for wagons";
        return;
    }
    if (thirdOctetTo < thirdOctetFrom) {
        qCDebug(lcWagon) << "Third octet 'to' cannot be smaller than 'from'";
        return;
    }
    if (fourthOctetTo < fourthOctetFrom) {
        qCDebug(lcWagon) << "Fourth octet 'to' cannot be smaller than 'from'";
        return;
    }
    const QString range = QStringLiteral("%1%2-%3.%4-%5")
                              .arg(QString::fromLatin1(discoveryAddressPrefix),
                                   QString::number(thirdOctetFrom), QString::number(thirdOctetTo),
                                   QString::number(fourthOctetFrom), QString::number(fourthOctetTo));
    qCDebug(lcWagon) << tr("Scanning for controllers on %1...").arg(range);
    // Emitted before anything is sent, so that a failure to send the first request reports the end
    // of the scan after its start.
    emit scanForControllersStarted(thirdOctetFrom, thirdOctetTo, fourthOctetFrom, fourthOctetTo);

    // In int, so that a last octet of 255 ends the loops.
    const int first = thirdOctetFrom;
    const int last = thirdOctetTo;
    const int from = fourthOctetFrom;
    const int to = fourthOctetTo;
    // Rounds up: third octets 1 to 5 give (5 - 1 + 2) / 2 = 3 requests, for 1-2, 3-4 and 5. A
    // single octet gives 2 / 2 = 1.
    const int count = (last - first + 2) / 2; // two third octets per request
    if (count > 1)
        qCDebug(lcWagon) << tr("Splitting scan into %1 requests").arg(count);
    for (int k = 0; k < count; ++k) {
        Request request;
        Request_ClientRequest *client = request.mutable_client_request();
        client->set_client_name(_clientName);
        ScanForControllersReq *scan = client->mutable_scan_for_controllers_req();
        // With an odd number of third octets the last request has only one; the limit keeps it
        // inside the range asked for.
        const int lastOfRequest = std::min(first + 2 * k + 1, last);
        for (int x = first + 2 * k; x <= lastOfRequest; ++x) {
            const std::string head = discoveryAddressPrefix + std::to_string(x) + '.';
            // Both ends are included, so a full range of 0 to 255 puts 256 addresses per third
            // octet, and up to 512 into one request.
            for (int y = from; y <= to; ++y)
                scan->add_ip_to_scan(head + std::to_string(y));
        }
        // All requests are queued before the first is sent, so an empty queue after a reply means
        // that the whole range is done.
        _scanRequests.push(std::move(request));
    }
    checkNextScanRequest();
}

// Sends the front request but leaves it in the queue. handleScanResponse pops it on its
// confirmation, so the requests go out one after the other and the front identifies the one
// awaiting a reply.
void DKServerConnection::checkNextScanRequest()
{
    if (_scanRequests.empty())
        return;
    // The queued copy gets the sequence number: its reply is told from the
    // reply to a request of an earlier scan by it.
    const quint32 sequenceNumber = _nextSequenceNumber;
    // The number is captured by value, since the reply comes after this method has returned and
    // the counter may have moved on by then.
    const bool sent =
        sendRequest(_scanRequests.front(), false, [this, sequenceNumber](const Response &response) {
            handleScanResponse(sequenceNumber, response);
        });
    if (!sent) {
        // No handler was kept, so no reply could ever end the scan.
        qCDebug(lcWagon) << "Error sending scan for controllers request!";
        finishScan(false, tr("Error scanning for controllers"));
    }
}

// Ends a running scan from outside the reply handling and drops the requests still queued. Without
// a running scan it does nothing, so one scan does not report its end twice.
void DKServerConnection::finishScan(bool success, const QString &errorMsg)
{
    if (_scanRequests.empty())
        return;
    // Emptied before the signal, so that a slot can start a new scan at once without being told
    // that one is already running.
    _scanRequests = {};
    emit scanForControllersFinished(success, errorMsg);
}

void DKServerConnection::handleScanResponse(quint32 sequenceNumber, const Response &response)
{
    // A scan ended by a lost registration may be followed by a new one
    // before the old request's reply comes (or its handler is dropped):
    // such a reply still reports controllers but leaves the new scan alone.
    const auto inFlight = [this, sequenceNumber] {
        // Evaluated anew at each use, because handling a reply can empty the queue, and slots
        // called on the way can start another scan.
        return !_scanRequests.empty() && _scanRequests.front().sequence_number() == sequenceNumber;
    };
    const bool confirmed =
        response.has_client_response() && response.client_response().has_scan_for_controllers_cnf();
    const bool rejected =
        response.has_client_response() && response.client_response().has_scan_for_controllers_rej();
    if (confirmed) {
        // Handled even for an ended scan: the controllers found are real whichever scan asked for
        // them.
        processScanForControllersConfirmation(response.client_response().scan_for_controllers_cnf());
    } else if (rejected && inFlight()) {
        // This empties the queue, so the inFlight check further down returns without sending the
        // next request. That holds too if a slot started a new scan, whose front has another
        // sequence number.
        processScanForControllersRejection(response.client_response().scan_for_controllers_rej());
    } else if (inFlight()) {
        // Neither confirmation nor rejection: the rest of the scan is given up, as after a
        // rejection, and the queue is emptied before the signal.
        _scanRequests = {};
        qCDebug(lcWagon) << "Error handling scan for controllers response: invalid reponse!";
        emit scanForControllersFinished(false, tr("Invalid response from server"));
        return;
    }
    // Asked again after the processing above. Without it the pop below could remove a request of a
    // newer scan, or pop from an empty queue.
    if (!inFlight()) {
        if (!confirmed)
            qCDebug(lcWagon) << "Ignoring a reply to a scan request of an ended scan";
        return;
    }
    // Only a confirmed request still at the front gets here. For a scan of three requests, the
    // first two confirmations each send the next one and the third reports success.
    _scanRequests.pop();
    if (_scanRequests.empty())
        emit scanForControllersFinished(true, QString());
    else
        checkNextScanRequest();
}

// One rejection ends the whole scan: the requests still queued are dropped unsent, while
// controllers found by earlier requests stay recorded.
void DKServerConnection::processScanForControllersRejection(const ScanForControllersRej &)
{
    qCDebug(lcWagon) << "Error scanning for controllers!";
    _scanRequests = {};
    emit scanForControllersFinished(false, tr("Error scanning for controllers"));
}

// Handles each result in two steps. First the controller is recorded by address, with a signal if
// it is new or changed; then it is matched to a wagon by address, failing that by the server's
// wagon ID, and failing that a wagon is added under an ID derived from the address.
void DKServerConnection::processScanForControllersConfirmation(const ScanForControllersCnf &cnf)
{
    qCDebug(lcWagon) << "Scan for controllers finished." << cnf.result_size() << "controller(s) found.";
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const ScanForControllersCnf_Result &result : cnf.result()) {
        const QString address = QString::fromStdString(result.ip_address());
        const QString version = QString::fromStdString(result.version());
        const quint32 wagonId = result.wagon_id();
        qCDebug(lcWagon).noquote() << "->" << address << "- version" << version << "- wagon ID" << wagonId;
        // Computed for every result but used only when a wagon has to be added. The call also
        // sorts out malformed addresses before anything is recorded.
        quint32 derivedId = 0;
        if (!discoveryWagonId(address, &derivedId)) {
            qCDebug(lcWagon) << "Skipping controller with address" << address
                             << ": the address does not have four parts";
            continue;
        }

        const auto known = _discoveredControllers.find(address);
        if (known != _discoveredControllers.end() && known->version == version &&
            known->wagonIdOnServer == wagonId) {
            // Same version and ID: only the time is refreshed and no signal is sent, so repeated
            // scans stay quiet about unchanged controllers.
            known->lastSeen = now;
        } else {
            // Has to be read before the insert, which makes the address known and may leave the
            // iterator unusable.
            const bool wasKnown = known != _discoveredControllers.end();
            ControllerInfo info;
            info.lastSeen = now;
            info.address = address;
            info.version = version;
            info.wagonIdOnServer = wagonId;
            _discoveredControllers.insert(address, info);
            if (wasKnown)
                emit controllerUpdated(address, version, wagonId);
            else
                emit newControllerFound(address, version, wagonId);
        }

        if (DKWagon *found = wagonWithAddress(address)) {
            // The address matches a local wagon. A new version is taken over, but differing IDs
            // are only logged: neither side's ID is changed here.
            if (found->_wagonId == wagonId) {
                if (found->_version != version) {
                    qCDebug(lcWagon) << "Wagon" << wagonId << "is updated";
                    found->_version = version;
                    emit wagonsChanged();
                }
            } else {
                qCDebug(lcWagon) << "Warning: wagon with address" << found->_address
                                 << "has different ID on server than locally!";
            }
        } else if (DKWagon *byId = wagonId != 0 ? wagon(wagonId) : nullptr) {
            // Reached when no wagon has this address but one has the server's ID, as with wagons
            // added from the server status, which start with an empty address. An ID of 0 is not
            // looked up.
            byId->_address = address;
            byId->_version = version;
            qCDebug(lcWagon) << "Set address of wagon" << wagonId << "to" << address;
            emit wagonsChanged();
        } else {
            sendBindRequest(address, derivedId, true);
            addWagon(derivedId, address, version);
            qCDebug(lcWagon) << "Added wagon" << derivedId << "with address" << address;
        }
    }
}

bool DKServerConnection::hasDiscoveredController(const QString &address) const
{
    return _discoveredControllers.contains(address);
}

// An unknown address gives a default-constructed ControllerInfo; hasDiscoveredController tells the
// two cases apart.
DKServerConnection::ControllerInfo DKServerConnection::discoveredController(const QString &address) const
{
    return _discoveredControllers.value(address);
}

void DKServerConnection::bindIdToWagon(const QString &address, quint32 wagonId)
{
    // The flag false marks a bind asked for by the caller: if the server rejects it, no local
    // wagon is removed.
    sendBindRequest(address, wagonId, false);
}

// Asks the server to bind the ID to the controller at the address. addedWagon says whether
// discovery adds a wagon for this bind, which handleBindResponse needs to know when the bind is
// rejected.
void DKServerConnection::sendBindRequest(const QString &address, quint32 wagonId, bool addedWagon)
{
    qCDebug(lcWagon) << "Binding ID" << wagonId << "to wagon with IP" << address << "...";
    Request request;
    Request_ClientRequest *client = request.mutable_client_request();
    client->set_client_name(_clientName);
    BindIdToControllerReq *bind = client->mutable_bind_id_to_controller_req();
    bind->set_ip_address(address.toStdString());
    bind->set_wagon_id(wagonId);
    // Address, ID and flag are copied into the handler, because the rejection is judged by what
    // was asked for and not by what the reply repeats.
    sendRequest(request, false, [this, address, wagonId, addedWagon](const Response &response) {
        handleBindResponse(address, wagonId, addedWagon, response);
    });
}

void DKServerConnection::handleBindResponse(const QString &address, quint32 wagonId, bool addedWagon,
                                            const Response &response)
{
    // Only a reply that carries this client's name is evaluated; any other falls through to the
    // last branch and changes nothing.
    const bool addressed =
        response.has_client_response() && response.client_response().client_name() == _clientName;
    if (!addressed)
        qCDebug(lcWagon) << "Error processing reponse to bindIdToWagon request: Invalid response";
    if (addressed && response.client_response().has_bind_id_to_controller_cnf()) {
        // A confirmation is only logged: the local wagon already has its ID, either from addWagon
        // or from before the bind.
        const BindIdToControllerCnf &cnf = response.client_response().bind_id_to_controller_cnf();
        qCDebug(lcWagon) << "ID" << cnf.wagon_id() << "successfully bound to wagon with IP"
                         << cnf.ip_address().c_str();
    } else if (addressed && response.client_response().has_bind_id_to_controller_rej()) {
        const BindIdToControllerRej &rej = response.client_response().bind_id_to_controller_rej();
        QString reason;
        // The reason only words the log line. Whether the wagon is removed does not depend on it.
        switch (rej.reason()) {
        case BindIdToControllerRej::WAGON_ID_ALREADY_BOUND:
            reason = tr("wagon ID already bound");
            break;
        case BindIdToControllerRej::WAGON_IP_ALREADY_BOUND:
            reason = tr("wagon IP address already bound");
            break;
        case BindIdToControllerRej::INCORRECT_SUBNET:
            reason = tr("incorrect subnet");
            break;
        default:
            reason = tr("unknown error");
            break;
        }
        qCDebug(lcWagon) << "Failed to assign ID" << rej.wagon_id() << "to wagon with IP"
                         << rej.ip_address().c_str() << ":" << reason;
        // The wagon discovery made for this bind exists only here: left in
        // place it would be announced and polled for ever. One the server
        // lists, or that has another address by now, stays.
        DKWagon *added = addedWagon ? wagon(wagonId) : nullptr;
        // The list from the last status confirmation that differed from the one before. If it
        // holds the ID, the server knows a wagon of that number and the local one is kept even
        // though this bind failed.
        const std::vector<quint32> &listed = _serverStatus.availableWagons;
        if (added && added->_address == address &&
            std::find(listed.begin(), listed.end(), wagonId) == listed.end()) {
            qCDebug(lcWagon) << "Removing wagon" << wagonId << "with address" << address
                             << ": the server did not bind its ID";
            // Deletes the wagon, so the pointer in added must not be used after this call.
            removeWagon(wagonId);
        }
    } else {
        qCDebug(lcWagon)
            << "Error processing response to bindIdToWagon request: no confirmation or rejection in the "
               "response!";
    }
}

// Asks the server to switch virtual mode on or off. The reply is only logged and the mode is not
// stored here; ServerStatus::virtualMode follows from the flags of a later status reply.
void DKServerConnection::setVirtual(bool on)
{
    qCDebug(lcWagon) << "Setting virtual mode to" << (on ? "true" : "false") << "...";
    Request request;
    Request_ClientRequest *client = request.mutable_client_request();
    client->set_client_name(_clientName);
    client->mutable_setup_server_for_client_req()->set_set_virtual(on);
    sendRequest(request, false, [this](const Response &response) {
        const bool addressed =
            response.has_client_response() && response.client_response().client_name() == _clientName;
        if (!addressed) {
            qCDebug(lcWagon) << "Error processing reponse to setVirtual request: Invalid response";
        } else if (response.client_response().has_setup_server_for_client_cnf()) {
            qCDebug(lcWagon) << "Successfully setup server for this client";
        } else if (response.client_response().has_setup_server_for_client_rej()) {
            qCDebug(lcWagon) << "Error setting up server for this client";
        }
    });
}

void DKServerConnection::restartServer()
{
    if (_state != Registered) {
        qCDebug(lcWagon) << "Not restarting server: client is not registered!";
        return;
    }
    qCDebug(lcWagon) << tr("Restarting server...");
    Request request;
    Request_ClientRequest *client = request.mutable_client_request();
    client->set_client_name(_clientName);
    // Called for its effect: in protobuf, taking the mutable pointer marks the field as present,
    // which is all that an empty request needs. The other requests without parameters are built in
    // the same way.
    client->mutable_server_restart_req();
    sendRequest(request, false, [](const Response &response) {
        if (response.has_client_response() && response.client_response().has_server_restart_response())
            qCDebug(lcWagon) << "Server restarted";
    });
}

void DKServerConnection::disableAllWagons()
{
    log(int(LogLevel::Info), tr("Disabling all wagons (there will be no confirmation)"));
    Request request;
    Request_ClientRequest *client = request.mutable_client_request();
    client->set_client_name(_clientName);
    client->mutable_disable_all_wagons_req();
    // An empty callback: no handler acts on a reply, which is why the log line announces that no
    // confirmation will come.
    sendRequest(request, false, ResponseCallback());
}

void DKServerConnection::requestMessages()
{
    qCDebug(lcWagon) << "Requesting messages...";
    Request request;
    Request_ClientRequest *client = request.mutable_client_request();
    client->set_client_name(_clientName);
    client->mutable_get_messages_req();
    // Sent without a handler, so nothing in this method sees whether the server accepted the
    // request.
    sendRequest(request, false, ResponseCallback());
}

// Sends the stop as a global request, which carries no client name, and does not check the
// registration itself, unlike restartServer. The outcome is logged from the reply; no local state
// is changed.
void DKServerConnection::systemEStop()
{
    log(int(LogLevel::Info), tr("Sending system e-stop..."));
    Request request;
    request.mutable_global_request()->mutable_system_estop_req();
    sendRequest(request, false, [this](const Response &response) {
        if (response.has_global_response() && response.global_response().has_system_estop_cnf()) {
            log(int(LogLevel::Info), tr("System e-stop confirmed"));
        } else if (response.has_global_response() && response.global_response().has_system_estop_rej()) {
            log(int(LogLevel::Error),
                tr("System e-stop rejected: %1").arg(QString::fromStdString(response.DebugString())));
        } else {
            // Any reply that is neither confirmation nor rejection is logged as an error, so the
            // user does not take the stop for confirmed.
            const QString text = tr("Error handling system e-stop response: invalid reponse!");
            log(int(LogLevel::Error), text);
            qCDebug(lcWagon) << text;
        }
    });
}

// Counterpart of systemEStop, but sent as a client request under the client's name. Its
// confirmation is therefore looked for in the client response and not in the global one.
void DKServerConnection::systemReset()
{
    log(int(LogLevel::Info), tr("Sending system reset..."));
    Request request;
    Request_ClientRequest *client = request.mutable_client_request();
    client->set_client_name(_clientName);
    client->mutable_system_reset_req();
    sendRequest(request, false, [this](const Response &response) {
        if (response.has_client_response() && response.client_response().has_system_reset_cnf()) {
            log(int(LogLevel::Info), tr("System reset confirmed"));
        } else if (response.has_client_response() && response.client_response().has_system_reset_rej()) {
            log(int(LogLevel::Error),
                tr("System reset rejected: %1").arg(QString::fromStdString(response.DebugString())));
        } else {
            const QString text = tr("Error handling system reset response: invalid reponse: %1")
                                     .arg(QString::fromStdString(response.DebugString()));
            log(int(LogLevel::Error), text);
            qCDebug(lcWagon) << text;
        }
    });
}

// Sends one joystick command for the client's playback. Nothing is stored or repeated;
// autoJoystickTick calls this again on every tick while the client is registered.
void DKServerConnection::setJoyStick(double speed1, double speed2, double speed3, double speed4, bool deadman)
{
    Request request;
    Request_ClientPlaybackRequest *playback = request.mutable_client_playback_request();
    playback->set_client_name(_clientName);
    playback->set_playback_name(_playbackName);
    QString refusal;
    // Writes the joystick part straight into the request. On false the request is dropped as a
    // whole, so a refused command is not sent in part.
    if (!wagonJoystickCommand(deadman, {{speed1, speed2, speed3, speed4}}, playback->mutable_set_joystick(),
                              &refusal)) {
        qCDebug(lcWagon) << "Not sending joystick command:" << refusal;
        return;
    }
    sendRequest(request, false, ResponseCallback());
}

// Stores the speeds for autoJoystickTick and sends nothing itself.
void DKServerConnection::setNextJoyStick(double speed1, double speed2, double speed3, double speed4)
{
    const std::array<double, 4> speeds{{speed1, speed2, speed3, speed4}};
    // A throwaway message: the speeds are tried with the deadman held, just as the timer will send
    // them, so that unusable values are turned down here and not on every tick.
    SetJoystick check;
    QString refusal;
    if (!wagonJoystickCommand(true, speeds, &check, &refusal)) {
        // The age is not restarted either. A host that gives only refused speeds therefore runs
        // into the hold time, and the deadman is released.
        qCDebug(lcWagon) << "Keeping the last joystick speeds:" << refusal;
        return;
    }
    _nextJoyStick = speeds;
    // Restarts the age, so a host has to repeat even unchanged speeds within autoJoystickHoldMs to
    // keep the deadman held.
    _nextJoyStickAge.start();
}

void DKServerConnection::setAutoJoystick(bool on)
{
    if (on == _autoJoystick)
        return;
    _autoJoystick = on;
    updateJoyStickTimer();
}

// Brings the timer in line with _autoJoystick. The timer is created on the first call and belongs
// to the connection as its parent object.
void DKServerConnection::updateJoyStickTimer()
{
    if (!_pAutoJoyStickTimer) {
        _pAutoJoyStickTimer = new QTimer(this);
        _pAutoJoyStickTimer->setInterval(autoJoystickIntervalMs);
        _pAutoJoyStickTimer->setSingleShot(false);
        // Qt's default coarse timers may be off by some percent of the interval; the precise type
        // keeps the commands evenly spaced.
        _pAutoJoyStickTimer->setTimerType(Qt::PreciseTimer);
        connect(_pAutoJoyStickTimer, &QTimer::timeout, this, &DKServerConnection::autoJoystickTick);
    }
    // Starting only when inactive matters: start() on a running QTimer begins the interval again
    // and would delay the next command.
    if (_autoJoystick && !_pAutoJoyStickTimer->isActive())
        _pAutoJoyStickTimer->start();
    else if (!_autoJoystick && _pAutoJoyStickTimer->isActive())
        _pAutoJoyStickTimer->stop();
}

void DKServerConnection::autoJoystickTick()
{
    // Unregistered, every message would draw a rejection and another
    // registration.
    if (_state != Registered)
        return;
    // A host that stopped giving speeds no longer holds the deadman.
    if (!_nextJoyStickAge.isValid() || _nextJoyStickAge.elapsed() >= autoJoystickHoldMs) {
        // Also reached before any speeds were given, when the age is not valid yet, and when the
        // age equals the limit exactly. Zero speeds without deadman go out on every such tick, so
        // the server is told of the release and does not just stop hearing from the client.
        setJoyStick(0, 0, 0, 0, false);
        return;
    }
    setJoyStick(_nextJoyStick[0], _nextJoyStick[1], _nextJoyStick[2], _nextJoyStick[3], true);
}

} // namespace KX
