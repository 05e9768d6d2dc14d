#pragma once

#include "wagon/dkwagonstatus.h"
#include "wagon/logging/metainfo.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>

class QTimer;

namespace dornbeck::protobuf {
class Configuration;
} // namespace dornbeck::protobuf

namespace kd::dornbeck::client_server_messages {
class Request;
class Response;
class SetQueModeReq;
class WagonStatusCnf;
} // namespace kd::dornbeck::client_server_messages

namespace KX {

class DKServerConnection;

// One wagon of one wagon server as this client sees it. It polls the
// wagon's status (every 40 ms while automatic polling is on) into its
// DKWagonStatus record, reserves the wagon for the connection's playback
// and switches its run mode, sends the one-shot wagon commands and holds
// the wagon's configuration. Every request goes through the owning
// connection's sendRequest in a fresh envelope addressed with the
// connection's client and playback names at the moment of sending; the
// reservation and the run mode change only on the server's confirmations.
// Rejections and unexpected replies are reported on the debug output only.
//
// Status confirmations are recorded in the process-wide log store
// (LogManager): integer quantities as states, floating-point ones as
// values, under "Wagon/<id>/<quantity>"; the meta information of those
// names is registered once per process.
//
// Threads: the wagon and the log store belong to the connections' thread;
// every member, the static ones included, is called there. The status
// mutex is held only while a confirmation is parsed into the record; status()
// takes and releases it, so it never returns while the record is refilled.
class DKWagon : public QObject
{
    Q_OBJECT
    // Controller discovery writes the address and version of its wagons.
    friend class DKServerConnection;

public:
    enum RunMode {
        Disabled = 0,
        FreeMode = 1,
        QueueMode = 2,
    };
    Q_ENUM(RunMode)

    // A wagon made alone, for its log names and status logging: it has no
    // connection and sends nothing.
    explicit DKWagon(quint32 wagonId, QObject *parent = nullptr);
    // A wagon of `connection`'s server (never null), a QObject child of the
    // connection; `address` is its controller's address, `version` its
    // controller's version text (both may be empty until the controller is
    // found). The status timer is made here and not started.
    DKWagon(DKServerConnection *connection, quint32 wagonId, const QString &address, const QString &version);
    ~DKWagon() override;

    // The connection that owns the wagon, or null for a wagon made alone.
    DKServerConnection *connection() const { return _pServer; }
    QString address() const { return _address; }
    QString version() const { return _version; }

    // The wagon's id on its server, fixed for the object's life.
    quint32 wagonId() const { return _wagonId; }
    // Whether the server confirmed a reservation for this client's playback.
    bool isReserved() const { return _reserved; }
    // The last run mode the server confirmed.
    RunMode runMode() const { return _runMode; }

    // The record of the last status confirmation (cleared until the first).
    const DKWagonStatus &status() const;
    // The configuration held by the client: empty at first, replaced by a
    // local set or by the server's confirmation of a sent one.
    const dornbeck::protobuf::Configuration &configuration() const;

    // Status polling: the timer's timeout sends a status request without
    // regard to earlier ones still unanswered; only stopping the timer or
    // deleting the wagon ends it.
    void startStatusTimer();
    void stopStatusTimer();
    // Starts or stops the timer when `on` differs from whether it runs.
    void setAutoRequestStatus(bool on);
    void requestStatus();

    // Reservation and run mode. Each returns false (or does nothing)
    // without any output when its precondition does not hold: reserve
    // needs the wagon unreserved; the others need it reserved, setFreeMode
    // a mode other than FreeMode, disableWagon `force` or a mode other than
    // Disabled, setQueueMode a request. setQueueMode sends a copy: the
    // caller keeps its request, unchanged.
    void reserve();
    void unreserve();
    bool setFreeMode();
    bool setQueueMode(const kd::dornbeck::client_server_messages::SetQueModeReq *request);
    bool disableWagon(bool force);

    // One-shot commands, sent on every call.
    void resetWagon();
    void restartWagon();
    void eStop();
    // x and y in metres, phi in degrees; sent as millimetres and radians.
    // A component that is not finite or too large for a float once scaled
    // sends nothing and writes a debug line.
    void setPosition(double x, double y, double phi);
    void setWagonOffset(double x, double y, double phi);

