// test-labels: gui
// test-libs: tarvel_program_logic Qt5::Widgets
#include "logicwidget.h"

#include "core/showsettings.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "show/showdata.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

class TestLogicWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }
    void editorThenRun();
    void notAShowGivesEditor();
    void newKeepsLogicModule();
    void readOnlyFolderIsTold();
};

// Without "io.kx": the editor; "Save" writes "io.kx" without a dialog and
// the next start runs it.
void TestLogicWidget::editorThenRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptedPrompt prompt;
    const QString path = dir.filePath("io.kx");
    {
        LogicWidget widget(nullptr, dir.path());
        QVERIFY(!widget.runMode());
        QTabWidget *tabs = widget.tabs();
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Dashboard"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("IO Setup"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("Indicator Setup"));
        // The logic-module command went to the back end and back.
        QVERIFY(widget.backEnd()->showSettings()->logicModule());
        QVERIFY(widget.mirror()->showSettings()->logicModule());
        QCOMPARE(widget.mirror()->filePath(), path);
        QVERIFY(saveScreenshot(&widget, "logic_editor"));

        widget.saveShow();
        QVERIFY(prompt.calls.isEmpty());
        QVERIFY(QFile::exists(path));
    }
    QProcess python;
    python.start("python3", {"-c",
                             "import json,sys; d=json.load(open(sys.argv[1])); "
                             "sys.exit(0 if isinstance(d, dict) else 1)",
                             path});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);

    LogicWidget run(nullptr, dir.path());
    QVERIFY(run.runMode());
    QVERIFY(!run.tabs());
    QVERIFY(run.dashboard());
    QVERIFY(run.mirror()->showSettings()->logicModule());
    QVERIFY(saveScreenshot(&run, "logic_run"));
}

void TestLogicWidget::notAShowGivesEditor()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("io.kx");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is no show");
    file.close();
    ScriptedPrompt prompt;
    LogicWidget widget(nullptr, dir.path());
    QVERIFY(!widget.runMode());
    QCOMPARE(prompt.calls.size(), 1);
    QCOMPARE(prompt.calls.first().kind, ScriptedPrompt::Kind::Message);
    QVERIFY(prompt.calls.first().text.contains("io.kx"));
    QVERIFY(widget.mirror()->filePath().isEmpty());
    // "Save" asks for a path (cancelled) and leaves the file as it was.
    widget.saveShow();
    QCOMPARE(prompt.calls.last().kind, ScriptedPrompt::Kind::SaveFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("this is no show"));
}

void TestLogicWidget::newKeepsLogicModule()
{
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    LogicWidget widget(nullptr, dir.path());
    widget.newShow();
    // The new show brings the default settings: the module is off at first.
    QVERIFY(!widget.mirror()->showSettings()->logicModule());
    QTRY_VERIFY_WITH_TIMEOUT(widget.backEnd()->showSettings()->logicModule() &&
                                 widget.mirror()->showSettings()->logicModule(),
                             10000);
}

// A failed write (here: the program's folder is gone) is told, naming the
// file, and another path is asked for.
void TestLogicWidget::readOnlyFolderIsTold()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("program");
    QVERIFY(QDir().mkpath(folder));
    ScriptedPrompt prompt;
    LogicWidget widget(nullptr, folder);
    QVERIFY(QDir(folder).removeRecursively());
    widget.saveShow();
    QCOMPARE(prompt.calls.size(), 2);
    QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Message);
    QVERIFY(prompt.calls.at(0).text.contains("io.kx"));
    QCOMPARE(prompt.calls.at(1).kind, ScriptedPrompt::Kind::SaveFile);
    QVERIFY(!QFile::exists(folder + "/io.kx"));
}

QTEST_MAIN(TestLogicWidget)
#include "tst_logicwidget.moc"
