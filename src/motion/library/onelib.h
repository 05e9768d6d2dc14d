#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

class DownloadManager;
class MeshCluster;

// One library entry: a reusable, named, versioned record of one kind
// (device configuration, object template, machine / controller / safety
// tag, IO device, mesh, image or stored show).
//
// The base holds the common fields and the common JSON ("uuid", "name",
// "libtype", "id", "locked", "version") and, unless the kind turns it off,
// keeps the whole JSON object last applied, so that a kind whose own keys
// are not all modelled yet writes them back unchanged and no save drops
// them. Object entries (kind 1) own a mesh cluster (client mode, owner
// "objectlib"), which the object entry writes and reads.
//
// Change reporting: every setter that changes a value calls reportChange(),
// which (re)starts a 50 ms single-shot timer; when it fires the entry emits
// settingsChanged and, unless JSON was applied since the last report, steps
// its version and emits incrementVersion. A burst of edits thus gives one
// report and one step; the report that applied JSON causes steps nothing.
//
// Files: an entry is stored sealed (SealBox) in a library folder at
// entryPath(kind, uuid); writeEntryFile writes it and returns the entry's
// index record, loadFrom reads a local file at once or queues a download
// (which locks the entry until its file arrives through fileDownloaded).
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

    // The object of stored library content: SealBox::open of data, or data
    // itself when that opens nothing, parsed as JSON; an empty object when
    // neither is a JSON object.
    static QJsonObject jsonFromStored(const QByteArray &data);

    // The relative path of an entry file in a library folder:
    // "/" + kind key + "/" + the uuid's 36-character text + ".tlib".
    static QString entryPath(int type, const QUuid &uuid);
    // The index record {"uuid": Base64 text, "path": entryPath, "version"}.
    QJsonObject indexRecord() const;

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

    // Starts with the name "Copy of " + the source's name; a kind takes over
    // its own values after it.
    virtual void copyFrom(const OneLib *source);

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
    // Emits receivedJsonObject, which runs the kind's fromJson.
    void applyJson(const QJsonObject &json);

    // Writes toJson() sealed to folder + entryPath (creating the kind's
    // subfolder, replacing an existing file) and returns the index record.
    // *written (when given) tells whether the whole file was written; an
    // entry too large for a sealed box writes nothing.
    QJsonObject writeEntryFile(const QString &folder, bool *written = nullptr) const;
    // A path beginning "http" (case-sensitive) queues its download on the
    // download manager and locks the entry; any other path is read at once
    // as a local file (sealed or plain JSON) and applied.
    void loadFrom(const QString &path);
    // The URL texts queued by loadFrom and not yet received.
    QStringList pendingDownloads() const { return m_pendingDownloads; }
    // Where loadFrom queues downloads; fileDownloaded follows its files.
    void setDownloadManager(DownloadManager *downloadManager);

    // The version an index last named for this entry (NoVersion when none):
    // kept so that an entry whose file did not load keeps its old file and
    // record on the next save.
    int indexedVersion() const { return m_indexedVersion; }
    void setIndexedVersion(int version) { m_indexedVersion = version; }

public slots:
    void sendSettingsSignal();
    // A file the download manager received: taken only when path is one of
    // this entry's pending downloads, then applied (sealed or plain JSON).
    void fileDownloaded(const QString &path, const QByteArray &data);

signals:
    void settingsChanged(OneLib *oneLib);
    void incrementVersion(OneLib *oneLib);
    void receivedJsonObject(const QJsonObject &jsonObject);

protected slots:
    // (Re)starts the 50 ms change report.
    void reportChange();

protected:
    // The object last applied (kinds that keep it write it back).
    const QJsonObject &appliedJson() const { return m_json; }

    // --- Entry kinds that model every key of their own ---
    // Whether fromJson keeps the whole object applied, for toJson to write
    // its unmodelled keys back (true by default). A kind that models all
    // its keys turns it off, so that a large entry (a mesh file) is not
    // held twice.
    void setKeepsAppliedJson(bool keep) { m_keepAppliedJson = keep; }

private:
    DownloadManager *m_downloadManager = nullptr;
    QStringList m_pendingDownloads;
    QTimer m_changeTimer;
    bool m_jsonApplied = false;
    int m_indexedVersion = NoVersion;

    LibType m_libType;
    QUuid m_uuid;
    QString m_name;
    int m_id = 0;
    int m_version = NoVersion;
    bool m_locked = false;
    QJsonObject m_json;
    bool m_keepAppliedJson = true;
    MeshCluster *m_meshCluster = nullptr;
};
