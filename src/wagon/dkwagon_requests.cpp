// DKWagon: the requests it sends and the handling of their replies.

#include "wagon/dkwagon.h"

#include "wagon/dkserverconnection.h"
#include "wagon/wagonpose.h"
#include "wagon/wagontraces.h"

#include "ClientServerMessages.pb.h"
#include "WagonConfiguration.pb.h"

#include <QDebug>
#include <QMutexLocker>
#include <QPointer>

#include <memory>

using kd::dornbeck::client_server_messages::Request;
using kd::dornbeck::client_server_messages::Response;
using kd::dornbeck::client_server_messages::SetQueModeReq;

namespace KX {

namespace {

using ClientWagonResponse = Response::ClientWagonResponse;
using PlaybackWagonResponse = Response::PlaybackWagonResponse;

// The whole reply in text form, for the debug lines that quote it.
std::string responseText(const Response &response)
{
    // Returned by value, so a caller's c_str() stays valid until the end of its debug statement.
    // The debug macro skips its operands when the category is off, and the text is then not built
    // at all.
    return response.DebugString();
}

// Reply handlers of the one-shot commands: they report and refer to no
// wagon. Replies of another group are ignored without output.
void handleResetResponse(const Response &response)
{
    if (!response.has_client_wagon_response())
        return;
    // type_case tells which member of the reply's oneof is set. A reply in the right group with
    // none set, or with the answer to another request, ends in the default branch.
    switch (response.client_wagon_response().type_case()) {
    // A confirmed reset changes nothing in this client and is passed over without output.
    case ClientWagonResponse::kWagonResetCnf:
        break;
    case ClientWagonResponse::kWagonResetRej:
        qCDebug(lcWagon) << "Wagon reset request rejected:" << responseText(response).c_str();
        break;
    default:
        qCDebug(lcWagon) << "Invalid response to reset wagon request!";
    }
}

void handleRestartResponse(const Response &response)
{
    if (!response.has_client_wagon_response())
        return;
    // Follows the same scheme as the reset handler: silence on success, the quoted reply on
    // rejection and a short line for an answer of another type.
    switch (response.client_wagon_response().type_case()) {
    case ClientWagonResponse::kWagonRestartCnf:
        break;
    case ClientWagonResponse::kWagonRestartRej:
        qCDebug(lcWagon) << "Wagon restart request rejected:" << responseText(response).c_str();
        break;
    default:
        qCDebug(lcWagon) << "Invalid response to restart wagon request!";
    }
}

void handleEstopResponse(const Response &response)
{
    if (!response.has_client_wagon_response())
        return;
    // Unlike reset and restart, a confirmed e-stop leaves a debug line. The wagon's run mode is
    // not touched here; it changes only through the playback handlers.
    switch (response.client_wagon_response().type_case()) {
    case ClientWagonResponse::kWagonEstopCnf:
        qCDebug(lcWagon) << "Wagon e-stop confirmed";
        break;
    case ClientWagonResponse::kWagonEstopRej:
        qCDebug(lcWagon) << "Wagon e-stop rejected:" << responseText(response).c_str();
        break;
    default:
        qCDebug(lcWagon) << "Invalid response to wagon e-stop request!";
    }
}

void handleSetPositionResponse(const Response &response)
{
    if (!response.has_client_wagon_response())
        return;
    // The confirmation does not update any stored position; the record changes only when a later
    // status confirmation is parsed.
    switch (response.client_wagon_response().type_case()) {
    case ClientWagonResponse::kSetWagonPositionCnf:
        qCDebug(lcWagon) << "Wagon set position confirmed";
        break;
    case ClientWagonResponse::kSetWagonPositionRej:
        qCDebug(lcWagon) << "Wagon set position rejected:" << responseText(response).c_str();
        break;
    default:
        qCDebug(lcWagon) << "Invalid response to wagon set position request:"
                         << responseText(response).c_str();
    }
}

void handleSetOffsetResponse(const Response &response)
{
    if (!response.has_client_wagon_response())
        return;
    // As with the position, a confirmed offset is only reported and is not kept in the wagon.
    switch (response.client_wagon_response().type_case()) {
    case ClientWagonResponse::kSetOffsetCnf:
        qCDebug(lcWagon) << "Wagon set offset confirmed";
        break;
    case ClientWagonResponse::kSetOffsetRej:
        qCDebug(lcWagon) << "Wagon set offset rejected:" << responseText(response).c_str();
        break;
    default:
        qCDebug(lcWagon) << "Invalid response to wagon set offset request:" << responseText(response).c_str();
    }
}

} // namespace

// Starts a request in the client group. The caller must have checked that there is a connection,
// since it is used here without a test, and must still choose the actual command inside the group.
// Names are read anew for each request, so a renamed client is addressed correctly from the next
// one on.
Request DKWagon::clientWagonRequest() const
{
    Request request;
    auto *group = request.mutable_client_wagon_request();
    group->set_client_name(_pServer->clientName().toStdString());
    group->set_wagon_id(_wagonId);
    return request;
}

// Like clientWagonRequest, and with the same precondition, but for the group that also carries the
// playback name. Reservation and run mode requests use it because they concern a playback and not
// just a client.
Request DKWagon::playbackWagonRequest() const
{
    Request request;
    auto *group = request.mutable_playback_wagon_request();
    group->set_client_name(_pServer->clientName().toStdString());
    group->set_playback_name(_pServer->playbackName().toStdString());
    group->set_wagon_id(_wagonId);
    return request;
}

// The connection's result is not looked at: a request it refuses is
// dropped without notice and the state stays.
void DKWagon::send(Request &request, std::function<void(const Response &)> handler)
{
    // The transport is asked for at each send, so a changed TCP setting applies from the next
    // request on.
    _pServer->sendRequest(request, _pServer->isUsingTcp(), std::move(handler));
}

// A reply can come after the connection deleted the wagon: the handler
// watches the wagon and does nothing once it is gone.
std::function<void(const Response &)> DKWagon::guardedHandler(void (DKWagon::*handler)(const Response &))
{
    // QPointer turns null when the wagon is destroyed, which a captured plain pointer would not.
    // It offers no operator for member function pointers, hence the call through data().
    return [self = QPointer<DKWagon>(this), handler](const Response &response) {
        if (self)
            (self.data()->*handler)(response);
    };
}

void DKWagon::requestStatus()
{
    if (!_pServer)
        return;
    Request request = clientWagonRequest();
    auto *status = request.mutable_client_wagon_request()->mutable_wagon_status_req();
    // Asks the server to leave these four parts out of the confirmation. logStatus copes with
    // that: an empty drive unit list simply runs its loop zero times.
    status->set_include_lifts(false);
    status->set_include_locks(false);
    status->set_include_drive_units(false);
    status->set_include_reflections(false);
    send(request, guardedHandler(&DKWagon::handleStatusResponse));
}

void DKWagon::reserve()
{
    // The flag changes only when the reply arrives, so a second call made before that sends a
    // second request.
    if (!_pServer || _reserved)
        return;
    Request request = playbackWagonRequest();
    // The returned message is not needed, but the call is: it selects the reserve member of the
    // oneof. Without it the request would go out with no command in it. The other commands without
    // fields are built the same way.
    request.mutable_playback_wagon_request()->mutable_reserve_wagon_req();
    send(request, guardedHandler(&DKWagon::handleReserveResponse));
}

void DKWagon::unreserve()
{
    if (!_pServer || !_reserved)
        return;
    Request request = playbackWagonRequest();
    request.mutable_playback_wagon_request()->mutable_unreserve_wagon_req();
    send(request, guardedHandler(&DKWagon::handleUnreserveResponse));
}

// True means that the request was handed to the connection, not that the wagon is in free mode;
// runMode changes in handleFreeModeResponse.
bool DKWagon::setFreeMode()
{
    if (!_pServer || !_reserved || _runMode == FreeMode)
        return false;
    Request request = playbackWagonRequest();
    auto *freeMode = request.mutable_playback_wagon_request()->mutable_set_free_mode_req();
    freeMode->set_playbackmonitorenabled(true);
    send(request, guardedHandler(&DKWagon::handleFreeModeResponse));
    return true;
}

bool DKWagon::setQueueMode(const SetQueModeReq *queueRequest)
{
    // The current mode is deliberately not part of the test, so a further queue can be sent while
    // the wagon is already in QueueMode.
    if (!_pServer || !_reserved || !queueRequest)
        return false;
    Request request = playbackWagonRequest();
    // Only the queue part is copied in; the addressing fields come from playbackWagonRequest and
    // cannot be overridden by the caller.
    request.mutable_playback_wagon_request()->mutable_set_que_mode_req()->CopyFrom(*queueRequest);
    qCDebug(lcWagon) << request.DebugString().c_str();
    send(request, guardedHandler(&DKWagon::handleQueueModeResponse));
    return true;
}

bool DKWagon::disableWagon(bool force)
{
    // The force flag lifts only the test of the known run mode; connection and reservation are
    // required either way. With a reserved wagon whose mode is Disabled, disableWagon(false)
    // returns false and disableWagon(true) sends the request.
    if (!_pServer || !_reserved || (!force && _runMode == Disabled))
        return false;
    Request request = playbackWagonRequest();
    request.mutable_playback_wagon_request()->mutable_disable_wagon_req();
    send(request, guardedHandler(&DKWagon::handleDisableResponse));
    return true;
}

void DKWagon::resetWagon()
{
    if (!_pServer)
        return;
    Request request = clientWagonRequest();
    request.mutable_client_wagon_request()->mutable_wagon_reset_req();
    // The one-shot handlers are free functions without a wagon pointer, so they need no guard and
    // may run after the wagon is gone.
    send(request, &handleResetResponse);
}

void DKWagon::restartWagon()
{
    if (!_pServer)
        return;
    Request request = clientWagonRequest();
    // This one call both selects the restart command and fills its force field.
    request.mutable_client_wagon_request()->mutable_wagon_restart_req()->set_force(false);
    send(request, &handleRestartResponse);
}

void DKWagon::eStop()
{
    // Needs a connection but no reservation, because the request travels in the client group; a
    // wagon reserved by nobody here can still be addressed.
    if (!_pServer)
        return;
    Request request = clientWagonRequest();
    request.mutable_client_wagon_request()->mutable_wagon_estop_req();
    send(request, &handleEstopResponse);
}

void DKWagon::setPosition(double x, double y, double phi)
{
    if (!_pServer)
        return;
    Request request = clientWagonRequest();
    QString refusal;
    auto *position = request.mutable_client_wagon_request()->mutable_set_wagon_position_req();
    // The pose is converted straight into the request. For example 1.5 m is sent as 1500 mm and
    // 180 degrees as about 3.14159 radians. If a component is refused, the half-filled request is
    // a local object and is dropped on return.
    if (!wagonPoseCoordinate(x, y, phi, position->mutable_position(), &refusal)) {
        qCDebug(lcWagon).noquote() << "Not setting the position of wagon" << _wagonId << ":" << refusal;
        return;
    }
    send(request, &handleSetPositionResponse);
}

void DKWagon::setWagonOffset(double x, double y, double phi)
{
    if (!_pServer)
        return;
    Request request = clientWagonRequest();
    QString refusal;
    auto *offset = request.mutable_client_wagon_request()->mutable_set_offset_req();
    // Uses the same conversion and limits as setPosition, so the two commands accept the same
    // range of input.
    if (!wagonPoseCoordinate(x, y, phi, offset->mutable_wagon_offset(), &refusal)) {
        qCDebug(lcWagon).noquote() << "Not setting the offset of wagon" << _wagonId << ":" << refusal;
        return;
    }
    send(request, &handleSetOffsetResponse);
}

bool DKWagon::setConfiguration(const dornbeck::protobuf::Configuration &configuration, bool localOnly)
{
    if (localOnly) {
        // Copying a message onto itself does nothing in protobuf, so the wagon's own
        // configuration() may be passed in. The signal is then still emitted, because contents are
        // not compared.
        _pConfiguration->CopyFrom(configuration);
        emit configurationChanged();
        return true;
    }
    if (!_pServer)
        return true;
    Request request = clientWagonRequest();
    request.mutable_client_wagon_request()
        ->mutable_configure_wagon_req()
        ->mutable_wagon_configuration()
        ->CopyFrom(configuration);
    // The copy taken now is what a confirmation stores, whatever the
    // caller does with its object meanwhile.
    auto sent = std::make_shared<const dornbeck::protobuf::Configuration>(configuration);
    // guardedHandler takes only handlers with the reply as their sole argument, so the guard is
    // written out here to pass the sent copy along. Holding that copy through a shared pointer
    // means copying the std::function does not copy the whole configuration.
    send(request, [self = QPointer<DKWagon>(this), sent](const Response &response) {
        if (self)
            self->handleConfigureResponse(response, *sent);
    });
    return true;
}

// The new value is stored before the signal goes out, so a slot that asks isReserved() gets the
// new answer. Setting the same value again emits nothing.
void DKWagon::setReserved(bool reserved)
{
    const bool was = _reserved;
    _reserved = reserved;
    if (was != reserved)
        emit reservedChanged();
}

// Works like setReserved: store first, then signal only a real change. A confirmation of the mode
// already held is therefore silent.
void DKWagon::setRunMode(RunMode mode)
{
    const RunMode was = _runMode;
    _runMode = mode;
    if (was != mode)
        emit runModeChanged();
}

void DKWagon::handleStatusResponse(const Response &response)
{
    if (!response.has_client_wagon_response())
        return;
    const ClientWagonResponse &group = response.client_wagon_response();
    // Compares with the client name as it is now, not as it was at sending: if the client was
    // renamed in between, the reply to the older request is dropped with this debug line.
    if (group.client_name() != _pServer->clientName().toStdString() || group.wagon_id() != _wagonId) {
        qCDebug(lcWagon) << "Error requesting wagon status: wagon response for different client or wagon";
        return;
    }
    switch (group.type_case()) {
    case ClientWagonResponse::kWagonStatusCnf: {
        DKWagonStatus previous;
        {
            // The inner block ends the lock before logging and signalling. The mutex is not
            // recursive, so a slot of statusChanged that calls status() would block forever if it
            // were still held.
            QMutexLocker lock(&_statusMutex);
            // Parsing overwrites the record in place, so the old contents must be copied first to
            // give statusChanged its previous status.
            previous = _status;
            _status.parse(group.wagon_status_cnf(), true);
            // Each confirmation replaces the version given at construction or found by discovery.
            _version = _status.version;
        }
        // Comes before logStatus so that the names are described when their first samples arrive;
        // after the first time it returns at once.
        setupLogMetaData();
        logStatus(group.wagon_status_cnf());
        emit statusChanged(previous, _status);
        break;
    }
    case ClientWagonResponse::kWagonStatusRej:
        qCDebug(lcWagon) << "Wagon status request rejected:" << responseText(response).c_str();
        break;
    // A client group reply of some other type is ignored without a debug line, unlike in the
    // handlers of the commands.
    default:
        break;
    }
}

void DKWagon::handleReserveResponse(const Response &response)
{
    if (!response.has_playback_wagon_response())
        return;
    switch (response.playback_wagon_response().type_case()) {
    case PlaybackWagonResponse::kReserveWagonCnf: {
        const bool was = _reserved;
        // Must come before disableWagon, which refuses to send for a wagon that is not reserved.
        // The call is forced because the known mode is normally still Disabled at this point and
        // an unforced one would send nothing.
        _reserved = true;
        // A newly reserved wagon is disabled first, whatever mode the
        // server remembers for it.
        disableWagon(true);
        // Emitted after the disable request has been passed on, so that a slot which reacts by
        // calling setFreeMode has its request sent after the disable and not before it.
        if (!was)
            emit reservedChanged();
        break;
    }
    case PlaybackWagonResponse::kReserveWagonRej:
        setReserved(false);
        break;
    default:
        qCDebug(lcWagon) << "Invalid response to reserve wagon request!";
    }
}

void DKWagon::handleUnreserveResponse(const Response &response)
{
    if (!response.has_playback_wagon_response())
        return;
    switch (response.playback_wagon_response().type_case()) {
    case PlaybackWagonResponse::kUnreserveWagonCnf: {
        const bool was = _reserved;
        // Both fields change before reservedChanged is emitted. A wagon released from FreeMode
        // emits runModeChanged first, when isReserved() is already false, and then
        // reservedChanged; one that was Disabled emits only the latter.
        _reserved = false;
        setRunMode(Disabled);
        if (was)
            emit reservedChanged();
        break;
    }
    case PlaybackWagonResponse::kUnreserveWagonRej:
        // A refused release means the wagon still counts as reserved, so unreserve can be tried
        // again.
        setReserved(true);
        break;
    default:
        qCDebug(lcWagon) << "Invalid response to unreserve wagon request!";
    }
}

void DKWagon::handleFreeModeResponse(const Response &response)
{
    if (!response.has_playback_wagon_response())
        return;
    switch (response.playback_wagon_response().type_case()) {
    case PlaybackWagonResponse::kSetFreeModeCnf:
        qCDebug(lcWagon) << "Wagon free mode set";
        // The only place where the mode becomes FreeMode. A rejection leaves the previous mode
        // standing, so setFreeMode can be called again.
        setRunMode(FreeMode);
        break;
    case PlaybackWagonResponse::kSetFreeModeRej:
        qCDebug(lcWagon) << "Wagon free mode rejected:" << responseText(response).c_str();
        break;
    default:
        qCDebug(lcWagon) << "Invalid response to set wagon free mode request:"
                         << responseText(response).c_str();
    }
}

void DKWagon::handleQueueModeResponse(const Response &response)
{
    if (!response.has_playback_wagon_response())
        return;
    const PlaybackWagonResponse &group = response.playback_wagon_response();
    switch (group.type_case()) {
    case PlaybackWagonResponse::kSetQueModeCnf:
        qCDebug(lcWagon) << group.set_que_mode_cnf().segment_size() << "segment(s) received by server";
        // When a further queue is confirmed in QueueMode, the mode stays the same and
        // runModeChanged is not emitted; the segment count in the debug line is then the only
        // trace.
        setRunMode(QueueMode);
        break;
    case PlaybackWagonResponse::kSetQueModeRej:
        qCDebug(lcWagon) << "Error setting queue mode";
        qCDebug(lcWagon) << group.DebugString().c_str();
        break;
    default:
        qCDebug(lcWagon) << "Invalid response to set wagon queue mode request:"
                         << responseText(response).c_str();
    }
}

void DKWagon::handleDisableResponse(const Response &response)
{
    if (!response.has_playback_wagon_response())
        return;
    switch (response.playback_wagon_response().type_case()) {
    case PlaybackWagonResponse::kDisableWagonCnf:
        qCDebug(lcWagon) << "Wagon disabled";
        // After the forced disable that follows a reservation the mode is usually Disabled
        // already, and this passes without a signal.
        setRunMode(Disabled);
        break;
    case PlaybackWagonResponse::kDisableWagonRej:
        qCDebug(lcWagon) << "Disable wagon rejected:" << responseText(response).c_str();
        break;
    default:
        qCDebug(lcWagon) << "Invalid response to disable wagon request:" << responseText(response).c_str();
    }
}

// Takes the configuration as it was when the request was sent, because only that is known to be
// confirmed. If two requests are under way, each confirmation stores its own copy and the one
// handled last remains.
void DKWagon::handleConfigureResponse(const Response &response, const dornbeck::protobuf::Configuration &sent)
{
    if (!response.has_client_wagon_response())
        return;
    switch (response.client_wagon_response().type_case()) {
    case ClientWagonResponse::kConfigureWagonCnf:
        qCDebug(lcWagon) << "Configure wagon confirmed";
        // Until this point configuration() still returns the old contents; on a rejection they
        // stay and no signal is emitted.
        _pConfiguration->CopyFrom(sent);
        emit configurationChanged();
        break;
    case ClientWagonResponse::kConfigureWagonRej:
        qCDebug(lcWagon) << "Configure wagon rejected:" << responseText(response).c_str();
        break;
    default:
        qCDebug(lcWagon) << "Invalid response to configure wagon request:" << responseText(response).c_str();
    }
}

} // namespace KX
