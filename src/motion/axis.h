#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

class Device;
class ShowSettings;

// One of the seven axes of a construct; it carries its construct's uuid and
// is addressed by that uuid together with its type.
// Currently holds only what the show document and the items container use:
// identity, the "active" setting and the routing of its commands.
class Axis final : public QObject
{
    Q_OBJECT
public:
    enum AxisType { NotSet = -1, X = 0, Y = 1, Z = 2, Pitch = 3, Tilt = 4, Rotate = 5, Circuit = 6 };

    // constructLevel: the owning construct's StatusLevel, read live; it must
    // outlive the axis (the construct owns both). devices: the items
    // container's device list, not owned.
    Axis(bool clientMode, int type, int &constructLevel, ShowSettings *showSettings, const QUuid &uuid,
         QList<Device *> *devices, QObject *parent);

    int type() const { return m_type; }
    QUuid uuid() const { return m_uuid; }

    // The axis's StatusLevel (0 OK, 1 Error, 2 Warning, 3 Info, 4 Offline,
    // 5 Active); the motion engine counts an Active axis as moving.
    int statusLevel() const { return m_level; }

    // Index 0 is "active" (bool); other indices give an invalid QVariant.
    QVariant getSetting(int index) const;

    // Applies the commands of this one axis; other commands are ignored.
    // "construct-axis-set-settings" takes a bool "active".
    void processMessageFromRemote(const QString &command, const QJsonObject &data);
    // Engine tick (period in ms).
    void stepSimulation(int period);
    // Engine tick with the universal millisecond count.
    void updateUniversalTime(qint64 universalMs);

    // "x", "y", "z", "pitch", "tilt", "rotate", "circuit" give 0 to 6; any
    // other text gives -1 (case-sensitive).
    static int typeFromText(const QString &text);
    // The text of a type; "notset" for any other value.
    static QString typeToText(int type);

signals:
    void settingsChanged(Axis *axis);

private:
    const int m_type;
    const QUuid m_uuid;
    int &m_constructLevel;
    int m_level = 4;
    bool m_active = false;
};
