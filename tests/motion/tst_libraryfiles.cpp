/*
 * Takes libraries through round trips on disk: a library is filled, saved or exported, and the
 * result is then opened by a second Library, by SealBox or by KxzipPeer, a separate reader and
 * writer that would not share a mistake made in Library. The tests work in one shared place,
 * Library::dataLocation(), which is emptied before and removed after each of them. A Library reads
 * its saved folder while it is constructed, so files must be in place before the object is made.
 * Exports and foreign input use temporary folders of their own.
 */
#include <QtTest>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/sealbox.h"
#include "core/systemconfig.h"
#include "core/utils.h"
#include "framework/kxzippeer.h"
#include "framework/testenv.h"
#include "motion/library/configlib.h"
#include "motion/library/library.h"
#include "motion/library/showlib.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The nine kinds in the order of their type numbers, from configlib at 0 to showlib at 8. Together
// with "version" they make up the keys of a full index.
const QStringList kKindKeys{"configlib", "objectlib", "machinelib", "controllerlib", "safetylib",
                            "iolib",     "meshlib",   "imagelib",   "showlib"};

// Builds an entry's JSON from the common keys and a kind's own. The common ones are inserted last
// and replace equal keys in own, so a "name" in own would lose to the argument.
QJsonObject entryJson(const char *libtype, const QUuid &uuid, int version, const QString &name,
                      const QJsonObject &own = {})
{
    QJsonObject json = own;
    json.insert("uuid", Utils::uuidToText(uuid));
    json.insert("libtype", QLatin1String(libtype));
    json.insert("version", version);
    json.insert("name", name);
    json.insert("id", 0);
    json.insert("locked", false);
    return json;
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Creates missing parent folders first. The result of mkpath is not looked at, since open fails in
// its place; a short write also counts as failure.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A missing file and an empty one both give an empty array, so callers that care must check for
// content as well.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below a folder with a hash of its content.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The key is the path without the folder, keeping its leading slash:
        // "/x/library/local.tlib" below "/x/library" becomes "/local.tlib". Snapshots of the same
        // content in two places are therefore equal, which unreadableFilesKept uses for the folder
        // set aside.
        files.insert(path.mid(folder.size()),
                     QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1));
    }
    return files;
}

// The secret half is dropped on return, so whatever is sealed with this key cannot be opened again
// by the library or by the tests.
QByteArray otherPublicKey()
{
    unsigned char pk[crypto_box_PUBLICKEYBYTES];
    unsigned char sk[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(pk, sk);
    return QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex();
}

// The independent reader's view of a library folder.
QJsonObject peerRead(const QString &folder)
{
    const SystemConfig config = SystemConfig::global();
    QByteArray out;
    QString error;
    // A failed run gives a warning and an empty object, in which "all-sealed" reads as false and
    // every list as empty, so the caller's checks fail with the reason in the output.
    if (!KxzipPeer::run({"read-library", "--folder", folder}, {}, config.sealPublicKeyHex(),
                        config.sealSecretKeyHex(), &out, &error)) {
        qWarning() << "read-library:" << error;
        return {};
    }
    return QJsonDocument::fromJson(out).object();
}

// Hands over the public key and leaves the secret one empty: sealing needs only the former, while
// peerRead has to pass both.
bool peerWrite(const QString &folder, const QJsonObject &content, QString *error)
{
    QByteArray out;
    return KxzipPeer::run({"write-library", "--folder", folder}, compact(content),
                          SystemConfig::global().sealPublicKeyHex(), {}, &out, error);
}

QStringList names(const Library &library, int type)
{
    QStringList list;
    for (const OneLib *entry : library.libsOfType(type))
        list.append(entry->name());
    return list;
}

// A library of one entry of several kinds, with some of their own keys.
void fill(Library &library)
{
    // Makes exactly five entries, one each of configuration, IO, show, mesh and safety;
    // savedLayoutReadByPeer counts on that number. The static casts hold because createOneLib
    // makes the class that belongs to the kind asked for.
    auto *config = static_cast<ConfigLib *>(library.createOneLib(OneLib::ConfigLib));
    config->setSetting(0, 250.0);
    config->setSetting(ConfigLib::UnitsIndex, "cdeg");
    library.createOneLib(OneLib::IOLib)->setName("Desk");
    auto *show = static_cast<ShowLib *>(library.createOneLib(OneLib::ShowLib));
    show->setFileData("show bytes");
    // Comes in as JSON, not through createOneLib, and so brings its own uuid, a version of 3 and a
    // key that only meshes have.
    library.importJsonArray(
        {entryJson("meshlib", QUuid::createUuid(), 3, "Truss", {{"mesh-type", "torus"}})});
    library.createOneLib(OneLib::SafetyLib)->setId(12);
}

} // namespace

