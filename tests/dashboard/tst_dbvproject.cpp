/*
 * Exercises dashboard pages and the project that owns them without a window, driving them through
 * their public calls and checking results, emitted signals and logged warnings. Data goes out
 * through toJson or saveSettings and comes back through fromJson or, for the settings file,
 * through a separate Python process. Slots ending in _data fill a table, and QtTest runs the slot
 * of the same base name once per row. The slots build their own pages and projects, so they share
 * no state and can run alone or in another order.
 */
#include <QtTest>

#include "core/appproperties.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
// Builds the smallest page entry a project load accepts here: the name sits under page-info/global
// and the layout beside it under page-info/layout. An empty layout leaves the grid values to the
// page's defaults.
QJsonObject projectTestPageObject(const QString &name, const QJsonObject &layout = QJsonObject())
{
    return QJsonObject{
        {"page-info", QJsonObject{{"global", QJsonObject{{"name", name}}}, {"layout", layout}}}};
}
} // namespace

// Dashboard pages as data and the project that owns them: page JSON and
// settings file, grid bounds, file places, and the project's JSON, dates,
// page names and signals.
class DbvProjectTest : public QObject
{
    Q_OBJECT
private slots:
    // Pins the defaults the later tests count on: a 24 by 24 grid and single elements of 2 by 2. A
    // refused value elsewhere is recognised by these numbers staying in place.
    void newPage()
    {
        DbvPage page("Main", "/boards");
        QCOMPARE(page.filePath(), QStringLiteral("/boards/Main.page"));
        QCOMPARE(page.columns(), 24);
        QCOMPARE(page.rows(), 24);
        QCOMPARE(page.singleElementColumns(), 2);
        QCOMPARE(page.singleElementRows(), 2);
        QVERIFY(!page.customSize());
        // The page-elements key is absent until elements have been saved, so a fresh page writes
        // page-info alone.
        QCOMPARE(page.toJson().keys(), QStringList{"page-info"});
        // Names are file names inside the folder, never paths.
        QCOMPARE(DbvPage("../x", "/boards").filePath(), QStringLiteral("/boards/.._x.page"));
        // The slash and the space each become an underscore, so "a/b c" gives a_b_c.page.
        QCOMPARE(DbvPage("a/b c", "/boards").filePath(), QStringLiteral("/boards/a_b_c.page"));
        // Without a folder there is no file place: the path is empty, not a bare file name
        // relative to the working directory.
        QCOMPARE(DbvPage("Main", QString()).filePath(), QString());
    }

    void pageJson()
    {
        DbvPage page("Main", QString());
        page.setDescription("Stage left");
        page.setBackground("stage.png");
        QVERIFY(page.setRows(28));
        page.setCustomSize(true);
        // Attached after the setters, so the count of 1 below belongs to saveElements alone.
        QSignalSpy saving(&page, &DbvPage::savingPage);
        // The elements object starts as a copy of the page info, which is why page-elements later
        // carries its own layout with rows 28. Change the rows after this line and the two layouts
        // would differ.
        QJsonObject elements = page.pageInfoJson();
        elements.insert("elements", QJsonArray{QJsonObject{{"name", "Value - Display"}}});
        page.saveElements(elements);
        QCOMPARE(saving.count(), 1);
        const QJsonObject json = page.toJson();
        QCOMPARE(json.value("page-info").toObject().value("layout").toObject().value("rows").toInt(), 28);
        QCOMPARE(json.value("page-info").toObject().value("layout").toObject().value("columns").toInt(), 24);
        QCOMPARE(json.value("page-elements").toObject().value("layout").toObject().value("rows").toInt(), 28);
        QCOMPARE(page.elementsJson(), elements);

        QJsonObject withExtra = json;
        // A key this code does not know must survive reading and writing, so a file from a program
        // that writes more keys loses nothing when saved here.
        withExtra.insert("future-key", QJsonArray{1, 2});
        DbvPage read;
        read.fromJson(withExtra);
        QCOMPARE(read.name(), QStringLiteral("Main"));
        QCOMPARE(read.rows(), 28);
        QCOMPARE(read.description(), QStringLiteral("Stage left"));
        QCOMPARE(read.background(), QStringLiteral("stage.png"));
        QVERIFY(read.customSize());
        QCOMPARE(read.toJson(), withExtra);
    }

