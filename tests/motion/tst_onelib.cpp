/*
 * Drives library entries through a Library, which creates, copies and removes them. Values go in
 * through setters, JSON or loaded files, and come back out through getters, toJson and signal
 * spies. Changes are reported after a short delay, so the tests of reporting have to let the event
 * loop run before they count signals. An arriving download is played by emitting the download
 * manager's signal by hand, with the text the entry itself put in its pending list. Every test
 * function builds its own Library, so default names and counts start afresh.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/sealbox.h"
#include "core/utils.h"
#include "motion/library/configlib.h"
#include "motion/library/downloadmanager.h"
#include "motion/library/library.h"
#include "motion/library/onelib.h"
#include "motion/library/showlib.h"
#include "motion/library/taglib.h"

namespace {

// The id 4 and the name differ from those of a new entry, so a test can tell applied JSON from
// ignored JSON. Passing an undefined version leaves the key out altogether.
QJsonObject common(const QUuid &uuid, const QJsonValue &version,
                   const QString &name = QStringLiteral("Hoist"))
{
    QJsonObject json{{"uuid", Utils::uuidToText(uuid)},
                     {"name", name},
                     {"libtype", "configlib"},
                     {"id", 4},
                     {"locked", false}};
    if (!version.isUndefined())
        json.insert("version", version);
    return json;
}

// A file that cannot be opened gives the same empty array as an empty file, so callers have to
// check the content itself.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The library entry base: names, JSON, change reporting, entry files.
class OneLibTest : public QObject
{
    Q_OBJECT
private slots:
    // Default names count the entries of the kind present when the entry is
    // built; after a removal two entries may share a name.
    void defaultNamesCountTheKindsList()
    {
        Library library;
        OneLib *first = library.createOneLib(OneLib::MeshLib);
        OneLib *second = library.createOneLib(OneLib::MeshLib);
        // An entry of another kind in between must not raise the mesh count: the next mesh entry
        // is still number 3.
        library.createOneLib(OneLib::ConfigLib);
        OneLib *third = library.createOneLib(OneLib::MeshLib);
        QCOMPARE(first->name(), QStringLiteral("Mesh 1"));
        QCOMPARE(second->name(), QStringLiteral("Mesh 2"));
        QCOMPARE(third->name(), QStringLiteral("Mesh 3"));
        QVERIFY(library.removeOneLib(OneLib::MeshLib, first));
        // Two mesh entries are left after the removal, so the new one is named from 2 + 1 = 3, the
        // same name that the third entry still carries.
        QCOMPARE(library.createOneLib(OneLib::MeshLib)->name(), QStringLiteral("Mesh 3"));
        auto *controller = qobject_cast<TagLib *>(library.createOneLib(OneLib::ControllerLib));
        QVERIFY(controller);
        // The controller kind is served by the TagLib class, so the class alone does not tell the
        // kind; libType does.
        QCOMPARE(controller->libType(), OneLib::ControllerLib);
        QCOMPARE(controller->name(), QStringLiteral("Controller 1"));
    }

    // The common part is taken only when "name" and "uuid" are strings;
    // otherwise nothing at all changes.
    void commonJson_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("locked");
        // A uuid that is not the entry's own, so that commonJson would notice if it were taken
        // over.
        const QUuid other = QUuid::createUuid();
        QJsonObject full = common(other, 7);
        full.insert("locked", true);
        QTest::newRow("full") << full << true << "Hoist" << 7 << 4 << true;
        QTest::newRow("no version") << common(other, QJsonValue::Undefined) << true << "Hoist" << 1 << 4
                                    << false;
        // A new entry reports -100, as the rejected rows below expect. Read from JSON, that value
        // becomes 1, just as a missing version does.
        QTest::newRow("version -100") << common(other, -100) << true << "Hoist" << 1 << 4 << false;
        // The fraction is cut off, not rounded: 7.9 gives 7, not 8.
        QTest::newRow("version fraction") << common(other, 7.9) << true << "Hoist" << 7 << 4 << false;
        QJsonObject noName = full;
        noName.remove("name");
        // Rejected rows expect the values of an untouched entry. The name is "Config 1" because it
        // is the only entry in its library.
        QTest::newRow("no name") << noName << false << "Config 1" << -100 << 0 << false;
        QJsonObject nameNumber = full;
        nameNumber.insert("name", 5);
        QTest::newRow("name number") << nameNumber << false << "Config 1" << -100 << 0 << false;
        QJsonObject noUuid = full;
        noUuid.remove("uuid");
        QTest::newRow("no uuid") << noUuid << false << "Config 1" << -100 << 0 << false;
        // Only "name" and "uuid" decide acceptance. The other keys fall back one by one when their
        // type is wrong: version "9" gives 1, id "3" gives 0 and locked 1 gives false.
        QJsonObject wrongTypes = common(other, "9");
        wrongTypes.insert("id", "3");
        wrongTypes.insert("locked", 1);
        QTest::newRow("keys of other types") << wrongTypes << true << "Hoist" << 1 << 0 << false;
    }

    void commonJson()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, accepted);
        QFETCH(QString, name);
        QFETCH(int, version);
        QFETCH(int, id);
        QFETCH(bool, locked);
        Library library;
        OneLib *entry = library.createOneLib(OneLib::ConfigLib);
        // Taken before the JSON is applied, to compare with afterwards.
        const QUuid uuid = entry->uuid();
        QCOMPARE(entry->fromJson(json), accepted);
        QCOMPARE(entry->uuid(), uuid); // "uuid" is never read
        QCOMPARE(entry->name(), name);
        QCOMPARE(entry->version(), version);
        QCOMPARE(entry->id(), id);
        QCOMPARE(entry->isLocked(), locked);
    }

    // Three edits within 50 ms: one settingsChanged and one version step;
    // the report that applied JSON causes steps nothing, the next edit does.
    void changeReporting()
    {
        Library library;
        auto *entry = static_cast<ConfigLib *>(library.createOneLib(OneLib::ConfigLib));
        entry->fromJson(common(entry->uuid(), 5, QStringLiteral("Rotator")));
        // The spies may be attached after fromJson because its report comes later, from the event
        // loop.
        QSignalSpy changed(entry, &OneLib::settingsChanged);
        QSignalSpy stepped(entry, &OneLib::incrementVersion);
        QVERIFY(changed.wait(5000));
        QCOMPARE(stepped.count(), 0);
        QCOMPARE(entry->version(), 5);

        // The three edits follow each other without returning to the event loop, so they fall into
        // one delay.
        entry->setName(QStringLiteral("A"));
        entry->setId(9);
        entry->setSetting(0, 120.0);
        QCOMPARE(changed.count(), 1); // not yet: reported 50 ms after the last
        QVERIFY(stepped.wait(5000));
        // One report came from the JSON and one from the three edits together, hence 2, while the
        // version moved a single step from 5 to 6.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(stepped.count(), 1);
        QCOMPARE(entry->version(), 6);
        // Three times the reporting delay, long enough for a surplus report to show up.
        QTest::qWait(150);
        QCOMPARE(changed.count(), 2);

        // JSON that changes nothing leaves the flag set: the next edit is
        // reported without a step, the one after it steps.
        entry->fromJson(entry->toJson());
        QTest::qWait(150);
        QCOMPARE(changed.count(), 2);
        entry->setName(QStringLiteral("B"));
        // Waits for the change signal, since no version step is due for this edit. The step count
        // stays at the 1 from the earlier edits.
        QVERIFY(changed.wait(5000));
        QCOMPARE(stepped.count(), 1);
        entry->setName(QStringLiteral("C"));
        QVERIFY(stepped.wait(5000));
        // Only the edit to "C" counted: 6 became 7, although "B" was set in between.
        QCOMPARE(entry->version(), 7);
    }

    // The entry file: sealed compact JSON at /<kind>/<36-character uuid>.tlib;
    // the record names it with the Base64 uuid.
    void entryFileAndRecord()
    {
        QTemporaryDir dir;
        Library library;
        OneLib *io = library.createOneLib(OneLib::IOLib);
        // The "uuid" value need only be a string for the JSON to be accepted; the entry keeps its
        // own. "ip" stands for the fields a kind adds to the common ones.
        io->fromJson(QJsonObject{{"uuid", "x"}, {"name", "Desk"}, {"version", 3}, {"ip", "127.0.0.7"}});
        bool written = false;
        // The temporary folder starts out empty, so the write itself has to make the kind's
        // subfolder.
        const QJsonObject record = io->writeEntryFile(dir.path(), &written);
        QVERIFY(written);
        // Without braces a uuid is 32 hex digits and 4 hyphens, which makes the 36 characters
        // checked next.
        const QString fileName = io->uuid().toString(QUuid::WithoutBraces);
        QCOMPARE(fileName.size(), 36);
        QCOMPARE(record.value("path").toString(), QStringLiteral("/iolib/") + fileName + ".tlib");
        QCOMPARE(record.value("uuid").toString(), Utils::uuidToText(io->uuid()));
        QCOMPARE(record.value("version").toInt(), 3);
        const QByteArray content = readFile(dir.path() + "/iolib/" + fileName + ".tlib");
        QVERIFY(!content.endsWith('\n'));
        const QJsonObject json = QJsonDocument::fromJson(SealBox::open(content)).object();
        QCOMPARE(json, io->toJson());
        QCOMPARE(json.value("ip").toString(), QStringLiteral("127.0.0.7"));

        // Read back by another library's entry of that uuid.
        Library other;
        // The JSON contains the entry's own uuid and loading never changes it, so the two can only
        // compare equal if the copy is created under the same uuid.
        OneLib *copy = other.createOneLib(OneLib::IOLib, Utils::uuidToText(io->uuid()));
        // The record's path starts with a slash and is relative to the library folder, so it is
        // simply appended.
        copy->loadFrom(dir.path() + record.value("path").toString());
        QCOMPARE(copy->toJson(), io->toJson());
        QVERIFY(!copy->isLocked());
        // A missing or garbage file changes nothing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^OneLib: cannot read"));
        // The expected warning is also required: the test fails if loadFrom gives no such message.
        copy->loadFrom(dir.path() + "/iolib/missing.tlib");
        QCOMPARE(copy->toJson(), io->toJson());
    }

    // A path beginning "http" queues a download and locks the entry; the
    // file is taken once, by the entry that queued it.
    void onlinePathsQueue_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("queued");
        QTest::newRow("http") << "http://127.0.0.1:9/library-app/configlib/a.tlib" << true;
        QTest::newRow("https") << "https://127.0.0.1:9/library-app/configlib/a.tlib" << true;
        // The prefix is compared with case, so this path is tried as a file on disk, which fails
        // with a warning and leaves the entry unlocked.
        QTest::newRow("capital scheme is a local file") << "HTTP://127.0.0.1:9/a.tlib" << false;
    }

    void onlinePathsQueue()
    {
        QFETCH(QString, path);
        QFETCH(bool, queued);
        Library library;
        OneLib *entry = library.createOneLib(OneLib::ConfigLib);
        // Same kind and same download manager, but it queued nothing, so the arriving file must
        // pass it by.
        OneLib *bystander = library.createOneLib(OneLib::ConfigLib);
        if (!queued)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^OneLib: cannot read"));
        entry->loadFrom(path);
        QCOMPARE(entry->isLocked(), queued);
        QCOMPARE(entry->pendingDownloads().size(), queued ? 1 : 0);
        if (!queued)
            return;
        const QString text = entry->pendingDownloads().first();
        // Sealed like an entry file, but with indented JSON inside, so the layout of the JSON does
        // not matter to the reader.
        const QByteArray file =
            SealBox::seal(QJsonDocument(common(entry->uuid(), 4, QStringLiteral("Arrived"))).toJson());
        // The entry takes the file during the emit, which is why the name can be checked at once
        // without waiting.
        emit library.downloadManager()->fileDownloaded(text, file);
        QCOMPARE(entry->name(), QStringLiteral("Arrived"));
        QCOMPARE(bystander->name(), QStringLiteral("Config 2"));
        QVERIFY(entry->pendingDownloads().isEmpty());
        // Renamed so that a second take-over would show, by bringing "Arrived" back.
        entry->setName(QStringLiteral("Edited"));
        emit library.downloadManager()->fileDownloaded(text, file); // a second arrival is ignored
        QCOMPARE(entry->name(), QStringLiteral("Edited"));
    }

    void copiesAndChoosers()
    {
        Library library;
        auto *show = static_cast<ShowLib *>(library.createOneLib(OneLib::ShowLib));
        show->setName(QStringLiteral("Gala"));
        show->setFileData("show bytes");
        show->setFileName(QStringLiteral("gala.kx"));
        auto *copy = qobject_cast<ShowLib *>(library.copyOneLib(OneLib::ShowLib, show));
        QVERIFY(copy);
        QVERIFY(copy->uuid() != show->uuid());
        QCOMPARE(copy->name(), QStringLiteral("Copy of Gala"));
        // The file's name and type, not its data.
        QCOMPARE(copy->fileData(), QByteArray());
        QCOMPARE(copy->fileName(), QStringLiteral("gala.kx"));
        // A mesh entry takes over its model too.
        OneLib *mesh = library.createOneLib(OneLib::MeshLib);
        mesh->fromJson(
            QJsonObject{{"uuid", "x"}, {"name", "Truss"}, {"mesh-type", "cone"}, {"mesh-file-data", "AAEC"}});
        OneLib *meshCopy = library.copyOneLib(OneLib::MeshLib, mesh);
        QCOMPARE(meshCopy->toJson().value("mesh-type").toString(), QStringLiteral("cone"));
        QCOMPARE(meshCopy->toJson().value("mesh-file-data").toString(), QStringLiteral("AAEC"));
        // The copied JSON must not bring the source's uuid along; the new entry writes its own.
        QCOMPARE(meshCopy->toJson().value("uuid").toString(), Utils::uuidToText(meshCopy->uuid()));
        // Of another kind, or none: nothing.
        QVERIFY(!library.copyOneLib(OneLib::ConfigLib, show));
        QVERIFY(!library.copyOneLib(OneLib::ConfigLib, nullptr));

        // Two entries give three pairs because the "Not Set" choice comes first. Entry i therefore
        // sits at i + 1, and the copy at index 2.
        const auto pairs = OneLib::nameUuidList({show, copy});
        QCOMPARE(pairs.size(), 3);
        QCOMPARE(pairs.at(0), qMakePair(QStringLiteral("Not Set - No match"), QString()));
        QCOMPARE(pairs.at(2).second, Utils::uuidToText(copy->uuid()));
        // Even without entries a chooser has the "Not Set" choice to offer.
        QCOMPARE(OneLib::nameUuidList({}).size(), 1);
    }
};

// Nothing here needs widgets; a core application supplies the event loop for the delayed reports.
QTEST_GUILESS_MAIN(OneLibTest)
#include "tst_onelib.moc"
