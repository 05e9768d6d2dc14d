#pragma once

#include "wagon/logging/metainfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace kd::dornbeck::client_server_messages {
class WagonStatusCnf;
} // namespace kd::dornbeck::client_server_messages

namespace KX {

class DKServerConnection;

// One wagon of one wagon server as this client sees it. This form holds
// the wagon's id and records its status confirmations in the process-wide
// log store (LogManager): integer quantities as states, floating-point ones
// as values, under "Wagon/<id>/<quantity>", and registers once per process
// the meta information of those names.
//
// Threads: the wagon and the log store belong to the connections' thread;
// every member, the static ones included, is called there.
class DKWagon : public QObject
{
    Q_OBJECT
    // Controller discovery writes the address and version of its wagons.
    friend class DKServerConnection;

public:
    explicit DKWagon(quint32 wagonId, QObject *parent = nullptr);
    // A wagon of `connection`'s server, a QObject child of the connection;
    // `address` is its controller's address, `version` its controller's
    // version text (both may be empty until the controller is found).
    DKWagon(DKServerConnection *connection, quint32 wagonId, const QString &address, const QString &version);
    ~DKWagon() override;

    // The connection that owns the wagon, or null for a wagon made alone.
    DKServerConnection *connection() const { return _connection; }
    QString address() const { return _address; }
    QString version() const { return _version; }

    // The wagon's id on its server, fixed for the object's life.
    quint32 wagonId() const { return _wagonId; }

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

private:
    DKServerConnection *_connection = nullptr;
    quint32 _wagonId = 0;
    QString _address;
    QString _version;
    QString _logPrefix; // "Wagon/<id>/"
};

} // namespace KX
