/*
 * Tests which settings live in the station's own QSettings store and which in a JSON file for each
 * user, Settings/brx.ini below the documents folder. A test usually seeds one of the two, builds
 * an AppProperties, perhaps calls reloadForUser() to bring in a user's file, and then compares
 * getters, stored keys or signals. A second AppProperties built on the spot plays the part of the
 * next program start, so a value it returns must have been stored. Both stores outlive the
 * objects, which is why init() empties them before each test function and each data row.
 */
#include <QtTest>

#include "core/appproperties.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Creates the parent folders first, because QFile does not make them. The file is closed when the
// helper returns, so its content is on disk before an AppProperties reads it. A failed QVERIFY
// leaves only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
} // namespace

// The station and user settings as they are stored and read back.
class AppPropertiesTest : public QObject
{
    Q_OBJECT
private slots:
    // The documents folder is deleted with all its content, so the tests must run with a home set
    // aside for them.
    void init()
    {
        AppProperties::appSettings().clear();
        QDir(documents()).removeRecursively();
    }

    void freshStartStoresIdAndProtectedPassword()
    {
        AppProperties settings;
        // Opened after the constructor has run, so it shows what a first start stores without any
        // setter being called.
        const QSettings raw = AppProperties::appSettings();
        const QString id = raw.value("appsettings/app-id").toString();
        // A UUID has 16 bytes, and Base64 turns each started group of 3 into 4 characters: 6
        // groups make 24, padding included. The braced text form would have 38.
        QCOMPARE(id.size(), 24);
        QCOMPARE(QUuid::fromRfc4122(QByteArray::fromBase64(id.toLatin1())), settings.appId());
        // A pass is stored from the first start on, yet requiresAppPass() stays false, so the
        // key's presence alone does not mean that a pass is asked for.
        QVERIFY(raw.value("appsettings/app-pass").toString().startsWith("dp1:"));
        QVERIFY(!settings.requiresAppPass());
        QVERIFY(!raw.contains("appsettings/app-name"));
        // The second object must find the stored id; if each start made a new one, the two would
        // differ.
        QCOMPARE(AppProperties().appId(), settings.appId());
    }

    // A new client connects to the show server on its own machine until an
    // address is chosen; the default is not stored.
    void freshStartLinksToLocalhost()
    {
        AppProperties settings;
        QCOMPARE(settings.linkIp(), QStringLiteral("localhost"));
        QVERIFY(!settings.hasLinkIp());
        QVERIFY(!AppProperties::appSettings().contains("appsettings/link-ip"));

        // Setting an address stores it, so hasLinkIp() turns true for later objects too. That call
        // is what tells a chosen address from the default.
        settings.setLinkIp(QStringLiteral("127.0.26.9"));
        QCOMPARE(AppProperties().linkIp(), QStringLiteral("127.0.26.9"));
        QVERIFY(AppProperties().hasLinkIp());
    }

    // An id in the braced text form is understood and rewritten as Base64 during loading. The
    // temporary object in the first comparison does the rewriting, so the size check has to come
    // after it.
    void idOfAnEarlierVersionIsKept()
    {
        const QUuid id = QUuid::createUuid();
        AppProperties::appSettings().setValue("appsettings/app-id", id.toString());
        QCOMPARE(AppProperties().appId(), id);
        QCOMPARE(AppProperties::appSettings().value("appsettings/app-id").toString().size(), 24);
    }

