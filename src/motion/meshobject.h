#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

class QTimer;

// One 3D mesh of a mesh cluster: its mesh, material and light values.
// Currently holds only what the items container uses (its default scenery):
// the properties 0 "name", 6 "mesh-positionz", 10 "mesh" (uuid of a mesh
// library entry), 13 "material-type" (key text), 14 "material-texture" (uuid
// of an image library entry), 31 "light-colour", 32 "light-intensity"; no
// Qt 3D.
//
// Thread: lives in the thread of its show document; the settings timer runs
// in that thread's event loop.
class MeshObject final : public QObject
{
    Q_OBJECT
public:
    // Fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    MeshObject(QObject *parent, const QString &name, bool clientMode, const QString &uuidText);

    QUuid uuid() const { return m_uuid; }
    // The value of a property index; QVariant(int 0) for any index not held.
    QVariant value(int index) const;
    // Sets one property when it differs (doubles compared to the hundredth);
    // a change (re)starts the 250 ms settings timer, whose timeout sends
    // "meshobject-set-settings" with toJson(): to the back end with remote
    // set, to the front ends otherwise. Indices not held are ignored.
    void setValue(int index, const QVariant &value, bool remote);

    // "uuid" (unless noUuid) and every held property under its key.
    QJsonObject toJson(bool noUuid = false) const;

    // The key text of a material type: 0 "phong", 1 "transparent-phong",
    // 2 "wireframe", 3 "texture", 4 "metal-rought", 5 "gooch",
    // 6 "diffuse-map"; any other number gives "gooch".
    static QString materialTypeKey(int type);

signals:
    void settingsChanged(MeshObject *meshObject);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    void sendLocalSettings();
    void sendRemoteSettings();

private:
    static QString keyOf(int index);

    const QUuid m_uuid;
    QHash<int, QVariant> m_values;
    QTimer *m_settingsTimer = nullptr;            // single shot, child
    QMetaObject::Connection m_settingsConnection; // timeout -> the send chosen last
};
