// Library folders: the sealed index and entry files of the local library,
// the default library, exports and imports.
#include "motion/library/library.h"

#include "core/sealbox.h"
#include "core/utils.h"
#include "motion/library/configlib.h"
#include "platform/logcategories.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Moves the library between its lists in memory and a folder that holds one file per entry plus an
// index with each entry's uuid, path and version. Writing runs through writeEntries, which fills
// the index while it writes the entry files, then writeIndexFile; writeLibrary does this straight
// in the target folder, saveLocal in a sibling folder that it renames into place. Reading goes
// through readIndexObject to readIndex for each kind and takes the index's version last.
// importFiles checks the index and empties the library before that, while loadIndex merges into
// the entries already present.
const char *const kFilesPrefix = "Library:";

// The object of a stored file, or an empty object when it cannot be read.
QJsonObject libraryFileObject(const QString &path, bool *readable)
{
    // readable tells only whether the file opened; whether its content is usable is judged by the
    // caller from the returned object.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *readable = false;
        return {};
    }
    *readable = true;
    return OneLib::jsonFromStored(file.readAll());
}

} // namespace

QString Library::dataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Library::libraryFolder() const
{
    const QString name = m_variant == Variant::LibraryApp ? QStringLiteral("/library-app")
                         : m_variant == Variant::Playback ? QStringLiteral("/library-playback")
                                                          : QStringLiteral("/library");
    const QString folder = dataLocation() + name;
    // Since the folder is created here, saveLocal normally finds a folder to move aside even on
    // the very first save.
    QDir().mkpath(folder);
    return folder;
}

QList<int> Library::writtenKinds() const
{
    // An index of this variant has keys for these two kinds alone, and readIndex leaves a kind
    // without a key as it is.
    if (m_variant == Variant::Playback)
        return {OneLib::MeshLib, OneLib::ImageLib};
    QList<int> kinds;
    for (int type = 0; type < OneLib::LibTypeCount; ++type)
        kinds.append(type);
    return kinds;
}

bool Library::isIndex(const QJsonObject &object)
{
    // The empty object of a file that did not open already fails here. Below, an empty array is
    // enough, so a library saved without entries still counts as an index.
    if (!object.value(QStringLiteral("version")).isDouble())
        return false;
    for (int type = 0; type < OneLib::LibTypeCount; ++type) {
        if (object.value(OneLib::libTypeKey(type)).isArray())
            return true;
    }
    return false;
}

// Works kind by kind and stops at the first file that fails, naming it in failure; index and
// folder are then incomplete, and neither caller goes on to write an index file. A kind without
// entries still gets an empty array.
bool Library::writeEntries(const QString &folder, const QString &oldFolder, QJsonObject *index,
                           QString *failure)
{
    for (const int type : writtenKinds()) {
        QJsonArray records;
        for (OneLib *entry : qAsConst(m_libs[type])) {
            // The path starts with its own slash, so it is joined to a folder name without one.
            // The old folder must differ from the target in the test below, because the remove
            // that precedes the copy would otherwise delete its source.
            const QString relative = OneLib::entryPath(type, entry->uuid());
            // An entry an index named whose file never loaded keeps its old
            // file and record.
            if (entry->version() == OneLib::NoVersion && entry->indexedVersion() != OneLib::NoVersion &&
                !oldFolder.isEmpty() && QFileInfo::exists(oldFolder + relative) &&
                QDir(oldFolder) != QDir(folder)) {
                QDir().mkpath(folder + QLatin1Char('/') + entry->libTypeKey());
                // QFile::copy refuses to overwrite, so a file left at the target has to go first.
                QFile::remove(folder + relative);
                if (!QFile::copy(oldFolder + relative, folder + relative)) {
                    *failure = folder + relative;
                    return false;
                }
                QJsonObject record = entry->indexRecord();
                // The record must describe the copied file, so it carries the version the old
                // index gave and not the entry's own, which is still NoVersion.
                record.insert(QStringLiteral("version"), entry->indexedVersion());
                records.append(record);
                continue;
            }
            bool written = false;
            // A record comes back even when writing fails; only the flag tells, and on failure
            // this kind's records never reach the index.
            records.append(entry->writeEntryFile(folder, &written));
            if (!written) {
                *failure = folder + relative;
                return false;
            }
        }
        index->insert(OneLib::libTypeKey(type), records);
    }
    return true;
}

bool Library::writeIndexFile(const QString &path, const QJsonObject &index, QString *failure)
{
    const QByteArray sealed = SealBox::seal(QJsonDocument(index).toJson(QJsonDocument::Compact));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier index in place. Empty sealed data counts as a failure, as the JSON
    // text of an object is never empty.
    QSaveFile file(path);
    if (sealed.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(sealed) != sealed.size() ||
        !file.commit()) {
        *failure = path;
        return false;
    }
    return true;
}

