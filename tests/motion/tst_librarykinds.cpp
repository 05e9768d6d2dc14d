// test-libs: tarvel_desktop
#include <QtTest>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "core/sealbox.h"
#include "core/systemconfig.h"
#include "core/utils.h"
#include "desktop/showfiles.h"
#include "framework/kxzippeer.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/library/configlib.h"
#include "motion/library/imagelib.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "motion/library/meshlib.h"
#include "motion/library/showlib.h"
#include "show/showdata.h"

namespace {

// Gives the six keys that the five entry kinds built below all have. The id of 0 and the unlocked
// state are defaults that a kind can replace through with().
QJsonObject common(const char *libtype, const QUuid &uuid, const QString &name, int version)
{
    return QJsonObject{{"uuid", Utils::uuidToText(uuid)},
                       {"name", name},
                       {"libtype", QLatin1String(libtype)},
                       {"id", 0},
                       {"locked", false},
                       {"version", version}};
}

// Takes the object by value, so the caller's copy stays as it was. QJsonObject::insert replaces an
// existing key, so the added keys win: the configuration's id of 12034 replaces the 0 from
// common().
QJsonObject with(QJsonObject object, const QJsonObject &keys)
{
    for (auto it = keys.begin(); it != keys.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Entries of every kind this library models fully, each with every key, as
// the library server writes them.
QJsonArray serverEntries(const QUuid &config, const QUuid &io, const QUuid &show, const QUuid &image,
                         const QUuid &mesh)
{
    // The controller reference is a null uuid while the machine and safety ones are random, so the
    // round trip covers an unset reference as well as set ones.
    QJsonObject configJson = with(common("configlib", config, "Chain hoist", 5),
                                  {{"id", 12034},
                                   {"units", "cdeg"},
                                   {"machine-uuid", Utils::uuidToText(QUuid::createUuid())},
                                   {"controller-uuid", Utils::uuidToText(QUuid())},
                                   {"safety-uuid", Utils::uuidToText(QUuid::createUuid())}});
    // Gives each of the 23 settings its own value, 100.25 for setting 0 up to 122.25 for setting
    // 22, so two swapped settings would show up in the comparison. A quarter is exact in binary,
    // which lets the test compare the doubles with == after they have passed through JSON text.
    for (int i = 0; i < 23; ++i)
        configJson.insert(ConfigLib::settingKey(i), 100.25 + i);
    // The block and its cell carry the same uuid: the cell names the datablock it belongs to,
    // besides being nested in it.
    const QUuid block = QUuid::createUuid();
    const QJsonObject cell{{"datablock-uuid", Utils::uuidToText(block)},
                           {"cell-uuid", Utils::uuidToText(QUuid::createUuid())},
                           {"name", "Load"},
                           {"unit", "kg"},
                           {"filter", ""},
                           {"format", "int32"}};
    const QJsonObject datablock{{"datablock-uuid", Utils::uuidToText(block)},
                                {"type", "input-register"},
                                {"do-write", false},
                                {"address", 3},
                                {"topic", "#"},
                                {"modbus-register", 40},
                                {"cells", QJsonArray{cell}}};
    const QJsonObject ioJson =
        with(common("iolib", io, "Load cells", 2), {{"ip", "127.0.0.9"},
                                                    {"port", 1502},
                                                    {"protocol", "modbus-ct"},
                                                    {"datablocks", QJsonArray{datablock}}});
    const QJsonObject showJson = with(common("showlib", show, "Demo", 1),
                                      {{"file-name", "demo"}, {"file-type", "kx"}, {"file-data", "e30="}});
    const QJsonObject imageJson =
        with(common("imagelib", image, "Canvas", 3),
             {{"file-name", "canvas"}, {"file-type", "png"}, {"file-data", "iVBORw=="}});
    // The material is the uuid of the image entry in the same array, so the mesh depends on
    // another entry. The corrections mix whole, negative, fractional and zero values, so a lost
    // sign, a truncated fraction or a dropped zero would be noticed.
    const QJsonObject meshJson =
        with(common("meshlib", mesh, "Truss", 7), {{"mesh-type", "custom-object"},
                                                   {"mesh-file-name", "truss"},
                                                   {"mesh-file-type", "obj"},
                                                   {"mesh-file-data", "diAwIDAgMA=="},
                                                   {"material-uuid", Utils::uuidToText(image)},
                                                   {"default-colour", "#102030"},
                                                   {"default-scale", 2.5},
                                                   {"correction-positionx", 1},
                                                   {"correction-positiony", -2},
                                                   {"correction-positionz", 3.25},
                                                   {"correction-rotationx", 9000},
                                                   {"correction-rotationy", 0},
                                                   {"correction-rotationz", -4500}});
    return QJsonArray{configJson, ioJson, showJson, imageJson, meshJson};
}

} // namespace

// The entry kinds against independent peers: library folders written and
// read by the Python sealed-storage script, and pack-and-go files carrying
// the entries a show uses.
class LibraryKindsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before each test function. A Library can load what an earlier one saved
    // under this folder, so removing it keeps one test's entries out of the next.
    void init() { QDir(Library::dataLocation()).removeRecursively(); }

    // The server's files are read and written back key for key.
    void serverFilesRoundTrip()
    {
        const QJsonArray entries =
            serverEntries(QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(),
                          QUuid::createUuid());
        const SystemConfig config = SystemConfig::global();
        QTemporaryDir server;
        QByteArray out;
        QString error;
        const QJsonObject content{{"version", 11}, {"entries", entries}};
        // Writing needs only the public key, so the secret key argument stays empty; the read
        // further down passes both keys.
        QVERIFY2(KxzipPeer::run({"write-library", "--folder", server.path()},
                                QJsonDocument(content).toJson(QJsonDocument::Compact),
                                config.sealPublicKeyHex(), {}, &out, &error),
                 qPrintable(error));
        Library library;
        QVERIFY(library.importFiles(server.path() + "/lib.tlib"));
        // The input holds exactly one entry of each kind, so a size of 1 shows that none was
        // dropped, duplicated or filed under another type.
        for (int type :
             {OneLib::ConfigLib, OneLib::IOLib, OneLib::ShowLib, OneLib::ImageLib, OneLib::MeshLib})
            QCOMPARE(library.libsOfType(type).size(), 1);
        QCOMPARE(qobject_cast<IOLib *>(library.libsOfType(OneLib::IOLib).first())->datablocks().size(), 1);

        // The export goes to a fresh folder, so whatever the peer reads there was written by the
        // library and is not left over from the peer's own files.
        QTemporaryDir written;
        QVERIFY(library.exportLibrary(written.path()));
        QVERIFY2(KxzipPeer::run({"read-library", "--folder", written.path()}, {}, config.sealPublicKeyHex(),
                                config.sealSecretKeyHex(), &out, &error),
                 qPrintable(error));
        const QJsonObject read = QJsonDocument::fromJson(out).object();
        QVERIFY(read.value("all-sealed").toBool());
        const QJsonObject files = read.value("entries").toObject();
        // The equal count rules out extra files. A missing one is caught in the loop: its path
        // lookup yields an empty object, whose key list cannot match.
        QCOMPARE(files.size(), entries.size());
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            const QUuid uuid = Utils::textToUuid(entry.value("uuid"));
            const int type = OneLib::libTypeFromKey(entry.value("libtype").toString());
            const QJsonObject back = files.value(OneLib::entryPath(type, uuid)).toObject();
            // QJsonObject returns its keys sorted, so insertion order does not matter. Comparing
            // the whole lists catches added keys too, which the value loop below would miss
            // because it walks only the expected ones.
            QCOMPARE(back.keys(), entry.keys());
            // Comparing key by key lets a failure name the kind and the key, for example "meshlib
            // default-scale".
            for (const QString &key : entry.keys())
                QVERIFY2(back.value(key) == entry.value(key),
                         qPrintable(entry.value("libtype").toString() + " " + key));
        }
    }

