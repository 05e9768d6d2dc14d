#pragma once

#include "wagon/logging/metainfo.h"
#include "wagon/wagonstreamreader.h"

#include "ClientServerMessages.pb.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <queue>
#include <string>
#include <vector>

class QTimer;
class QTcpSocket;
class QUdpSocket;

namespace google::protobuf {
class Message;
}

namespace kd::dornbeck::client_server_messages {
class Request;
class Response;
class Response_ClientRequestRej;
class RegisterClientCnf;
class RegisterClientRej;
class UnregisterClientCnf;
class UnregisterClientRej;
class ServerStatusCnf;
class ScanForControllersCnf;
class ScanForControllersRej;
} // namespace kd::dornbeck::client_server_messages

namespace KX {

class DKWagon;

// A connection of the client to one wagon server. Requests go out as one
// frame per UDP datagram on a UDP socket connected to the server; replies
// come in on that socket and on a TCP connection to the server, whose
// state is the state of the link. Every request carries a sequence number;
// the reply with that number goes to the handler stored with the request.
//
// When the TCP link comes up the client registers under the application's
// name; while registered it asks for the server's status once a second and
// keeps one DKWagon (a QObject child) per wagon id the server offers.
//
// Frames: a 32-bit big-endian payload length, the serialized message and a
// big-endian CRC-32 of both; an inbound frame may hold several records
// before its one checksum. The codec members are const and touch no state.
//
// Reply handlers are kept at most handlerLifetimeMs after their request and
// at most maximumHandlers at once (the oldest go first); a dropped handler
// is called once with an empty Response, which no handler takes for its
// confirmation or rejection.
//
// Thread: every member runs on the thread that owns the connection.
class DKServerConnection : public QObject
{
    Q_OBJECT

public:
    enum State {
        Disconnected = 0,
        Connected = 1,
        Connecting = 2,
        Disconnecting = 3,
        Registering = 4,
        Unregistering = 5,
        Registered = 6,
    };
    Q_ENUM(State)

    // The last status a wagon server reported.
    struct ServerStatus
    {
        bool serverOk = false;
        bool virtualMode = false;
        bool isMaster = false;
        bool emergencyStopped = false;
        QString version;
        QString installation;
        quint32 nrOfMessages = 0;
        std::vector<quint32> availableWagons;
        QStringList triggeredEstops;

        ~ServerStatus();
        bool operator!=(const ServerStatus &other) const;
    };

    // A wagon controller as the last scan reply that named it reported it.
    struct ControllerInfo
    {
        qint64 lastSeen = 0; // ms since 1970-01-01 00:00 UTC
        QString address;
        QString version;
        quint32 wagonIdOnServer = 0;
    };

    using Request = kd::dornbeck::client_server_messages::Request;
    using Response = kd::dornbeck::client_server_messages::Response;
    using ResponseCallback = std::function<void(const Response &)>;
    // Receives the payload of one record of a decoded frame.
    using RecordHandler = std::function<void(const QByteArray &)>;

    // A reply handler is dropped this long after its request went out.
    static constexpr qint64 handlerLifetimeMs = 5000;
    // At most this many reply handlers are kept at once.
    static constexpr int maximumHandlers = 4096;
    // The auto-joystick's period.
    static constexpr int autoJoystickIntervalMs = 50;
    // The auto-joystick lets go of the deadman (zero speeds, motion not
    // allowed) once setNextJoyStick has not been called for this long.
    static constexpr qint64 autoJoystickHoldMs = 500;

    explicit DKServerConnection(QObject *parent = nullptr);
    // Disconnects (unregistering first, waiting up to 2000 ms for the reply).
    ~DKServerConnection() override;

    // Starts connecting the TCP socket to (address, tcpPort), each address
    // of a host name in turn; once it stands, the UDP socket is connected to
    // udpPort on the address it reached. Refused unless the TCP socket is
    // unconnected.
    void connectToServer(const QString &address, int udpPort, int tcpPort);
    // Unregisters first when registered (waiting up to 2000 ms for the
    // reply while running the thread's events), then closes both sockets
    // when the TCP link is up; otherwise nothing.
    void disconnectFromServer();
    bool isConnected() const;
    // Always false: requests go out as UDP datagrams.
    bool isUsingTcp() const;

