#pragma once

#include "motion/library/onelib.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

// The one store of library entries of a front end: an ordered list per
// kind (OneLib::LibType 0 to 8), entries found by kind and uuid, and the
// JSON arrays that carry entries in and out of pack-and-go and mesh
// exchange files.
//
// This is the store in memory only: nothing is loaded from or saved to a
// library folder, nothing is downloaded, and no version is counted.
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
    explicit Library(QObject *parent = nullptr);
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
    // label and the list's new length ("Show 3"); ShowLib for kind 8.
    // uuidText: Utils::uuidToText form, or empty for a new random uuid.
    // Null for a kind outside 0 to 8.
    OneLib *createOneLib(int type, const QString &uuidText = QString());

    // Merges entry objects: each element {"uuid", "libtype", "version", ...}
    // is found by kind and uuid or created with that uuid, and handed the
    // whole element (OneLib::fromJson) when its version differs from the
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
    // Takes the entry out of its list, emits libChanged and deletes it
    // later (deleteLater). False, nothing done, for an entry of another
    // library or null.
    bool removeOneLib(OneLib *entry);

signals:
    void oneLibAdded(OneLib::LibType libType, OneLib *oneLib);
    // The entries changed: one was added, removed, imported or renamed, or
    // one of its values changed (OneLib::settingsChanged).
    void libChanged();

private:
    QList<OneLib *> m_libs[OneLib::LibTypeCount];
    QString m_exportPath;
};
