/*
 * Tests how a show is written to a file, read back and announced to its peers. They build ShowData
 * objects in mode 0, the back end, or mode 1, the front-end mirror, load JSON into them and check
 * the resulting state, the text on disk and the commands caught by signal spies. A back end
 * applies a show itself, while a mirror opening a file sends a "newshow" command and waits for the
 * answer before it takes the path as its own. Most tests feed that answer in by hand; the test of
 * the modified state runs a connected pair and polls until changes have travelled round. Files go
 * into temporary folders that vanish with each test.
 */
#include <QtTest>

#include "core/measurementlog.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "dashboard/dbvproject.h"
#include "framework/filesizelimit.h"
#include "framework/mirrorpair.h"
#include "framework/testenv.h"
#include "logic/rules.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/scenicobject.h"
#include "show/area.h"
#include "show/showdata.h"
#include "show/zone.h"

#include <QTemporaryDir>

namespace {

// Fixed uuids let the tests compare against known values. The device and zone ones are kept as
// text because they go straight into JSON, the station as QUuid because the ShowData constructor
// takes it.
const QString kDeviceA = Utils::uuidToText(QUuid("{6f1c2a3e-0d4b-4c1a-9e55-2b7d0c9a1e01}"));
const QString kDeviceB = Utils::uuidToText(QUuid("{6f1c2a3e-0d4b-4c1a-9e55-2b7d0c9a1e02}"));
const QString kZone = Utils::uuidToText(QUuid("{6f1c2a3e-0d4b-4c1a-9e55-2b7d0c9a1e10}"));
const QUuid kStation("{6f1c2a3e-0d4b-4c1a-9e55-2b7d0c9a1e20}");

// A show with two devices, a zone of this station holding the second one
// (it names the device by uuid, so it loads only after the items), non-default
// settings and a named dashboard.
QJsonObject sampleShow()
{
    // The order matters: roundTrip expects Hoist B, the device the zone names, at index 1 and
    // Hoist A, which no zone holds, at index 0.
    const QJsonArray devices{
        QJsonObject{{"name", "Hoist A"}, {"uuid", kDeviceA}, {"ip", "127.0.0.2"}, {"port", 502}},
        QJsonObject{{"name", "Hoist B"}, {"uuid", kDeviceB}, {"ip", "127.0.0.3"}, {"port", 503}},
    };
    // The window of 5 and the enabled logic module differ from the defaults 3 and false that
    // emptyShowFile expects, so a load that skipped the settings shows up. The show type and the
    // time module equal their defaults and prove nothing by themselves.
    return QJsonObject{
        {"show_settings", QJsonObject{{"name", "Flying Act"},
                                      {"cue_complete_window", 5},
                                      {"show-type", "direct"},
                                      {"logic-module", true},
                                      {"time-module", false}}},
        {"items", QJsonObject{{"devices", devices}}},
        {"area",
         QJsonObject{{"zones", QJsonArray{QJsonObject{{"name", "Stage Left"},
                                                      {"uuid", kZone},
                                                      {"clients", QJsonArray{Utils::uuidToText(kStation)}},
                                                      {"devices", QJsonArray{kDeviceB}},
                                                      {"groups", QJsonArray()},
                                                      {"constructs", QJsonArray()}}}}}},
        {"dashboard", QJsonObject{{"name", "Board"}, {"creation-date", "2026-01-02"}}},
    };
}

// Takes the first argument of each recorded emission, the command name, in the order of sending,
// so that tests can check what comes first and last.
QStringList commandsOf(const QSignalSpy &spy)
{
    QStringList commands;
    for (const QList<QVariant> &call : spy)
        commands << call.at(0).toString();
    return commands;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that can't be opened gives the same empty array as an empty file, so a comparison is
    // only telling when the expected text is not empty.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure too. The file is closed when the local QFile goes out of
    // scope, so a caller can read the path right after the return.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Copies of the measurements a show emits (they live only for the emit).
struct MeasurementRecorder
{
    MeasurementLog copies;
    // The lambda keeps the recorder's address, so the recorder must stay where it was built for as
    // long as the show may emit. Only loads after its construction are recorded.
    explicit MeasurementRecorder(ShowData *show)
    {
        // The signal is overloaded, hence qOverload. The direct connection makes the copy inside
        // the emit, while the pointer is still valid; a queued one would read it too late.
        QObject::connect(
            show, qOverload<MeasurementLog *>(&ShowData::log), show,
            [this](MeasurementLog *log) { copies.append(*log); }, Qt::DirectConnection);
    }
};

} // namespace

// QtTest runs each private slot as a test, except those ending in _data, which supply the rows for
// the test of the same name. Each test builds its own shows, so they don't depend on their order;
// only the driver factory is shared.
class ShowFileTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this once before the first test, so the factory is in place before a show
    // creates a device.
    void initTestCase()
    {
        // Back-end devices get neither drive link nor simulator: no sockets.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }

    void emptyShowFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("empty.kx");
        ShowData show(1, QUuid::createUuid());

        QVERIFY(show.saveFileAs(path));
        QCOMPARE(show.filePath(), path);
        const QByteArray text = readAll(path);

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject file = document.object();
        // QJsonObject::keys() returns sorted keys, so this list has to stay alphabetical. A new
        // top-level section in the file must be added here at its sorted place.
        const QStringList keys{"area",          "dashboard",       "items",     "keypad",
                               "panel_display", "playback_holder", "rules",     "show_settings",
                               "simple_cue",    "time_cue",        "time_line", "timecode",
                               "timer"};
        QCOMPARE(file.keys(), keys);
        QCOMPARE(file.value("timer").toObject(), QJsonObject());
        QCOMPARE(file.value("timecode").toObject(), QJsonObject());
        // The settings of a show that was never touched. The whole object is compared, so an added
        // setting or a changed default fails here.
        const QJsonObject settings{{"cue_complete_window", 3}, {"logic-module", false},
                                   {"name", "New Show"},       {"show-type", "direct"},
                                   {"time-module", false},     {"wallpaper-image", ""},
                                   {"wallpaper-type", ""}};
        QCOMPARE(file.value("show_settings").toObject(), settings);
        QCOMPARE(file, show.toJson());

        // Indented text: four spaces per level, one member per line, keys
        // in alphabetical order, UTF-8 without an envelope.
        QVERIFY(text.startsWith("{\n    \"area\": "));
        QVERIFY(text.endsWith("}\n"));
        // One comparison checks both presence and order: a missing key gives -1, which is never
        // greater than last, and a key placed too early gives a smaller position than the one
        // before. The first key, "area", is found at 1, right after the opening brace.
        int last = -1;
        for (const QString &key : keys) {
            // The newline and exactly four spaces before the quote match top-level members only;
            // nested ones are indented by eight or more.
            const int at = text.indexOf("\n    \"" + key.toUtf8() + "\": ");
            QVERIFY2(at > last, qPrintable(key));
            last = at;
        }
        // The comma shows that more settings follow. In the next check "wallpaper-type" has none,
        // being the last of its object, while the closing brace has one because other sections
        // come after it.
        QVERIFY(text.contains("\n        \"cue_complete_window\": 3,\n"));
        QVERIFY(text.contains("\n        \"wallpaper-type\": \"\"\n    },\n"));
        // writeFile returns the bytes it wrote, so writing the unchanged show a second time must
        // give the identical text.
        QCOMPARE(show.writeFile(dir.filePath("again.kx")), text);
    }

