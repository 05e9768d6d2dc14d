#pragma once

#include "motion/library/onelib.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

class DownloadManager;

// The one store of library entries of a program: an ordered list per kind
// (OneLib::LibType 0 to 8), entries found by kind and uuid or id, a local
// library version counted over coalesced bursts of changes, the version of
// the online library, the JSON arrays that carry entries in and out of
// pack-and-go and mesh exchange files, and the library folders on disk and
// on the library server.
//
// Construction runs the start-up: the local library folder is read; when it
// gives no entry the default library ("library/local.tlib" beside the
// working directory) is read and the online library downloaded, otherwise
// the online version is checked; the "personalities" folder of the data
// location is removed. Without a library server URL (SystemConfig) nothing
// is requested. Nothing is saved on destruction.
//
// Versions and notices: additions, removals and moves start a 500 ms
// version timer, an entry's settingsChanged a 500 ms change timer; each
// timer that fires emits one libChanged, the version timer after stepping
// localVersion. A burst less than 500 ms apart thus steps the version once.
//
// Every operation that takes a kind treats a value outside 0 to 8 as a kind
// without a list: no result, nothing done. Entries are Qt children of the
// library and go with it.
//
// Thread: the GUI thread; no locks.
class Library final : public QObject
{
    Q_OBJECT
public:
    // Which program's library: the folder name in the data location and the
    // kinds written. The library editor program writes into "/library-app",
    // the recorded-motion player into "/library-playback" (mesh and image
    // entries only).
    enum class Variant { Desktop, LibraryApp, Playback };

    explicit Library(QObject *parent = nullptr);
    Library(Variant variant, QObject *parent);
    ~Library() override;

    // The entries of one kind in library order (show entries for 8 are
    // ShowLib). A copy (implicitly shared, so cheap) that no later change of
    // the library invalidates; empty both for a kind without entries and for
    // a value outside 0 to 8 (OneLib::isLibType tells them apart).
    QList<OneLib *> libsOfType(int type) const;
    // The first entry of that kind with that uuid, or null (also for a kind
    // outside 0 to 8 and for the null uuid).
    OneLib *findOneLib(int type, const QUuid &uuid) const;

    // A new entry of the kind appended to its list, named by the kind's
    // label and the list's new length ("Show 3"): ConfigLib, ObjectLib,
    // TagLib (2 to 4), IOLib, MeshLib, ImageLib, ShowLib. oneLibAdded, then
    // a version step.
    // uuidText: Utils::uuidToText form, or empty for a new random uuid.
    // Null for a kind outside 0 to 8.
    OneLib *createOneLib(int type, const QString &uuidText = QString());

    // Merges entry objects: each element {"uuid", "libtype", "version", ...}
    // is found by kind and uuid or created with that uuid, and handed the
    // whole element (OneLib::applyJson) when its version differs from the
    // entry's. An element is skipped, with a diagnostic and nothing changed,
    // when it is no object, its "uuid" is no string naming a uuid, its
    // "libtype" is not one of the nine kind keys, its "version" is no number
    // or its "name" is no string. Returns the number of entries created or
    // updated.
    int importJsonArray(const QJsonArray &array);

    // The JSON of the entries named by `uuids`, in the form importJsonArray
    // reads: first every mesh entry (kind 6) named, in list order, then of
    // the uuids left every image entry (7), then every configuration entry
    // (0); a uuid named twice gives its entry twice. The uuids that named an
    // entry are taken out of `uuids`, so it keeps only those that none of
    // the three kinds knows. Other kinds (show entries included) are not
    // exported.
    QJsonArray exportJsonArray(QList<QUuid> &uuids) const;

    // The folder for exports (the application settings' export path); only
    // stored here.
    void setExportPath(const QString &path) { m_exportPath = path; }
    QString exportPath() const { return m_exportPath; }
    // exportPath, or the user's home folder when it is empty.
    QString exportFolder() const;

    // --- Device editor: entry lookup by id, removal, change signal ---
    // The first entry of that kind whose integer id (OneLib::id) equals id,
    // or null (also for a kind outside 0 to 8).
    OneLib *findOneLibById(int type, int id) const;
    // removeOneLib(entry's kind, entry).
    bool removeOneLib(OneLib *entry);

    // --- Store: copy, removal, moves, versions ---
    // A new entry of the kind (new uuid) that copies source (the kind's
    // copyFrom: "Copy of " + name, then the kind's values). Null for a kind
    // without a list, a null source or one of another kind.
    OneLib *copyOneLib(int type, OneLib *source);
    // Emits oneLibRemoved while the entry is still listed and alive, takes
    // it out of the list, deletes it later and steps the version. An entry
    // that is not in that kind's list (or null) is left alone: false.
    bool removeOneLib(int type, OneLib *entry);
    // Removes the kind's entries last first, each with its signal.
    void clearOfType(int type);
    // localVersion 0 (no signal), then every kind cleared.
    void clearAll();
    // Moves the entry from position `from` (-1: its own position) to `to`
    // (negative: the end; at or past the end: the front), emits
    // oneLibReordered with the final positions and steps the version.
    // Nothing happens when `from` is not the entry's position.
    void moveOneLib(int type, OneLib *entry, int from, int to);
    int localVersion() const { return m_localVersion; }
    int onlineVersion() const { return m_onlineVersion; }
    // Takes an index's "version" (a number) when it differs from
    // localVersion, dropping a pending version step, and reports a change.
    void setLocalVersion(const QJsonObject &index);
    // Takes an index's "version" (a number) when it differs from
    // onlineVersion and emits onlineVersionChanged.
    void setOnlineVersion(const QJsonObject &index);
    Variant variant() const { return m_variant; }
    DownloadManager *downloadManager() const { return m_downloadManager; }