    // The number is held within 1 to 5: 0 is raised to 1, 9 is lowered to 5, and 3 passes
    // unchanged.
    void appNumberIsClamped_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("9") << 9 << 5;
    }
    void appNumberIsClamped()
    {
        QFETCH(int, given);
        QFETCH(int, stored);
        AppProperties settings;
        settings.setAppNumber(given);
        QCOMPARE(settings.appNumber(), stored);
        QCOMPARE(AppProperties().appNumber(), stored); // via "appsettings/default"
    }

    // Only a stored name that ends in two equals signs is dropped for the default made of "TARVEL
    // " and the host name. One equals sign at the end, or several inside, leave the name as it is.
    void stationNameAtLoad_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("taken");
        QTest::newRow("base64 tail") << "abc==" << false;
        QTest::newRow("equals inside") << "a=b=c" << true;
        QTest::newRow("one equals") << "abc=" << true;
    }
    void stationNameAtLoad()
    {
        QFETCH(QString, stored);
        QFETCH(bool, taken);
        // Seeded before the object is built, since the name is judged while loading.
        AppProperties::appSettings().setValue("appsettings/app-name", stored);
        const AppProperties settings;
        QCOMPARE(settings.appName(), taken ? stored : "TARVEL " + QSysInfo::machineHostName());
    }

    // The template's folder Tar-Vel comes out as TARVEL, but only as a whole path component:
    // Tar-Velvet stays. The user's name is made into one harmless component before it replaces
    // %USER%, so it can neither add folders nor climb out of them.
    void folderTemplates_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("expanded");
        const QString docs = documents();
        QTest::newRow("anna") << "anna"
                              << "%DOCUMENTS%/Tar-Vel/%USER%/Logs/" << docs + "/TARVEL/anna/Logs/";
        // With no user, a template that needs one gives an empty path instead of a path with a gap
        // in it. The next row shows that a template without %USER% still expands.
        QTest::newRow("nobody") << ""
                                << "%DOCUMENTS%/Tar-Vel/%USER%/Logs/"
                                << "";
        QTest::newRow("no user needed") << ""
                                        << "%DOCUMENTS%/Shows/" << docs + "/Shows/";
        QTest::newRow("part of a name") << "anna"
                                        << "/x/Tar-Velvet/%USER%"
                                        << "/x/Tar-Velvet/anna";
        // The leading dot and the slash each become an underscore and the second dot stays, so
        // "../x" turns into "_._x".
        QTest::newRow("climbing") << "../x"
                                  << "/x/%USER%/Logs/"
                                  << "/x/_._x/Logs/";
        QTest::newRow("dot") << "."
                             << "/x/%USER%/"
                             << "/x/_/";
        // Both kinds of slash are replaced, whatever the platform's own separator is.
        QTest::newRow("separators") << "a/b\\c"
                                    << "/x/%USER%/"
                                    << "/x/a_b_c/";
        QTest::newRow("control") << QString("a\nb") << "/x/%USER%/"
                                 << "/x/a_b/";
    }
    void folderTemplates()
    {
        QFETCH(QString, user);
        QFETCH(QString, templ);
        QFETCH(QString, expanded);
        AppProperties settings;
        // expandPath() takes the user from the last reloadForUser(), so this call has to come
        // first.
        settings.reloadForUser(user);
        QCOMPARE(settings.expandPath(templ), expanded);
    }

    // One changed setting writes the whole set of 17 keys, not just its own. A key added to or
    // dropped from the file must be changed in this list as well.
    void settingsFileHoldsExactlyItsKeys()
    {
        AppProperties settings;
        settings.reloadForUser("anna");
        settings.setMqttBrokerActive(true);
        QFile file(documents() + "/TARVEL/anna/Settings/brx.ini");
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The content is JSON in spite of the .ini ending. If it did not parse, the object would
        // be empty and the key list would not match.
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        QStringList keys = object.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({"app-font", "app-mode", "app-number", "appsettings-path", "backup-path",
                                    "collision-detection", "combine-tree-cues", "console-active",
                                    "library-path", "log-path", "mqtt-broker-active", "radio-client",
                                    "records-path", "show-path", "theme", "window-config", "window-mode"}));
        QCOMPARE(object.value("mqtt-broker-active").toBool(), true);
        // The mode is written as a word, not as the number that appMode() casts to.
        QCOMPARE(object.value("app-mode").toString(), QString("multi-app"));
    }

    // Text that names no mode gives 1. An app-mode that is absent or not a string gives way to the
    // station's fullscreen key, which is 1 here and leads to mode 0. A file that does not parse,
    // with no such key set, gives 2.
    void modesFromTheFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("fullscreenKey");
        QTest::addColumn<int>("mode");
        QTest::newRow("unknown text") << QByteArray(R"({"app-mode": "Full Screen"})") << false << 1;
        QTest::newRow("fallback") << QByteArray(R"({})") << true << 0;
        QTest::newRow("wrong type") << QByteArray(R"({"app-mode": 0})") << true << 0;
        QTest::newRow("malformed") << QByteArray("{app-mode") << false << 2;
    }
    void modesFromTheFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, fullscreenKey);
        QFETCH(int, mode);
        // The key is written before the object is built and the file before reloadForUser(), so
        // both are there when the mode is chosen.
        if (fullscreenKey)
            AppProperties::appSettings().setValue("appsettings/fullscreen", 1);
        writeFile(documents() + "/TARVEL/bo/Settings/brx.ini", file);
        AppProperties settings;
        settings.reloadForUser("bo");
        QCOMPARE(int(settings.appMode()), mode);
    }

    // The five folder signals come before doAppReload, so whoever reloads on that signal finds the
    // new user's folders already announced.
    void loginWithAnotherModeReloadsOnceAfterTheFolders()
    {
        // The file's mode differs from the one a fresh object starts with; without that difference
        // no reload would be signalled.
        writeFile(documents() + "/TARVEL/anna/Settings/brx.ini", R"({"app-mode": "full-screen"})");
        AppProperties settings;
        QStringList order;
        // Makes a slot that appends a fixed word to the shared list. It keeps only the pointer,
        // which is enough because the words are string literals.
        const auto note = [&order](const char *what) { return [&order, what] { order << what; }; };
        connect(&settings, &AppProperties::showPathChanged, this, note("show"));
        connect(&settings, &AppProperties::backupPathChanged, this, note("backup"));
        connect(&settings, &AppProperties::libraryExportPathChanged, this, note("library"));
        connect(&settings, &AppProperties::recordsPathChanged, this, note("records"));
        connect(&settings, &AppProperties::logPathChanged, this, note("log"));
        connect(&settings, &AppProperties::doAppReload, this, note("reload"));
        settings.reloadForUser("anna");
        QCOMPARE(order, QStringList({"show", "backup", "library", "records", "log", "reload"}));
        // Emptied so that the second login is counted alone: the five folder signals come again
        // although nothing changed, and the reload does not.
        order.clear();
        settings.reloadForUser("anna"); // same mode: folders only
        QCOMPARE(order.size(), 5);
    }

    void fontChangeReloadsOnce()
    {
        AppProperties settings;
        // Both spies are attached after construction, so whatever loading emits is not counted.
        QSignalSpy fonts(&settings, &AppProperties::reloadFont);
        QSignalSpy saved(&settings, &AppProperties::settingsChanged);
        settings.setAppFont("Roboto,11,-1,5,50,0,0,0,0,0");
        settings.setAppFont("Roboto,11,-1,5,50,0,0,0,0,0");
        QCOMPARE(fonts.count(), 1);
        QCOMPARE(saved.count(), 2); // the default text, then the file's signal
    }

    // A theme is bright only if a complete QMainWindow rule says dark-mode: false. Another
    // selector, another value or a rule without its closing brace all count as dark.
    void themes_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<bool>("dark");
        QTest::newRow("false") << QByteArray("QMainWindow { dark-mode: false; color: red; }") << false;
        QTest::newRow("true") << QByteArray("QMainWindow { dark-mode: true; }") << true;
        QTest::newRow("other selector") << QByteArray("QWidget { dark-mode: false; }") << true;
        QTest::newRow("other value") << QByteArray("QMainWindow { dark-mode: no; }") << true;
        QTest::newRow("broken") << QByteArray("QMainWindow { dark-mode: false") << true;
    }
    void themes()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(bool, dark);
        QTemporaryDir folder;
        writeFile(folder.filePath("Dark.qss"), sheet);
        // The theme's name is the file name up to its first dot, so this one is "bright". Its
        // sheet says false, so reading the wrong sheet would show in the rows that expect dark.
        writeFile(folder.filePath("bright.sub.qss"), "QMainWindow { dark-mode: false; }");
        AppProperties settings;
        // Before any themes are loaded there is no file to name, and the answer is dark.
        QVERIFY(settings.themeFile().isEmpty());
        QVERIFY(settings.isDarkTheme());
        settings.loadThemes(folder.path());
        // Sorted without regard to case; by character code the capital D would come first.
        QCOMPARE(settings.themeNames(), QStringList({"bright", "Dark"}));
        // Nobody chose a theme, yet Dark is current although it is second in the list, so the
        // default does not go by position.
        QCOMPARE(settings.theme(), QString("Dark"));
        QCOMPARE(settings.themeFile(), folder.filePath("Dark.qss"));
        QCOMPARE(settings.isDarkTheme(), dark);
    }
};

QTEST_GUILESS_MAIN(AppPropertiesTest)
#include "tst_appproperties.moc"