    // Grid counts outside 1..200 are refused by readers and setters; the
    // page keeps its value.
    void gridBounds_data()
    {
        // The second column is the grid count expected after loading, 24 meaning the default was
        // kept. The third tells whether a warning must appear.
        QTest::addColumn<QJsonValue>("given");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("logged");
        QTest::newRow("1e9") << QJsonValue(1e9) << 24 << true;
        // Cut down to 32 bits this number would be 5, a valid count. The row proves that the range
        // check looks at the full double before any narrowing.
        QTest::newRow("2^32 + 5") << QJsonValue(4294967301.0) << 24 << true;
        QTest::newRow("0") << QJsonValue(0) << 24 << true;
        QTest::newRow("-3") << QJsonValue(-3) << 24 << true;
        QTest::newRow("201") << QJsonValue(201) << 24 << true;
        QTest::newRow("200") << QJsonValue(200) << 200 << false;
        QTest::newRow("1") << QJsonValue(1) << 1 << false;
        // Values of the wrong JSON type count as not given: the default stays and no warning is
        // expected, unlike a number out of range.
        QTest::newRow("string") << QJsonValue("30") << 24 << false;
        QTest::newRow("bool") << QJsonValue(true) << 24 << false;
    }
    void gridBounds()
    {
        QFETCH(QJsonValue, given);
        QFETCH(int, columns);
        QFETCH(bool, logged);
        DbvPage page;
        // The expected message must be registered before the call that logs it, and QtTest fails
        // the test if it does not arrive. Rows gets the same bad value, but the pattern asks for
        // the columns message.
        if (logged)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("@DbvPage page .* columns .* refused"));
        page.loadPageInfo(QJsonObject{
            {"layout", QJsonObject{{"columns", given}, {"rows", given}, {"single-element-rows", 3}}}});
        QCOMPARE(page.columns(), columns);
        // One refused count does not stop the rest of the layout from being read: the valid 3 next
        // to it is still applied.
        QCOMPARE(page.singleElementRows(), 3);
        if (given.isDouble()) {
            const double number = given.toDouble();
            // Converting a double beyond the int range is undefined in C++, so larger values are
            // capped first: 4294967301 becomes 1000000000, still far above 200 and still refused
            // by the setter.
            const int asInt = number > 1e9 ? 1000000000 : int(number);
            if (logged)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("@DbvPage page .* refused"));
            // The setter reports acceptance by its return value: 200 gives true and is stored, 201
            // gives false and leaves the default 2.
            QCOMPARE(page.setSingleElementColumns(asInt), !logged);
            QCOMPARE(page.singleElementColumns(), logged ? 2 : asInt);
        }
    }

    void backgroundPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("path");
        QTest::newRow("inside") << "/boards"
                                << "img/stage.png"
                                << "/boards/img/stage.png";
        // Dots alone are no reason to refuse: img/.. cancels out and the result stays inside the
        // folder.
        QTest::newRow("dot parts") << "/boards"
                                   << "./img/../stage.png"
                                   << "/boards/stage.png";
        QTest::newRow("absolute") << "/boards"
                                  << "/etc/stage.png"
                                  << "";
        QTest::newRow("leaves") << "/boards"
                                << "../stage.png"
                                << "";
        // Here the first .. cancels img and the second steps above /boards, so the path is refused
        // with an empty string. Looking just at the start of the text would miss this.
        QTest::newRow("leaves deeper") << "/boards"
                                       << "img/../../x.png"
                                       << "";
        QTest::newRow("no folder") << ""
                                   << "stage.png"
                                   << "";
        QTest::newRow("no background") << "/boards"
                                       << ""
                                       << "";
    }
    void backgroundPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, background);
        QFETCH(QString, path);
        DbvPage page("P", folder);
        page.setBackground(background);
        QCOMPARE(page.backgroundPath(), path);
    }

    // The settings file goes inside the folder and an independent INI
    // reader (Python's configparser) reads its groups and keys.
    void settingsFile()
    {
        DbvPage homeless("Main", QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("@DbvPage page .* no settings file"));
        QVERIFY(!homeless.saveSettings());

        QTemporaryDir dir;
        // The page folder lies one level below the temporary directory, so a file written through
        // "../x" would land in dir itself, where the second listing would find it.
        const QString folder = dir.filePath("boards");
        QVERIFY(QDir().mkpath(folder));
        DbvPage page("../x", folder);
        page.setDescription("Fly bars, upstage");
        page.setBackground("img/stage.png");
        QVERIFY(page.setColumns(30));
        page.setCustomSize(true);
        QVERIFY(page.saveSettings());
        // The Hidden filter is needed because .._x.page starts with a dot, which makes it a hidden
        // file on Unix systems and leaves it out of a plain listing.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{".._x.page"});
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        QProcess python;
        // configparser lowercases keys by default; setting optionxform to str keeps their case, so
        // Columns is compared as written. The raw parser also leaves percent signs alone.
        python.start("python3", {"-c",
                                 "import configparser, json, sys\n"
                                 "p = configparser.RawConfigParser()\n"
                                 "p.optionxform = str\n"
                                 "p.read(sys.argv[1], encoding='utf-8')\n"
                                 "print(json.dumps({s: dict(p[s]) for s in p.sections()}))\n",
                                 page.filePath()});
        // Also false when python3 cannot be started, so this test needs it on the search path.
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        const QJsonObject ini = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        QCOMPARE(ini.keys(), (QStringList{"Global", "Layout"}));
        // Qt quotes a text that holds a comma.
        QCOMPARE(ini.value("Global").toObject(), (QJsonObject{{"Name", "../x"},
                                                              {"Description", "\"Fly bars, upstage\""},
                                                              {"Background", "img/stage.png"}}));
        // An INI file has no types, so the reader hands back numbers and the flag as text: "30",
        // not 30. The name in the Global group is the real "../x"; the replaced characters affect
        // the file name alone.
        QCOMPARE(ini.value("Layout").toObject(), (QJsonObject{{"Columns", "30"},
                                                              {"Rows", "24"},
                                                              {"SingleElementColumns", "2"},
                                                              {"SingleElementRows", "2"},
                                                              {"CustomSize", "true"}}));
    }

    void newProject()
    {
        DbvProject project;
        QCOMPARE(
            project.toJson(),
            (QJsonObject{
                {"creation-date", ""}, {"modification-date", ""}, {"name", ""}, {"pages", QJsonArray()}}));
        // An unknown group and name, as well as empty ones, give null, so callers must test the
        // result before using it.
        QVERIFY(!project.paramConfig("Load", "View"));
        QVERIFY(!project.paramConfig(QString(), QString()));
        QVERIFY(!project.loadedPage());
        QVERIFY(!project.addPage(nullptr));
    }

    void pagesByName()
    {
        DbvProject project;
        QSignalSpy listed(&project, &DbvProject::pagesListUpdated);
        QSignalSpy saved(&project, &DbvProject::pageSaved);
        QSignalSpy requested(&project, &DbvProject::pageRequested);
        QSignalSpy loadedPage(&project, &DbvProject::pageLoaded);
        // Pages are created without a parent and handed over. From addPage on the project owns
        // them and deletes them on replacement or removal, so the test frees nothing.
        auto *zulu = new DbvPage("Zulu", QString());
        auto *alpha = new DbvPage("Alpha", QString());
        QVERIFY(project.addPage(zulu));
        QVERIFY(project.addPage(alpha));
        QCOMPARE(listed.count(), 2);
        QVERIFY(project.modificationDate().isValid());
        // Pages are written in name order, not in the order added: Zulu went in first, yet Alpha
        // comes out at index 0.
        const QJsonArray pages = project.toJson().value("pages").toArray();
        QCOMPARE(pages.size(), 2);
        QCOMPARE(
            pages.at(0).toObject().value("page-info").toObject().value("global").toObject().value("name"),
            QJsonValue("Alpha"));
        // A page announces its own save and the project passes that on as pageSaved, so listeners
        // need not connect to individual pages.
        zulu->saveElements(QJsonObject());
        QCOMPARE(saved.count(), 1);
        alpha->saveElements(QJsonObject());
        QCOMPARE(saved.count(), 2);

        // Replaced under the same name: listed once, the old page deleted.
        QPointer<DbvPage> old = zulu;
        auto *zulu2 = new DbvPage("Zulu", QString());
        QVERIFY(project.addPage(zulu2));
        QVERIFY(!old);
        QCOMPARE(project.pages().keys(), (QStringList{"Alpha", "Zulu"}));
        QCOMPARE(project.page("Zulu"), zulu2);
        // Passing the page already held must not take the replacement path, which would delete the
        // very object being added.
        QVERIFY(project.addPage(zulu2)); // itself again: kept
        QCOMPARE(project.page("Zulu"), zulu2);

        project.requestPage("Alpha");
        QCOMPARE(requested.count(), 1);
        // An unknown name emits nothing and leaves the earlier request standing, so Alpha is still
        // the requested page.
        project.requestPage("Nowhere");
        QCOMPARE(requested.count(), 1);
        QCOMPARE(project.requestedPageName(), QStringLiteral("Alpha"));
        QCOMPARE(project.requestedPage(), alpha);
        project.setLoadedPage("Alpha");
        QCOMPARE(loadedPage.count(), 1);
        QCOMPARE(project.loadedPage(), alpha);

        const QDateTime stamped = project.modificationDate();
        const int listedBefore = listed.count();
        QPointer<DbvPage> removed = alpha;
        project.removePage("Alpha");
        // The second removal finds no such page and does nothing, which is why the list signal
        // count rises by one and not two.
        project.removePage("Alpha");
        QVERIFY(!removed);
        QCOMPARE(listed.count(), listedBefore + 1);
        QCOMPARE(saved.count(), 2);
        QCOMPARE(project.modificationDate(), stamped);
        // Removing the loaded page also clears it as loaded; otherwise loadedPage would return a
        // deleted object.
        QVERIFY(!project.loadedPage());
    }

    // Written and read back the project is equal, dates to the second; the
    // date read survives the load of its pages.
    void roundTrip()
    {
        DbvProject written;
        written.fromJson(QJsonObject{{"creation-date", "Mon Mar 2 09:15:30 2026"}, {"name", "Show boards"}});
        // Added out of order on purpose; both sides sort by name, so the arrays still compare
        // equal.
        for (const char *name : {"B", "A", "C"}) {
            auto *page = new DbvPage(QString::fromLatin1(name), QString());
            page->setDescription(QString::fromLatin1(name) + " page");
            written.addPage(page);
        }
        // Gives one of the three pages saved elements, so the round trip covers pages with and
        // without page-elements.
        written.page("A")->saveElements(QJsonObject{{"elements", QJsonArray{}}});
        const QJsonObject json = written.toJson();
        QCOMPARE(written.creationDate(), QDateTime(QDate(2026, 3, 2), QTime(9, 15, 30)));

        QJsonObject older = json;
        // A date clearly different from now: if adding pages during the load stamped the project,
        // the current time would replace it and the check below would fail.
        older.insert("modification-date", "Tue Mar 3 10:00:01 2026");
        DbvProject read;
        QSignalSpy loaded(&read, &DbvProject::loaded);
        // The folder is not part of the JSON, so a load has to leave it as set here.
        read.setFolder("/boards");
        read.requestPage("A");
        QVERIFY(read.fromJson(older));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(read.modificationDate(), QDateTime(QDate(2026, 3, 3), QTime(10, 0, 1)));
        QCOMPARE(read.toJson(), older);
        QCOMPARE(read.folder(), QStringLiteral("/boards"));

        // Loads over a project that already holds pages of the same names; the result must equal
        // the new JSON with no leftovers from the first load.
        QVERIFY(read.fromJson(json));
        QCOMPARE(read.toJson(), json);
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(qAbs(read.modificationDate().secsTo(now)) < 120);
        // The date text stops at seconds, so the milliseconds are taken off before comparing:
        // 10:00:01.437 becomes 10:00:01.000.
        QCOMPARE(read.modificationDate(),
                 written.modificationDate().addMSecs(-written.modificationDate().time().msec()));
    }

    void malformedJson()
    {
        DbvProject project;
        project.addPage(new DbvPage("Old", QString()));
        QSignalSpy loaded(&project, &DbvProject::loaded);
        // Each value has the wrong form: an object for the page list, a number for the name and
        // unreadable date text. They read as empty, the old page goes, and loaded is still emitted
        // once.
        project.fromJson({{"pages", QJsonObject{{"a", 1}}}, {"name", 5}, {"creation-date", "not a date"}});
        QCOMPARE(loaded.count(), 1);
        QVERIFY(project.pages().isEmpty());
        QCOMPARE(project.name(), QString());
        QVERIFY(!project.creationDate().isValid());
        QCOMPARE(project.toJson().value("creation-date"), QJsonValue(""));

        // Entries that are no objects are skipped; the later twin stays.
        project.fromJson({{"pages", QJsonArray{5, projectTestPageObject("P", {{"rows", 3}}), "x",
                                               projectTestPageObject("P", {{"rows", 4}})}}});
        // Four entries go in: 5 and "x" are skipped and the two named P share one place, leaving
        // one page, whose rows come from the later entry.
        QCOMPARE(project.pages().size(), 1);
        QCOMPARE(project.page("P")->rows(), 4);
    }

    void userFolder()
    {
        AppProperties settings;
        // The default template names the user: nobody is logged in.
        QCOMPARE(DbvProject::userFolder(settings), QString());
        // The placeholder is replaced by the user's documents folder, and the trailing slash must
        // not lead to a doubled one before Dashboards.
        settings.setAppSettingsPath("%DOCUMENTS%/Boards/");
        QCOMPARE(DbvProject::userFolder(settings),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Boards/Dashboards");
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(DbvProjectTest)
#include "tst_dbvproject.moc"