    // Registers under `clientName` (the application's name when empty).
    // Only while the TCP link is up and no name is registered or registering.
    void registerClient(const QString &clientName = QString());
    // Sends the unregister request when registered.
    void unregisterClient();

    // Frames and writes `message`; false when the socket refused the write.
    bool sendMessage(const google::protobuf::Message &message, bool useTcp);
    // Stamps the next sequence number into `request` (the number is used up
    // whether or not the request goes out), sends it and keeps `callback`
    // (unless empty) until the reply with that number comes or the handler
    // is dropped. False when the number still has a handler or the write
    // failed.
    bool sendRequest(Request &request, bool useTcp, ResponseCallback callback);
    // Dispatches one parsed reply; false when nothing took it.
    bool processResponse(const Response &response);
    // Decodes one datagram and processes its records; the decoder's result.
    bool processPacket(const QByteArray &datagram);

    State state() const { return _state; }
    QString serverAddress() const { return _serverAddress; }
    const ServerStatus &serverStatus() const { return _serverStatus; }
    // The name registered or registering, empty when neither.
    QString clientName() const { return QString::fromStdString(_clientName); }
    QString groupName() const { return QString::fromStdString(_groupName); }
    QString playbackName() const { return QString::fromStdString(_playbackName); }
    // Reply handlers kept now.
    int pendingResponseCount() const { return int(_responseCallbacks.size()); }

    // Status polling and the wagon list.
    void startKeepAliveTimer();
    void stopKeepAliveTimer();
    bool isKeepAliveRunning() const;
    void requestServerStatus();
    // One keep-alive message without a reply handler, in any state.
    void sendKeepAlive();
    // Brings the wagon list in line with the stored status's wagon ids.
    void checkServerWagons();
    DKWagon *addWagon(quint32 wagonId, const QString &address, const QString &version);
    bool removeWagon(quint32 wagonId);
    void clearWagons();
    bool hasWagon(quint32 wagonId) const;
    DKWagon *wagon(quint32 wagonId) const;
    // The wagon of lowest id whose address equals `address`, or null.
    DKWagon *wagonWithAddress(const QString &address) const;
    // The smallest id from 1 up that holds no wagon.
    quint32 firstAvailableWagonId() const;
    QList<quint32> wagonIds() const { return _wagons.keys(); }

    // Controller discovery. A scan of the addresses 10.11.x.y for x from
    // thirdOctetFrom to thirdOctetTo and y from fourthOctetFrom to
    // fourthOctetTo goes out as requests of at most two x values each, one
    // after the reply to the one before; exactly one
    // scanForControllersFinished ends a started scan (a reply handler that
    // is dropped unanswered ends it with false). Only while registered.
    void scanForControllers(uchar thirdOctetFrom, uchar thirdOctetTo, uchar fourthOctetFrom,
                            uchar fourthOctetTo);
    // Sends the front request of a running scan.
    void checkNextScanRequest();
    // Records every controller of a scan reply and matches it with the
    // wagons: a controller no wagon knows gets a wagon of the id derived
    // from its address (third part * 1000 + fourth part) and a bind request.
    void processScanForControllersConfirmation(
        const kd::dornbeck::client_server_messages::ScanForControllersCnf &cnf);
    // Ends the running scan with false.
    void processScanForControllersRejection(
        const kd::dornbeck::client_server_messages::ScanForControllersRej &rej);
    bool hasDiscoveredController(const QString &address) const;
    // The record of a discovered controller (a default one when unknown).
    ControllerInfo discoveredController(const QString &address) const;
    // True while a scan runs (its requests are queued).
    bool isScanning() const { return !_scanRequests.empty(); }
    // Asks the server to bind `wagonId` to the controller at `address`; the
    // reply is only written to the debug output.
    void bindIdToWagon(const QString &address, quint32 wagonId);

