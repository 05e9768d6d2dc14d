// test-labels: gui integration
// test-timeout: 240
#include <QtTest>

#include "core/systemconfig.h"
#include "core/utils.h"
#include "framework/kxzippeer.h"
#include "framework/libraryserver.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "motion/library/library.h"
#include "motion/ui/library/librarywidget.h"
#include "motion/ui/library/onelibtable.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

// Compared as a whole string with the button's style sheet, so the widget must spell it exactly
// like this, spaces included.
const QString RedSave = QStringLiteral("background-color: rgb(255,0,0);");
// Goes through the configuration into the client's -hostkey argument, where uploadWithStandIn
// expects it unchanged.
const QString UploadHostKey = QStringLiteral("SHA256:Yl2nzNNeUZJ3b3bi2Fdw6C1Tj3k3cT6VdMGZJz9lXTM");

// Finds a widget by object name and type. The names are a contract with the window: a renamed
// widget yields null, and the callers use the result directly.
template <typename T> T *child(QWidget *widget, const char *name)
{
    return widget->findChild<T *>(QLatin1String(name));
}

// Every table's names, tab by tab, in row order.
QList<QStringList> tableContents(LibraryWidget &widget)
{
    // Covers tabs 0 to 8, the ones with tables, and reads column 1, which holds the name. Two
    // results compare equal only if no table changed its names or their order.
    QList<QStringList> contents;
    for (int tab = 0; tab < 9; ++tab) {
        QStringList names;
        OneLibTable *table = widget.table(tab);
        for (int row = 0; row < table->rowCount(); ++row)
            names << table->item(row, 1)->text();
        contents << names;
    }
    return contents;
}

void configure(const QJsonObject &values)
{
    // Starts from a default SystemConfig, so a key left out of values has its default and not the
    // value of an earlier call.
    SystemConfig config;
    // A failed QVERIFY returns from this helper only: the case is marked failed but goes on with
    // the previous global configuration.
    QVERIFY(config.applyJson(QJsonDocument(values).toJson(), "test"));
    SystemConfig::setGlobal(config);
}

QString standIn()
{
    // Needs TARVEL_SOURCE_DIR in the environment; when it is unset the path starts at /tests.
    return qEnvironmentVariable("TARVEL_SOURCE_DIR") +
           QStringLiteral("/tests/framework/upload_client_standin.py");
}

// The stand-in client's scripted run: its record file, its gate folder and
// its output, set in the environment the client inherits.
struct StandInRun
{
    // Removed with its content when the struct goes out of scope, so the record has to be read
    // before that.
    QTemporaryDir dir;
    explicit StandInRun(const QByteArray &out1, const QByteArray &err, const QByteArray &out2, int exitCode,
                        bool gated)
    {
        // These variables belong to the whole test process and stay set after the case, so each
        // run sets all of them again. Construct the struct before pressing the upload button,
        // because the client receives the environment when it starts.
        qputenv("UPLOAD_STANDIN_RECORD", dir.filePath("record").toUtf8());
        qputenv("UPLOAD_STANDIN_OUT1", out1);
        qputenv("UPLOAD_STANDIN_ERR", err);
        qputenv("UPLOAD_STANDIN_OUT2", out2);
        qputenv("UPLOAD_STANDIN_EXIT", QByteArray::number(exitCode));
        // An ungated run must remove the variable, as an earlier gated case may have left it set;
        // the client would then wait for a file that is not coming.
        if (gated)
            qputenv("UPLOAD_STANDIN_GATE", dir.path().toUtf8());
        else
            qunsetenv("UPLOAD_STANDIN_GATE");
    }
    // The file's existence is the message, so it stays empty. In uploadWithStandIn "go1" releases
    // the error text and "go2" the second output and the exit.
    void open(const char *gate) const
    {
        QFile file(dir.filePath(QLatin1String(gate)));
        file.open(QIODevice::WriteOnly);
    }
    // Returns one argument list per start of the client, read from one JSON array per line.
    // Without a record file the list is empty, which is how uploadNotConfigured sees that no
    // client ran.
    QList<QStringList> runs() const
    {
        QList<QStringList> all;
        QFile file(dir.filePath("record"));
        if (!file.open(QIODevice::ReadOnly))
            return all;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // Splitting at newlines gives an empty last piece when the record ends with one; it is
            // not a run.
            if (line.isEmpty())
                continue;
            QStringList arguments;
            for (const QJsonValue &value : QJsonDocument::fromJson(line).array())
                arguments << value.toString();
            all << arguments;
        }
        return all;
    }
};