// Library folders: the saved layout, index reading, imports and safe saves.
class LibraryFilesTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so no library constructed in a test
    // finds entries saved by an earlier one.
    void init()
    {
        QDir(Library::dataLocation()).removeRecursively();
        QVERIFY(QDir().mkpath(Library::dataLocation()));
    }
    // Runs even when a test stopped half-way. saveFails can leave the folder at mode 0500, in
    // which nothing could be deleted, so the mode is restored before the removal.
    void cleanup()
    {
        ::chmod(QFile::encodeName(Library::dataLocation()).constData(), 0700);
        QDir(Library::dataLocation()).removeRecursively();
    }

    // After a save the folder holds both indexes (the same JSON) and one
    // sealed file per entry; the independent reader opens all of it to the
    // JSON we hold, and a new library reads it back.
    void savedLayoutReadByPeer()
    {
        QJsonObject expected;
        {
            Library library;
            fill(library);
            // Gives the entries' change reports time to arrive, since they set the versions. A
            // report that came between the save and the comparison could make an entry differ from
            // its file.
            QTest::qWait(700);
            QVERIFY(library.saveLocal());
            const QJsonObject read = peerRead(library.libraryFolder());
            QVERIFY(read.value("all-sealed").toBool());
            QVERIFY(read.value("missing").toArray().isEmpty());
            const QJsonObject local = read.value("local").toObject();
            QCOMPARE(read.value("online").toObject(), local);
            QCOMPARE(local.value("version").toInt(), library.localVersion());
            // Nine kinds and "version": kinds without entries are listed too, as empty arrays.
            QCOMPARE(local.size(), 10);
            const QJsonObject files = read.value("entries").toObject();
            QCOMPARE(files.size(), 5);
            for (const QString &key : kKindKeys) {
                const QJsonArray records = local.value(key).toArray();
                QCOMPARE(records.size(), library.libsOfType(OneLib::libTypeFromKey(key)).size());
                for (int i = 0; i < records.size(); ++i) {
                    // Records and entries are paired by position, so this also checks that the
                    // index keeps the list's order.
                    const OneLib *entry = library.libsOfType(OneLib::libTypeFromKey(key)).at(i);
                    QCOMPARE(records.at(i).toObject(), entry->indexRecord());
                    // The reader's entries are keyed by file path, so looking one up by the
                    // record's "path" proves that the record leads to the right file.
                    QCOMPARE(files.value(records.at(i).toObject().value("path").toString()).toObject(),
                             entry->toJson());
                }
            }
            expected = read;
        }
        // Nothing else is left beside the folder.
        QCOMPARE(QDir(Library::dataLocation()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"library"});

        // The first library is already destroyed, so everything found from here on comes from the
        // disk.
        Library again;
        QCOMPARE(names(again, OneLib::IOLib), QStringList{"Desk"});
        // value(0) gives null for an empty list where at(0) would assert, so a missing entry fails
        // the check below and does not stop the program.
        auto *config = qobject_cast<ConfigLib *>(again.libsOfType(0).value(0));
        QVERIFY(config);
        QCOMPARE(config->getSetting(0).toDouble(), 250.0);
        QCOMPARE(again.libsOfType(OneLib::MeshLib).value(0)->toJson().value("mesh-type").toString(),
                 QStringLiteral("torus"));
        QCOMPARE(again.localVersion(), expected.value("local").toObject().value("version").toInt());
        QCOMPARE(qobject_cast<ShowLib *>(again.libsOfType(8).value(0))->fileData(), QByteArray("show bytes"));
    }

    void emptyLibraryIndex()
    {
        QTemporaryDir dir;
        Library library;
        // An export writes lib.tlib but no local.tlib, and with no entries it makes no folder for
        // any kind.
        QVERIFY(library.exportLibrary(dir.path()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"lib.tlib"});
        QJsonObject expected{{"version", library.localVersion()}};
        for (const QString &key : kKindKeys)
            expected.insert(key, QJsonArray());
        QCOMPARE(QJsonDocument::fromJson(SealBox::open(readFile(dir.path() + "/lib.tlib"))).object(),
                 expected);
    }

    // The program variants: their own folder; the player writes its mesh
    // and image entries alone; every written index is announced.
    void programVariants()
    {
        QTemporaryDir dir;
        Library player(Library::Variant::Playback, nullptr);
        QVERIFY(player.libraryFolder().endsWith("/library-playback"));
        // Of the five entries only the mesh is of a kind this variant writes, so the other four
        // must be absent from the export though they are in the library.
        fill(player);
        QSignalSpy written(&player, &Library::indexWritten);
        QVERIFY(player.exportLibrary(dir.path()));
        QCOMPARE(written.count(), 1);
        QCOMPARE(written.first().at(0).toString(), dir.path() + "/lib.tlib");
        const QJsonObject index =
            QJsonDocument::fromJson(SealBox::open(readFile(dir.path() + "/lib.tlib"))).object();
        // QJsonObject returns its keys sorted, hence this order. imagelib is there although the
        // player holds no image.
        QCOMPARE(index.keys(), (QStringList{"imagelib", "meshlib", "version"}));
        QCOMPARE(index.value("meshlib").toArray().size(), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"meshlib"});
        QVERIFY(Library(Library::Variant::LibraryApp, nullptr).libraryFolder().endsWith("/library-app"));

        // A save announces both index files at their final paths, present
        // when announced (after the folder swap).
        written.clear();
        // Filled while the signal is being emitted, so it tells which files existed at that moment
        // and in which order they were announced.
        QStringList present;
        connect(&player, &Library::indexWritten, this, [&](const QString &path) {
            if (QFile::exists(path))
                present << path;
        });
        QVERIFY(player.saveLocal());
        const QStringList finalPaths{player.libraryFolder() + "/local.tlib",
                                     player.libraryFolder() + "/lib.tlib"};
        QCOMPARE(present, finalPaths);
        // Exactly two: the files written before the folder swap are not announced under their
        // temporary paths.
        QCOMPARE(written.count(), 2);
    }

    // The index's order wins; of the entries it does not name, only locked
    // ones go; one whole-list reorder notice follows.
    void readIndexReorders()
    {
        Library library;
        QList<OneLib *> e;
        for (const char *name : {"A", "B", "C", "D"}) {
            e.append(library.createOneLib(OneLib::ImageLib));
            // All four get the same version, and only D is locked.
            e.last()->fromJson(QJsonObject{
                {"uuid", "x"}, {"name", QLatin1String(name)}, {"version", 2}, {"locked", *name == 'D'}});
        }
        // Names B, then A. C is not named but unlocked, so it stays behind them; D is neither
        // named nor unlocked and goes. A, B, C, D thus becomes B, A, C.
        const QJsonArray records{e.at(1)->indexRecord(), e.at(0)->indexRecord()};
        QSignalSpy removed(&library, &Library::oneLibRemoved);
        QSignalSpy reordered(&library, &Library::oneLibReordered);
        // The folder does not exist and need not: the records carry the versions the entries
        // already have, so no file has to be loaded.
        library.readIndex(OneLib::ImageLib, QJsonObject{{"version", 9}, {"imagelib", records}}, "/nowhere");
        QCOMPARE(names(library, OneLib::ImageLib), (QStringList{"B", "A", "C"}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(1).value<QUuid>(), e.at(3)->uuid());
        QCOMPARE(reordered.count(), 1);
        // A null entry with position -1 stands for the whole list, where a single move would name
        // its entry.
        QCOMPARE(reordered.first().at(1).value<OneLib *>(), nullptr);
        QCOMPARE(reordered.first().at(2).toInt(), -1);
        // A kind the index lacks: nothing, no signal.
        library.readIndex(OneLib::MeshLib, QJsonObject{{"version", 9}}, "/nowhere");
        QCOMPARE(reordered.count(), 1);
    }

    // Reading the same index twice loads no file the second time.
    void secondReadLoadsNothing()
    {
        QTemporaryDir dir;
        const QUuid uuid = QUuid::createUuid();
        QString error;
        QVERIFY2(peerWrite(dir.path(),
                           {{"version", 5}, {"entries", QJsonArray{entryJson("iolib", uuid, 4, "Desk")}}},
                           &error),
                 qPrintable(error));
        Library library;
        QVERIFY(library.importFiles(dir.path() + "/lib.tlib"));
        QCOMPARE(names(library, OneLib::IOLib), QStringList{"Desk"});
        // The import also takes over the index's version number, here 5.
        QCOMPARE(library.localVersion(), 5);
        const QString entryFile = dir.path() + OneLib::entryPath(OneLib::IOLib, uuid);
        // The content changes while the version stays at 4, so a second load would show as the
        // name "Changed". Plain JSON serves because the library reads unsealed entry files too, as
        // badRecordPath shows.
        QVERIFY(writeFile(entryFile, compact(entryJson("iolib", uuid, 4, "Changed"))));
        // Gets the same index bytes again; the record's version equals the one held, so the entry
        // file is left alone.
        library.loadIndex(dir.path(), readFile(dir.path() + "/lib.tlib"));
        QCOMPARE(names(library, OneLib::IOLib), QStringList{"Desk"});
    }

    // An entry exported before its first change report (its version still
    // the placeholder) is imported whole into another library.
    void freshEntryExportedAndImported()
    {
        QTemporaryDir dir;
        QUuid uuid;
        {
            Library source;
            OneLib *entry = source.createOneLib(OneLib::IOLib);
            entry->setName("Desk");
            uuid = entry->uuid();
            // No event loop has run since the entry was made, so its change report is still
            // outstanding. A wait placed before this line would give it a real version and miss
            // the case.
            QCOMPARE(entry->version(), OneLib::NoVersion);
            QVERIFY(source.exportLibrary(dir.path()));
        }
        // Removes whatever source may have left in the shared folder, so that "Desk" in target can
        // come only from the import.
        QDir(Library::dataLocation()).removeRecursively();
        Library target;
        const QStringList files = QDir(dir.path()).entryList({"*.tlib"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(target.importFiles(dir.path() + "/" + files.first()));
        QCOMPARE(names(target, OneLib::IOLib), QStringList{"Desk"});
        QCOMPARE(target.libsOfType(OneLib::IOLib).first()->uuid(), uuid);
    }

    // A file that is no readable index leaves the library and its folder
    // exactly as they were.
    void importRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        const QJsonObject entry = entryJson("configlib", QUuid::createUuid(), 2, "Loose");
        // Sealed with the right key and readable, but it holds a single entry and not an index.
        QTest::newRow("entry file") << "entry.tlib" << SealBox::seal(compact(entry));
        QTest::newRow("garbage") << "garbage.tlib" << QByteArray("\x01\x02 not json at all");
        QTest::newRow("empty") << "empty.tlib" << QByteArray();
        // A well-formed index. The rows using it each spoil one thing: the key in the first, the
        // "version" in the second and the letter case of the file's extension in the third.
        QJsonObject index{{"version", 4}, {"configlib", QJsonArray()}};
        QTest::newRow("index sealed under another pair")
            << "other.tlib" << SealBox::seal(compact(index), otherPublicKey());
        QTest::newRow("index without version")
            << "noversion.tlib" << compact(QJsonObject{{"configlib", QJsonArray()}});
        QTest::newRow("capital extension") << "index.TLIB" << compact(index);
        // An empty name tells the test to write no file and to import a path that does not exist.
        QTest::newRow("missing") << "" << QByteArray();
    }

    void importRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + (name.isEmpty() ? QStringLiteral("missing.tlib") : name);
        if (!name.isEmpty())
            QVERIFY(writeFile(path, content));
        QMap<QString, QByteArray> before;
        QStringList kept;
        {
            Library library;
            fill(library);
            // Lets outstanding change reports settle, so the version compared after the refused
            // import cannot move for another reason.
            QTest::qWait(700);
            QVERIFY(library.saveLocal());
            before = snapshot(library.libraryFolder());
            const int version = library.localVersion();
            // Catches an import that empties the library first and finds out later that the file
            // is unusable, even if the entries were put back.
            QSignalSpy removed(&library, &Library::oneLibRemoved);
            QVERIFY(!library.importFiles(path));
            QCOMPARE(removed.count(), 0);
            QCOMPARE(library.localVersion(), version);
            QCOMPARE(names(library, OneLib::IOLib), QStringList{"Desk"});
            // The next save writes the same library.
            QVERIFY(library.saveLocal());
            // From here on only the paths are compared and not the hashes, as the folder has been
            // written a second time.
            kept = before.keys();
        }
        QCOMPARE(snapshot(Library().libraryFolder()).keys(), kept);
    }

    // A record whose "path" is not its entry's own file loads nothing.
    void badRecordPath_data()
    {
        QTest::addColumn<QString>("form"); // %1: the record uuid's 36-character text
        QTest::addColumn<bool>("good");
        QTest::newRow("its own file") << "/configlib/%1.tlib" << true;
        QTest::newRow("parent folder") << "/../configlib/%1.tlib" << false;
        QTest::newRow("another kind's folder") << "/iolib/%1.tlib" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("braces") << "/configlib/{%1}.tlib" << false;
        QTest::newRow("no leading slash") << "configlib/%1.tlib" << false;
        QTest::newRow("another uuid")
            << "/configlib/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".tlib" << false;
    }

    void badRecordPath()
    {
        QFETCH(QString, form);
        QFETCH(bool, good);
        QTemporaryDir dir;
        const QUuid uuid = QUuid::createUuid();
        // Only forms with a place marker go through arg, which warns when there is none to
        // replace, as in the absolute row.
        const QString path = form.contains("%1") ? form.arg(uuid.toString(QUuid::WithoutBraces)) : form;
        // The file a bad path names holds a loadable entry too.
        const QByteArray file = compact(entryJson("configlib", uuid, 3, "Loaded"));
        // The entry's proper file exists in every row, so a refused record shows that its path was
        // judged and not that a file was lacking.
        QVERIFY(writeFile(dir.path() + OneLib::entryPath(0, uuid), file));
        // Paths that would leave the temporary folder are not written. Of the bad rows, the three
        // that stay inside get a loadable file, so they too are refused for their form alone.
        if (!path.startsWith("/etc") && !path.contains(".."))
            QVERIFY(writeFile(dir.path() + "/" + path, file));
        const QJsonObject index{
            {"version", 2},
            {"configlib",
             QJsonArray{QJsonObject{{"uuid", Utils::uuidToText(uuid)}, {"path", path}, {"version", 3}}}}};
        QVERIFY(writeFile(dir.path() + "/lib.tlib", compact(index)));
        Library library;
        // Must be set before the import. QTest also fails the test when an announced message does
        // not come, so this checks the warning as well as hiding it.
        if (!good)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Library: index record 0 of \"configlib\""));
        // True in every row: a bad record costs its own entry but does not make the index
        // unreadable.
        QVERIFY(library.importFiles(dir.path() + "/lib.tlib"));
        QCOMPARE(names(library, OneLib::ConfigLib), good ? QStringList{"Loaded"} : QStringList());
    }

    // A save that cannot write its new folder fails, says so and leaves
    // the old folder as it was.
    void saveFails_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only data folder") << true;
        QTest::newRow("a file where the new folder goes") << false;
    }

    void saveFails()
    {
        QFETCH(bool, readOnly);
        Library library;
        fill(library);
        QVERIFY(library.saveLocal());
        const QMap<QString, QByteArray> before = snapshot(library.libraryFolder());
        // Changes the library after the good save, so a save that wrote anything would alter the
        // snapshot.
        library.libsOfType(OneLib::IOLib).first()->setName("Renamed");
        // The new folder is built under this name beside the old one, so a plain file of that name
        // stops the save before the old folder is touched.
        const QString blocker = library.libraryFolder() + ".saving";
        if (readOnly) {
            const QByteArray location = QFile::encodeName(Library::dataLocation());
            QVERIFY(::chmod(location.constData(), 0500) == 0);
            // A process that may override file modes writes there anyway
            // (root over the machine, or over its own files in a user
            // namespace): tried, not judged by the uid.
            const QByteArray probe = location + "/mode-probe";
            if (::mkdir(probe.constData(), 0700) == 0) {
                ::rmdir(probe.constData());
                // The mode goes back before QSKIP, which returns from the test at once.
                QVERIFY(::chmod(location.constData(), 0700) == 0);
                QSKIP("this process writes into a folder of mode 0500 (it may override file modes)");
            }
        } else {
            QVERIFY(writeFile(blocker, "in the way"));
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Library: library not saved"));
        QVERIFY(!library.saveLocal());
        QCOMPARE(snapshot(library.libraryFolder()), before);
        // The blocking file is taken out of the list as it belongs to the test. In the read-only
        // row it does not exist, and removing it from the list changes nothing.
        QStringList left = QDir(Library::dataLocation()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        left.removeAll("library.saving");
        QCOMPARE(left, QStringList{"library"});
        QVERIFY(::chmod(QFile::encodeName(Library::dataLocation()).constData(), 0700) == 0);
        // In the read-only row there is no blocker and remove returns false, which is accepted
        // there and only there.
        QVERIFY(QFile::remove(blocker) || readOnly);
        // The same object saves once the obstacle is gone: a failed attempt must leave no state
        // behind that prevents the next one. The rename then shows up in the changed snapshot.
        QVERIFY(library.saveLocal());
        QVERIFY(snapshot(library.libraryFolder()) != before);
    }

    // An entry whose file did not load keeps that file and its record on
    // the next save; a folder whose index could not be read is kept aside.
    void unreadableFilesKept()
    {
        const QString folder = Library::dataLocation() + "/library";
        const QUuid good = QUuid::createUuid(), unreadable = QUuid::createUuid();
        QString error;
        // Both index names are asked for because a library reads local.tlib from its own folder,
        // whereas an export has lib.tlib alone.
        QVERIFY2(peerWrite(folder,
                           {{"version", 6},
                            {"index-names", QJsonArray{"local.tlib", "lib.tlib"}},
                            {"entries", QJsonArray{entryJson("iolib", good, 2, "Good"),
                                                   entryJson("iolib", unreadable, 5, "Lost")}}},
                           &error),
                 qPrintable(error));
        const QString lostFile = folder + OneLib::entryPath(OneLib::IOLib, unreadable);
        const QByteArray foreign =
            SealBox::seal(compact(entryJson("iolib", unreadable, 5, "Lost")), otherPublicKey());
        // Replaces the second entry's file by the same content sealed under a key nobody holds.
        // The index still lists it with version 5, but the file cannot be opened.
        QVERIFY(writeFile(lostFile, foreign));
        {
            Library library;
            // The record still gets an entry at its place, the second, with a made-up name and the
            // placeholder version, so the order of the list is kept.
            QCOMPARE(names(library, OneLib::IOLib), (QStringList{"Good", "IO 2"}));
            QCOMPARE(library.libsOfType(OneLib::IOLib).at(1)->version(), int(OneLib::NoVersion));
            QVERIFY(library.saveLocal());
            QCOMPARE(readFile(lostFile), foreign);
            const QJsonObject index =
                QJsonDocument::fromJson(SealBox::open(readFile(folder + "/local.tlib"))).object();
            // The record keeps version 5 and not the placeholder, so the index still fits the file
            // that was kept.
            QCOMPARE(index.value("iolib").toArray().at(1).toObject().value("version").toInt(), 5);
        }

        // Now the index itself is sealed under another pair.
        const QByteArray strangeIndex = SealBox::seal(compact(QJsonObject{{"version", 1}}), otherPublicKey());
        // Only local.tlib is replaced; lib.tlib beside it can still be opened. The library below
        // nevertheless starts empty, so it does not fall back to the second index.
        QVERIFY(writeFile(folder + "/local.tlib", strangeIndex));
        const QMap<QString, QByteArray> before = snapshot(folder);
        Library library;
        QVERIFY(library.libsOfType(OneLib::IOLib).isEmpty());
        // Gives the new folder content of its own, which the last check finds in it.
        library.createOneLib(OneLib::ConfigLib);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Library: the previous library folder"));
        QVERIFY(library.saveLocal());
        const QStringList aside =
            QDir(Library::dataLocation()).entryList({"library-unreadable-*"}, QDir::Dirs);
        QCOMPARE(aside.size(), 1);
        // The whole old folder is moved, with both indexes and the entry files, and nothing in it
        // is rewritten.
        QCOMPARE(snapshot(Library::dataLocation() + "/" + aside.first()), before);
        QCOMPARE(peerRead(folder).value("local").toObject().value("configlib").toArray().size(), 1);
    }

    // Start-up: an empty data folder reads the default library beside the
    // working directory (the delivered one holds the demo show); the
    // personalities folder goes.
    void startUpReadsTheDefaultLibrary()
    {
        // A file two levels down, so the removal has to go through the subfolders.
        QVERIFY(QDir().mkpath(Library::dataLocation() + "/personalities/old"));
        QVERIFY(writeFile(Library::dataLocation() + "/personalities/old/motor.xml", "<x/>"));
        const QString previous = QDir::currentPath();
        // The default library is looked up relative to the working directory and only during
        // construction. The directory is therefore changed just around it and put back at once,
        // before a failing check could leave it changed for later tests.
        QVERIFY(QDir::setCurrent(TestEnv::sourceDir() + "/resources"));
        Library library;
        QDir::setCurrent(previous);
        QVERIFY(!QFileInfo::exists(Library::dataLocation() + "/personalities"));
        const auto *demo = qobject_cast<ShowLib *>(library.libsOfType(OneLib::ShowLib).value(0));
        QVERIFY(demo);
        QCOMPARE(demo->name(), QStringLiteral("Demo"));
        QCOMPARE(demo->fileData(), readFile(TestEnv::sourceDir() + "/resources/demo/demo.kx"));
        // readFile gives an empty array for a missing file, so two empty values would pass the
        // comparison above; this rules that out.
        QVERIFY(!demo->fileData().isEmpty());
        // Nothing was requested (no library server), so nothing was saved.
        QVERIFY(!QFileInfo::exists(library.libraryFolder() + "/local.tlib"));
    }
};

// Runs on a QCoreApplication without widgets or a display. The event loop it provides is still
// needed for the waits and the later change reports.
QTEST_GUILESS_MAIN(LibraryFilesTest)
#include "tst_libraryfiles.moc"
