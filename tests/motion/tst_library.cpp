/*
 * Checks the library of show entries: how entries are created, found, imported from JSON, exported
 * to it and listed. Most tests build elements with entry(), feed them to importJsonArray() and
 * read the result back through findOneLib(), libsOfType() or toJson(). A uuid and a kind together
 * identify an entry, and its version decides whether an incoming element is applied. Each test
 * makes its own Library, so no entries carry over from one test to the next.
 */
#include <QtTest>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include "core/utils.h"
#include "motion/library/library.h"
#include "motion/library/onelib.h"
#include "motion/library/showlib.h"
#include "motion/meshcluster.h"

namespace {

QString uuidText(const QUuid &uuid)
{
    return Utils::uuidToText(uuid);
}

// An entry object as pack-and-go files carry it.
QJsonObject entry(const char *libtype, const QUuid &uuid, double version, const QString &name,
                  const QJsonObject &own = {})
{
    // Starts from the kind's own keys and then writes the common ones, so a common key in own
    // would be overwritten.
    QJsonObject json = own;
    json.insert(QStringLiteral("uuid"), uuidText(uuid));
    json.insert(QStringLiteral("libtype"), QLatin1String(libtype));
    json.insert(QStringLiteral("version"), version);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("id"), 0);
    json.insert(QStringLiteral("locked"), false);
    return json;
}

// Passed to QTest::ignoreMessage(), which also fails the test when no matching warning is printed.
// A skipped element must therefore report itself with this prefix.
const QRegularExpression kDiagnostic(QStringLiteral("^Library:"));

} // namespace

