#pragma once

#include "core/pendingedits.h"
#include "core/utils.h"
#include "io/iocommon.h"
#include "io/trackingformulas.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include <array>

class IOModbus;
namespace QMQTT {
class Client;
class Message;
} // namespace QMQTT

// An external IO device of the show: a Modbus TCP device, an MQTT device,
// a Pozyx tag network or a media position receiver, seen as an ordered
// list of datablocks of typed cells.
//
// Two roles, fixed at construction. The back-end instance (isClient false)
// owns the transport (a Modbus link thread, switched on for the Modbus
// protocols), polls its registers every 500 ms and tracks which parts of
// its status changed for the status delta. The front-end mirror has the
// same settings and datablocks, receives values through the status delta,
// has no transport and tracks no changes.
//
// Setters take a remote flag: true (a window on the mirror) only asks the
// back end with a client command; false applies the change and reports it
// with a server command. The column setters change the device at once and
// send the whole settings 250 ms after the last edit.
//
// Threads: the device lives in its show document's thread; every member,
// slot and timer is used there only. The Modbus link reaches it through
// queued signals.
class IO final : public QObject
{
    Q_OBJECT

public:
    // Tracking values of one cell: x, y, z, pitch, tilt, rotate. A value type
    // so that the signal can cross threads.
    using TrackingData = std::array<qint32, 6>;

    enum DigitalOutputMode { On = 0, Off = 1, MomentaryOn = 2, MomentaryOff = 3, Pulse = 4, NotUsed = 5 };

    // Device columns.
    enum Column {
        ColName = 0,
        ColType = 1,
        ColIp = 2,
        ColPort = 3,
        ColProtocol = 4,
        ColExpressionX = 5,
        ColExpressionR = 10
    };

    // The current value of one cell with its change flag.
    struct CellValue
    {
        bool changed = false;
        IOCommon::CellFormat format = IOCommon::Int16;
        bool boolValue = false;
        qint32 intValue = 0;
        TrackingData values{{0, 0, 0, 0, 0, 0}};
        // The template of the cell's entry in a status delta: its uuid text
        // and the keys, made at the first delta that lists the cell.
        QJsonObject status;
        // The end of the cell's entry in the status text: the uuid key, the
        // uuid's text and the closing brace, made when the cell is first
        // listed in m_statusOrder.
        QByteArray statusTail;
        // The cell's place in m_statusOrder while that is current.
        int statusIndex = -1;
    };

    // The output state of one cell and its two timers (children of the
    // device, property "uuid" = the cell's uuid text). raw holds the cell's
    // last tracking sample, from which its six values are computed.
    struct DigitalOutput
    {
        QUuid datablockUuid;
        QTimer *pulseTimer = nullptr; // momentary and pulsed outputs
        QTimer *delayTimer = nullptr; // delayed requests
        DigitalOutputMode mode = On;
        DigitalOutputMode nextMode = On;
        int pulseTime = 0; // s
        int nextPulseTime = 0;
        bool value = false;
        bool pending = false; // first phase applied, its timer runs
        bool active = false;  // the request reached its final state
        TrackingData raw{{0, 0, 0, 0, 0, 0}};
    };

    static constexpr int PollInterval = 500;  // ms, register poll
    static constexpr int SettingsDelay = 250; // ms, coalesced settings
    static constexpr int LinkPeriod = 25;     // ms, Modbus link pass period
    static constexpr int MqttRetry = 500;     // ms, connecting again while the client is busy
    static constexpr int MinimumPulse = 1;    // s, shortest period of a pulsed output
    static constexpr int MaxTagIdLength = 128;