bool Library::writeLibrary(const QString &folder, const QString &indexName)
{
    // The index is written after every entry file has succeeded, so it never names a file this
    // call failed to write. The empty old folder passed along turns off the copying of unloaded
    // entries.
    QJsonObject index{{QStringLiteral("version"), m_localVersion}};
    QString failure;
    if (!QDir().mkpath(folder) || !writeEntries(folder, QString(), &index, &failure) ||
        !writeIndexFile(folder + QLatin1Char('/') + indexName, index, &failure)) {
        qCWarning(lcLibrary) << kFilesPrefix << "cannot write the library into" << folder << "; failed at"
                             << (failure.isEmpty() ? folder : failure);
        return false;
    }
    emit indexWritten(folder + QLatin1Char('/') + indexName);
    return true;
}

bool Library::exportLibrary(const QString &folder)
{
    return writeLibrary(folder, onlineIndexName());
}

// Builds and verifies a complete folder beside the old one, then swaps by two renames: old folder
// aside, new folder in. Up to the first rename every failure leaves the old folder as it was, and
// a failed second rename tries to move it back.
bool Library::saveLocal()
{
    const QString folder = libraryFolder();
    const QString fresh = folder + QStringLiteral(".saving");
    auto fail = [&](const QString &what) {
        qCWarning(lcLibrary) << kFilesPrefix << "library not saved; the previous library stays in" << folder
                             << ":" << what;
        QDir(fresh).removeRecursively();
        return false;
    };
    // A save that was interrupted may have left this folder, and its stale files would otherwise
    // end up in the new library.
    if (QFileInfo::exists(fresh) && !QDir(fresh).removeRecursively())
        return fail(QStringLiteral("cannot remove ") + fresh);
    if (!QDir().mkpath(fresh))
        return fail(QStringLiteral("cannot create ") + fresh);

    QJsonObject index{{QStringLiteral("version"), m_localVersion}};
    QString failure;
    // The old folder is handed over so that entries whose file never loaded are copied from it and
    // do not vanish with the swap.
    if (!writeEntries(fresh, folder, &index, &failure))
        return fail(QStringLiteral("cannot write ") + failure);
    for (const QString &name : {localIndexName(), onlineIndexName()}) {
        if (!writeIndexFile(fresh + QLatin1Char('/') + name, index, &failure))
            return fail(QStringLiteral("cannot write ") + failure);
    }
    // The new folder must read back as the index just written.
    bool readable = false;
    // readable needs no test here: a file that does not open gives an empty object, which cannot
    // equal an index that has a version.
    if (libraryFileObject(fresh + QLatin1Char('/') + localIndexName(), &readable) != index)
        return fail(QStringLiteral("the written index does not read back: ") + fresh);

    // A folder whose index exists but cannot be read (another key pair, a
    // damaged file) is kept aside rather than replaced.
    const QString oldIndex = folder + QLatin1Char('/') + localIndexName();
    bool keepAside = false;
    if (QFileInfo::exists(oldIndex))
        keepAside = !isIndex(libraryFileObject(oldIndex, &readable));
    const QString aside =
        keepAside ? folder + QStringLiteral("-unreadable-") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))
                  : folder + QStringLiteral(".previous");
    // The rename below fails when its target exists, so an earlier ".previous" folder is removed
    // first. The kept-aside name carries the time to the millisecond and needs no such step.
    if (!keepAside && QFileInfo::exists(aside) && !QDir(aside).removeRecursively())
        return fail(QStringLiteral("cannot remove ") + aside);
    QDir parent = QFileInfo(folder).dir();
    if (QFileInfo::exists(folder) && !parent.rename(folder, aside))
        return fail(QStringLiteral("cannot move ") + folder + QStringLiteral(" aside"));
    // Between the two renames no folder has the library's name, so nothing that calls
    // libraryFolder, which would create an empty one, may run here.
    if (!parent.rename(fresh, folder)) {
        parent.rename(aside, folder);
        return fail(QStringLiteral("cannot move ") + fresh + QStringLiteral(" into place"));
    }
    if (keepAside)
        qCWarning(lcLibrary) << kFilesPrefix << "the previous library folder had an unreadable index; kept as"
                             << aside;
    else
        QDir(aside).removeRecursively();
    // Announced only once they are in place under their final names: a
    // save that fails announces nothing.
    for (const QString &name : {localIndexName(), onlineIndexName()})
        emit indexWritten(folder + QLatin1Char('/') + name);
    return true;
}

