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

    QJsonObject toJson() const;
    QJsonObject statusToJson(bool all);
    void statusFromJson(const QJsonObject &status);

signals:
    void cellTrackingDataUpdate(QUuid cellId, IO::TrackingData arrayInt);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

private:
    QString m_name;
    QString m_ip;
    int m_port = 0;
    QString m_protocolKey;
    QUuid m_uuid;
    bool m_discover = false;
};

Q_DECLARE_METATYPE(IO::TrackingData)