    // A fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    IO(QObject *parent, const QString &name, bool isClient, const QString &ip, int port,
       const QString &uuidText);
    ~IO() override;

    // Null when "name", "uuid", "ip" (strings) or "port" (number) is missing.
    static IO *fromJson(const QJsonObject &json, bool isClient, QObject *parent);
    QJsonObject toJson() const;
    static IO *findByUuid(const QUuid &uuid, QList<IO *> *list);

    static QString digitalOutputModeLabel(int mode);
    static QString digitalOutputModeToString(int mode);
    static DigitalOutputMode digitalOutputModeFromString(const QString &key);
    static DigitalOutputMode digitalOutputModeFromIndex(int index);
    static int indexFromDigitalOutputMode(int mode);

    // --- settings (columns) ---
    QVariant getInformation(int column) const;
    void setInformation(int column, const QVariant &value, bool remote);
    void setDatablockInformation(int column, const QVariant &value, const QUuid &datablockUuid, bool remote);
    void setCellInformation(int column, const QVariant &value, const QUuid &datablockUuid,
                            const QUuid &cellUuid, bool remote);
    // Coalesces the settings send after a change of the setting key (a
    // column, or datablock and cell uuids with their column); a user edit
    // in a mirror (remote) is kept until it went out.
    void startSettingsTimer(bool remote, const QString &key);
    void applyProtocol(IOCommon::Protocol protocol);
    void setProtocolDefaults(IOCommon::Protocol protocol);
    // This device takes the source's settings and copies of its datablocks
    // (new datablock uuids, the same cell uuids); the name stays.
    void copySettings(IO *source);
    void closeConnections();
    // Closes the transport and deletes the device (deferred). Never waits
    // for the link thread: the link deletes itself once it has finished.
    void shutdown();

    // --- read access ---
    QUuid getUuid() const { return m_uuid; }
    bool isClient() const { return m_isClient; }
    IOCommon::Protocol protocol() const { return m_protocol; }
    bool isModbus() const { return IOCommon::isModbus(m_protocol); }
    bool isMqtt() const { return IOCommon::isMqtt(m_protocol); }
    bool isTracking() const { return IOCommon::isTracking(m_protocol); }
    const IOCommon::DatablockList &datablocks() const { return m_datablocks; }
    QList<QUuid> getDatablocks() const;
    QList<QUuid> getCells(const QUuid &datablockUuid) const;
    QVariant getDatablockInformation(int column, const QUuid &datablockUuid) const;
    QVariant getCellInformation(int column, const QUuid &datablockUuid, const QUuid &cellUuid) const;
    QVariant getCellInformationByUuid(int column, const QUuid &cellUuid) const;
    bool isDatablockWritable(const QUuid &datablockUuid) const;
    bool isCellWritable(const QUuid &cellUuid) const;
    void getCellNames(int formatMask, QHash<QString, QUuid> *cells) const;
    // The value record of a cell; null when the device has no such cell.
    const CellValue *cellValue(const QUuid &cellUuid) const;
    QString statusText() const { return m_statusText; }
    Utils::StatusLevel statusLevel() const { return m_statusLevel; }
    bool isDiscovering() const { return m_discoverEnabled; }
    // The back end's Modbus link; null on a mirror and after shutdown.
    IOModbus *modbusLink() const { return m_modbusLink; }
    // The back end's MQTT client; null on a mirror and after shutdown.
    QMQTT::Client *mqttClient() const { return m_mqttClient; }

    // --- digital outputs (back end; a mirror only asks with remote true) ---
    // mode: an IO::DigitalOutputMode; any other value acts as Not Used.
    // Pulse time and delay in s; a pulse time counts in whole seconds. With
    // remote set only sends "io-digital-output" (without the delay).
    void setDigitalOutput(const QUuid &cell, int mode, double pulseTime, double delay, bool remote);
    bool getDigitalOutputActive(const QUuid &cell) const;
    void applyDigitalOutput(const QUuid &cell);
    void stopDigitalOutputTimer(const QUuid &cell);
    void createCellTimers(const QUuid &datablockUuid, const QUuid &cellUuid);
    void removeCellTimers(const QUuid &cellUuid);
    // The output record of a cell; null when the device has no such cell.
    const DigitalOutput *digitalOutput(const QUuid &cellUuid) const;

    // --- MQTT, Pozyx and tracking inputs (back end) ---
    void processMqttMessage(const QMQTT::Message &message);
    // Applies one sample of a tag; true when any cell's six values changed.
    bool updateTrackingData(const QString &tagId, IOCommon::CellFormat format, int x, int y, int z, int p,
                            int t, int r);
    // Value index (0 to 5) of the cell from its raw values; true when it changed.
    bool evaluateExpression(const QUuid &cell, int index);
    void reevaluateExpressions();

    // --- structure and commands ---
    QUuid newDatablock(bool remote);
    // Takes ownership of the datablock (also when it is refused or remote).
    QUuid addDatablock(IOCommon::Datablock *datablock, bool remote);
    // The uuids are taken by value: a caller may pass those of the very
    // datablock or cell these calls delete.
    void removeDatablock(QUuid datablockUuid, bool remote);
    QUuid newCell(const QUuid &datablockUuid, bool remote);
    // Takes ownership of the cell; a null uuid when it is not kept.
    QUuid addCell(const QUuid &datablockUuid, IOCommon::Cell *cell);
    void removeCell(QUuid datablockUuid, QUuid cellUuid, bool remote);
    void setDiscover(bool enable, bool remote);
    void stop(bool remote);

    // Consumes the change flags only with all false.
    QJsonObject statusToJson(bool all);
    // The same status as compact JSON text appended to out (the bytes Qt's
    // compact writer gives for statusToJson(all)), the flags consumed alike;
    // false, and nothing appended, when the status is {}. Written straight
    // from the values: no object per cell.
    bool appendStatusText(bool all, QByteArray &out);
    void statusFromJson(const QJsonObject &status);

    // --- registers ---
    // Registers the datablock occupies under the device's protocol.
    int registerCount(const IOCommon::Datablock *datablock) const;
    // Sets the cells whose registers are all in values; returns the count.
    int mapRegistersToCells(const IOCommon::Datablock *datablock, const QVector<qint32> &values);
    // The datablock's register image from the cell values, one per register.
    QVector<qint32> makeWriteRegisters(const IOCommon::Datablock *datablock) const;
    // Queues a write of the datablock's register image (back end, Modbus,
    // writable block); false when nothing was queued.
    bool writeDatablock(const QUuid &datablockUuid);