    // --- Library folders ---
    // Names of the index files of a library folder.
    static QString localIndexName() { return QStringLiteral("local.tlib"); }
    static QString onlineIndexName() { return QStringLiteral("lib.tlib"); }
    // The application's writable data location.
    static QString dataLocation();
    // dataLocation + "/library" ("/library-app", "/library-playback" for
    // the program variants); created with its parents on every call.
    QString libraryFolder() const;
    // Writes the library into a new sibling folder, checks it and swaps it
    // in; the old folder goes (or is kept aside under a dated name when its
    // index could not be read). Entries whose file never loaded keep their
    // old file. False, with a diagnostic naming the file, and the old folder
    // untouched when anything fails (unwritable folder, an entry too large
    // to seal).
    bool saveLocal();
    // Writes every entry file and the index named indexName into folder
    // (entries that are not listed, and other files, are not touched).
    // False with a diagnostic when a file could not be written.
    bool writeLibrary(const QString &folder, const QString &indexName);
    // writeLibrary(folder, onlineIndexName()).
    bool exportLibrary(const QString &folder);
    // Imports the file at path: "xml" (a motor personality, into a new
    // configuration entry) or "tlib" (an index: the library is replaced by
    // it); the extension is case-sensitive. An index is read and checked
    // first (an object with a numeric "version" and at least one kind
    // array): a file that is none leaves the library as it was. True when
    // the file was taken.
    bool importFiles(const QString &path);
    // importFiles(libraryFolder() + "/local.tlib").
    bool loadLocal();
    // importFiles("library/local.tlib"), relative to the working directory.
    bool loadDefault();
    // Reads an index's content (sealed or plain JSON); entry files are at
    // basePath + each record's "path".
    void loadIndex(const QString &basePath, const QByteArray &data);
    // Reads one kind's records: entries are created or found, put in the
    // index's order (positions within the list), loaded when their version
    // differs; locked entries the index does not name are removed; then one
    // oneLibReordered(type, null, -1, -1). A record is used only when its
    // "path" is entryPath(kind, its uuid); others are skipped with a
    // diagnostic.
    void readIndex(int type, const QJsonObject &index, const QString &basePath);
    // Whether a JSON object is a library index: a numeric "version" and at
    // least one kind key holding an array.
    static bool isIndex(const QJsonObject &object);

    // --- Online library ---
    // The online index URL: the configured base URL + "library-app/lib.tlib"
    // (fully encoded); empty without a base URL.
    static QString onlineIndexUrl();
    // Fetches the online index only to take its version.
    void checkOnlineVersion();
    // Fetches the online index and every entry whose version differs.
    void downloadOnlineLibrary();

public slots:
    void subLibchanged();
    void incrementVersion();
    void incrementVersionFiltered();
    void reportChanges();
    void reportChangesFiltered();
    void downloadManagerLog(const QString &text);
    void fileDownloaded(const QString &path, const QByteArray &data);
    void downloadQueCompleted();

signals:
    void oneLibAdded(OneLib::LibType libType, OneLib *oneLib);
    // The entries changed: emitted 500 ms after a burst of additions,
    // removals, moves, imports or entry edits (twice for an entry edit).
    void libChanged();
    void oneLibRemoved(OneLib::LibType libType, QUuid oneLibUuid);
    // A null entry with from = to = -1: the whole list was re-sorted.
    void oneLibReordered(OneLib::LibType libType, OneLib *oneLib, int from, int to);
    void onlineVersionChanged();
    // An index file was written and is in place at path, its final name
    // (after a save's folder swap; the library editor program uploads it).
    void indexWritten(const QString &path);

private:
    void startUp();
    void requestOnlineIndex(bool checkOnly);
    QList<int> writtenKinds() const;
    bool writeEntries(const QString &folder, const QString &oldFolder, QJsonObject *index, QString *failure);
    bool writeIndexFile(const QString &path, const QJsonObject &index, QString *failure);
    void readIndexObject(const QString &basePath, const QJsonObject &object);

    QList<OneLib *> m_libs[OneLib::LibTypeCount];
    int m_localVersion = 0;
    int m_onlineVersion = 0;
    bool m_checkOnly = false;
    DownloadManager *m_downloadManager = nullptr;
    QStringList m_pendingDownloads;
    QString m_exportPath;
    QTimer m_versionTimer;
    QTimer m_changeTimer;
    Variant m_variant = Variant::Desktop;
};