bool Library::importFiles(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // Without a dot the whole path is taken as the extension, so "notes" is refused while a file
    // named just "tlib" is read as an index.
    const QString extension = dot < 0 ? path : path.mid(dot + 1);
    if (extension == QLatin1String("xml")) {
        auto *entry = static_cast<ConfigLib *>(createOneLib(OneLib::ConfigLib));
        return entry->importPersonality(path);
    }
    if (extension != QLatin1String("tlib")) {
        qCDebug(lcLibrary) << kFilesPrefix << path
                           << "is neither a library index (.tlib) nor a personality (.xml)";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // A file that does not exist is no cause for a warning: loadLocal meets this case when
        // nothing has been saved yet.
        if (file.exists())
            qCWarning(lcLibrary) << kFilesPrefix << "cannot read" << path << ":" << file.errorString();
        return false;
    }
    const QJsonObject object = OneLib::jsonFromStored(file.readAll());
    if (!isIndex(object)) {
        qCWarning(lcLibrary)
            << kFilesPrefix << path
            << "is not a readable library index (an entry file, damaged, or sealed under another key"
               " pair); the library is unchanged";
        return false;
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString base = slash < 0 ? QString() : path.left(slash + 1);
    // Clearing waits until the index has been parsed and checked, since the entries cannot be
    // brought back afterwards.
    clearAll();
    readIndexObject(base, object);
    return true;
}

bool Library::loadLocal()
{
    return importFiles(libraryFolder() + QLatin1Char('/') + localIndexName());
}

bool Library::loadDefault()
{
    return importFiles(QStringLiteral("library/") + localIndexName());
}

void Library::loadIndex(const QString &basePath, const QByteArray &data)
{
    readIndexObject(basePath, OneLib::jsonFromStored(data));
}

void Library::readIndexObject(const QString &basePath, const QJsonObject &object)
{
    for (int type = 0; type < OneLib::LibTypeCount; ++type)
        readIndex(type, object, basePath);
    // Must come last: entries created, removed or cleared on the way started the version timer,
    // and taking a differing version here drops that pending step, so loading does not count as a
    // local change.
    setLocalVersion(object);
}

void Library::readIndex(int type, const QJsonObject &index, const QString &basePath)
{
    if (!OneLib::isLibType(type))
        return;
    const QString key = OneLib::libTypeKey(type);
    const QJsonValue value = index.value(key);
    // A missing key leaves the kind untouched, whereas an empty array goes on and removes all its
    // locked entries.
    if (!value.isArray())
        return;
    const QJsonArray array = value.toArray();
    // A reference, so entries that createOneLib appends and removeOneLib takes out show up here at
    // once.
    QList<OneLib *> &list = m_libs[type];
    QList<OneLib *> named;
    for (int i = 0; i < array.size(); ++i) {
        const QJsonObject record = array.at(i).toObject();
        const QJsonValue uuidValue = record.value(QStringLiteral("uuid"));
        const QJsonValue pathValue = record.value(QStringLiteral("path"));
        const QJsonValue versionValue = record.value(QStringLiteral("version"));
        if (!uuidValue.isString() || !pathValue.isString() || !versionValue.isDouble())
            continue;
        const QUuid uuid = Utils::textToUuid(uuidValue);
        // Comparing with the path derived from kind and uuid ties a record to its own file, so an
        // index cannot direct the load to some other place.
        if (uuid.isNull() || pathValue.toString() != OneLib::entryPath(type, uuid)) {
            qCWarning(lcLibrary) << kFilesPrefix << "index record" << i << "of" << key << "names the file"
                                 << pathValue.toString() << "which is not its entry's file; skipped";
            continue;
        }
        OneLib *entry = findOneLib(type, uuid);
        // An entry this read creates always reads its file: an index
        // written before its entry's first change report names the
        // placeholder version, which a new entry also has.
        const bool created = !entry;
        if (created)
            entry = createOneLib(type, Utils::uuidToText(uuid));
        named.append(entry);
        const int position = list.indexOf(entry);
        // Each entry moves to its record's position, capped at the list's end. With the list A, B,
        // C and records C, A, the first step gives C, A, B and the second moves nothing; B, not
        // named, ends up last. Skipped records still count in i, which is why the cap is needed.
        const int target = qMin(i, list.size() - 1);
        if (position != target)
            list.move(position, target);
        const int version = int(versionValue.toDouble());
        if (created || version != entry->version()) {
            // Set before loading, so that an entry whose file does not load still knows the
            // version the index gave; writeEntries relies on it to keep the old file.
            entry->setIndexedVersion(version);
            entry->loadFrom(basePath + pathValue.toString());
        }
    }
    // Collected first, because removeOneLib changes the list being walked. Entries that are not
    // locked stay even when the index does not name them.
    QList<OneLib *> dropped;
    for (OneLib *entry : qAsConst(list)) {
        if (entry->isLocked() && !named.contains(entry))
            dropped.append(entry);
    }
    for (OneLib *entry : qAsConst(dropped))
        removeOneLib(type, entry);
    emit oneLibReordered(OneLib::LibType(type), nullptr, -1, -1);
}