class LibraryTest : public QObject
{
    Q_OBJECT
private slots:
    void kindKeys_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << 0 << "configlib"
                           << "Config";
        QTest::newRow("1") << 1 << "objectlib"
                           << "Object";
        QTest::newRow("3") << 3 << "controllerlib"
                           << "Controller";
        QTest::newRow("5") << 5 << "iolib"
                           << "IO";
        QTest::newRow("6") << 6 << "meshlib"
                           << "Mesh";
        QTest::newRow("8") << 8 << "showlib"
                           << "Show";
        // Outside the table: the image kind's key and label.
        QTest::newRow("9") << 9 << "imagelib"
                           << "Image";
        QTest::newRow("-1") << -1 << "imagelib"
                            << "Image";
    }

    void kindKeys()
    {
        QFETCH(int, type);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QCOMPARE(OneLib::libTypeKey(type), key);
        QCOMPARE(OneLib::libTypeLabel(type), label);
        // The way back from key to type is checked for real kinds only. Types 9 and -1 borrow the
        // key "imagelib", which cannot lead back to either of them.
        if (OneLib::isLibType(type)) {
            bool ok = false;
            QCOMPARE(int(OneLib::libTypeFromKey(key, &ok)), type);
            QVERIFY(ok);
        }
    }

    // Keys match exactly: a capital letter, a leading blank or the number as text is enough to
    // miss.
    void unknownKeyGivesConfigKind_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("capital") << "Configlib";
        QTest::newRow("blank") << " showlib";
        QTest::newRow("empty") << "";
        QTest::newRow("number") << "8";
    }

    void unknownKeyGivesConfigKind()
    {
        QFETCH(QString, key);
        // Starts as true so that the final check proves the call wrote to it. The returned
        // ConfigLib is also a valid answer, so only this flag tells a miss from a hit.
        bool ok = true;
        QCOMPARE(OneLib::libTypeFromKey(key, &ok), OneLib::ConfigLib);
        QVERIFY(!ok);
    }

    void createdEntriesByKind()
    {
        Library library;
        QSignalSpy added(&library, &Library::oneLibAdded);
        OneLib *first = library.createOneLib(OneLib::ShowLib);
        OneLib *second = library.createOneLib(OneLib::ShowLib);
        OneLib *object = library.createOneLib(OneLib::ObjectLib);
        QVERIFY(first && second && object);
        // Default names are numbered within a kind: the object made after two shows is still
        // "Object 1".
        QCOMPARE(first->name(), QStringLiteral("Show 1"));
        QCOMPARE(second->name(), QStringLiteral("Show 2"));
        QCOMPARE(object->name(), QStringLiteral("Object 1"));
        QVERIFY(qobject_cast<ShowLib *>(first));
        QVERIFY(!qobject_cast<ShowLib *>(object));
        QCOMPARE(first->version(), int(OneLib::NoVersion));
        QVERIFY(first->uuid() != second->uuid());
        // Entries of a kind are listed in the order they were created.
        QCOMPARE(library.libsOfType(OneLib::ShowLib), (QList<OneLib *>{first, second}));
        QCOMPARE(added.count(), 3);

        // Object entries own a mesh cluster; other kinds none.
        QVERIFY(object->meshCluster());
        QVERIFY(object->meshCluster()->meshObjects().isEmpty());
        QVERIFY(!first->meshCluster());

        // A given uuid is kept.
        const QUuid uuid = QUuid::createUuid();
        QCOMPARE(library.createOneLib(OneLib::MeshLib, uuidText(uuid))->uuid(), uuid);
    }

    void lookupsOutsideTheKinds_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("-1") << -1;
        QTest::newRow("9") << 9;
        QTest::newRow("large") << 30;
    }

    void lookupsOutsideTheKinds()
    {
        QFETCH(int, type);
        Library library;
        OneLib *config = library.createOneLib(OneLib::ConfigLib);
        // Attached after the config entry is made, so the expected count of 0 covers only the
        // refused creation.
        QSignalSpy added(&library, &Library::oneLibAdded);
        QVERIFY(library.libsOfType(type).isEmpty());
        // The uuid belongs to an existing entry, so the miss can only come from the type.
        QVERIFY(!library.findOneLib(type, config->uuid()));
        QVERIFY(!library.createOneLib(type));
        QCOMPARE(added.count(), 0);
    }

    void findByKindAndUuid()
    {
        Library library;
        OneLib *config = library.createOneLib(OneLib::ConfigLib);
        OneLib *mesh = library.createOneLib(OneLib::MeshLib);
        QCOMPARE(library.findOneLib(OneLib::ConfigLib, config->uuid()), config);
        QCOMPARE(library.findOneLib(OneLib::MeshLib, mesh->uuid()), mesh);
        // The uuid of an entry of another kind finds nothing.
        QVERIFY(!library.findOneLib(OneLib::MeshLib, config->uuid()));
        QVERIFY(!library.findOneLib(OneLib::ConfigLib, QUuid()));
        QVERIFY(!library.findOneLib(OneLib::ConfigLib, QUuid::createUuid()));
        // Empty kinds are empty lists.
        QVERIFY(library.libsOfType(OneLib::ShowLib).isEmpty());
    }

    // What one library exports, another imports to the same entries; the
    // kinds' own keys travel unchanged.
    void exportImportRoundTrip()
    {
        // Four uuids get an entry; the fifth stays without one to show how export treats a uuid it
        // cannot find.
        const QUuid meshUuid = QUuid::createUuid(), imageUuid = QUuid::createUuid(),
                    configUuid = QUuid::createUuid(), showUuid = QUuid::createUuid(),
                    unknown = QUuid::createUuid();
        Library source;
        QCOMPARE(source.importJsonArray({entry("configlib", configUuid, 4, "Chain hoist",
                                               {{"maxspeed", 120.5}, {"units", "mm"}}),
                                         entry("meshlib", meshUuid, 2, "Truss", {{"mesh-file-data", "AAEC"}}),
                                         entry("imagelib", imageUuid, 7, "Logo", {{"file-data", "iVBO"}}),
                                         entry("showlib", showUuid, 1, "Demo", {{"file-data", "e30="}})}),
                 4);

        // The list is passed as a variable because export changes it: uuids it has served are
        // taken out. Here the config uuid is named twice, and one uuid has no entry.
        QList<QUuid> uuids{configUuid, unknown, imageUuid, meshUuid, showUuid, configUuid};
        const QJsonArray exported = source.exportJsonArray(uuids);
        // Meshes, then images, then configurations; a uuid named twice gives
        // its entry twice; show entries are not exported.
        QCOMPARE(exported.size(), 4);
        QCOMPARE(exported.at(0).toObject().value("name").toString(), QStringLiteral("Truss"));
        QCOMPARE(exported.at(1).toObject().value("name").toString(), QStringLiteral("Logo"));
        QCOMPARE(exported.at(2).toObject().value("name").toString(), QStringLiteral("Chain hoist"));
        QCOMPARE(exported.at(3).toObject().value("name").toString(), QStringLiteral("Chain hoist"));
        // What remains is what was not exported, in its original order: the unknown uuid and the
        // show. A caller can tell from this what is absent from the array.
        QCOMPARE(uuids, (QList<QUuid>{unknown, showUuid}));
        QCOMPARE(exported.at(0).toObject().value("mesh-file-data").toString(), QStringLiteral("AAEC"));
        QCOMPARE(exported.at(2).toObject().value("maxspeed").toDouble(), 120.5);

        Library target;
        // Three of the four elements count. The second copy of the configuration meets an entry
        // that already has version 4, so it is not applied.
        QCOMPARE(target.importJsonArray(exported), 3);
        for (const QJsonValue &value : exported) {
            const QJsonObject json = value.toObject();
            bool ok = false;
            const int type = OneLib::libTypeFromKey(json.value("libtype").toString(), &ok);
            QVERIFY(ok);
            OneLib *imported = target.findOneLib(type, Utils::textToUuid(json.value("uuid")));
            QVERIFY(imported);
            // Compares the whole object, so a key lost, added or altered on the way would fail
            // here, the kind's own keys included.
            QCOMPARE(imported->toJson(), json);
        }
        QCOMPARE(target.libsOfType(OneLib::ConfigLib).size(), 1);
    }

    // An element is applied only when its version differs from the entry's.
    void versionRule_data()
    {
        QTest::addColumn<double>("incoming");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<int>("expectedVersion");
        // Each row meets an entry stored with version 3 and the name "Old". The rule tests for a
        // difference, not for a higher number, so version 2 replaces version 3.
        QTest::newRow("same version") << 3.0 << "Old" << 3;
        QTest::newRow("newer") << 4.0 << "New" << 4;
        QTest::newRow("older") << 2.0 << "New" << 2;
        QTest::newRow("unset version") << double(OneLib::NoVersion) << "New" << 1;
        // The fraction is cut off, not rounded: 3.7 becomes 3 and equals the stored version,
        // whereas rounding would give 4 and apply the element. Likewise 4.2 is stored as 4.
        QTest::newRow("fraction of the same") << 3.7 << "Old" << 3;
        QTest::newRow("fraction of a newer") << 4.2 << "New" << 4;
    }

    void versionRule()
    {
        QFETCH(double, incoming);
        QFETCH(QString, expectedName);
        QFETCH(int, expectedVersion);
        const QUuid uuid = QUuid::createUuid();
        Library library;
        library.importJsonArray({entry("iolib", uuid, 3, "Old", {{"ip", "127.0.0.5"}})});
        const QJsonObject element = entry("iolib", uuid, incoming, "New", {{"ip", "127.0.0.6"}});
        QSignalSpy added(&library, &Library::oneLibAdded);
        library.importJsonArray({element});
        // The uuid is already known, so the import updates the entry in place and announces no new
        // one.
        QCOMPARE(added.count(), 0);
        OneLib *io = library.findOneLib(OneLib::IOLib, uuid);
        QVERIFY(io);
        QCOMPARE(io->name(), expectedName);
        QCOMPARE(io->version(), expectedVersion);
        // The address must follow the name: an element is applied as a whole or not at all, its
        // kind's own keys included.
        QCOMPARE(io->toJson().value("ip").toString(),
                 QLatin1String(expectedName == QLatin1String("Old") ? "127.0.0.5" : "127.0.0.6"));
    }

    // A new uuid whose element carries the version of an entry nothing was
    // applied to is created but stays empty.
    void newEntryWithUnsetVersionStaysEmpty()
    {
        const QUuid uuid = QUuid::createUuid();
        Library library;
        library.importJsonArray({entry("meshlib", uuid, OneLib::NoVersion, "Truss")});
        OneLib *mesh = library.findOneLib(OneLib::MeshLib, uuid);
        QVERIFY(mesh);
        // The entry keeps its generated name instead of "Truss": a fresh entry already has the
        // unset version, so the element counts as the same version and is not applied.
        QCOMPARE(mesh->name(), QStringLiteral("Mesh 1"));
        QCOMPARE(mesh->version(), int(OneLib::NoVersion));
    }

    void badElementsSkipped_data()
    {
        QTest::addColumn<QJsonValue>("element");
        // A valid element from which each object row is derived by spoiling one key, so a row that
        // fails points to the check for that key.
        const QJsonObject good = entry("meshlib", QUuid::createUuid(), 2, "Truss");
        // Both helpers work on a copy, leaving the shared element intact for the following rows.
        auto without = [&](const char *key) {
            QJsonObject json = good;
            json.remove(QLatin1String(key));
            return json;
        };
        auto with = [&](const char *key, const QJsonValue &value) {
            QJsonObject json = good;
            json.insert(QLatin1String(key), value);
            return json;
        };
        QTest::newRow("not an object") << QJsonValue(QStringLiteral("meshlib"));
        QTest::newRow("array") << QJsonValue(QJsonArray{good});
        QTest::newRow("no uuid") << QJsonValue(without("uuid"));
        QTest::newRow("uuid number") << QJsonValue(with("uuid", 5));
        // Valid base64, but "AAAA" decodes to only 3 bytes, too few for a uuid.
        QTest::newRow("uuid not base64 of 16 bytes") << QJsonValue(with("uuid", "AAAA"));
        QTest::newRow("null uuid") << QJsonValue(with("uuid", uuidText(QUuid())));
        QTest::newRow("no libtype") << QJsonValue(without("libtype"));
        QTest::newRow("libtype capital") << QJsonValue(with("libtype", "Meshlib"));
        QTest::newRow("libtype number") << QJsonValue(with("libtype", 6));
        QTest::newRow("no version") << QJsonValue(without("version"));
        QTest::newRow("version text") << QJsonValue(with("version", "2"));
        // Far outside the range of a 32-bit int, like the id of -1e12 in the next row; such
        // numbers are refused, not clamped.
        QTest::newRow("version too large") << QJsonValue(with("version", 1e20));
        QTest::newRow("id too large") << QJsonValue(with("id", -1e12));
        QTest::newRow("no name") << QJsonValue(without("name"));
        QTest::newRow("name number") << QJsonValue(with("name", 3));
    }

    void badElementsSkipped()
    {
        QFETCH(QJsonValue, element);
        Library library;
        QSignalSpy added(&library, &Library::oneLibAdded);
        const QUuid goodUuid = QUuid::createUuid();
        // Must stand before the import, because the expected message has to be registered before
        // it is printed.
        QTest::ignoreMessage(QtWarningMsg, kDiagnostic);
        // The good element after the bad one is still merged.
        QCOMPARE(library.importJsonArray({element, entry("imagelib", goodUuid, 1, "Logo")}), 1);
        QCOMPARE(added.count(), 1);
        // The bad element must not leave a half-made mesh entry behind.
        QVERIFY(library.libsOfType(OneLib::MeshLib).isEmpty());
        QVERIFY(library.findOneLib(OneLib::ImageLib, goodUuid));

        // An existing entry is not touched by a bad element for it either.
        if (element.isObject() && Utils::textToUuid(element.toObject().value("uuid")) != QUuid()) {
            QJsonObject json = element.toObject();
            // The new entry has the unset version while the spoiled element mostly carries 2, so
            // the version rule alone would not have held the element back.
            OneLib *mesh = library.createOneLib(OneLib::MeshLib, json.value("uuid").toString());
            const QJsonObject before = mesh->toJson();
            QTest::ignoreMessage(QtWarningMsg, kDiagnostic);
            QCOMPARE(library.importJsonArray({json}), 0);
            QCOMPARE(mesh->toJson(), before);
        }
    }

    void nameUuidList()
    {
        // Even an empty input gives one row, the "no match" choice with an empty uuid text, so row
        // 0 is never an entry.
        const QList<QPair<QString, QString>> none = OneLib::nameUuidList({});
        QCOMPARE(none.size(), 1);
        QCOMPARE(none.at(0).first, QStringLiteral("Not Set - No match"));
        QCOMPARE(none.at(0).second, QString());

        Library library;
        OneLib *a = library.createOneLib(OneLib::ShowLib);
        OneLib *b = library.createOneLib(OneLib::ShowLib);
        b->setName(QStringLiteral("Gala"));
        // The null pointer is skipped without leaving a gap: one fixed row and two entries make 3,
        // with b still ahead of a as passed in.
        const auto list = OneLib::nameUuidList({b, nullptr, a});
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(1), qMakePair(QStringLiteral("Gala"), uuidText(b->uuid())));
        QCOMPARE(list.at(2), qMakePair(QStringLiteral("Show 1"), uuidText(a->uuid())));
    }

    void showFileData_data()
    {
        QTest::addColumn<QJsonValue>("fileData");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("stored") << QJsonValue(QString::fromLatin1(QByteArray("{\"show\":{}}").toBase64()))
                                << QByteArray("{\"show\":{}}");
        // "AP8Q" decodes to the bytes 00, ff and 10. The length is given explicitly because the
        // leading zero byte would otherwise end the expected array at once.
        QTest::newRow("binary") << QJsonValue(QStringLiteral("AP8Q")) << QByteArray("\x00\xff\x10", 3);
        // Undefined marks the row in which showFileData() leaves the key out altogether.
        QTest::newRow("none") << QJsonValue(QJsonValue::Undefined) << QByteArray();
        QTest::newRow("empty") << QJsonValue(QString()) << QByteArray();
        QTest::newRow("number ignored") << QJsonValue(12) << QByteArray();
    }

    void showFileData()
    {
        QFETCH(QJsonValue, fileData);
        QFETCH(QByteArray, expected);
        Library library;
        QJsonObject json = entry("showlib", QUuid::createUuid(), 1, "Demo", {{"file-name", "demo.kx"}});
        if (!fileData.isUndefined())
            json.insert(QStringLiteral("file-data"), fileData);
        library.importJsonArray({json});
        // value(0) gives null for an empty list, so a failed import ends in the QVERIFY below
        // instead of a crash.
        auto *show = qobject_cast<ShowLib *>(library.libsOfType(OneLib::ShowLib).value(0));
        QVERIFY(show);
        QCOMPARE(show->fileData(), expected);
        QCOMPARE(show->fileName(), QStringLiteral("demo.kx"));
        // Written back as base64 of the stored bytes. Missing, empty and ignored data all come out
        // as an empty text.
        QCOMPARE(show->toJson().value("file-data").toString(), QString::fromLatin1(expected.toBase64()));
    }

    void showFileDataNotBase64()
    {
        Library library;
        library.importJsonArray(
            {entry("showlib", QUuid::createUuid(), 1, "Demo", {{"file-data", "not*base64"}})});
        auto *show = qobject_cast<ShowLib *>(library.libsOfType(OneLib::ShowLib).value(0));
        QVERIFY(show);
        // Decoded leniently: characters outside the alphabet are skipped.
        QCOMPARE(show->fileData(), QByteArray::fromBase64("notbase64"));

        // Stored bytes come back; a number for "file-data" leaves them.
        show->setFileData(QByteArray("\x01\x02 show", 7));
        QCOMPARE(show->fileData(), QByteArray("\x01\x02 show", 7));
        QJsonObject json = show->toJson();
        // A changed version beside an unusable "file-data" shows that one wrongly typed key does
        // not reject the element: fromJson() returns true and takes the version, but keeps the
        // bytes.
        json.insert(QStringLiteral("version"), 9);
        json.insert(QStringLiteral("file-data"), 4);
        QVERIFY(show->fromJson(json));
        QCOMPARE(show->version(), 9);
        QCOMPARE(show->fileData(), QByteArray("\x01\x02 show", 7));
        // Without a "uuid" text nothing is applied.
        json.remove(QStringLiteral("uuid"));
        json.insert(QStringLiteral("name"), QStringLiteral("Other"));
        // Name and uuid are judged together: the new name is valid, yet it must not be taken when
        // fromJson() returns false.
        QVERIFY(!show->fromJson(json));
        QCOMPARE(show->name(), QStringLiteral("Demo"));
    }

    void exportFolder()
    {
        Library library;
        // With no path set, the home directory serves as the fallback; once a path is set,
        // exportFolder() returns that path.
        QCOMPARE(library.exportFolder(), QDir::homePath());
        const QString folder = QDir::tempPath() + QStringLiteral("/exports");
        library.setExportPath(folder);
        QCOMPARE(library.exportPath(), folder);
        QCOMPARE(library.exportFolder(), folder);
    }
};

// No widgets are involved, so a plain core application is enough and the test needs no display.
QTEST_GUILESS_MAIN(LibraryTest)
#include "tst_library.moc"