    // Server commands. restartServer only while registered; systemEStop
    // (global group) in any state; the others send in any state.
    void setVirtual(bool on);
    void restartServer();
    void disableAllWagons();
    void requestMessages();
    void systemEStop();
    void systemReset();

    // The joystick of the client's playback: four speeds (sent in
    // thousandths, truncated toward zero) and the deadman. A speed that is
    // not finite or whose thousandths lie outside the signed 32-bit range
    // sends nothing (debug line).
    void setJoyStick(double speed1, double speed2, double speed3, double speed4, bool deadman);
    // The speeds the auto-joystick sends; refused (kept as they were, with
    // a debug line) when setJoyStick would refuse them.
    void setNextJoyStick(double speed1, double speed2, double speed3, double speed4);
    // While on and registered, the last speeds of setNextJoyStick go out
    // every 50 ms with the deadman held; once setNextJoyStick has not been
    // called for autoJoystickHoldMs (or never was), zero speeds go out with
    // the deadman released until the next call.
    void setAutoJoystick(bool on);
    void updateJoyStickTimer();
    bool autoJoystick() const { return _autoJoystick; }

    // "ServerConnection/<server address>/<quantity>".
    QString logName(const QString &quantity) const;
    // "ServerConnection/%1/<quantity>".
    static QString logWildcardName(const QString &quantity);
    void logState(const QString &quantity, int value);
    void logValue(const QString &quantity, double value);
    // Records the raw status mask and the number of messages.
    void logStatus(const kd::dornbeck::client_server_messages::ServerStatusCnf &reply);
    // Registers the connection's log meta information once per process.
    static void setupLogMetaData();
    static bool setLogCategoryMetaData(const QString &path, QString name, const QString &description);
    static bool setLogMetaData(const QString &quantity, QString name, const QString &description);
    static bool setLogMetaData(const QString &quantity, QString name, const QString &description,
                               const std::vector<KX::MetaInfo::ParamInfo> &parameters);

    // The frame of `message` (8 + L bytes for L serialized bytes), or an
    // empty string when the message serializes to no bytes.
    std::string encodeMessage(const google::protobuf::Message &message) const;

    // Checks the frame in `data` and calls `handler` (unless empty) once
    // per record, in order, with its payload. False without a debug line
    // when `data` holds less than 8 bytes or less than its first record
    // (not complete yet); false with a debug line, handing nothing on, when
    // the checksum differs; false with a debug line when a record length
    // runs past the checksum (the records before it are handed on). True
    // when every record was handed on. Position sums are 64-bit: a length
    // near 2^32 never turns the walk back.
    bool decodeMessages(const QByteArray &data, const RecordHandler &handler) const;

    // The first four bytes of `data` in host byte order, without any swap;
    // missing bytes of a shorter `data` read as 0.
    quint32 castToUint32(const QByteArray &data) const;

    // Always true: the hosts this runs on are little-endian.
    bool isLittleEndian() const;

signals:
    void stateChanged(KX::DKServerConnection::State oldState, KX::DKServerConnection::State newState);
    void serverStatusChanged(KX::DKServerConnection::ServerStatus status);
    void wagonsWillChange();
    void wagonsChanged();
    void connectToServerStarted(const QString &address, int udpPort, int tcpPort);
    void connectToServerFinished(bool success, const QString &errorMsg = QString());
    void disconnectedFromServer(const QString &errorMsg = QString());
    void registerClientStarted(const QString &clientName);
    void registerClientFinished(const QString &clientName, bool success, const QString &errorMsg = QString());
    void unregisterClientStarted(const QString &clientName);
    void unregisterClientFinished(const QString &clientName, bool success,
                                  const QString &errorMsg = QString());
    void scanForControllersStarted(uchar thirdOctetFrom, uchar thirdOctetTo, uchar fourthOctetFrom,
                                   uchar fourthOctetTo);
    void scanForControllersFinished(bool success, const QString &errorMsg = QString());
    void newControllerFound(const QString &address, const QString &version, uint wagonIdOnServer);
    void controllerUpdated(const QString &address, const QString &version, uint wagonIdOnServer);

private:
    struct PendingResponse
    {
        ResponseCallback callback;
        qint64 sentAtMs = 0;
        quint64 serial = 0;
    };

