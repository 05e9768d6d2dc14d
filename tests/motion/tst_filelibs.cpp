// test-libs: tarvel_show
#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/utils.h"
#include "framework/testenv.h"
#include "motion/library/entryfile.h"
#include "motion/library/imagelib.h"
#include "motion/library/library.h"
#include "motion/library/meshlib.h"
#include "motion/library/showlib.h"
#include "show/showdata.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Truncates an existing file and counts a short write as a failure. With empty data it still
// creates the file and returns true, since 0 bytes written equals a size of 0.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A file that cannot be opened and an empty one both give an empty array, so the tests compare the
// result with non-empty contents and use QFile::exists() to show that a file is gone.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below the test's own temporary and home folders but the copy
// folder: where a copy must never land.
QStringList filesOutsideCopies()
{
    QStringList files;
    for (const QString &root : {QDir::tempPath(), QDir::homePath()}) {
        // Hidden and System bring in dot files and dangling links too, which a plain file listing
        // would leave out.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The added slash ties the match to the folder itself: a neighbour whose name merely
            // begins with the same text stays in the list.
            if (!path.startsWith(EntryFile::copyFolder() + "/"))
                files << path;
        }
    }
    return files;
}

// The permission bits of a path (-1 when it is not there).
int modeOf(const QString &path)
{
    struct stat info;
    // stat() follows links, so a link reports the mode of its target. The mask drops the file type
    // bits: a folder with st_mode 040755 gives 0755.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

// Entries carrying one file (show, image, mesh): loading and clearing, the
// decoded bytes, the private local copies the 3D visualiser reads, the
// mesh entry's settings, JSON and copies.
class FileLibsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Library> m_library;
    // The cast is unchecked, so the number passed must belong to T. The tests keep the result as a
    // plain pointer and do not delete it; it must not be used once m_library is gone.
    template <typename T> T *create(int type) { return static_cast<T *>(m_library->createOneLib(type)); }

private slots:
    // Runs once before the tests, and a failure here makes Qt Test skip them. That matters because
    // init() deletes the copy folder with everything in it, so its place below the cache folder
    // has to be settled first.
    void initTestCase()
    {
        // The copies go below the test's own cache folder.
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CACHE_HOME"));
        // An empty prefix matches any path, so this check means something only together with the
        // one above it.
        QVERIFY(EntryFile::copyFolder().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
    }
    // Qt Test calls this before each test function and again before each data row, so a row finds
    // neither copies nor entries left by the one before.
    void init()
    {
        QDir(EntryFile::copyFolder()).removeRecursively();
        m_library = std::make_unique<Library>();
    }
    // Runs after a failed row as well. Pointers from create() must not be kept past this point.
    void cleanup() { m_library.reset(); }

    // The expected values fit one rule: take the last non-empty piece between slashes of either
    // kind, split it at its dots, drop empty pieces, and use the first as name and the last as
    // type. So demo.final.kx gives demo and kx, and the middle piece is lost.
    void splitting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("mixed separators") << "C:\\shows/old\\demo.final.kx"
                                          << "demo"
                                          << "kx";
        QTest::newRow("slash after backslash") << "a\\b/c.d/demo.kx"
                                               << "demo"
                                               << "kx";
        QTest::newRow("no dot") << "/home/op/readme"
                                << "readme"
                                << "readme";
        // ".kx" has a single non-empty piece, which serves as both name and type.
        QTest::newRow("leading dot") << "shows\\.kx"
                                     << "kx"
                                     << "kx";
        QTest::newRow("trailing separators") << "a/part.final.obj//"
                                             << "part"
                                             << "obj";
        // Nothing is left between the dots, so name and type both come out empty.
        QTest::newRow("dots only") << "a/..."
                                   << ""
                                   << "";
    }
    // The paths are taken apart even though no data is read from them: loadFile() sets name and
    // type, warns, and leaves the data set earlier in place.
    void splitting()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, type);
        ShowLib *show = create<ShowLib>(OneLib::ShowLib);
        show->setFileData("kept");
        // Has to stand before the call that warns. It also makes the warning a requirement, since
        // Qt Test fails a test whose announced message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is missing or empty"));
        show->loadFile(path);
        QCOMPARE(show->fileName(), name);
        QCOMPARE(show->fileType(), type);
        QCOMPARE(show->fileData(), QByteArray("kept"));
    }

    void loadAndClear()
    {
        QTemporaryDir dir;
        // Eleven bytes of text, newline included, and three that are not printable. 0xff cannot
        // occur in UTF-8, so a detour through text would show up in the comparisons.
        const QByteArray bytes("solid part\n\x01\x02\xff", 14);
        QVERIFY(writeFile(dir.path() + "/part.final.obj", bytes));
        QVERIFY(writeFile(dir.path() + "/empty.obj", {}));
        MeshLib *mesh = create<MeshLib>(OneLib::MeshLib);
        mesh->loadFile(dir.path() + "/part.final.obj");
        QCOMPARE(mesh->getSetting(1).toString(), QStringLiteral("part"));
        QCOMPARE(mesh->getSetting(2).toString(), QStringLiteral("obj"));
        // Index 3 holds the data as Base64 text, 20 characters for these 14 bytes, while
        // fileData() of the show entry below gives the decoded bytes.
        QCOMPARE(mesh->getSetting(3).toString(), QString::fromLatin1(bytes.toBase64()));
        // An empty file takes name and type only.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is missing or empty"));
        mesh->loadFile(dir.path() + "/empty.obj");
        QCOMPARE(mesh->getSetting(1).toString(), QStringLiteral("empty"));
        QCOMPARE(mesh->getSetting(3).toString(), QString::fromLatin1(bytes.toBase64()));
        mesh->clearFile();
        QCOMPARE(mesh->getSetting(1).toString(), QStringLiteral("<Empty>"));
        QCOMPARE(mesh->getSetting(2).toString(), QString());
        QCOMPARE(mesh->getSetting(3).toString(), QString());
        QCOMPARE(mesh->meshUrl(), QUrl());

        ShowLib *show = create<ShowLib>(OneLib::ShowLib);
        show->loadFile(dir.path() + "/part.final.obj");
        QCOMPARE(show->fileData(), bytes);
        // In a show entry index 2 is the data and index 7 reads the same value. Index 3 refuses to
        // be written, which setSetting() reports by returning false.
        QCOMPARE(show->getSetting(7), show->getSetting(2));
        QVERIFY(!show->setSetting(3, "x"));
        show->clearFile();
        QCOMPARE(show->getSetting(0).toString(), QStringLiteral("<Empty>"));
        QCOMPARE(show->fileData(), QByteArray());
        // Lenient decoding: characters outside the alphabet are skipped.
        show->setSetting(2, "c2hv\nd yBi*eXRlcw==");
        // Without the line break, the blank and the star the text reads c2hvdyBieXRlcw==, which
        // decodes to these ten bytes.
        QCOMPARE(show->fileData(), QByteArray("show bytes"));
    }

    // The demo show of the resources carried in a show entry opens as the
    // same show.
    void demoShowOpens()
    {
        const QString path = TestEnv::sourceDir() + "/resources/demo/demo.kx";
        ShowLib *entry = create<ShowLib>(OneLib::ShowLib);
        entry->loadFile(path);
        QCOMPARE(entry->fileName(), QStringLiteral("demo"));
        QCOMPARE(entry->fileType(), QStringLiteral("kx"));
        ShowLib *again = create<ShowLib>(OneLib::ShowLib);
        // The second entry gets its data by way of JSON alone, so the bytes opened below have been
        // encoded, stored and decoded once.
        QVERIFY(again->fromJson(entry->toJson()));
        ShowData direct(0, QUuid::createUuid());
        QVERIFY(direct.readFile(path, false));
        ShowData carried(0, QUuid::createUuid());
        QVERIFY(carried.openShowData(again->fileData(), false));
        // The two shows were built with different random uuids, so equal JSON also means that
        // those do not show in it.
        QCOMPARE(carried.toJson(), direct.toJson());
    }

    // The copy is tied to the setting of data, not to the name or type: imageUrl() writes the file
    // on the first call after data was set and then repeats the remembered URL. The test tells the
    // two apart by deleting the file and looking whether it comes back.
    void imageCopyWrittenOncePerData()
    {
        ImageLib *image = create<ImageLib>(OneLib::ImageLib);
        image->setFileName("logo");
        image->setFileType("png");
        image->setFileData("first");
        const QUrl url = image->imageUrl();
        QVERIFY(url.isLocalFile());
        const QString path = url.toLocalFile();
        QCOMPARE(QFileInfo(path).dir().absolutePath(), QDir(EntryFile::copyFolder()).absolutePath());
        // The uuid names the copy, not "logo", so two entries with the same file name do not share
        // a file.
        QCOMPARE(QFileInfo(path).fileName(), image->uuid().toString(QUuid::WithoutBraces) + ".png");
        QCOMPARE(readFile(path), QByteArray("first"));
        QCOMPARE(modeOf(EntryFile::copyFolder()), 0700);
        // The second call answers from memory: a removed copy stays away.
        QVERIFY(QFile::remove(path));
        QCOMPARE(image->imageUrl(), url);
        QVERIFY(!QFile::exists(path));
        // The same data set again writes again.
        image->setSetting(2, image->getSetting(2));
        QCOMPARE(image->imageUrl(), url);
        QCOMPARE(readFile(path), QByteArray("first"));
        // A new name and type alone keep the copy.
        image->setFileName("other");
        image->setFileType("gif");
        QVERIFY(QFile::remove(path));
        // The URL still ends in .png although the type is gif by now; the ending changes when data
        // is set again.
        QCOMPARE(image->imageUrl(), url);
        QVERIFY(!QFile::exists(path));
        image->setFileData("second");
        // Cutting three characters takes off "png" and leaves the dot, so the expected path is the
        // same uuid with the new ending.
        QCOMPARE(image->imageUrl().toLocalFile(), path.left(path.size() - 3) + "gif");
        QCOMPARE(readFile(path.left(path.size() - 3) + "gif"), QByteArray("second"));
    }

    // The type decides whether a copy is made, as it becomes the ending of the file; the name does
    // not enter the path. So "../../x" with png is written, while the type "../png" is turned
    // down.
    void noCopyForOtherTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("written");
        QTest::newRow("no type") << ""
                                 << "" << false;
        QTest::newRow("desktop") << "run"
                                 << "desktop" << false;
        QTest::newRow("cleared") << "<Empty>"
                                 << "" << false;
        QTest::newRow("climbing type") << "x"
                                       << "../png" << false;
        QTest::newRow("climbing name") << "../../x"
                                       << "png" << true;
        // Upper case is accepted, and the copy gets the ending in lower case: JPG becomes .jpg.
        QTest::newRow("upper-case type") << "LOGO"
                                         << "JPG" << true;
    }
    void noCopyForOtherTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(bool, written);
        // Taken before the entry exists, so a file left elsewhere by creating it, filling it or
        // asking for its URL shows in the comparison below.
        const QStringList before = filesOutsideCopies();
        ImageLib *image = create<ImageLib>(OneLib::ImageLib);
        image->setFileName(name);
        image->setFileType(type);
        image->setFileData("pixels");
        const QUrl url = image->imageUrl();
        QCOMPARE(!url.isEmpty(), written);
        // Holds for the written rows too, as their file lies in the copy folder, which the listing
        // leaves out.
        QCOMPARE(filesOutsideCopies(), before);
        if (written) {
            QCOMPARE(url.toLocalFile(), EntryFile::copyFolder() + "/" +
                                            image->uuid().toString(QUuid::WithoutBraces) + "." +
                                            type.toLower());
            QCOMPARE(readFile(url.toLocalFile()), QByteArray("pixels"));
        }
    }

    // A link planted at the copy's name, or a copy folder that others may
    // enter, is not used as it is.
    void linksNotFollowed()
    {
        QTemporaryDir outside;
        const QString target = outside.path() + "/victim";
        QVERIFY(writeFile(target, "untouched"));
        QVERIFY(QDir().mkpath(EntryFile::copyFolder()));
        // Wider than the 0700 checked below, so meshUrl() has to narrow a folder that already
        // exists, not just create a new one with the right mode.
        QVERIFY(::chmod(QFile::encodeName(EntryFile::copyFolder()).constData(), 0755) == 0);
        MeshLib *mesh = create<MeshLib>(OneLib::MeshLib);
        mesh->setSetting(1, "hull");
        mesh->setSetting(2, "stl");
        mesh->setSetting(3, QString::fromLatin1(QByteArray("solid hull").toBase64()));
        const QString copy =
            EntryFile::copyFolder() + "/" + mesh->uuid().toString(QUuid::WithoutBraces) + ".stl";
        // The link stands at the exact path the entry will use. Writing through it would change
        // the target; the checks that follow want a regular file in its place and the target left
        // alone.
        QVERIFY(QFile::link(target, copy));
        QCOMPARE(mesh->meshUrl().toLocalFile(), copy);
        QCOMPARE(readFile(target), QByteArray("untouched"));
        QVERIFY(!QFileInfo(copy).isSymLink());
        QCOMPARE(readFile(copy), QByteArray("solid hull"));
        QCOMPARE(modeOf(EntryFile::copyFolder()), 0700);

        // A copy folder that is itself a link is refused.
        QVERIFY(QDir(EntryFile::copyFolder()).removeRecursively());
        QVERIFY(QFile::link(outside.path(), EntryFile::copyFolder()));
        // Setting the same data again makes the next meshUrl() write anew. Otherwise it would
        // answer from memory and not get as far as looking at the folder.
        mesh->setSetting(3, mesh->getSetting(3));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be used"));
        QCOMPARE(mesh->meshUrl(), QUrl());
        // The target is still the one file there, so nothing was written through the linked
        // folder.
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files), QStringList{"victim"});
        // Removes the link and not the folder it points to, so that later tests can have a real
        // folder at this path.
        QVERIFY(QFile::remove(EntryFile::copyFolder()));
    }

    // The two kinds of entry differ here: an image copy takes name and type but comes without
    // data, while a mesh copy takes all 13 settings, data included.
    void copies()
    {
        ImageLib *image = create<ImageLib>(OneLib::ImageLib);
        image->setName("Logo");
        image->setFileName("logo");
        image->setFileType("png");
        image->setFileData("pixels");
        auto *imageCopy = static_cast<ImageLib *>(m_library->copyOneLib(OneLib::ImageLib, image));
        QCOMPARE(imageCopy->name(), QStringLiteral("Copy of Logo"));
        QCOMPARE(imageCopy->fileName(), QStringLiteral("logo"));
        QCOMPARE(imageCopy->fileType(), QStringLiteral("png"));
        QCOMPARE(imageCopy->fileData(), QByteArray());

        MeshLib *mesh = create<MeshLib>(OneLib::MeshLib);
        mesh->setName("Truss");
        mesh->setSetting(0, "cube");
        mesh->setSetting(4, image->uuid());
        // Gives the numeric settings values of their own, 9.0 at index 6 up to 18.0 at index 12,
        // so a copy that mixes up two indexes fails.
        for (int i = 5; i < 13; ++i)
            mesh->setSetting(i, i == 5 ? QVariant("#102030") : QVariant(i * 1.5));
        mesh->setSetting(1, "truss");
        mesh->setSetting(2, "obj");
        mesh->setSetting(3, QString::fromLatin1(QByteArray("v 0 0 0").toBase64()));
        auto *meshCopy = static_cast<MeshLib *>(m_library->copyOneLib(OneLib::MeshLib, mesh));
        QCOMPARE(meshCopy->name(), QStringLiteral("Copy of Truss"));
        for (int i = 0; i < 13; ++i)
            QCOMPARE(meshCopy->getSetting(i), mesh->getSetting(i));
        QCOMPARE(meshCopy->meshType(), int(MeshLib::Cube));
        QVERIFY(meshCopy->hasMaterial());
        // The type is cube, yet the file data still yields a copy: meshUrl() is not limited to
        // custom objects.
        QCOMPARE(readFile(meshCopy->meshUrl().toLocalFile()), QByteArray("v 0 0 0"));
        // The data is the same, but the file is named after the uuid of its own entry.
        QVERIFY(meshCopy->meshUrl() != mesh->meshUrl());
    }

    void meshNewEntry()
    {
        MeshLib *mesh = create<MeshLib>(OneLib::MeshLib);
        QCOMPARE(mesh->meshType(), 1);
        QCOMPARE(mesh->getSetting(0).toString(), QStringLiteral("custom-object"));
        QCOMPARE(mesh->getSetting(5).toString(), QStringLiteral("#0d13e1"));
        QCOMPARE(mesh->getSetting(6).toDouble(), 1.0);
        for (int i = 7; i < 13; ++i)
            QCOMPARE(mesh->getSetting(i).toDouble(), 0.0);
        QVERIFY(!mesh->hasMaterial());
        // The valid indexes end at 12; one past them reads as an invalid QVariant.
        QCOMPARE(mesh->getSetting(13), QVariant());
        QCOMPARE(MeshLib::meshTypes(), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(MeshLib::meshTypeKey(0), QStringLiteral("not-found"));
        QCOMPARE(MeshLib::meshTypeLabel(9), QStringLiteral("Not Found"));
        QCOMPARE(MeshLib::meshTypeLabel(5), QStringLiteral("Cylinder"));
        // The fallbacks do not mirror each other: number 0 gives the key "not-found", but that key
        // read back gives 1, the custom object.
        QCOMPARE(MeshLib::meshTypeFromKey("not-found"), 1);
        QCOMPARE(MeshLib::meshTypeFromKey("sphere"), 7);
    }

    // A row names the starting type, the one setting to write and whether settingsChanged should
    // follow, then the type, hasMaterial() and value read back. The type numbers used are 1 for
    // the custom object, 4 for the cube and 6 for the plane.
    void meshSetters_data()
    {
        QTest::addColumn<QString>("typeBefore");
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("material");
        QTest::addColumn<QVariant>("after");
        QTest::newRow("cube") << "custom-object" << 0 << QVariant("cube") << true << 4 << true
                              << QVariant("cube");
        // Keys are case-sensitive: "CUBE" is unknown and falls back to the custom object, which
        // also ends the use of the material.
        QTest::newRow("CUBE") << "cube" << 0 << QVariant("CUBE") << true << 1 << false
                              << QVariant("custom-object");
        QTest::newRow("custom from sphere")
            << "sphere" << 0 << QVariant("custom-object") << true << 1 << false << QVariant("custom-object");
        QTest::newRow("plane from sphere")
            << "sphere" << 0 << QVariant("plane") << true << 6 << true << QVariant("plane");
        // Type and key are the same afterwards, yet the signal is expected: writing the type is
        // reported even when the result does not differ.
        QTest::newRow("unknown key on custom")
            << "custom-object" << 0 << QVariant("hull") << true << 1 << false << QVariant("custom-object");
        // A step of 0.004 is too small and is dropped, so 1.0 stays. The step of 0.01 in the next
        // row is taken.
        QTest::newRow("scale 1.004") << "cube" << 6 << QVariant(1.004) << false << 4 << true << QVariant(1.0);
        QTest::newRow("scale 1.01") << "cube" << 6 << QVariant(1.01) << true << 4 << true << QVariant(1.01);
        QTest::newRow("correction text")
            << "cube" << 9 << QVariant("-12.5") << true << 4 << true << QVariant(-12.5);
        // Text is accepted where it reads as a number, as "-12.5" in the row above; this one
        // leaves the old 0.0.
        QTest::newRow("correction no number")
            << "cube" << 12 << QVariant("twelve") << false << 4 << true << QVariant(0.0);
        QTest::newRow("colour") << "cube" << 5 << QVariant("#ffffff") << true << 4 << true
                                << QVariant("#ffffff");
        QTest::newRow("index 13") << "cube" << 13 << QVariant(1) << false << 4 << true << QVariant();
    }
    void meshSetters()
    {
        QFETCH(QString, typeBefore);
        QFETCH(int, index);
        QFETCH(QVariant, value);
        QFETCH(bool, reported);
        QFETCH(int, type);
        QFETCH(bool, material);
        QFETCH(QVariant, after);
        MeshLib *mesh = create<MeshLib>(OneLib::MeshLib);
        mesh->setSetting(0, typeBefore);
        // With a material set in all rows, hasMaterial() depends on the type alone: true for cube
        // and plane, false for the custom object.
        mesh->setSetting(4, QUuid::createUuid());
        QSignalSpy changed(mesh, &OneLib::settingsChanged);
        // The signal comes with a delay, so those caused by the two settings above are let through
        // and cleared before the step under test.
        QTest::qWait(150);
        changed.clear();
        // Just the "twelve" row meets this: 1.004 is passed as a number, and index 13 is out of
        // range.
        if (index >= 6 && index < 13 && !reported && value.type() == QVariant::String)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is no number; kept"));
        if (index >= 6 && !reported && value.type() == QVariant::String)
            QVERIFY(!mesh->setSetting(index, value));
        else
            mesh->setSetting(index, value);
        // wait() counts signals that arrive while it runs, so this relies on settingsChanged
        // coming after setSetting() has returned. A row without a signal gets 200 ms in which an
        // unwanted one could show.
        if (reported)
            QVERIFY(changed.wait(5000));
        else
            QTest::qWait(200);
        QCOMPARE(changed.count(), reported ? 1 : 0);
        QCOMPARE(mesh->meshType(), type);
        QCOMPARE(mesh->hasMaterial(), material);
        QCOMPARE(mesh->getSetting(index), after);
    }

    void meshJson()
    {
        MeshLib *mesh = create<MeshLib>(OneLib::MeshLib);
        MeshLib *fresh = create<MeshLib>(OneLib::MeshLib);
        QVERIFY(fresh->fromJson(mesh->toJson()));
        for (int i = 0; i < 13; ++i)
            QCOMPARE(fresh->getSetting(i), mesh->getSetting(i));
        // No material was set, yet the key is written.
        QCOMPARE(mesh->toJson().value("material-uuid").toString(),
                 QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA=="));

        mesh->setSetting(0, "torus");
        mesh->setSetting(1, "ring");
        mesh->setSetting(2, "ply");
        mesh->setSetting(3, "cmluZw==");
        mesh->setSetting(4, QUuid::createUuid());
        // Gives 6.25 at index 6 up to 12.25 at index 12. The 6.25 is the scale that the loads
        // further down must leave in place.
        for (int i = 5; i < 13; ++i)
            mesh->setSetting(i, i == 5 ? QVariant("#abcdef") : QVariant(i + 0.25));
        QVERIFY(fresh->fromJson(mesh->toJson()));
        for (int i = 0; i < 13; ++i)
            QCOMPARE(fresh->getSetting(i), mesh->getSetting(i));

        // A custom object keeps the material JSON names ("mesh-type" first).
        QJsonObject json = mesh->toJson();
        json.insert("mesh-type", "custom-object");
        json.insert("default-scale", "3");
        // The text "3" where a number is expected is passed over, and the load as a whole still
        // succeeds.
        QVERIFY(fresh->fromJson(json));
        QCOMPARE(fresh->meshType(), 1);
        QCOMPARE(fresh->getSetting(4), mesh->getSetting(4));
        QCOMPARE(fresh->getSetting(6).toDouble(), 6.25);
        json.insert("default-scale", 2);
        json.remove("name");
        // Without a name the entry is refused as a whole, so even the valid scale of 2 is not
        // taken over.
        QVERIFY(!fresh->fromJson(json));
        QCOMPARE(fresh->getSetting(6).toDouble(), 6.25);
    }

    // Large file data goes into the entry's JSON whole, with every other
    // key, whether or not its text is plain Base64.
    void largeDataJson_data()
    {
        QTest::addColumn<QString>("text");
        // 307200 bytes become 409600 Base64 characters. The size divides by 3, so the text has no
        // padding and can be cut and extended freely below.
        QByteArray bytes(300 * 1024, Qt::Uninitialized);
        // The product reaches about 2.43 billion at the last index, beyond a signed 32-bit int,
        // hence the unsigned type. Index 1 gives 7919 >> 3 = 989, of which the low byte 0xdd is
        // kept.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((quint32(i) * 7919u) >> 3);
        const QString base64 = QString::fromLatin1(bytes.toBase64());
        QTest::newRow("plain Base64") << base64;
        // Quote, backslash and line break need escaping in JSON, so this text cannot be written
        // out unchanged as plain Base64 can.
        QTest::newRow("with a quote and a backslash") << base64.left(1000) + "\"\\\n" + base64.mid(1000);
        QTest::newRow("small") << base64.left(100);
    }
    void largeDataJson()
    {
        QFETCH(QString, text);
        for (const int type : {int(OneLib::MeshLib), int(OneLib::ImageLib)}) {
            OneLib *entry = m_library->createOneLib(type);
            const QString key = type == OneLib::MeshLib ? "mesh-file-data" : "file-data";
            // Starting from the entry's own JSON supplies the other keys; just the data and the
            // version are replaced, and both must come back.
            QJsonObject json = entry->toJson();
            json.insert(key, text);
            json.insert("version", 3);
            QVERIFY(entry->fromJson(json));
            const QJsonObject back = entry->toJson();
            QCOMPARE(back.keys(), json.keys());
            QCOMPARE(back, json);
        }
    }

    // The mesh counterpart of the image test: data set, one file written, then the remembered URL
    // until data is set again. Before there is data, the URL is empty.
    void meshCopyWrittenOncePerData()
    {
        MeshLib *mesh = create<MeshLib>(OneLib::MeshLib);
        QCOMPARE(mesh->meshUrl(), QUrl());
        mesh->setSetting(1, "part");
        mesh->setSetting(2, "obj");
        mesh->setSetting(3, "cGFydA==");
        const QString path = mesh->meshUrl().toLocalFile();
        QCOMPARE(readFile(path), QByteArray("part"));
        QVERIFY(QFile::remove(path));
        QCOMPARE(mesh->meshUrl().toLocalFile(), path);
        QVERIFY(!QFile::exists(path));
        // The text equals the stored one, but setting it is enough to have the file written again.
        mesh->setSetting(3, "cGFydA==");
        QCOMPARE(mesh->meshUrl().toLocalFile(), path);
        QCOMPARE(readFile(path), QByteArray("part"));
    }
};

// Starts the application object and runs the private slots in their order of declaration. The
// include below brings in the moc output, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_MAIN(FileLibsTest)
#include "tst_filelibs.moc"
