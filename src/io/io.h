#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <array>

// An external IO device with datablocks of cells.
// Currently holds only what the show document and the items container use:
// identity, name, address, port, protocol key, the discover flag and the
// tracking signal.
class IO final : public QObject
{
    Q_OBJECT
public:
    // Tracking values of one cell: x, y, z, pitch, tilt, rotate. A value type
    // so that the signal can cross threads.
    using TrackingData = std::array<qint32, 6>;

    // What a request does to a digital output.
    enum DigitalOutputMode {
        OutputOn = 0,
        OutputOff = 1,
        OutputTOn = 2,
        OutputTOff = 3,
        OutputTPulse = 4,
        OutputNotUsed = 5
    };

    // Fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    IO(QObject *parent, const QString &name, bool clientMode, const QString &ip, int port,
       const QString &uuidText);

    static IO *fromJson(const QJsonObject &json, bool clientMode, QObject *parent);
    static IO *findByUuid(const QUuid &uuid, QList<IO *> *list);

    QUuid getUuid() const { return m_uuid; }
    // 0 name, 2 IP address, 4 protocol key.
    QVariant getInformation(int column) const;
    void getCellNames(int formatMask, QHash<QString, QUuid> *cells) const;

    // Copies the source's address, port and protocol.
    void copySettings(IO *source);
    // Applies the device's own "io-" commands; others are ignored.
    void processMessageFromRemote(const QString &command, const QJsonObject &data);
    // With remote set only sends "io-discover" {"uuid", "enable"};
    // otherwise switches tag discovery on or off.
    void setDiscover(bool enable, bool remote);
    bool isDiscovering() const { return m_discover; }
    void closeConnections();
    // Closes the links and deletes the device (deferred).
    void shutdown();

    // "on", "off", "t-on", "t-off", "t-pulse"; "not-used" for any other value.
    static QString digitalOutputModeToString(int mode);
    // The value of one of those texts (case-sensitive); 5 for any other text.
    static int digitalOutputModeFromString(const QString &text);
    // With remote set only sends "io-digital-output" {"uuid", "cell-uuid",
    // "mode", "pulse-time"}; otherwise applies the request to the output of
    // that cell and emits onTarget. First form: the state flag is set at
    // once (on and t-on set it, off, t-off and t-pulse clear it, not-used
    // keeps it); the switching, pulse and delay timers and the write to the
    // device come with the IO links.
    void setDigitalOutput(const QUuid &cell, int mode, double pulseTime, double delay, bool remote);
    // The state flag of that cell's digital output; false when none is held.
    bool getDigitalOutputActive(const QUuid &cell) const;

    QJsonObject toJson() const;
    QJsonObject statusToJson(bool all);
    void statusFromJson(const QJsonObject &status);

signals:
    void cellTrackingDataUpdate(QUuid cellId, IO::TrackingData arrayInt);
    // A digital output request has been applied.
    void onTarget(IO *io);
    void error(IO *io);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

private:
    QString m_name;
    QString m_ip;
    int m_port = 0;
    QString m_protocolKey;
    QUuid m_uuid;
    bool m_discover = false;
    QHash<QUuid, bool> m_outputActive; // digital output state flags by cell
};

Q_DECLARE_METATYPE(IO::TrackingData)