    // With `localOnly` the configuration is copied in at once and
    // configurationChanged emitted; otherwise a copy is sent and stored when
    // the server confirms it. Returns true.
    bool setConfiguration(const dornbeck::protobuf::Configuration &configuration, bool localOnly);
    // Reads a configuration file in the protobuf text format and passes it
    // to the form above; with `simulate` every control cabinet's bus is
    // simulated. False without output when the file cannot be opened; false
    // with the line "Error loading wagon configuration from "<path>"" when it
    // does not load (also when a string in it is not UTF-8). The held
    // configuration stays on failure.
    bool setConfiguration(const QString &path, bool localOnly, bool simulate);

    // "Wagon/<id>/<quantity>", e.g. Wagon/12/actual_position/x.
    QString logName(const QString &quantity) const;
    // "Wagon/%1/<quantity>", the name pattern of a quantity.
    static QString logWildcardName(const QString &quantity);
    // A sample under logName(quantity), kept by the store only when it
    // differs from the last one of that name.
    void logState(const QString &quantity, int state);
    void logValue(const QString &quantity, double value);
    // Records a status confirmation: the raw wire masks (not the packed
    // flags of DKWagonStatus), the positions, drive units and axes,
    // communication, queue and navigation status that it carries, battery,
    // pressure and following error. Its version, owner, lifts, locks and
    // laser reflections are not recorded.
    void logStatus(const kd::dornbeck::client_server_messages::WagonStatusCnf &status);

    // Meta information of a node of the path tree: `path` with a "/"
    // appended unless it ends with one, no parameter descriptions. Returns
    // the store's result.
    static bool setLogCategoryMetaData(const QString &path, QString name, const QString &description);
    // Meta information of a quantity's name pattern, its parameters the
    // wagon id's description followed by `params` in their order.
    static bool setLogMetaData(const QString &quantity, QString name, const QString &description);
    static bool setLogMetaData(const QString &quantity, QString name, const QString &description,
                               const QList<KX::MetaInfo::ParamInfo> &params);
    // Registers the meta information of every wagon log name the first
    // time it is called in the process; later calls do nothing, also after
    // the store's catalogue was cleared.
    static void setupLogMetaData();

signals:
    // After every status confirmation, also when nothing changed.
    void statusChanged(const DKWagonStatus &prevStatus, const DKWagonStatus &newStatus);
    void reservedChanged();
    void runModeChanged();
    // The content of the configuration was replaced.
    void configurationChanged();

private:
    void setupStatusTimer();
    // A fresh envelope with its group's addressing fields filled from the
    // connection's names and this wagon's id.
    kd::dornbeck::client_server_messages::Request clientWagonRequest() const;
    kd::dornbeck::client_server_messages::Request playbackWagonRequest() const;
    void send(kd::dornbeck::client_server_messages::Request &request,
              std::function<void(const kd::dornbeck::client_server_messages::Response &)> handler);
    // A reply handler that calls `handler` while the wagon exists.
    std::function<void(const kd::dornbeck::client_server_messages::Response &)>
    guardedHandler(void (DKWagon::*handler)(const kd::dornbeck::client_server_messages::Response &));
    // Reply handlers of the requests that refer to the wagon.
    void handleStatusResponse(const kd::dornbeck::client_server_messages::Response &response);
    void handleReserveResponse(const kd::dornbeck::client_server_messages::Response &response);
    void handleUnreserveResponse(const kd::dornbeck::client_server_messages::Response &response);
    void handleFreeModeResponse(const kd::dornbeck::client_server_messages::Response &response);
    void handleQueueModeResponse(const kd::dornbeck::client_server_messages::Response &response);
    void handleDisableResponse(const kd::dornbeck::client_server_messages::Response &response);
    void handleConfigureResponse(const kd::dornbeck::client_server_messages::Response &response,
                                 const dornbeck::protobuf::Configuration &sent);
    void setReserved(bool reserved);
    void setRunMode(RunMode mode);

    DKServerConnection *_pServer = nullptr;
    quint32 _wagonId = 0;
    QString _address;
    QString _version;
    DKWagonStatus _status;
    mutable QMutex _statusMutex;
    QTimer *_pStatusTimer = nullptr;
    bool _reserved = false;
    RunMode _runMode = Disabled;
    dornbeck::protobuf::Configuration *_pConfiguration = nullptr; // owned, never null
    QString _logPrefix;                                           // "Wagon/<id>/"
};

} // namespace KX