    // A show whose device names a configuration and whose object draws a
    // mesh with an image material carries the three entries (mesh, image,
    // configuration), and opening it on an empty library recreates them.
    void packAndGoCarriesTheEntries()
    {
        const QUuid config = QUuid::createUuid(), io = QUuid::createUuid(), show = QUuid::createUuid(),
                    image = QUuid::createUuid(), mesh = QUuid::createUuid();
        const QJsonArray entries = serverEntries(config, io, show, image, mesh);
        Library library;
        QCOMPARE(library.importJsonArray(entries), 5);
        // The image is reachable twice, as this object's texture and as the material of the mesh
        // entry. The expected count of three entries therefore also shows that it is carried only
        // once.
        const QJsonObject meshObject{{"name", "Cloud body"},
                                     {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                     {"mesh", Utils::uuidToText(mesh)},
                                     {"material-texture", Utils::uuidToText(image)}};
        // The device's type is the configuration's uuid, which is what ties that entry to the
        // show. Nothing here refers to the IO or show entries.
        const QJsonObject showJson{
            {"show_settings", QJsonObject{{"name", "Flying Act"}}},
            {"items",
             QJsonObject{
                 {"devices", QJsonArray{QJsonObject{{"name", "Hoist A"},
                                                    {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                                    {"ip", "127.0.0.2"},
                                                    {"port", 502},
                                                    {"type", Utils::uuidToText(config)}}}},
                 {"scenicobjects", QJsonArray{QJsonObject{{"name", "Cloud"},
                                                          {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                                          {"meshobject", QJsonArray{meshObject}}}}}}}};
        ShowData source(ShowData::FrontEnd, QUuid::createUuid());
        source.applyNewShow(QJsonObject{{"show", showJson}});
        const QByteArray packed = ShowFiles::packAndGoBytes(&source, &library);
        const QJsonObject content = QJsonDocument::fromJson(SealBox::open(packed)).object();
        const QJsonArray carried = content.value("library").toArray();
        // If the opened bytes were not valid JSON, the array would be empty and the test would
        // stop here.
        QCOMPARE(carried.size(), 3);
        // The expected values come from the source library's own toJson(), so this checks only
        // what packing does to an entry. The order is fixed too: mesh, image, configuration.
        QCOMPARE(carried.at(0).toObject(), library.findOneLib(OneLib::MeshLib, mesh)->toJson());
        QCOMPARE(carried.at(1).toObject(), library.findOneLib(OneLib::ImageLib, image)->toJson());
        QCOMPARE(carried.at(2).toObject(), library.findOneLib(OneLib::ConfigLib, config)->toJson());

        Library empty;
        ShowData target(ShowData::FrontEnd, QUuid::createUuid());
        QVERIFY(ShowFiles::openPackAndGo(packed, &target, &empty));
        for (const auto &kind :
             {qMakePair(int(OneLib::MeshLib), mesh), qMakePair(int(OneLib::ImageLib), image),
              qMakePair(int(OneLib::ConfigLib), config)}) {
            const OneLib *entry = empty.findOneLib(kind.first, kind.second);
            // Ends the test on a missing entry before the pointer is dereferenced.
            QVERIFY(entry);
            QCOMPARE(entry->toJson(), library.findOneLib(kind.first, kind.second)->toJson());
        }
        // The source library held an IO and a show entry, so their absence here shows that unused
        // entries are left out of the packed file.
        QVERIFY(empty.libsOfType(OneLib::IOLib).isEmpty());
        QVERIFY(empty.libsOfType(OneLib::ShowLib).isEmpty());
        auto *meshEntry = qobject_cast<MeshLib *>(empty.findOneLib(OneLib::MeshLib, mesh));
        // Setting 4 of a mesh entry is its material reference, so the recreated mesh still points
        // at the recreated image.
        QCOMPARE(meshEntry->getSetting(4).toUuid(), image);
    }
};

// The moc file is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same translation unit.
QTEST_MAIN(LibraryKindsTest)
#include "tst_librarykinds.moc"