// The upload values of the tests with the given client (empty: pscp found
// on the search path).
void configureUpload(const QString &client,
                     const QString &keyFile = QStringLiteral("/nonexistent/upload.ppk"))
{
    configure(QJsonObject{{"library-upload-host", "127.0.0.1"},
                          {"library-upload-host-key", UploadHostKey},
                          {"library-upload-key-file", keyFile},
                          {"library-upload-client", client}});
}

} // namespace

// The library window: version status and the red save button, the nine
// tables and the buttons of the shown tab, the filter over all tables,
// import and export through the prompt, the online library, and the upload
// page with a stand-in client and Debian's pscp.
class LibraryWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    // Each case starts without a local copy (a save or an upload writes one).
    void init() { QVERIFY(QDir(Library::dataLocation() + "/library").removeRecursively()); }
    // The global configuration outlives a case, and QtTest calls this after a failed one too, so
    // upload or server values do not reach the next case.
    void cleanup() { SystemConfig::setGlobal(SystemConfig()); }

    void status_data()
    {
        QTest::addColumn<int>("local");
        QTest::addColumn<int>("online");
        QTest::addColumn<QString>("text");
        QTest::newRow("equal") << 12 << 12 << "Library Version: 12";
        // Differing versions switch the label to the long form. The two spaces after the bar are
        // part of the expected text.
        QTest::newRow("online newer") << 12 << 13 << "Current version: 12 |  Online version: 13";
    }

    void status()
    {
        QFETCH(int, local);
        QFETCH(int, online);
        QFETCH(QString, text);
        Library library;
        LibraryWidget widget(&library);
        auto *status = child<QLabel>(&widget, "libraryStatus");
        // Before an index is applied the local version is 0, and the label has its short form with
        // a single number.
        QCOMPARE(status->text(), QStringLiteral("Library Version: 0"));
        library.setLocalVersion(QJsonObject{{"version", local}});
        library.setOnlineVersion(QJsonObject{{"version", online}});
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), text, 5000);
    }

    void saveButtonRedUntilSaved()
    {
        Library library;
        LibraryWidget widget(&library);
        auto *save = child<QPushButton>(&widget, "saveButton");
        // A new library counts as unsaved, so the button is red before any edit.
        QCOMPARE(save->styleSheet(), RedSave);
        QTest::mouseClick(save, Qt::LeftButton);
        // Saving clears the style sheet within the click, so no waiting is needed. The return to
        // red further down is polled instead, because it follows the edit with a delay.
        QCOMPARE(save->styleSheet(), QString());
        QVERIFY(QFile::exists(library.libraryFolder() + "/" + Library::localIndexName()));
        library.createOneLib(OneLib::ShowLib)->setName(QStringLiteral("Changed"));
        QTRY_COMPARE_WITH_TIMEOUT(save->styleSheet(), RedSave, 5000);
    }

    void tabsInOrder_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("without upload page") << false;
        QTest::newRow("with upload page") << true;
    }

    void tabsInOrder()
    {
        QFETCH(bool, keep);
        Library library;
        LibraryWidget widget(&library, nullptr,
                             keep ? LibraryWidget::UploadPage::Keep : LibraryWidget::UploadPage::Remove);
        QCOMPARE(widget.windowTitle(), QStringLiteral("Library"));
        auto *tabs = child<QTabWidget>(&widget, "tabWidget");
        const QStringList names{"Config Library", "Machine Library", "Controller Library",
                                "Safety Library", "Object Library",  "Mesh Library",
                                "Image Library",  "Show Library",    "IO Library"};
        // The entry kind by tab index. The two orders differ: tab 1 shows kind 2, tab 4 kind 1 and
        // tab 8 kind 5. A tab index must therefore not be used as a kind.
        const QList<int> kinds{0, 2, 3, 4, 1, 6, 7, 8, 5};
        // The upload page sits behind the nine tables at index 9, so leaving it out shifts no
        // table.
        QCOMPARE(tabs->count(), keep ? 10 : 9);
        QCOMPARE(tabs->currentIndex(), 0);
        for (int tab = 0; tab < 9; ++tab) {
            QCOMPARE(tabs->tabText(tab), names.at(tab));
            // The table is the tab's page itself, not a child of some container page.
            QCOMPARE(tabs->widget(tab), widget.table(tab));
            QCOMPARE(int(widget.table(tab)->kind()), kinds.at(tab));
        }
        QCOMPARE(widget.hasUploadPage(), keep);
        if (keep)
            QCOMPARE(tabs->tabText(9), QStringLiteral("Uploader"));
    }

    void buttonsActOnShownTab_data()
    {
        // Each row has a tab index that differs from its kind (8 and 5, 4 and 1, 2 and 3), so a
        // button that mixed them up would change the wrong list.
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("kind");
        QTest::newRow("IO Library") << 8 << int(OneLib::IOLib);
        QTest::newRow("Object Library") << 4 << int(OneLib::ObjectLib);
        QTest::newRow("Controller Library") << 2 << int(OneLib::ControllerLib);
    }

    void buttonsActOnShownTab()
    {
        QFETCH(int, tab);
        QFETCH(int, kind);
        Library library;
        LibraryWidget widget(&library);
        child<QTabWidget>(&widget, "tabWidget")->setCurrentIndex(tab);
        QTest::mouseClick(child<QPushButton>(&widget, "addButton"), Qt::LeftButton);
        // Counts all kinds, to show that the entry went into the shown tab's list and into no
        // other.
        for (int other = 0; other < OneLib::LibTypeCount; ++other)
            QCOMPARE(library.libsOfType(other).size(), other == kind ? 1 : 0);
        OneLibTable *table = widget.table(tab);
        QCOMPARE(table->rowCount(), 1);
        // Copying acts on the selected row, so a selection has to exist before the click.
        table->selectRow(0);
        QTest::mouseClick(child<QPushButton>(&widget, "copyButton"), Qt::LeftButton);
        QCOMPARE(library.libsOfType(kind).size(), 2);
        QCOMPARE(library.libsOfType(kind).last()->name(),
                 "Copy of " + library.libsOfType(kind).first()->name());
        // Drops whatever selection the copy left, so that the removal covers row 0 alone and two
        // entries become one.
        table->clearSelection();
        table->selectRow(0);
        QTest::mouseClick(child<QPushButton>(&widget, "removeButton"), Qt::LeftButton);
        QCOMPARE(library.libsOfType(kind).size(), 1);
        QCOMPARE(table->rowCount(), 1);
    }

    void filterAllTables()
    {
        Library library;
        // Filled before the window exists, so the tables have to pick up existing entries. In each
        // of them row 0 is "Stage left" and row 1 is "Fly bar".
        for (int kind = 0; kind < OneLib::LibTypeCount; ++kind) {
            library.createOneLib(kind)->setName(QStringLiteral("Stage left"));
            library.createOneLib(kind)->setName(QStringLiteral("Fly bar"));
        }
        LibraryWidget widget(&library);
        // "LEF" is found inside "Stage left" whatever the case of the letters, and not in "Fly
        // bar".
        QTest::keyClicks(child<QLineEdit>(&widget, "filterLineEdit"), "LEF");
        for (int tab = 0; tab < 9; ++tab) {
            OneLibTable *table = widget.table(tab);
            // Filtered rows are hidden, not removed, so row numbers stay the same while a filter
            // is set.
            QVERIFY(!table->isRowHidden(0));
            QVERIFY(table->isRowHidden(1));
        }
        child<QLineEdit>(&widget, "filterLineEdit")->clear();
        for (int tab = 0; tab < 9; ++tab)
            QVERIFY(!widget.table(tab)->isRowHidden(1));
    }

    // Two files chosen at once are imported in the order chosen: each
    // index replaces the library, so the second one's entry stays.
    void importInOrder()
    {
        QTemporaryDir dir;
        QStringList files;
        QList<QUuid> uuids;
        for (const char *name : {"One", "Two"}) {
            // A separate library per file, gone at the end of each pass; only the exported files
            // and the uuid are kept. The entry comes in through JSON because that lets the test
            // choose its uuid.
            Library source;
            const QUuid uuid = QUuid::createUuid();
            QCOMPARE(source.importJsonArray({QJsonObject{{"uuid", Utils::uuidToText(uuid)},
                                                         {"libtype", "iolib"},
                                                         {"version", 1},
                                                         {"name", QLatin1String(name)}}}),
                     1);
            uuids << uuid;
            const QString folder = dir.filePath(QLatin1String(name));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(source.exportLibrary(folder));
            files << folder + "/lib.tlib";
        }
        Library library;
        LibraryWidget widget(&library);
        // The prompt is not handed to the widget: while it exists, the window's questions reach it
        // and are recorded in calls.
        ScriptedPrompt prompt;
        // One answer holding both files. The second press further down finds no answer left, which
        // counts as cancelling.
        prompt.openFilesAnswers << files;
        QSignalSpy added(&library, &Library::oneLibAdded);
        QTest::mouseClick(child<QPushButton>(&widget, "importButton"), Qt::LeftButton);
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.first().kind, ScriptedPrompt::Kind::OpenFiles);
        QCOMPARE(prompt.calls.first().title, QStringLiteral("Select one or more files to import"));
        QCOMPARE(prompt.calls.first().filter, QStringLiteral("Tarvel library file (*.tlib *.xml)"));
        QCOMPARE(prompt.calls.first().startPath, QDir::homePath());
        // Two additions although one entry remains: the second index removed the first one's entry
        // again.
        QCOMPARE(added.count(), 2);
        // The first entry has already left the library. Reading its uuid relies on removed entries
        // being deleted later, so these two checks must stay ahead of the polling below, which
        // runs the event loop.
        QCOMPARE(added.at(0).at(1).value<OneLib *>()->uuid(), uuids.at(0));
        QCOMPARE(added.at(1).at(1).value<OneLib *>()->uuid(), uuids.at(1));
        QCOMPARE(widget.table(8)->rowCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(widget.table(8)->item(0, 1)->text(), QStringLiteral("Two"), 5000);
        QCOMPARE(prompt.calls.size(), 1); // nothing refused

        // Cancelled: nothing.
        QTest::mouseClick(child<QPushButton>(&widget, "importButton"), Qt::LeftButton);
        // A cancelled question must not empty the library either, so the entry of the second file
        // is still there.
        QCOMPARE(library.libsOfType(OneLib::IOLib).size(), 1);
    }

    void refusedImportTellsOperator()
    {
        QTemporaryDir dir;
        QFile bad(dir.filePath("broken.tlib"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("this is no library index");
        // Closing writes the buffered text to disk before the import reads the file.
        bad.close();
        Library library;
        library.createOneLib(OneLib::ShowLib)->setName(QStringLiteral("Kept show"));
        library.createOneLib(OneLib::IOLib)->setName(QStringLiteral("Kept IO"));
        LibraryWidget widget(&library);
        // Taken before the click and compared whole, so a refusal that cleared or reordered even
        // one table would be noticed.
        const QList<QStringList> before = tableContents(widget);
        ScriptedPrompt prompt;
        prompt.openFilesAnswers << QStringList{bad.fileName()};
        QTest::mouseClick(child<QPushButton>(&widget, "importButton"), Qt::LeftButton);
        QCOMPARE(tableContents(widget), before);
        // The question for the files comes first, the warning second; the warning has to name the
        // refused file in the platform's path style.
        QCOMPARE(prompt.calls.size(), 2);
        QCOMPARE(prompt.calls.at(1).kind, ScriptedPrompt::Kind::Message);
        QCOMPARE(prompt.calls.at(1).icon, Prompt::Icon::Warning);
        QVERIFY(prompt.calls.at(1).text.contains(QDir::toNativeSeparators(bad.fileName())));
    }

    void exportToFolder()
    {
        QTemporaryDir dir;
        Library library;
        // Sets the folder in which the export question starts, checked below through startPath.
        library.setExportPath(dir.path());
        OneLib *show = library.createOneLib(OneLib::ShowLib);
        OneLib *io = library.createOneLib(OneLib::IOLib);
        LibraryWidget widget(&library);
        ScriptedPrompt prompt;

        // Cancelled: nothing written.
        QTest::mouseClick(child<QPushButton>(&widget, "exportButton"), Qt::LeftButton);
        // No folder answer is scripted yet, so this first question counts as cancelled.
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.first().kind, ScriptedPrompt::Kind::Folder);
        QCOMPARE(prompt.calls.first().title, QStringLiteral("Choose export directory"));
        QCOMPARE(prompt.calls.first().startPath, dir.path());
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

        prompt.folderAnswers << dir.path();
        QTest::mouseClick(child<QPushButton>(&widget, "exportButton"), Qt::LeftButton);
        QVERIFY(QFile::exists(dir.filePath("lib.tlib")));
        // entryPath() begins with a slash, so it is appended to the folder without a separator.
        QVERIFY(QFile::exists(dir.path() + OneLib::entryPath(OneLib::ShowLib, show->uuid())));
        QVERIFY(QFile::exists(dir.path() + OneLib::entryPath(OneLib::IOLib, io->uuid())));
        QCOMPARE(prompt.calls.size(), 2); // no complaint

        // A folder that cannot be written: the operator is told.
        QFile plain(dir.filePath("plain-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // A regular file cannot serve as a folder, so this export fails whatever rights the test
        // runs with.
        prompt.folderAnswers << plain.fileName();
        QTest::mouseClick(child<QPushButton>(&widget, "exportButton"), Qt::LeftButton);
        // Four calls by now: the cancelled question, the successful one, the one answered with the
        // plain file, and its warning.
        QCOMPARE(prompt.calls.size(), 4);
        QCOMPARE(prompt.calls.at(3).kind, ScriptedPrompt::Kind::Message);
        QCOMPARE(prompt.calls.at(3).icon, Prompt::Icon::Warning);
    }

    // The library server of the tests behind the two online buttons.
    void onlineLibrary()
    {
        // Declared before the server, so the folder it serves is deleted only after the server
        // object is gone.
        QTemporaryDir root;
        const QJsonObject content{
            {"version", 13},
            {"entries", QJsonArray{QJsonObject{{"uuid", Utils::uuidToText(QUuid::createUuid())},
                                               {"libtype", "iolib"},
                                               {"version", 1},
                                               {"name", "From the server"},
                                               {"id", 0},
                                               {"locked", true}}}}};
        QByteArray out;
        QString error;
        // Writes the served files with the key from the global configuration. The configure() call
        // below sets the server address only, so the key stays at its default there.
        QVERIFY2(KxzipPeer::run({"write-library", "--folder", root.path() + "/library-app"},
                                QJsonDocument(content).toJson(QJsonDocument::Compact),
                                SystemConfig::global().sealPublicKeyHex(), {}, &out, &error),
                 qPrintable(error));
        LibraryServer server(root.path());
        QVERIFY2(server.start(&error), qPrintable(error));

        Library library;
        LibraryWidget widget(&library);
        // The address is known only once the server runs. The window already exists at this point,
        // so it has to read the address when a button is pressed.
        configure(QJsonObject{{"library-server-url", server.baseUrl()}});
        auto *status = child<QLabel>(&widget, "libraryStatus");
        QTest::mouseClick(child<QPushButton>(&widget, "checkVersionButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Current version: 0 |  Online version: 13"),
                                  15000);
        // Checking the version fetches no entries: the label shows 13 as the online version, but
        // the table is still empty.
        QCOMPARE(widget.table(8)->rowCount(), 0);
        QTest::mouseClick(child<QPushButton>(&widget, "downloadButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Library Version: 13"), 15000);
        // Waits for the row before its item is read, since item(0, 1) is null in an empty table.
        // The name is polled separately because it may be filled in after the row.
        QTRY_COMPARE_WITH_TIMEOUT(widget.table(8)->rowCount(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(widget.table(8)->item(0, 1)->text(), QStringLiteral("From the server"),
                                  15000);
        // The icon in the name column is what marks a locked entry.
        QVERIFY(!widget.table(8)->item(0, 1)->icon().isNull()); // locked
    }

    void uploadWithStandIn()
    {
        Library library;
        library.createOneLib(OneLib::ShowLib);
        LibraryWidget widget(&library, nullptr, LibraryWidget::UploadPage::Keep);
        configureUpload(standIn(), QStringLiteral("/nonexistent/keys/upload.ppk"));
        // Gated, so the client stops after its first output. The second press below is thus
        // certain to fall into a running upload.
        StandInRun run("first out\n", "an error\n", "second out\n", 0, true);
        auto *text = child<QTextEdit>(&widget, "uploaderText");
        auto *upload = child<QPushButton>(&widget, "uploadButton");
        QVERIFY(text->isReadOnly());

        QTest::mouseClick(upload, Qt::LeftButton);
        QCOMPARE(child<QPushButton>(&widget, "saveButton")->styleSheet(), QString()); // saved first
        QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().contains("first out"), 15000);
        QCOMPARE(run.runs().size(), 1);
        // Compares the full argument list, order included: the options first, then the library
        // folder as source and the target last. Host, host key and key file come from
        // configureUpload.
        QCOMPARE(run.runs().first(),
                 QStringList({"-sftp", "-r", "-hostkey", UploadHostKey, "-i", "/nonexistent/keys/upload.ppk",
                              library.libraryFolder(), "app@127.0.0.1:/var/www/html/"}));

        // A second press while it runs starts nothing.
        QTest::mouseClick(upload, Qt::LeftButton);
        // Read without waiting, because the click handler itself adds this line.
        QVERIFY(text->toPlainText().endsWith("\nUploader is already running\n"));
        // Opened only after the second press; any earlier and the client could have moved on
        // before it.
        run.open("go1");
        QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().contains("an error"), 15000);
        run.open("go2");
        QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().endsWith("\nDone\n"), 15000);
        // Output, errors and the window's own lines share one text in order of time. The window's
        // lines start with a newline and "first out" has already ended its line, hence the blank
        // lines.
        QCOMPARE(text->toPlainText(), QStringLiteral("Starting...\nfirst out\n\nUploader is already running\n"
                                                     "an error\nsecond out\n\nDone\n"));
        QCOMPARE(run.runs().size(), 1);
        child<QTabWidget>(&widget, "tabWidget")->setCurrentIndex(9);
        widget.resize(961, 540);
        saveScreenshot(&widget, QStringLiteral("library_window_uploader"));
    }

    void uploadEnds_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("ending");
        // The client's exit code has to appear in the message, so the row uses one other than 0.
        QTest::newRow("failure") << standIn() << 3 << "\nUpload failed (exit code 3)\n";
        // The exit code is unused in this row, as no client starts.
        QTest::newRow("missing client") << "/nonexistent/pscp" << 0 << "\nUploader could not be started\n";
    }

    void uploadEnds()
    {
        QFETCH(QString, client);
        QFETCH(int, exitCode);
        QFETCH(QString, ending);
        Library library;
        LibraryWidget widget(&library, nullptr, LibraryWidget::UploadPage::Keep);
        configureUpload(client);
        StandInRun run("out\n", "err\n", "", exitCode, false);
        auto *text = child<QTextEdit>(&widget, "uploaderText");
        QTest::mouseClick(child<QPushButton>(&widget, "uploadButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().endsWith(ending), 15000);
        QVERIFY(!text->toPlainText().contains("Done"));
        // The state is polled separately, as it need not change at the same moment as the text.
        QTRY_COMPARE_WITH_TIMEOUT(widget.uploaderState(), QProcess::NotRunning, 15000);
    }

    void uploadNotConfigured()
    {
        Library library;
        LibraryWidget widget(&library, nullptr, LibraryWidget::UploadPage::Keep);
        configure(QJsonObject{{"library-upload-host", "127.0.0.1"}, {"library-upload-client", standIn()}});
        StandInRun run("", "", "", 0, false);
        auto *text = child<QTextEdit>(&widget, "uploaderText");
        QTest::mouseClick(child<QPushButton>(&widget, "uploadButton"), Qt::LeftButton);
        QVERIFY(text->toPlainText().startsWith("Starting...\n"));
        QVERIFY(text->toPlainText().contains("not configured"));
        QCOMPARE(widget.uploaderState(), QProcess::NotRunning);
        // Gives a client that was started after all time to write its record.
        QTest::qWait(300);
        QVERIFY(run.runs().isEmpty());
    }

    void cancel()
    {
        Library library;
        LibraryWidget widget(&library, nullptr, LibraryWidget::UploadPage::Keep);
        auto *text = child<QTextEdit>(&widget, "uploaderText");
        // The cancel button's object name is the generic "pushButton", so its label is checked
        // before it is used.
        auto *cancelButton = child<QPushButton>(&widget, "pushButton");
        QCOMPARE(cancelButton->text(), QStringLiteral("Cancel"));

        // Idle: the text only.
        QTest::mouseClick(cancelButton, Qt::LeftButton);
        QCOMPARE(text->toPlainText(), QStringLiteral("\nProcess interrupted by the User\n"));
        // Leaves time for a late line; with no process to end, neither a failure nor a second
        // message may follow.
        QTest::qWait(200);
        QCOMPARE(text->toPlainText(), QStringLiteral("\nProcess interrupted by the User\n"));

        // Running: the client is ended and no success is claimed.
        configureUpload(standIn());
        // Gated with no gate ever opened, so the client cannot finish by itself before the cancel
        // click.
        StandInRun run("waiting\n", "", "", 0, true);
        QTest::mouseClick(child<QPushButton>(&widget, "uploadButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().contains("waiting"), 15000);
        QTest::mouseClick(cancelButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(widget.uploaderState(), QProcess::NotRunning, 15000);
        // The line from the idle press is still at the start: an upload appends to the text and
        // does not clear it.
        QVERIFY(text->toPlainText().startsWith("\nProcess interrupted by the User\n"));
        QVERIFY(text->toPlainText().contains("Upload failed"));
        QVERIFY(!text->toPlainText().contains("Done"));
    }

    // Debian's pscp against 127.0.0.1, where nothing listens: its refusal
    // on standard error, then the failure line.
    void realClientRefused()
    {
        // A missing pscp fails the case with this message; it is not skipped.
        QVERIFY2(!QStandardPaths::findExecutable("pscp").isEmpty(), "pscp (putty-tools) is not installed");
        Library library;
        LibraryWidget widget(&library, nullptr, LibraryWidget::UploadPage::Keep);
        configureUpload(QString());
        auto *text = child<QTextEdit>(&widget, "uploaderText");
        QTest::mouseClick(child<QPushButton>(&widget, "uploadButton"), Qt::LeftButton);
        // The expected text stops before the number, so the case does not depend on the exit code
        // pscp chooses.
        QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().contains("\nUpload failed (exit code "), 60000);
        QVERIFY2(text->toPlainText().contains("refused", Qt::CaseInsensitive),
                 qPrintable(text->toPlainText()));
        QVERIFY(!text->toPlainText().contains("Done"));
    }

    void screenshots()
    {
        Library library;
        const QStringList words{"Hoist", "Truss", "Wagon", "Turntable", "Screen"};
        for (int kind = 0; kind < OneLib::LibTypeCount; ++kind) {
            // The kind shifts the first word, so neighbouring tabs look different: kind 7 starts
            // at 7 % 5 = 2 and gets Wagon, Turntable, Screen, Hoist. Four successive indices out
            // of five never repeat a word within a table.
            for (int i = 0; i < 4; ++i)
                library.createOneLib(kind)->setName(OneLib::libTypeLabel(kind) + " " +
                                                    words.at((kind + i) % 5));
        }
        OneLib *locked = library.libsOfType(OneLib::ShowLib).at(1);
        // Passes the entry's own uuid back, so the entry keeps its identity while its name, lock
        // and version change.
        locked->applyJson(QJsonObject{{"uuid", Utils::uuidToText(locked->uuid())},
                                      {"name", "Show from the server"},
                                      {"locked", true},
                                      {"version", 3}});
        LibraryWidget widget(&library);
        widget.resize(961, 540);
        auto *tabs = child<QTabWidget>(&widget, "tabWidget");
        // Tab 7 shows kind 8, and row 1 is the entry changed above. Waiting for its new name keeps
        // the old one out of the pictures.
        QTRY_COMPARE_WITH_TIMEOUT(widget.table(7)->item(1, 1)->text(), QStringLiteral("Show from the server"),
                                  5000);
        for (int tab = 0; tab < 9; ++tab) {
            tabs->setCurrentIndex(tab);
            QVERIFY(saveScreenshot(&widget, QStringLiteral("library_window_tab%1").arg(tab)));
        }
    }
};

// Widgets need a full QApplication, so this test cannot use the main without GUI.
QTEST_MAIN(LibraryWidgetTest)
#include "tst_librarywidget.moc"