    void setState(State state);
    void setupKeepAliveTimer();
    void setupUdpSocket();
    void setupTcpSocket();
    void processPendingDatagrams();
    void processPendingTcpData();
    // Parses and processes one record's payload.
    void processRecord(const QByteArray &record);
    void handleTcpStateChanged(int socketState);
    void handleUdpError(int error);
    void handleTcpError(int error);
    void handleConnected();
    void handleUnconnected();
    void handleClientUnregistered();
    void
    processRegisterClientConfirmation(const kd::dornbeck::client_server_messages::RegisterClientCnf &cnf);
    void processRegisterClientRejection(const kd::dornbeck::client_server_messages::RegisterClientRej &rej);
    void
    processUnregisterClientConfirmation(const kd::dornbeck::client_server_messages::UnregisterClientCnf &cnf);
    void
    processUnregisterClientRejection(const kd::dornbeck::client_server_messages::UnregisterClientRej &rej);
    void
    processClientRequestRejection(const kd::dornbeck::client_server_messages::Response_ClientRequestRej &rej);
    void handleServerStatusResponse(const Response &response);
    // Drops the handlers past their lifetime and those evicted by the
    // bound, calling each once with an empty Response.
    void expireResponseCallbacks();
    void scheduleExpiry();
    void registeredAfterDrop(quint32 sequenceNumber);
    // The reply to the scan request with `sequenceNumber`.
    void handleScanResponse(quint32 sequenceNumber, const Response &response);
    // Ends the running scan (when one runs) with `success` and `errorMsg`.
    void finishScan(bool success, const QString &errorMsg);
    // bindIdToWagon; `addedWagon`: discovery made the wagon of this id and
    // address before the bind, and removes it again when the bind is refused.
    void sendBindRequest(const QString &address, quint32 wagonId, bool addedWagon);
    void handleBindResponse(const QString &address, quint32 wagonId, bool addedWagon,
                            const Response &response);
    void autoJoystickTick();
    void log(int level, const QString &text) const;

    State _state = Disconnected;
    QString _serverAddress;
    int _udpPort = -1;
    int _tcpPort = -1;
    quint32 _nextSequenceNumber = 0;
    std::map<quint32, PendingResponse> _responseCallbacks;
    QUdpSocket *_pUdpSocket = nullptr;
    QTcpSocket *_pTcpSocket = nullptr;
    WagonStreamReader _tcpReceiveBuffer;
    std::string _clientName;
    std::string _groupName;
    std::string _playbackName;
    QTimer *_pKeepAliveTimer = nullptr;
    ServerStatus _serverStatus;
    std::queue<Request> _scanRequests;
    QMap<quint32, DKWagon *> _wagons;

    // The handlers in the order their requests went out (sequence number,
    // serial); entries whose handler already ran are skipped when reached.
    std::deque<std::pair<quint32, quint64>> _responseOrder;
    std::vector<std::pair<quint32, PendingResponse>> _evictedResponses;
    quint64 _nextResponseSerial = 1;
    QElapsedTimer _clock;
    QTimer *_pExpiryTimer = nullptr;
    bool _expiryQueued = false;
    // The sequence number of the register request in flight.
    quint32 _registerSequenceNumber = 0;
    bool _registerPending = false;
    // Set when the TCP link drops: the next status reply rebuilds the wagons.
    bool _wagonsStale = false;

    // Controller discovery and the joystick.
    QMap<QString, ControllerInfo> _discoveredControllers;
    QTimer *_pAutoJoyStickTimer = nullptr;
    bool _autoJoystick = false;
    std::array<double, 4> _nextJoyStick{{0, 0, 0, 0}};
    // Restarted by every accepted setNextJoyStick; invalid before the first.
    QElapsedTimer _nextJoyStickAge;
};

} // namespace KX

Q_DECLARE_METATYPE(KX::DKServerConnection::ServerStatus)
