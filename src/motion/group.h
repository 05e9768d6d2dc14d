#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class Device;

// A named set of devices that the back end supervises together: it follows
// the members' positions, loads and status and quick-stops all of them when
// the spread of their positions exceeds the tolerance or their summed load
// leaves the window [underload, overload] (group_supervision.cpp).
//
// Roles: the back-end copy (client mode off) follows its members and stops
// them while active; a front-end mirror never computes and never stops, and
// takes its status values from the status transfer only.
//
// Setters take remote last: set, they only send the command to the back end;
// clear, they store the value without comparing it (every call counts),
// emit settingsChanged and then the command to the front ends.
//
// Units: tolerance, position and delta in the members' unit (mm or cdeg);
// loads in kg.
//
// Thread: lives in the thread of its show document; the members' signals
// reach it there; no locks.
class Group final : public QObject
{
    Q_OBJECT
public:
    // Fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    // devices: the container's list of all devices (not owned), where
    // "device-uuid" values are looked up.
    Group(QObject *parent, const QString &name, bool clientMode, QList<Device *> *devices,
          const QString &uuidText);

    // A group from its settings JSON, or null (with a message) when "name",
    // "uuid", "tolerance", "overload", "underload", "active" or "devices" is
    // missing or of another type. Members that name no device are skipped.
    static Group *fromJson(const QJsonObject &json, bool clientMode, QList<Device *> *devices,
                           QObject *parent);

    QUuid uuid() const { return m_uuid; }
    QString name() const { return m_name; }
    double tolerance() const { return m_tolerance; }
    double overload() const { return m_overload; }
    double underload() const { return m_underload; }
    double blockValue() const { return m_blockValue; }
    double blockOffset() const { return m_blockOffset; }
    bool isActive() const { return m_active; }
    bool isBlockActive() const { return m_blockActive; }
    bool allowMovement() const { return m_allowMovement; }
    bool isInZone() const { return m_inZone; }
    bool isClientMode() const { return m_clientMode; }
    // Status values.
    double delta() const { return m_delta; }
    double position() const { return m_position; }
    double load() const { return m_load; }
    int statusLevel() const { return m_statusLevel; }
    QString info() const { return m_info; }
    // The members in the order of addition (a copy).
    QList<Device *> devices() const { return m_members; }
    // The member names in member order, each followed by one blank.
    QString deviceNames() const;

    // "group-set-name" ... "group-set-allow-movement" (see group.cpp).
    void setName(const QString &name, bool remote);
    void setTolerance(double tolerance, bool remote);
    void setOverload(double overload, bool remote);
    void setUnderload(double underload, bool remote);
    void setBlockValue(double blockValue, bool remote);
    void setBlockOffset(double blockOffset, bool remote);
    void setActive(bool active, bool remote);
    void setBlockActive(bool blockActive, bool remote);
    void setAllowMovement(bool allowMovement, bool remote);

    // False, and nothing sent, for null or a device that is already a
    // member. Remote: only "group-add-device" to the back end. Otherwise
    // appends it, follows it (back end), emits settingsChanged and the
    // command.
    bool addDevice(Device *device, bool remote);
    // False for null. Remote: only "group-remove-device" (also for a
    // non-member). Otherwise false for a non-member; else removes it, stops
    // following it, emits settingsChanged and the command.
    bool removeDevice(Device *device, bool remote);

    // Emits settingsChanged when the flag changes; sends no command.
    void setInZone(bool inZone);
    // Before the group goes: it stops following its members and recomputes
    // nothing more, so that taking its members out stops none of them.
    void endSupervision();

    // The nine setter commands and "group-add-device" / "group-remove-device"
    // {"device-uuid"}, each applied locally when its key has the right JSON
    // type (numbers also finite); anything else changes nothing.
    void processMessageFromRemote(const QString &command, const QJsonObject &data);

    // The settings JSON: all eleven keys.
    QJsonObject toJson() const;
    // "uuid", "position", "delta", "load", "status" (the info text) and
    // "info" (the level's name); {} when nothing changed and all is false.
    // all = false clears the changed flag; all = true leaves it.
    QJsonObject statusToJson(bool all);
    // Mirror: applies the six keys (numbers truncated to integers).
    void statusFromJson(const QJsonObject &status);

signals:
    void settingsChanged(Group *device);
    void statusChanged(Group *device);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    // A supervision stop: one line per stopping event (cause and value).
    void log(QString from, QString to, QString data);

public slots:
    // Supervision (back end; group_supervision.cpp). positionChanged
    // recomputes mean and spread, loadChanged the summed load, and
    // statusAlarmsChanged the level and info text; the first two stop the
    // members of an active group when a new value leaves its limits.
    // refreshData recomputes all three for every member.
    void refreshData(Group *group);
    void positionChanged(Device *device);
    void loadChanged(Device *device);
    void statusAlarmsChanged(Device *device);

private:
    QJsonObject payload(const QString &key, const QJsonValue &value) const;
    // Stores nothing itself: emits settingsChanged and the server command,
    // or only the client command when remote.
    template <typename T>
    void applySetting(T &field, const T &value, const char *command, const char *key, bool remote);
    void follow(Device *device);
    void unfollow(Device *device);
    // Quick-stops every member in member order and logs the cause once.
    void stopMembers(const QString &cause);
    bool supervises() const { return !m_clientMode && m_active && !m_ended; }

    bool m_statusChanged = false;            // back end: set by statusChanged, cleared by the delta
    QList<Device *> m_members;               // not owned; no device twice
    QList<Device *> *m_allDevices = nullptr; // the container's, not owned
    double m_tolerance = 100.0;
    double m_overload = 9999.0;
    double m_underload = 0.0;
    QUuid m_uuid;
    QString m_uuidText; // Utils::uuidToText(m_uuid), written into every command and status
    QString m_name;
    int m_delta = 0;
    int m_position = 0;
    int m_load = 0;
    int m_statusLevel = 0; // Utils::StatusLevel, OK
    QString m_info;
    bool m_active = true;
    bool m_inZone = true;
    bool m_allowMovement = true;
    double m_blockValue = 0.0;
    double m_blockOffset = 0.0;
    bool m_blockActive = false;
    const bool m_clientMode;
    bool m_ended = false; // endSupervision was called
};