    void roundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("flying.kx");
        // The station is the one listed among the zone's clients; with another uuid the zone would
        // not be this station's and the isInZone checks below would lose their ground.
        ShowData source(0, kStation);
        source.applyNewShow(QJsonObject{{"show", sampleShow()}});
        // Checks the source first, since comparing two shows that both failed to load would prove
        // nothing.
        QCOMPARE(source.items()->devices()->size(), 2);
        QCOMPARE(source.area()->zones().size(), 1);
        QCOMPARE(source.showSettings()->name(), QStringLiteral("Flying Act"));
        QVERIFY(source.saveFileAs(path));

        // The same file must load alike in a back end and in a mirror.
        for (int mode : {0, 1}) {
            ShowData copy(mode, kStation);
            QVERIFY(copy.readFile(path, false));
            QCOMPARE(copy.toJson(), source.toJson());
            QCOMPARE(copy.items()->devices()->size(), 2);
            Device *deviceB = copy.items()->devices()->at(1);
            QCOMPARE(deviceB->uuid(), Utils::textToUuid(kDeviceB));
            QCOMPARE(copy.area()->zones().size(), 1);
            // Compares pointers, not contents: the zone must refer to the very device object that
            // the items own, resolved from the uuid in the file.
            QCOMPARE(copy.area()->zones().first()->devices(), QList<Device *>{deviceB});
            // Only the zone's device belongs to this station.
            QVERIFY(deviceB->isInZone());
            QVERIFY(!copy.items()->devices()->at(0)->isInZone());
            QCOMPARE(copy.showSettings()->cueCompleteWindow(), 5);
            QVERIFY(copy.showSettings()->logicModule());
            QCOMPARE(copy.dashboardProject()->toJson().value("name").toString(), QStringLiteral("Board"));
            // The load must not leave the engine mutex held.
            QVERIFY(copy.engine()->mutex()->tryLock());
            // The successful tryLock took the mutex, so it has to be given back before the show is
            // destroyed.
            copy.engine()->mutex()->unlock();
        }
    }

    void loadAnnouncements_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("back end") << 0;
        QTest::newRow("front-end mirror") << 1;
    }
    void loadAnnouncements()
    {
        QFETCH(int, mode);
        ShowData show(mode, QUuid::createUuid());
        show.applyNewShow(QJsonObject{{"show", sampleShow()}});
        // The recorder and the spy are attached after the first load, so the counts below cover
        // the replacement alone.
        MeasurementRecorder measurements(&show);
        QSignalSpy server(&show, &ShowData::serverRemoteCommand);

        // Replacing a show that has items: the clear's announcements too fall
        // between the two.
        show.processMessageFromRemote("newshow", QJsonObject{{"show", QJsonObject{{"showname", "Second"}}}},
                                      QStringLiteral("operator"));

        const QStringList commands = commandsOf(server);
        // With at least two commands the first and the last are different entries. Others may lie
        // between them, which is why only the ends and the two counts are fixed.
        QVERIFY(commands.size() >= 2);
        QCOMPARE(commands.first(), QStringLiteral("ignore-messages"));
        QCOMPARE(server.first().at(1).toJsonObject(), QJsonObject());
        QCOMPARE(commands.last(), QStringLiteral("newshow"));
        QCOMPARE(commands.count("ignore-messages"), 1);
        QCOMPARE(commands.count("newshow"), 1);
        // The closing command carries the complete new show, so a peer can replace its own from
        // this one message.
        QCOMPARE(server.last().at(1).toJsonObject(), show.newShowData());
        // The message held only "showname": the name comes from that key, and the two devices of
        // the previous show must be gone.
        QCOMPARE(show.showSettings()->name(), QStringLiteral("Second"));
        QCOMPARE(show.items()->devices()->size(), 0);
        // Only the back end logs the measurement; a mirror applying the same message stays silent,
        // so one load isn't logged by both sides.
        QCOMPARE(measurements.copies.count(), mode == 0 ? 1 : 0);

        // Without an object under "show" nothing happens.
        server.clear();
        // Covers a missing key, an array and a string. The spy is empty at the start, so a single
        // stray command in one of the passes fails the check, and the name proves the show was not
        // cleared.
        for (const QJsonObject &data :
             {QJsonObject(), QJsonObject{{"show", QJsonArray()}}, QJsonObject{{"show", "x"}}}) {
            show.processMessageFromRemote("newshow", data, QString());
            QVERIFY(server.isEmpty());
            QCOMPARE(show.showSettings()->name(), QStringLiteral("Second"));
        }
    }

    void legacyAndMistypedKeys_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cueWindow");

        // Without "show_settings" the name comes from "showname" and the window falls back to the
        // default 3.
        QTest::newRow("legacy only") << QByteArray(R"({"showname": "Old Show", "logic": {"actions": []}})")
                                     << "Old Show" << 3;
        // "showname" overrides only the name; the window of 9 from "show_settings" is still taken.
        QTest::newRow("showname wins")
            << QByteArray(
                   R"({"show_settings": {"name": "New", "cue_complete_window": 9}, "showname": "Old"})")
            << "Old" << 9;
        // Each key has a value of the wrong type. They are passed over one by one, and the load
        // itself succeeds with the defaults.
        QTest::newRow("mistyped keys skipped")
            << QByteArray(R"({"show_settings": [1], "items": 5, "showname": 7, "logic": "x", "area": null})")
            << "New Show" << 3;
        QTest::newRow("empty object") << QByteArray("{}") << "New Show" << 3;
    }
    void legacyAndMistypedKeys()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QFETCH(int, cueWindow);

        QTemporaryDir dir;
        const QString path = dir.filePath("old.kx");
        QVERIFY(writeAll(path, text));
        ShowData show(0, QUuid::createUuid());
        // Fills the show first so that leftovers would be noticed: in the "empty object" row the
        // window must go from 5 back to 3, the name from "Flying Act" to "New Show" and the
        // devices from two to none.
        show.applyNewShow(QJsonObject{{"show", sampleShow()}});
        QSignalSpy server(&show, &ShowData::serverRemoteCommand);

        QVERIFY(show.readFile(path, false));
        QCOMPARE(show.showSettings()->name(), name);
        QCOMPARE(show.showSettings()->cueCompleteWindow(), cueWindow);
        QCOMPARE(show.items()->devices()->size(), 0);
        QCOMPARE(show.rules()->toJson().value("actions").toArray().size(), 0);
        // A load from a file is framed by the same two commands as one that comes in as a message.
        QCOMPARE(commandsOf(server).first(), QStringLiteral("ignore-messages"));
        QCOMPARE(commandsOf(server).last(), QStringLiteral("newshow"));
        // readFile does not remember the path; only opening and saving do.
        QCOMPARE(show.filePath(), QString());
    }

    void showInfoMeasurement()
    {
        ShowData show(0, QUuid::createUuid());
        // Here the recorder comes before the load, as the load's own measurement is what the test
        // examines.
        MeasurementRecorder measurements(&show);
        show.applyNewShow(QJsonObject{{"show", sampleShow()}});

        QCOMPARE(measurements.copies.count(), 1);
        const MeasurementLog::Measurement &info = measurements.copies.at(0);
        QCOMPARE(info.name, QStringLiteral("Show Info"));
        QStringList fields;
        for (const auto &field : info.fields)
            fields << field.first;
        // The list is compared in order, so moving a field is as much a failure as renaming or
        // dropping one.
        QCOMPARE(fields, QStringList({"Devices", "Moving Objects", "Scenic Objects", "IO", "Tree Top Cues",
                                      "Tree Cues", "Time Cue Stores", "Time Cues", "Cues", "Actions",
                                      "Buttons", "Indicator", "Zones", "Timecode Enable", "Time Active",
                                      "Logic Active", "Type", "Complete Window"}));
        // Searches the fields by name and returns the first match. A missing name gives an invalid
        // QVariant; it is spelled out so that both returns have the same type, which the deduced
        // return type of the lambda needs.
        const auto value = [&info](const QString &key) {
            for (const auto &field : info.fields)
                if (field.first == key)
                    return field.second;
            return QVariant();
        };
        // The expected values follow from sampleShow: two devices, one zone, logic on, time off
        // and a window of 5.
        QCOMPARE(value("Devices"), QVariant(2));
        QCOMPARE(value("Zones"), QVariant(1));
        QCOMPARE(value("Logic Active"), QVariant(true));
        QCOMPARE(value("Time Active"), QVariant(false));
        QCOMPARE(value("Type"), QVariant(QStringLiteral("TARVEL 1D")));
        QCOMPARE(value("Complete Window"), QVariant(5));
        QCOMPARE(info.tags, (QVector<QPair<QString, QString>>{{"Show", "Flying Act"}}));
        QVERIFY(info.time > 0);
    }

    // A file that cannot be read or is not a show is refused; the show, its
    // file path and the peers see nothing of it.
    void refusedFile_data()
    {
        // With create false no file is written at all, which separates a missing file from an
        // empty one.
        QTest::addColumn<bool>("create");
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray();
        QTest::newRow("does not parse") << true << QByteArray(R"({"show_settings": {"name": )");
        QTest::newRow("array") << true << QByteArray(R"([{"showname": "x"}])");
        QTest::newRow("number") << true << QByteArray("42");
        // The length is given because the data starts with a zero byte; without it the constructor
        // would stop there and yield an empty array, repeating the "empty" row.
        QTest::newRow("binary") << true << QByteArray("\x00\xff\xfe{", 4);
    }
    void refusedFile()
    {
        QFETCH(bool, create);
        QFETCH(QByteArray, text);

        QTemporaryDir dir;
        const QString good = dir.filePath("good.kx");
        const QString bad = dir.filePath("bad.kx");
        if (create)
            QVERIFY(writeAll(bad, text));

        ShowData backEnd(0, QUuid::createUuid());
        backEnd.applyNewShow(QJsonObject{{"show", sampleShow()}});
        // Snapshot taken before the attempt. The spy on the next line starts after the sample
        // load, so an announcement it catches can only come from the refused file.
        const QJsonObject before = backEnd.toJson();
        QSignalSpy server(&backEnd, &ShowData::serverRemoteCommand);
        QVERIFY(!backEnd.readFile(bad, false));
        QCOMPARE(backEnd.toJson(), before);
        QCOMPARE(backEnd.items()->devices()->size(), 2);
        QVERIFY(server.isEmpty());

        // A front end opening it sends nothing and keeps the file it had.
        ShowData mirror(1, QUuid::createUuid());
        // Gives the mirror a file path of its own, so that the check after the failed open can
        // tell whether it was kept.
        QVERIFY(mirror.saveFileAs(good));
        QSignalSpy client(&mirror, &ShowData::clientRemoteCommand);
        QVERIFY(!mirror.openFile(bad));
        QVERIFY(client.isEmpty());
        QCOMPARE(mirror.filePath(), good);
        // The same bytes handed over directly, without a file, must be refused as well. In the
        // "missing" row these are simply empty.
        QVERIFY(!mirror.openShowData(text, true));
        QVERIFY(client.isEmpty());
    }

    void openingFromFrontEnd()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("flying.kx");
        ShowData backEnd(0, QUuid::createUuid());
        backEnd.applyNewShow(QJsonObject{{"show", sampleShow()}});
        QVERIFY(backEnd.saveFileAs(path));

        // The front end touches nothing locally; it asks the back end.
        ShowData mirror(1, QUuid::createUuid());
        QSignalSpy client(&mirror, &ShowData::clientRemoteCommand);
        QVERIFY(mirror.openFile(path));
        QCOMPARE(mirror.pendingFilePath(), path);
        QCOMPARE(client.size(), 1);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("newshow"));
        // The mirror has read the file and sent its content, so the request equals what the back
        // end would announce for the same show.
        QCOMPARE(client.at(0).at(1).toJsonObject(), backEnd.newShowData());
        // The mirror still has no devices: asking for a show must not change the local one before
        // the answer comes.
        QCOMPARE(mirror.items()->devices()->size(), 0);

        mirror.newShow();
        QCOMPARE(client.size(), 2);
        // A new show is requested as an empty object under "show". The key must be present, as a
        // "newshow" without an object there is ignored.
        QCOMPARE(client.at(1).at(1).toJsonObject(), QJsonObject({{"show", QJsonObject()}}));

        QVERIFY(mirror.openShowObject(backEnd.newShowData(), true));
        QCOMPARE(client.size(), 3);
        // A number under "show" is refused before anything is sent, so the count stays at 3.
        QVERIFY(!mirror.openShowObject(QJsonObject{{"show", 1}}, true));
        QCOMPARE(client.size(), 3);

        // Not remote: applied here, and the back end's answer replaces the mirror.
        QVERIFY(mirror.openShowObject(backEnd.newShowData(), false));
        // The local load gives the same show as the back end's, and the unchanged count of 3 shows
        // that it sent no request.
        QCOMPARE(mirror.toJson(), backEnd.toJson());
        QCOMPARE(client.size(), 3);
    }

    // An opened file becomes the show's file only when the server's
    // "newshow" arrives; a refusal, a lost link or a later request drops it,
    // and the next save goes to the file the show had.
    void openedFileWaitsForTheServer_data()
    {
        // The column answer selects the event that follows the open request, and taken tells
        // whether the opened path then becomes the show's file.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("taken");

        QTest::newRow("server sends the show") << "newshow" << true;
        QTest::newRow("refused or link lost") << "drop" << false;
        QTest::newRow("new show asked before the answer") << "new" << false;
        QTest::newRow("other show sent before the answer") << "object" << false;
    }
    void openedFileWaitsForTheServer()
    {
        QFETCH(QString, answer);
        QFETCH(bool, taken);

        QTemporaryDir dir;
        const QString old = dir.filePath("old.kx");
        const QString opened = dir.filePath("opened.kx");
        ShowData backEnd(0, QUuid::createUuid());
        backEnd.applyNewShow(QJsonObject{{"show", sampleShow()}});
        QVERIFY(backEnd.saveFileAs(opened));
        // Kept so that the end of the test can prove the opened file was not overwritten in the
        // rows where it wasn't taken.
        const QByteArray openedText = readAll(opened);

        ShowData mirror(1, QUuid::createUuid());
        // The mirror needs a file of its own beforehand, otherwise there would be no path to fall
        // back to.
        QVERIFY(mirror.saveFileAs(old));
        QVERIFY(mirror.openFile(opened));
        QCOMPARE(mirror.filePath(), old);
        QCOMPARE(mirror.pendingFilePath(), opened);

        if (answer == "newshow") {
            mirror.processMessageFromRemote("newshow", backEnd.newShowData(), QString());
        } else if (answer == "drop") {
            // Has to be registered before the call that logs. It also makes the warning mandatory:
            // QtTest fails the test if no matching message arrives.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was not accepted by the show server"));
            mirror.dropPendingFilePath();
        } else if (answer == "new") {
            mirror.newShow();
        } else {
            QVERIFY(mirror.openShowObject(backEnd.newShowData(), true));
        }
        // The pending path is cleared whichever way the request ends. In the "drop" row it goes
        // from opened to empty while the file path stays old; in the "newshow" row it moves over
        // to the file path.
        QCOMPARE(mirror.pendingFilePath(), QString());
        QCOMPARE(mirror.filePath(), taken ? opened : old);

        // A later "newshow" (another front end's show, a new login) takes
        // nothing.
        mirror.processMessageFromRemote("newshow", QJsonObject{{"show", QJsonObject()}}, QString());
        QCOMPARE(mirror.filePath(), taken ? opened : old);

        QVERIFY(mirror.saveFile());
        // Saves to the current path and compares with a third file written from the same state. By
        // now the show is the empty one from the last "newshow", so the right target has visibly
        // new content.
        QCOMPARE(readAll(taken ? opened : old), mirror.writeFile(dir.filePath("now.kx")));
        if (!taken)
            QCOMPARE(readAll(opened), openedText);
    }

    // "Changed since last saved or opened", as the mirror of a back end sees
    // it: every change the back end sends back counts, whoever made it;
    // status does not, nor a change undone; a save, an opened show, a new
    // show and the show taken at login start afresh.
    void modifiedSinceSavedOrLoaded()
    {
        QTemporaryDir dir;
        QFile demo(TestEnv::sourceDir() + QStringLiteral("/resources/demo/demo.kx"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QJsonObject demoShow = QJsonDocument::fromJson(demo.readAll()).object();
        QVERIFY(!demoShow.isEmpty());
        // Without its IO devices, which would poll their addresses here.
        QJsonObject demoItems = demoShow.value("items").toObject();
        demoItems.remove("ios");
        // QJsonObject hands out copies, so the shortened items have to be put back into the show.
        demoShow.insert("items", demoItems);

        ShowData fresh(1, QUuid::createUuid());
        QVERIFY(!fresh.isModified());

        auto pair = MirrorPair::create(MirrorPair::NoModule, false);
        // The back end gets the show before the mirror connects, so the mirror takes it over at
        // login and must count it as unmodified.
        pair->backEnd()->applyNewShow(QJsonObject{{"show", demoShow}});
        pair->connectMirror();
        ShowData *mirror = pair->mirror();
        // Guards against an empty result: without devices the login would not have delivered the
        // demo show and the checks below would mean little.
        QVERIFY(mirror->items()->devices()->size() > 0);
        QVERIFY(!mirror->isModified());
        // The whole status, as a front end takes it after its login.
        mirror->statusFromJson(pair->backEnd()->statusToJson(true));
        pair->syncStatus();
        QVERIFY(!mirror->isModified());

        const QString name = mirror->showSettings()->name();
        mirror->showSettings()->setName(QStringLiteral("Edited"), true);
        // Waits in two steps: first until the edit has reached the back end, then until it has
        // come back, because only then does the mirror count as modified.
        QTRY_COMPARE_WITH_TIMEOUT(pair->backEnd()->showSettings()->name(), QStringLiteral("Edited"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(mirror->isModified(), 10000);
        // Setting the old name again ends the modified state without a save, so what counts is the
        // difference from the last saved or loaded show, not that an edit took place.
        mirror->showSettings()->setName(name, true);
        QTRY_VERIFY_WITH_TIMEOUT(!mirror->isModified(), 10000);

        // A device edit from an editor.
        Device *device = mirror->items()->devices()->first();
        const QString deviceName = device->getSetting(Device::Name).toString();
        device->setSetting(Device::Name, QStringLiteral("Renamed Hoist"), true);
        QTRY_VERIFY_WITH_TIMEOUT(mirror->isModified(), 10000);
        device->setSetting(Device::Name, deviceName, true);
        QTRY_VERIFY_WITH_TIMEOUT(!mirror->isModified(), 10000);
        // Made in the back end (another front end, a rule): counts too.
        pair->backEnd()->showSettings()->setName(QStringLiteral("Elsewhere"), false);
        QTRY_COMPARE_WITH_TIMEOUT(mirror->showSettings()->name(), QStringLiteral("Elsewhere"), 10000);
        // No wait here: once the new name is visible in the mirror, the modified state has to be
        // there too.
        QVERIFY(mirror->isModified());

        const QString path = dir.filePath("saved.kx");
        QVERIFY(mirror->saveFileAs(path));
        QVERIFY(!mirror->isModified());
        // A failed save keeps the show changed.
        mirror->showSettings()->setName(QStringLiteral("After Save"), true);
        QTRY_VERIFY_WITH_TIMEOUT(mirror->isModified(), 10000);
        // The parent folders don't exist, so the save fails and must not reset the point of
        // comparison.
        QVERIFY(!mirror->saveFileAs(dir.filePath("missing/folder/show.kx")));
        QVERIFY(mirror->isModified());

        // A new show, and a show opened anywhere, arrive unchanged, also
        // once the back end has added its default scenery to the new show;
        // that scenery, once edited, is a change.
        mirror->newShow();
        QTRY_COMPARE_WITH_TIMEOUT(mirror->items()->devices()->size(), 0, 10000);
        QVERIFY(!mirror->isModified());
        // Reads the mirror afresh on each call, so the polling check below sees the scenery
        // arrive. Exactly one object is accepted, and it has to be the default one.
        const auto defaultScenery = [mirror] {
            const QJsonArray scenery =
                mirror->toJson().value("items").toObject().value("scenicobjects").toArray();
            return scenery.size() == 1 && Items::isDefaultScenery(scenery.first().toObject());
        };
        QTRY_VERIFY_WITH_TIMEOUT(defaultScenery(), 10000);
        QVERIFY(!mirror->isModified());
        mirror->items()->scenicObjects()->first()->setSetting(0, QStringLiteral("Stage"), true);
        QTRY_VERIFY_WITH_TIMEOUT(mirror->isModified(), 10000);
        mirror->showSettings()->setName(QStringLiteral("Scratch"), true);
        // Waits for the edit to reach the back end before the next show is applied there; a late
        // edit would otherwise rename the show just loaded.
        QTRY_COMPARE_WITH_TIMEOUT(pair->backEnd()->showSettings()->name(), QStringLiteral("Scratch"), 10000);
        QVERIFY(mirror->isModified());
        pair->backEnd()->applyNewShow(QJsonObject{{"show", sampleShow()}});
        QTRY_COMPARE_WITH_TIMEOUT(mirror->showSettings()->name(), QStringLiteral("Flying Act"), 10000);
        QVERIFY(!mirror->isModified());
    }

    void saveWithoutPath()
    {
        ShowData show(1, QUuid::createUuid());
        QVERIFY(!show.saveFile());
        QVERIFY(!show.saveFileAs(QString()));
        // An empty array is writeFile's sign of failure. A written show is never empty, since it
        // has at least its braces.
        QCOMPARE(show.writeFile(QString()), QByteArray());
        QCOMPARE(show.filePath(), QString());
        QVERIFY(!show.readFile(QString(), false));
    }

    void saveIntoUnwritableFolder()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath("good.kx");
        // A plain file stands where a folder is needed, so the save fails whatever rights the user
        // has; a write-protected folder would not stop an administrator.
        const QString blocker = dir.filePath("plain-file");
        QVERIFY(writeAll(blocker, "not a folder"));

        ShowData show(1, QUuid::createUuid());
        QVERIFY(show.saveFileAs(good));
        QVERIFY(!show.saveFileAs(blocker + "/show.kx"));
        // The path changes only after a successful write, so the next plain save still goes to the
        // good file.
        QCOMPARE(show.filePath(), good);
        QCOMPARE(show.writeFile(blocker + "/show.kx"), QByteArray());
        QCOMPARE(readAll(blocker), QByteArray("not a folder"));
    }

    // The disk fills up in the middle of a save: the previous file survives
    // whole and no partial file is left beside it.
    void interruptedSaveKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("flying.kx");
        ShowData show(0, QUuid::createUuid());
        show.applyNewShow(QJsonObject{{"show", sampleShow()}});
        QVERIFY(show.saveFileAs(path));
        const QByteArray old = readAll(path);
        // Ensures the show is far larger than the limit of 256 set below, so that the write is
        // bound to break off partway.
        QVERIFY(old.size() > 1000);

        // Makes the new text differ from the old one; otherwise a file that had been replaced
        // would look the same as one that survived.
        show.showSettings()->setName(QStringLiteral("Changed"), false);
        {
            // Lives only in this block, so the final save runs without the limit. Both ways of
            // writing, saveFile and writeFile, must fail under it.
            FileSizeLimit limit(256);
            QVERIFY(limit.ok());
            QVERIFY(!show.saveFile());
            QCOMPARE(show.writeFile(path), QByteArray());
        }
        QCOMPARE(readAll(path), old);
        // Hidden files are listed too, so a leftover temporary file would be found even under a
        // dotted name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"flying.kx"}));

        // And with room again the new show is saved.
        QVERIFY(show.saveFile());
        QVERIFY(readAll(path).contains("\"name\": \"Changed\""));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed while queued events and the
// timed waits still work. The moc include after it is required because a class with Q_OBJECT is
// defined in this source file.
QTEST_GUILESS_MAIN(ShowFileTest)
#include "tst_showfile.moc"
