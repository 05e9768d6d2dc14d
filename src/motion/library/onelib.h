#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUuid>

class MeshCluster;

// One library entry: a reusable, named, versioned record of one kind
// (device configuration, object template, machine / controller / safety
// tag, IO device, mesh, image or stored show).
//
// This is the entry as far as the window system and the show files need it:
// the common fields, the common JSON ("uuid", "name", "libtype", "id",
// "locked", "version") and the whole JSON object last applied, kept so that
// the kinds whose own fields are not modelled yet write their keys back
// unchanged. Only the show kind reads its own keys (ShowLib). Object
// entries (kind 1) own a mesh cluster, still empty: its mesh objects are not
// read from the entry's JSON yet.
//
// Built only by the library (Library::createOneLib), which is its Qt parent.
// Thread: the library's thread (the GUI thread); no locks.
class OneLib : public QObject
{
    Q_OBJECT
public:
    // The kinds, their JSON keys ("libtype") and labels; fixed values.
    enum LibType {
        ConfigLib = 0,
        ObjectLib = 1,
        MachineLib = 2,
        ControllerLib = 3,
        SafetyLib = 4,
        IOLib = 5,
        MeshLib = 6,
        ImageLib = 7,
        ShowLib = 8
    };
    Q_ENUM(LibType)
    static constexpr int LibTypeCount = 9;
    // The version of an entry that no JSON was applied to yet.
    static constexpr int NoVersion = -100;

    static bool isLibType(int type) { return type >= 0 && type < LibTypeCount; }
    // "configlib" ... "showlib"; any other value gives "imagelib".
    static QString libTypeKey(int type);
    // "Config" ... "Show"; any other value gives "Image".
    static QString libTypeLabel(int type);
    // Exact, case-sensitive; a text that is none of the nine keys gives
    // ConfigLib, and *ok (when given) tells whether it was one of them.
    static LibType libTypeFromKey(const QString &key, bool *ok = nullptr);

    // The chooser list of library entries: ("Not Set - No match", "") first,
    // then (name, Utils::uuidToText(uuid)) per entry in list order; null
    // entries are passed over.
    static QList<QPair<QString, QString>> nameUuidList(const QList<OneLib *> &entries);

    // uuidText: Utils::uuidToText form; empty (or text that is no uuid)
    // gives a new random uuid. name: the initial display name.
    OneLib(LibType libType, const QString &uuidText, const QString &name, QObject *parent);
    ~OneLib() override;

    QUuid uuid() const { return m_uuid; }
    QString name() const { return m_name; }
    int id() const { return m_id; }
    int version() const { return m_version; }
    bool isLocked() const { return m_locked; }
    LibType libType() const { return m_libType; }
    QString libTypeKey() const { return libTypeKey(m_libType); }
    QString libTypeLabel() const { return libTypeLabel(m_libType); }

    void setName(const QString &name);
    void setId(int id);

    // The mesh objects of an object entry (kind 1); null for other kinds.
    MeshCluster *meshCluster() const { return m_meshCluster; }

    // The entry's JSON: the object last applied, with the common keys (and
    // a kind's own modelled keys) written over it.
    virtual QJsonObject toJson() const;
    // Applies an entry object. Refused (false, nothing changes) unless
    // "name" and "uuid" are strings; "uuid" is not read (the entry keeps its
    // own). "version" (a number, truncated; a value outside the int range
    // refuses the object), "locked" (a boolean), "name" and "id" (a number)
    // are taken when of their type; the version becomes 1 when it is still
    // NoVersion afterwards.
    virtual bool fromJson(const QJsonObject &json);
    // Whether fromJson accepts the object's common part.
    static bool acceptsJson(const QJsonObject &json);

signals:
    void settingsChanged(OneLib *oneLib);

private:
    LibType m_libType;
    QUuid m_uuid;
    QString m_name;
    int m_id = 0;
    int m_version = NoVersion;
    bool m_locked = false;
    QJsonObject m_json;
    MeshCluster *m_meshCluster = nullptr;
};