signals:
    void datablockAdded(QUuid datablockUuid);
    void datablockRemoved(QUuid datablockUuid);
    void cellAdded(QUuid datablockUuid, QUuid cellUuid);
    void cellRemoved(QUuid datablockUuid, QUuid cellUuid);
    void settingsChanged(IO *me);
    void statusUpdate(IO *me);
    void cellUpdate(QUuid cell);
    void infoUpdate(IO *me);
    void cellTrackingDataUpdate(QUuid cellId, IO::TrackingData arrayInt);
    void positionChanged(IO *me);
    void loadChanged(IO *me);
    void onTarget(IO *me);
    void error(IO *me);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    // Events of the transport, for the show's internal log.
    void log(QString from, QString to, QString data);

public slots:
    void pulseTrigger();
    void delayTrigger();
    void sendLocalSettings();
    void sendRemoteSettings();
    void connectionChanged(bool connected);
    // Applies the "io-" commands of the show protocol; the link's own
    // register reports are not among them.
    void processMessageFromRemote(QString command, QJsonObject dataObject);
    void loadRegisters();

private slots:
    // Reports of this device's own Modbus link.
    void receiveRegisters(QString command, QJsonObject dataObject);
    void onWriteDropped(QString datablockUuid);
    // The link's connection state, taken only while the device speaks
    // Modbus: an inactive link's thread may report late, after the MQTT
    // client of an MQTT or Pozyx device has connected.
    void onModbusConnectionChanged(bool connected);
    void connectToMQTT();
    void onMqttConnected();
    void onMqttDisconnected();

private:
    struct Placement; // where the cell walk puts one cell
    QVector<Placement> layout(const IOCommon::Datablock *datablock) const;
    bool controlTechniques() const { return m_protocol == IOCommon::ModbusControlTechniques; }
    // False when one request cannot carry the datablock (size, unit or
    // register out of range); the reason is logged once until it changes.
    bool checkRequestFits(const IOCommon::Datablock *datablock, int count, bool write);

    void applySettings(const QJsonObject &data);
    void onInfoUpdate();
    void onCellUpdate(QUuid cell);
    // Sends an applied output's value: Modbus write of its datablock or
    // MQTT message; clears active when nothing could be sent.
    void sendDigitalOutput(const QUuid &cell);
    void onMqttReceived(const QMQTT::Message &message);
    bool publishOutput(const IOCommon::Datablock *datablock, bool value);
    void processMqttValue(const QMQTT::Message &message);
    void processPozyx(const QByteArray &payload);
    // All six values of the cell from its raw values; true when any changed.
    bool evaluateCell(const QUuid &cell);
    void subscribeTopic(const QString &topic);
    void unsubscribeTopic(const QString &topic, const IOCommon::Datablock *except);
    // A cell uuid of the datablock is null, repeated or held by the device already.
    bool holdsAnyCell(const IOCommon::Datablock *datablock) const;
    QJsonObject uuidData() const;
    // Lists the cells in the hash's walk order anew, their change flags as bits.
    void makeStatusOrder();

    QString m_statusText = QStringLiteral("--");
    Utils::StatusLevel m_statusLevel = Utils::StatusOffline;
    QHash<QUuid, CellValue> m_cellValues;
    // The cells in the order the hash walks them, with a bit per place set
    // when the cell changed, so that the status text visits the changed
    // cells alone, in the order the status object lists them. A cell added
    // or removed may change the walk's order: the list is made anew before
    // its next use. Hash nodes stay where they are until removed.
    QVector<CellValue *> m_statusOrder;
    QVector<quint64> m_statusChangedBits;
    bool m_statusOrderStale = true;
    // The device's uuid as a JSON string, kept for the status text.
    QUuid m_statusTextUuid;
    QByteArray m_statusTextUuidText;
    QTimer m_settingsTimer;
    QMetaObject::Connection m_settingsConnection;
    PendingEditsOf<QString> m_pendingEdits; // user edits not yet sent (mirror only)
    bool m_discoverEnabled = false;
    bool m_infoChanged = false;
    bool m_cellsChanged = false;
    QString m_ip;
    int m_port = 0;
    IOCommon::Protocol m_protocol = IOCommon::Modbus;
    TrackingFormulas m_formulas; // the six expressions; evaluated on the back end
    QString m_name;
    QString m_type;
    QUuid m_uuid;
    IOCommon::DatablockList m_datablocks;  // owned
    IOModbus *m_modbusLink = nullptr;      // back end only; deletes itself after shutdown
    QMQTT::Client *m_mqttClient = nullptr; // back end only, child of the device
    QTimer *m_registerTimer = nullptr;     // back end only
    QTimer m_mqttRetry;                    // single shot: connectToMQTT again
    QHash<QUuid, DigitalOutput> m_digitalOutputs;
    bool m_isClient = false;
    QHash<QUuid, QString> m_refusedBlocks; // datablock -> why it is not polled or written
};

Q_DECLARE_METATYPE(IO::TrackingData)
