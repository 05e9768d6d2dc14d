// test-labels: integration
#include <QtTest>

#include "framework/filesizelimit.h"
#include "framework/wagonserverpeer.h"
#include "wagonmanager/managerrecorder.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A loopback address on which nothing listens: loads that connect go there.
const QString quietHost = QStringLiteral("127.0.56.21");
// The peer needs an address other than quietHost, on which nothing may listen.
const QString peerHost = QStringLiteral("127.0.56.22");

// Text that is not valid JSON, or whose root is not an object, gives an empty object without any
// error, so a typing mistake in a row shows up as a load without "masterServer".
QJsonObject parsed(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The arguments have the order of the list given to ManagerSettings::settings(): {5, 6, 7, 8}
// there is compared with range(5, 6, 7, 8) below.
QJsonObject range(int a, int b, int c, int d)
{
    return QJsonObject{{QStringLiteral("scanThirdOctetFrom"), a},
                       {QStringLiteral("scanThirdOctetTo"), b},
                       {QStringLiteral("scanFourthOctetFrom"), c},
                       {QStringLiteral("scanFourthOctetTo"), d}};
}

} // namespace

// The manager's settings: reading rules and defaults, the lines of a load,
// the settings file and its failures.
class ManagerSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test function, so the managers of this class are created under
    // the same application name.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("wagon-manager-desk")); }

    void load_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("lines");  // written, each contained in some line
        QTest::addColumn<QStringList>("absent"); // written by no line
        QTest::addColumn<QJsonObject>("master"); // as saved afterwards
        QTest::addColumn<QJsonObject>("wagons"); // as saved afterwards
        QTest::addColumn<bool>("virtualMode");

        const QString q = quietHost;
        auto master = [](const QString &address, int udp, int tcp) {
            return QJsonObject{{QStringLiteral("address"), address},
                               {QStringLiteral("udpPort"), udp},
                               {QStringLiteral("tcpPort"), tcp}};
        };
        // These are the values a manager saves when the settings give none: third octets 1 to 2,
        // fourth octets 1 to 254.
        const QJsonObject defaults = range(1, 2, 1, 254);
        // An empty object counts as present, so the servers are loaded with default values and a
        // connection is begun. The load fails afterwards, at the missing "wagons".
        QTest::newRow("only an empty master object")
            << QByteArray(R"({"masterServer": {}})") << false
            << QStringList{"Master server: \"localhost\" 50003 50005",
                           "Connecting to master server at address localhost. UDP port is 50003 and TCP port "
                           "is 50005",
                           "No backup server configured",
                           "Virtual mode ? false",
                           "[WagonManager::loadWagons] Error: settings must contain wagons",
                           "Error loading wagons"}
            << QStringList{"Error loading servers"} << master("localhost", 50003, 50005) << defaults << false;
        // Without "masterServer" the load stops before the other sections: neither the 9 nor the
        // virtual mode of this row takes effect, and the defaults 254 and false are saved.
        QTest::newRow("no master")
            << QByteArray(R"({"wagons": {"scanFourthOctetTo": 9}, "virtualMode": true})") << false
            << QStringList{"[WagonManager::loadServers] Error: settings must contain masterServer",
                           "Error loading servers"}
            << QStringList{"Connecting to", "Master server:", "Error loading wagons"}
            << master("localhost", 50003, 50005) << defaults << false;
        // Each key has its own default. Only the last value is given, so 1, 2 and 1 stay and 254
        // becomes 100.
        QTest::newRow("partial wagons object")
            << QStringLiteral(R"({"masterServer": {"address": "%1", "udpPort": 4001, "tcpPort": 4002},
                                  "wagons": {"scanFourthOctetTo": 100}})")
                   .arg(q)
                   .toUtf8()
            << true << QStringList{QStringLiteral("Master server: \"%1\" 4001 4002").arg(q)} << QStringList{}
            << master(q, 4001, 4002) << range(1, 2, 1, 100) << false;
        // A port has to be a whole JSON number. The text "4001" and the fraction 4002.5 are
        // neither converted nor rounded; both ports get their defaults and the load still
        // succeeds.
        QTest::newRow("ports as text and as a fraction")
            << QStringLiteral(R"({"masterServer": {"address": "%1", "udpPort": "4001", "tcpPort": 4002.5},
                                  "wagons": {}})")
                   .arg(q)
                   .toUtf8()
            << true
            << QStringList{QStringLiteral(
                               "Connecting to master server at address %1. UDP port is 50003 and TCP "
                               "port is 50005")
                               .arg(q)}
            << QStringList{} << master(q, 50003, 50005) << defaults << false;
        // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits; the default 50003 is
        // expected instead. An array as "wagons" passes the presence check and gives the default
        // range, unlike a missing key.
        QTest::newRow("port beyond 32 bits and address not text")
            << QStringLiteral(R"({"masterServer": {"address": 7, "udpPort": 4294967297, "tcpPort": 4002},
                                  "wagons": []})")
                   .toUtf8()
            << true << QStringList{"Master server: \"localhost\" 50003 4002"} << QStringList{}
            << master("localhost", 50003, 4002) << defaults << false;
        // A backup server is reported and otherwise ignored: the load succeeds and the saved
        // master is unchanged by it.
        QTest::newRow("backup server and virtual mode")
            << QStringLiteral(R"({"masterServer": {"address": "%1"}, "backupServer": {"address": "%1"},
                                  "virtualMode": true, "wagons": {"scanThirdOctetFrom": 3, "scanThirdOctetTo": 4}})")
                   .arg(q)
                   .toUtf8()
            << true
            << QStringList{"A backup server is configured, but we don't support it yet!",
                           "Virtual mode ? true"}
            << QStringList{"No backup server configured"} << master(q, 50003, 50005) << range(3, 4, 1, 254)
            << true;
        // An empty backup object is treated like an absent one, and the text "true" is not a JSON
        // boolean, so virtual mode stays off.
        QTest::newRow("empty backup object, virtual mode as text")
            << QStringLiteral(
                   R"({"masterServer": {"address": "%1"}, "backupServer": {}, "virtualMode": "true",
                                  "wagons": {}})")
                   .arg(q)
                   .toUtf8()
            << true << QStringList{"No backup server configured", "Virtual mode ? false"} << QStringList{}
            << master(q, 50003, 50005) << defaults << false;
        // Octets from 0 to 255 are accepted. 300 and -1 fall back to 254 and 1, each with a line
        // naming the key, while the limits 255 and 0 are taken without a line. From and to are not
        // compared with each other, so the ranges 1 to 0 and 255 to 254 are saved as they stand.
        QTest::newRow("scan value 300 and -1")
            << QStringLiteral(R"({"masterServer": {"address": "%1"},
                                  "wagons": {"scanFourthOctetTo": 300, "scanThirdOctetFrom": -1,
                                             "scanFourthOctetFrom": 255, "scanThirdOctetTo": 0}})")
                   .arg(q)
                   .toUtf8()
            << true << QStringList{"scanFourthOctetTo", "scanThirdOctetFrom"}
            << QStringList{"scanFourthOctetFrom", "scanThirdOctetTo"} << master(q, 50003, 50005)
            << range(1, 0, 255, 254) << false;
    }

    // A load's result, lines and the values a save writes afterwards; a
    // backup server is never written.
    void load()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, result);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, absent);
        QFETCH(QJsonObject, master);
        QFETCH(QJsonObject, wagons);
        QFETCH(bool, virtualMode);
        KX::WagonManager manager;
        {
            ManagerDebugLines captured;
            // The result tells whether the settings were accepted, not whether a link came up:
            // rows that name quietHost expect true although nothing answers there.
            QCOMPARE(manager.loadFromJson(parsed(settings)), result);
            for (const QString &line : lines)
                QVERIFY2(ManagerDebugLines::has(line),
                         qPrintable(line + " | " + ManagerDebugLines::lines().join(" | ")));
            for (const QString &line : absent)
                QVERIFY2(!ManagerDebugLines::has(line), qPrintable(line));
        }
        // Saving after a failed load as well shows which values such a load has put into effect.
        const QJsonObject saved = manager.saveToJson();
        // keys() returns the names sorted, so this one comparison also proves that no further
        // section, such as "backupServer", was written.
        QCOMPARE(saved.keys(), (QStringList{"masterServer", "virtualMode", "wagons"}));
        QCOMPARE(saved.value("masterServer").toObject(), master);
        QCOMPARE(saved.value("wagons").toObject(), wagons);
        QCOMPARE(saved.value("virtualMode").toBool(), virtualMode);
    }

    // A missing "wagons" leaves the range of an earlier load alone.
    void missingWagonsKeepsRange()
    {
        KX::WagonManager manager;
        QJsonObject settings = ManagerSettings::settings(quietHost, 1, 1, false, {5, 6, 7, 8});
        // The section is loaded directly, so the test does not depend on how the servers are
        // loaded.
        QVERIFY(manager.loadWagons(settings));
        settings.remove("wagons");
        ManagerDebugLines captured;
        QVERIFY(!manager.loadWagons(settings));
        QVERIFY(ManagerDebugLines::has("[WagonManager::loadWagons] Error: settings must contain wagons"));
        // The expected 5, 6, 7, 8 differ from the defaults in all four places, so a reset to the
        // defaults would be noticed.
        QCOMPARE(manager.saveToJson().value("wagons").toObject(), range(5, 6, 7, 8));
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("line");
        QTest::newRow("missing file") << QByteArray() << "Error opening json document from";
        // This is valid JSON with the wrong kind of root, which has a message of its own, apart
        // from the syntax error of the next row.
        QTest::newRow("root is an array") << QByteArray(R"([{"masterServer": {}}])")
                                          << "Error parsing json document: the root object is invalid!";
        // The text ends where a value is due, so the parser itself fails and can report a
        // position.
        QTest::newRow("not JSON") << QByteArray(R"({"masterServer": )")
                                  << "Error parsing json document at position";
        // The file is read without complaint, and the load fails later for want of "masterServer";
        // this row therefore names no file error to look for.
        QTest::newRow("empty object") << QByteArray("{}") << QString();
    }

    void badFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString file = dir.filePath("settings.json");
        // The test is for null, not for empty: content that is empty but not null would still
        // create a file.
        if (!content.isNull())
            QVERIFY(ManagerSettings::write(file, content));
        KX::WagonManager manager;
        ManagerDebugLines captured;
        QVERIFY(!manager.loadFromJsonFile(file));
        if (!line.isEmpty())
            QVERIFY2(ManagerDebugLines::has(line), qPrintable(ManagerDebugLines::lines().join(" | ")));
        // No row may get as far as announcing a master server, whichever step refuses the file.
        QVERIFY(!ManagerDebugLines::has("Master server:"));
    }

    // A saved file: four-blank indentation, sorted keys, no backup server;
    // it loads to the same values.
    void savedFileReloads()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("settings.json");
        QJsonObject settings = ManagerSettings::settings(quietHost, 4001, 4002, true, {2, 3, 10, 20});
        // The backup server and the unknown key are accepted on loading; the expected text below
        // shows that neither is carried into the file.
        settings.insert("backupServer", QJsonObject{{"address", quietHost}});
        settings.insert("comment", "not kept");
        {
            // This manager is gone before the second one loads, so the values found there come
            // from the file.
            KX::WagonManager manager;
            QVERIFY(manager.loadFromJson(settings));
            bool saved = false;
            // Calling by name requires the method to be known to the meta-object system with a
            // QString parameter. The direct connection makes the call complete, and the result
            // available, before invokeMethod returns. The outer check covers finding the method,
            // the next one its result.
            QVERIFY(QMetaObject::invokeMethod(&manager, "saveToJsonFile", Qt::DirectConnection,
                                              Q_RETURN_ARG(bool, saved), Q_ARG(QString, file)));
            QVERIFY(saved);
        }
        const QByteArray expected = QStringLiteral("{\n"
                                                   "    \"masterServer\": {\n"
                                                   "        \"address\": \"%1\",\n"
                                                   "        \"tcpPort\": 4002,\n"
                                                   "        \"udpPort\": 4001\n"
                                                   "    },\n"
                                                   "    \"virtualMode\": true,\n"
                                                   "    \"wagons\": {\n"
                                                   "        \"scanFourthOctetFrom\": 10,\n"
                                                   "        \"scanFourthOctetTo\": 20,\n"
                                                   "        \"scanThirdOctetFrom\": 2,\n"
                                                   "        \"scanThirdOctetTo\": 3\n"
                                                   "    }\n"
                                                   "}\n")
                                        .arg(quietHost)
                                        .toUtf8();
        // The comparison is byte for byte, so the order of keys, the indentation and the final
        // newline all count.
        QCOMPARE(ManagerSettings::read(file), expected);
        KX::WagonManager again;
        QVERIFY(again.loadFromJsonFile(file));
        // Here objects are compared, so the layout of the text plays no part.
        QCOMPARE(again.saveToJson(), parsed(expected));
    }

    // After the server closed the link the file still names it, and loading
    // that file connects to it again.
    void saveAfterLostLink()
    {
        WagonServerPeer peer;
        QString error;
        QVERIFY2(peer.start(peerHost, &error), qPrintable(error));
        QTemporaryDir dir;
        const QString file = dir.filePath("settings.json");
        {
            KX::WagonManager manager;
            ManagerRecorder recorder(&manager);
            QVERIFY(
                manager.loadFromJson(ManagerSettings::settings(peer.host(), peer.udpPort(), peer.tcpPort())));
            QVERIFY(recorder.waitForEvent("connected"));
            // Waiting for the registration request makes sure that the link is in use before it is
            // closed, rather than still being set up.
            QVERIFY(peer.waitForRequests("register_client_req", 1, 30000));
            QVERIFY(peer.scriptAndSync("closetcp"));
            QVERIFY(recorder.waitForEvent("disconnected"));
            // The save happens while the manager has no link, so the address and ports must
            // outlive the connection they were used for.
            QVERIFY(manager.saveToJsonFile(file));
        }
        const QJsonObject master = parsed(ManagerSettings::read(file)).value("masterServer").toObject();
        QCOMPARE(master.value("address").toString(), peer.host());
        QCOMPARE(master.value("udpPort").toInt(), int(peer.udpPort()));
        QCOMPARE(master.value("tcpPort").toInt(), int(peer.tcpPort()));
        KX::WagonManager again;
        // The recorder is created before the load so that no early signal is missed, and after the
        // manager so that it is destroyed first. The peer is still running and can take the second
        // connection.
        ManagerRecorder recorder(&again);
        QVERIFY(again.loadFromJsonFile(file));
        QVERIFY(recorder.waitForEvent("connected"));
    }

    // The two rows fail at different steps: the first when the file is opened for writing, the
    // second once writing has begun. Each step has its own debug line.
    void failedSave_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("read-only folder") << true;
        QTest::newRow("write fails part way") << false;
    }

    // A save that cannot be written whole returns false and leaves the old
    // file as it was.
    void failedSave()
    {
        QFETCH(bool, readOnlyFolder);
        QTemporaryDir dir;
        // The mode is changed on a folder inside the temporary one, which itself stays writable.
        const QString folder = dir.filePath("settings");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + "/settings.json";
        const QByteArray old = "{\"old\": \"settings that must stay whole\"}\n";
        QVERIFY(ManagerSettings::write(file, old));
        KX::WagonManager manager;
        QVERIFY(manager.loadFromJson(ManagerSettings::settings(quietHost, 4001, 4002, true, {1, 1, 1, 1})));
        ManagerDebugLines captured;
        // Starting from true means that a path on which no save runs cannot pass for a failed
        // save.
        bool saved = true;
        if (readOnlyFolder) {
            // Mode 0500 forbids creating and renaming entries in the folder but does not protect
            // the contents of the existing file. The save must fail all the same, so it may not
            // fall back to writing into the old file directly.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0500) == 0);
            // Root is not bound by the mode bits, so the effective right is asked for instead of
            // being assumed.
            const bool rootWrites = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
            if (!rootWrites)
                saved = manager.saveToJsonFile(file);
            // The mode is restored before any check that can leave the function after the save;
            // otherwise the temporary folder could not be emptied on destruction. For the same
            // reason the skip comes after this line.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
            if (rootWrites)
                QSKIP("this user writes into a folder of mode 0500");
        } else {
            // The settings document is far longer than this limit, so the file can be opened but
            // not written whole.
            FileSizeLimit limit(16);
            QVERIFY(limit.ok());
            saved = manager.saveToJsonFile(file);
        }
        QVERIFY(!saved);
        QVERIFY(ManagerDebugLines::has(readOnlyFolder ? "Error opening json document for writing at"
                                                      : "Error writing json document to"));
        QCOMPARE(ManagerSettings::read(file), old);
        // Hidden files are listed too, so a partly written temporary file left beside the old one
        // would be found.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
    }
};

QTEST_GUILESS_MAIN(ManagerSettingsTest)
#include "tst_managersettings.moc"
