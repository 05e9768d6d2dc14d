#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

// One point of a path (an axis path, a library axis template, a timeline's
// points): a position in mm and an orientation in radians. Points of a path
// keep the orientation 0; only setValues sets it, and the JSON form carries
// only the position.
//
// Changes follow the remote-command convention: with remote set a setter
// only emits its command through clientRemoteCommand; otherwise it applies
// the value, emits settingsChanged and reports it through
// serverRemoteCommand. The setters emit no pointChanged (the curve rebuilds
// its segments on settingsChanged).
//
// Thread: lives in the thread of its owner and is used only there.
class InterPoint final : public QObject
{
    Q_OBJECT
public:
    // A new uuid when uuidText is empty, else the uuid its Base64 text names.
    InterPoint(QObject *parent, double x, double y, double z, const QString &uuidText = QString());

    // Null unless "point-uuid" is a string and "x", "y", "z" are finite
    // numbers.
    static InterPoint *fromJson(const QJsonObject &json, QObject *parent);
    // {"point-uuid", "x", "y", "z"}.
    QJsonObject toJson() const;
    static InterPoint *findByUuid(const QUuid &uuid, const QList<InterPoint *> &points);

    double x() const { return m_x; }
    double y() const { return m_y; }
    double z() const { return m_z; }
    double pitch() const { return m_pitch; }
    double tilt() const { return m_tilt; }
    double rotate() const { return m_rotate; }
    QUuid uuid() const { return m_uuid; }

    // "interpoint-set-x", "-y", "-z" {"point-uuid", "value"}. A value that
    // is not a finite number is refused with a message.
    void setX(double value, bool remote);
    void setY(double value, bool remote);
    void setZ(double value, bool remote);
    // All six values; emits pointChanged.
    void setValues(double x, double y, double z, double pitch, double tilt, double rotate);

signals:
    void pointChanged(InterPoint *interPoint);
    void settingsChanged(InterPoint *interPoint);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    // The three set commands with a number "value"; anything else is ignored.
    void processMessageFromRemote(const QString &command, const QJsonObject &dataObject);

private:
    void setCoordinate(double &coordinate, const QString &command, double value, bool remote);

    double m_x = 0;
    double m_y = 0;
    double m_z = 0;
    double m_pitch = 0;
    double m_tilt = 0;
    double m_rotate = 0;
    QUuid m_uuid;
};
