#pragma once

#include "core/pendingedits.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

class QTimer;

// One 3D mesh of a mesh cluster: its shape (a mesh library entry), offset,
// rotation and scale relative to its owner, its material and its light,
// addressed by property index 0..37 (see the table in meshobject.cpp). This
// is the model only; the scene entity that draws it is not built here.
//
// Changes made through setValue are sent as one "meshobject-set-settings"
// with the complete JSON 250 ms after the last change (to the back end with
// remote set, to the front ends otherwise).
//
// Thread: lives in the thread of its show document; the settings timer runs
// in that thread's event loop.
class MeshObject final : public QObject
{
    Q_OBJECT
public:
    enum Setting {
        Name = 0,
        DeformX = 1,
        DeformY = 2,
        DeformZ = 3,
        MeshPositionX = 4,
        MeshRotationZ = 9,
        Mesh = 10,
        GravityCompensation = 11,
        DrawBoundingBox = 12,
        MaterialType = 13,
        MaterialTexture = 14,
        MaterialDiffuseColour = 16,
        MaterialBase = 26,
        MaterialAmbientOcclusion = 30,
        LightColour = 31,
        LightIntensity = 32,
        LightType = 33,
        SettingCount = 38
    };

    // Fresh uuid when uuidText is empty, else the uuid its Base64 text names.
    // Every property takes its default.
    MeshObject(QObject *parent, const QString &name, bool clientMode, const QString &uuidText);

    // Null, and nothing created, when "name" is not a string; otherwise an
    // object with that name, the "uuid" text (a new uuid without one) and
    // the JSON's values (fromJson, local).
    static MeshObject *createFromJson(const QJsonObject &json, bool clientMode, QObject *parent);

    QUuid uuid() const { return m_uuid; }
    // The value of a property index: 13 and 33 as their key texts;
    // QVariant(int 0) for an index outside 0..37.
    QVariant value(int index) const;
    // Sets one property when it differs (doubles compared by
    // Utils::hundredfold; a deform factor of 0 or below becomes 1). A change
    // (re)starts the 250 ms settings timer. Indexes outside 0..37, numbers
    // that are not finite and, for a double, a text that is no number (C
    // locale: "1,5" is none) are refused with a diagnostic.
    // In a mirror, once any change of a burst was remote (a user's edit),
    // the burst's send stays a client send until it goes out, whatever local
    // changes follow, and the edited setting is safe from local changes
    // (echoes). A back end holds nothing: its last change picks the send.
    void setValue(int index, const QVariant &value, bool remote);
    // Copies every setting but the name, the bounding-box flag, the light
    // type, cut angle and attenuations (setValue, local).
    void copySettings(const MeshObject *other);

    // "uuid" (unless noUuid) and every property under its key. A non-null
    // libraries collects, each once, the mesh and texture uuids (also when
    // null) and the non-null uuids of the five maps.
    QJsonObject toJson(bool noUuid = false, QList<QUuid> *libraries = nullptr) const;
    // Stores each value of the right JSON type directly (no comparison, no
    // timer), reads the earlier key names after the current ones, and with
    // remote set sends the settings to the back end at once.
    void fromJson(const QJsonObject &json, bool remote);
    // "meshobject-set-settings": applies each known key of its JSON type
    // through setValue (local); any other command is ignored. A mirror
    // whose remote send is pending ignores the whole command (an echo older
    // than the user's edit): the pending send carries the newer state.
    void applyCommand(const QString &command, const QJsonObject &data);

    // A mesh object has no live status: {} and false.
    QJsonObject statusJson(bool full) const;
    bool setStatusJson(const QJsonObject &json);

    // Material kinds 0 "phong" ... 6 "diffuse-map" (other numbers "gooch")
    // and light kinds 0 "no-light" ... 3 "directional-light" (other numbers
    // "directional-light"); an unknown key gives 0. Keys are case-sensitive.
    static QString materialTypeKey(int type);
    static int materialTypeFromKey(const QString &key);
    static QString lightTypeKey(int type);
    static int lightTypeFromKey(const QString &key);
    // The kinds' display texts ("Phong" ... "Diffuse Map", "No Light" ...
    // "Directional Light"), translated in the context "MeshObject"; numbers
    // outside the tables fall back as the keys do.
    static QString materialTypeLabel(int type);
    static QString lightTypeLabel(int type);
    // Whether a mirror's client send of user edits is armed and not yet sent.
    bool remoteSendPending() const { return m_burstRemote; }

signals:
    void settingsChanged(MeshObject *meshObject);
    // Declared for the owners' common signal set; a mesh object has no live
    // status, so it is never emitted.
    void statusChanged(MeshObject *meshObject);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    // Set "uuid" in the data to this object's uuid text and re-emit it as
    // clientRemoteCommand / serverRemoteCommand.
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void sendLocalSettings();
    void sendRemoteSettings();

private:
    // Stores a JSON value of the property's type without comparison; false
    // when the type does not fit.
    bool storeJson(int index, const QJsonValue &value);

    const QUuid m_uuid;
    const bool m_clientMode;
    QVariant m_values[SettingCount];              // typed as in the table; 13 and 33 as int
    QTimer *m_settingsTimer = nullptr;            // single shot, child
    QMetaObject::Connection m_settingsConnection; // timeout -> the send chosen last
    PendingEdits m_pendingEdits;                  // user edits not yet sent (mirror only)
    bool m_burstRemote = false;                   // the armed send is a client send
};
