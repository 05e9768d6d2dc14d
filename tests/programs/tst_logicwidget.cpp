// test-labels: gui
// test-timeout: 300
// test-libs: tarvel_program_logic Qt5::Widgets
#include "logicwidget.h"

#include "core/appproperties.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dashboardtoolbar.h"
#include "dashboard/ui/dashboardwidget.h"
#include "framework/fakeiodevice.h"
#include "framework/iotestdevice.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/paneldisplay.h"
#include "logic/ui/indicatorsettings.h"
#include "logic/ui/indicatorsetup.h"
#include "logic/ui/indicatortable.h"
#include "logic/ui/iosettings.h"
#include "logic/ui/iosetup.h"
#include "logic/ui/iotable.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int Wait = 30000; // ms; generous bound on a loaded machine

IOSetup *ioSetup(const LogicWidget &widget)
{
    return qobject_cast<IOSetup *>(widget.tabs()->widget(1));
}

IndicatorSetup *indicatorSetup(const LogicWidget &widget)
{
    return qobject_cast<IndicatorSetup *>(widget.tabs()->widget(2));
}

int ioCount(ShowData *show)
{
    return show->items()->ios()->size();
}

int indicatorCount(ShowData *show)
{
    return show->panelDisplay()->getIndicators().size();
}

// The show file written by the widget, as JSON.
QJsonObject readShow(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The widget's status transfer timer.
QTimer *statusTimer(const LogicWidget &widget)
{
    const QList<QTimer *> timers = widget.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers)
        if (timer->isActive() && timer->interval() == LogicWidget::StatusInterval)
            return timer;
    return nullptr;
}

// The value of a cell of the show's first IO device (-1 when it has none).
int cellValue(ShowData *show, const QUuid &cell)
{
    IO *io = show->items()->ios()->value(0);
    const IO::CellValue *value = io ? io->cellValue(cell) : nullptr;
    return value ? value->intValue : -1;
}

} // namespace

namespace {
// The lines written while installed (test thread).
QStringList g_startLines;
QtMessageHandler g_previousHandler = nullptr;
void recordStartLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_startLines.append(message);
    g_previousHandler(type, context, message);
}
} // namespace

class TestLogicWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }
    void editorThenRun();
    void startsInEditorModeWithoutAnError();
    void notAShowGivesEditor();
    void logicModuleAfterEveryShow_data();
    void logicModuleAfterEveryShow();
    void newAndOpenAskWhenChanged_data();
    void newAndOpenAskWhenChanged();
    void statusReachesMirrorAtNextTransfer();
    void readOnlyFolderIsTold();
    void startState_data();
    void startState();
    void ioFromSetupReachesBothEnds();
    void openReplacesBothDocuments_data();
    void openReplacesBothDocuments();
    void editorsOpenAndWrap_data();
    void editorsOpenAndWrap();
    void editorsOutliveTheWindowNotTheWidget();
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

// Without "io.kx" the program says that it starts in editor mode; the
// expected case reads as no file error.
void TestLogicWidget::startsInEditorModeWithoutAnError()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptedPrompt prompt;
    g_startLines.clear();
    g_previousHandler = qInstallMessageHandler(recordStartLines);
    {
        LogicWidget widget(nullptr, dir.path());
        QVERIFY(!widget.runMode());
    }
    qInstallMessageHandler(g_previousHandler);
    const QString editor = "LogicWidget: no show file " + QDir::toNativeSeparators(dir.filePath("io.kx")) +
                           " - the program starts in editor mode";
    QCOMPARE(g_startLines.filter("LogicWidget:"), QStringList{editor});
    QCOMPARE(g_startLines.filter("@ShowData"), QStringList());
    QVERIFY(prompt.calls.isEmpty());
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

// Every new show brings its own settings: after "New" the defaults, from
// a file what it holds (here: the logic module off). Once the show has
// reached the mirror the module is on again, so the back end still takes
// the module's commands.
void TestLogicWidget::logicModuleAfterEveryShow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("New") << "new";
    QTest::newRow("Open") << "open";
    QTest::newRow("io.kx") << "run";
}

void TestLogicWidget::logicModuleAfterEveryShow()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(how == "run" ? "io.kx" : "off.kx");
    if (how != "new") {
        ShowData show(1, QUuid::createUuid());
        show.showSettings()->setLogicModule(false, false);
        QVERIFY(show.saveFileAs(path));
    }
    ScriptedPrompt prompt;
    LogicWidget widget(nullptr, dir.path());
    QCOMPARE(widget.runMode(), how == "run");
    if (how == "new") {
        widget.newShow();
    } else if (how == "open") {
        prompt.openFileAnswers << path;
        widget.openShow();
    }
    // The show's own settings arrived first: the module is off at first.
    QVERIFY(!widget.mirror()->showSettings()->logicModule());
    QTRY_VERIFY_WITH_TIMEOUT(widget.backEnd()->showSettings()->logicModule() &&
                                 widget.mirror()->showSettings()->logicModule(),
                             Wait);
    // An indicator command passes the same gate as an IO command (and
    // makes no device that would connect to its default address).
    widget.mirror()->panelDisplay()->newIndicator(true);
    QCOMPARE(indicatorCount(widget.backEnd()), 1);
    QCOMPARE(indicatorCount(widget.mirror()), 1);
    QCOMPARE(prompt.calls.size(), how == "open" ? 1 : 0);
}

// What the back end holds is in the mirror once the status transfer has run
// once more: a change reaches the mirror within one status period.
// File > New and Open replace a show changed since it was last saved or
// loaded only after the save question, in the desktop's words: Cancel keeps
// the show in both documents, No replaces it, Yes saves it to its file first
// (a Yes that wrote over the file being opened opens it with the edits). An
// unchanged show (also just after the program switched the logic module on
// for a new or opened show) is replaced without a question.
void TestLogicWidget::newAndOpenAskWhenChanged_data()
{
    QTest::addColumn<QString>("how"); // "new", "open", "own file"
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("answer");
    const int yes = Prompt::Yes, no = Prompt::No, cancel = Prompt::Cancel;
    for (const char *how : {"new", "open", "own file"}) {
        QTest::addRow("%s, unchanged", how) << QString::fromLatin1(how) << false << no;
        QTest::addRow("%s, Cancel", how) << QString::fromLatin1(how) << true << cancel;
        QTest::addRow("%s, No", how) << QString::fromLatin1(how) << true << no;
        QTest::addRow("%s, Yes", how) << QString::fromLatin1(how) << true << yes;
    }
}

void TestLogicWidget::newAndOpenAskWhenChanged()
{
    QFETCH(QString, how);
    QFETCH(bool, changed);
    QFETCH(int, answer);
    // The back end's default scenery reaches the mirror in steps (its mesh
    // settings 250 ms later), a moment in which the mirror's show differs
    // from a loaded one: left out here, where each step asks "changed?".
    Items::setDefaultSceneryDelayForTests(-1);
    const std::unique_ptr<void, void (*)(void *)> restoreScenery(
        this, [](void *) { Items::setDefaultSceneryDelayForTests(500); });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString own = dir.filePath("io.kx");
    const QString other = dir.filePath("other.kx");
    {
        // A show with two indicators, its logic module off: opening it
        // makes the program switch the module on, which is no edit.
        ShowData show(1, QUuid::createUuid());
        show.showSettings()->setLogicModule(false, false);
        show.panelDisplay()->newIndicator(false);
        show.panelDisplay()->newIndicator(false);
        QCOMPARE(indicatorCount(&show), 2);
        QVERIFY(show.saveFileAs(other));
    }
    ScriptedPrompt prompt;
    LogicWidget widget(nullptr, dir.path());
    QVERIFY(!widget.runMode());
    ShowData *mirror = widget.mirror();
    QVERIFY(!mirror->isModified());
    if (how == "own file") {
        // The show's own file, saved once before the edit.
        widget.saveShow();
        QVERIFY(QFile::exists(own));
    }
    QVERIFY(prompt.calls.isEmpty());
    if (changed) {
        mirror->panelDisplay()->newIndicator(true);
        QVERIFY(mirror->isModified());
    }
    const bool opening = how != "new";
    if (opening)
        prompt.openFileAnswers << (how == "open" ? other : own);
    if (changed)
        prompt.buttonAnswers << Prompt::Button(answer);
    if (opening)
        widget.openShow();
    else
        widget.newShow();

    QCOMPARE(prompt.calls.size(), int(opening) + int(changed));
    if (changed) {
        const ScriptedPrompt::Call &question = prompt.calls.last();
        QCOMPARE(question.kind, ScriptedPrompt::Kind::Question);
        QCOMPARE(question.title, QStringLiteral("TARVEL App"));
        QCOMPARE(question.text, opening ? QStringLiteral("The show has unsaved changes. Save them before "
                                                         "another show is opened?")
                                        : QStringLiteral("The show has unsaved changes. Save them before a "
                                                         "new show is started?"));
        QCOMPARE(question.buttons, Prompt::Yes | Prompt::No | Prompt::Cancel);
        QCOMPARE(question.defaultButton, Prompt::Yes);
    }
    const bool replaced = !changed || answer != Prompt::Cancel;
    // Indicators: the edit's one while the show is kept, and in the show's
    // own file after a Yes; the other show's two; a new show none.
    int indicators = 0;
    if (!replaced || (how == "own file" && changed && answer == Prompt::Yes))
        indicators = 1;
    else if (how == "open")
        indicators = 2;
    QCOMPARE(indicatorCount(widget.backEnd()), indicators);
    QCOMPARE(indicatorCount(mirror), indicators);
    if (changed && answer == Prompt::Yes)
        QCOMPARE(readShow(own).value("panel_display").toObject().value("indicators").toArray().size(), 1);
    // Once the program has switched the logic module on, the replacing show
    // is unchanged: the next New asks nothing.
    QTRY_VERIFY_WITH_TIMEOUT(mirror->showSettings()->logicModule(), Wait);
    if (replaced) {
        QCoreApplication::processEvents();
        QVERIFY(!mirror->isModified());
        const int calls = prompt.calls.size();
        widget.newShow();
        QCOMPARE(prompt.calls.size(), calls);
        QCOMPARE(indicatorCount(mirror), 0);
    } else {
        QVERIFY(mirror->isModified());
    }
    QVERIFY(prompt.allAnswered());
}

void TestLogicWidget::statusReachesMirrorAtNextTransfer()
{
    FakeIoDevice device(QStringLiteral("127.0.76.4"));
    device.setInput(1, 1, {5});
    QVERIFY(device.start());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QUuid cell;
    {
        // A show with one Modbus device on the unit's first input register.
        ShowData show(1, QUuid::createUuid());
        show.showSettings()->setLogicModule(true, false);
        const QJsonArray blocks{
            IoTestDevice::datablock({"int16"}, {{"modbus-register", 1}, {"type", "input-register"}})};
        const QJsonObject json{{"name", "Rack"},         {"uuid", Utils::uuidToText(QUuid::createUuid())},
                               {"ip", device.address()}, {"port", device.port()},
                               {"protocol", "modbus"},   {"datablocks", blocks}};
        IO *io = show.items()->appendIo(IO::fromJson(json, true, show.items()));
        QVERIFY(io);
        cell = IoTestDevice::cells(*io).value(0);
        QVERIFY(!cell.isNull());
        QVERIFY(show.saveFileAs(dir.filePath("io.kx")));
    }
    ScriptedPrompt prompt;
    LogicWidget widget(nullptr, dir.path());
    QVERIFY(widget.runMode());
    QTimer *transfer = statusTimer(widget);
    QVERIFY(transfer);
    QTRY_COMPARE_WITH_TIMEOUT(cellValue(widget.backEnd(), cell), 5, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(cellValue(widget.mirror(), cell), 5, Wait);
    for (const quint16 next : {9, 13, 2}) {
        device.setInput(1, 1, {next});
        QTRY_COMPARE_WITH_TIMEOUT(cellValue(widget.backEnd(), cell), int(next), Wait);
        // The transfer is connected before the spy: it has run when the
        // spy sees the time-out.
        QSignalSpy transferred(transfer, &QTimer::timeout);
        QVERIFY(transferred.wait(Wait));
        QCOMPARE(cellValue(widget.mirror(), cell), int(next));
    }
    QVERIFY(prompt.calls.isEmpty());
}

// A failed write (here: the program's folder is gone) is told, naming the
// file, and another path is asked for; a failed write there is told too.
void TestLogicWidget::readOnlyFolderIsTold()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("program");
    QVERIFY(QDir().mkpath(folder));
    ScriptedPrompt prompt;
    LogicWidget widget(nullptr, folder);
    QVERIFY(QDir(folder).removeRecursively());
    // The path then asked for lies in the same missing folder: told too.
    const QString other = folder + "/other.kx";
    prompt.saveFileAnswers << other;
    widget.saveShow();
    QCOMPARE(prompt.calls.size(), 3);
    QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Message);
    QVERIFY(prompt.calls.at(0).text.contains("io.kx"));
    QCOMPARE(prompt.calls.at(1).kind, ScriptedPrompt::Kind::SaveFile);
    QCOMPARE(prompt.calls.at(2).kind, ScriptedPrompt::Kind::Message);
    QCOMPARE(prompt.calls.at(2).title, QStringLiteral("Save Show"));
    QVERIFY(prompt.calls.at(2).text.contains(QDir::toNativeSeparators(other)));
    QVERIFY(!QFile::exists(folder + "/io.kx"));
    QVERIFY(!QFile::exists(other));
}

// At start the logic module goes on through the back end: the mirror's
// setting changes only by the back end's confirmation, so both being on
// shows the command passed both ways. A run shows the dashboard alone, not
// editable and without a menu.
void TestLogicWidget::startState_data()
{
    QTest::addColumn<bool>("withShow");
    QTest::newRow("editor") << false;
    QTest::newRow("run") << true;
}

void TestLogicWidget::startState()
{
    QFETCH(bool, withShow);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScriptedPrompt prompt;
    if (withShow) {
        LogicWidget editor(nullptr, dir.path());
        editor.saveShow();
        QVERIFY(QFile::exists(dir.filePath("io.kx")));
    }
    {
        // A settings folder that names no user (nobody logs in here).
        AppProperties settings;
        settings.setAppSettingsPath("%DOCUMENTS%/Boards/");
        settings.saveAsDefault();
    }
    LogicWidget widget(nullptr, dir.path());
    QVERIFY(widget.backEnd()->showSettings()->logicModule());
    QVERIFY(widget.mirror()->showSettings()->logicModule());
    // The status transfer runs on the widget's own timer.
    const QList<QTimer *> timers = widget.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(std::any_of(timers.cbegin(), timers.cend(), [](const QTimer *timer) {
        return timer->isActive() && timer->interval() == LogicWidget::StatusInterval;
    }));
    QCOMPARE(widget.runMode(), withShow);
    QCOMPARE(widget.findChildren<QMenuBar *>().size(), withShow ? 0 : 1);
    QVERIFY(widget.dashboard());
    QCOMPARE(widget.dashboard()->isEditing(), !withShow);
    // Pages live in the user's dashboard folder, as in the dashboard window.
    QCOMPARE(widget.mirror()->dashboardProject()->folder(),
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Boards/Dashboards");
    widget.show();
    QCOMPARE(widget.dashboard()->editPanel()->isVisible(), !withShow);
    QCOMPARE(widget.dashboard()->toolbar()->isVisible(), withShow);
    QCOMPARE(widget.tabs() == nullptr, withShow);
    QVERIFY((widget.ioSettings() == nullptr) == withShow &&
            (widget.indicatorSettings() == nullptr) == withShow);
    QVERIFY(prompt.calls.isEmpty());
}

// An IO added in "IO Setup" reaches the back end; pointed at a Modbus unit
// its values reach the mirror by the status transfer, and an indicator on
// it feeds the dashboard's data manager. After "New" both documents are
// empty and "IO Setup" still adds IOs.
void TestLogicWidget::ioFromSetupReachesBothEnds()
{
    FakeIoDevice device(QStringLiteral("127.0.76.3"));
    device.setInput(1, 1, {21});
    QVERIFY(device.start());
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    LogicWidget widget(nullptr, dir.path());
    ShowData *back = widget.backEnd();
    ShowData *mirror = widget.mirror();

    ioSetup(widget)->findChild<QPushButton *>("addIO")->click();
    QCOMPARE(ioCount(back), 1);
    QCOMPARE(ioCount(mirror), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ioSetup(widget)->table()->rowCount(), 1, Wait);
    IO *io = mirror->items()->ios()->first();
    io->setInformation(IO::ColIp, device.address(), true);
    io->setInformation(IO::ColPort, device.port(), true);
    io->setInformation(IO::ColProtocol, QStringLiteral("modbus"), true);
    if (io->getDatablocks().isEmpty())
        io->newDatablock(true);
    QTRY_COMPARE_WITH_TIMEOUT(io->getDatablocks().size(), 1, Wait);
    const QUuid datablock = io->getDatablocks().first();
    io->setDatablockInformation(IOCommon::ColType, QStringLiteral("input-register"), datablock, true);
    io->setDatablockInformation(IOCommon::ColRegister, 1, datablock, true);
    if (io->getCells(datablock).isEmpty())
        io->newCell(datablock, true);
    QTRY_COMPARE_WITH_TIMEOUT(io->getCells(datablock).size(), 1, Wait);
    const QUuid cell = io->getCells(datablock).first();
    io->setCellInformation(IOCommon::ColFormat, QStringLiteral("int16"), datablock, cell, true);

    IO *backIo = back->items()->ios()->first();
    QTRY_VERIFY_WITH_TIMEOUT(backIo->getInformation(IO::ColIp).toString() == device.address() &&
                                 backIo->getInformation(IO::ColPort).toInt() == device.port(),
                             Wait);
    // The back end polls the unit, and the value reaches the mirror.
    QTRY_VERIFY_WITH_TIMEOUT(device.receivedCount() > 0, Wait);
    const auto mirrorValue = [&] {
        const IO::CellValue *value = io->cellValue(cell);
        return value ? value->intValue : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(mirrorValue(), 21, Wait);

    // An indicator on the cell: its samples reach the dashboard's data
    // manager.
    indicatorSetup(widget)->findChild<QPushButton *>("addIndicator")->click();
    QCOMPARE(indicatorCount(back), 1);
    QCOMPARE(indicatorCount(mirror), 1);
    Indicator *indicator = mirror->panelDisplay()->getIndicators().first();
    indicator->getInput()->setType(Input::TypeDigitalInput, true);
    indicator->getInput()->setId(Logic::TargetId{io->getUuid(), -1, cell, 0}, true);
    const QSharedPointer<DbvDataManager> manager = mirror->dataManager();
    QTRY_VERIFY_WITH_TIMEOUT(manager->parameter(indicator->getUuid()), Wait);

    // A change in the back end follows to the mirror's IO and, through the
    // indicator (inputs are evaluated on changes), to the data manager.
    device.setInput(1, 1, {0xFFF9}); // -7 as int16
    QTRY_COMPARE_WITH_TIMEOUT(mirrorValue(), -7, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(manager->lastSample(indicator->getUuid()).value == DbvValue::fromInt32(-7),
                             Wait);
    QVERIFY(saveScreenshot(ioSetup(widget), "logic_io_setup"));

    // The edited show is replaced after the save question (No).
    prompt.buttonAnswers << Prompt::No;
    widget.newShow();
    QCOMPARE(ioCount(back), 0);
    QCOMPARE(ioCount(mirror), 0);
    QCOMPARE(indicatorCount(back), 0);
    QCOMPARE(indicatorCount(mirror), 0);
    QTRY_VERIFY_WITH_TIMEOUT(back->showSettings()->logicModule() && mirror->showSettings()->logicModule(),
                             Wait);
    ioSetup(widget)->findChild<QPushButton *>("addIO")->click();
    QCOMPARE(ioCount(back), 1);
    QCOMPARE(ioCount(mirror), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ioSetup(widget)->table()->rowCount(), 1, Wait);
    QCOMPARE(prompt.calls.size(), 1);
    QCOMPARE(prompt.calls.first().kind, ScriptedPrompt::Kind::Question);
}

// "Open" asks through the prompt; the chosen show replaces both documents
// and a "Save" writes it back to its file without asking. A cancelled
// dialog, or a file that is no show (told through the prompt), opens
// nothing and keeps the file path: the next "Save" writes where it did.
void TestLogicWidget::openReplacesBothDocuments_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("answered") << "show";
    QTest::newRow("cancelled") << "";
    QTest::newRow("no show") << "no show";
}

void TestLogicWidget::openReplacesBothDocuments()
{
    QFETCH(QString, answer);
    const bool answered = answer == "show";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString other = dir.filePath("other.kx");
    {
        // A show with two IOs and an indicator, saved by an editor of its own.
        QVERIFY(QDir().mkpath(dir.filePath("maker")));
        ScriptedPrompt prompt;
        LogicWidget maker(nullptr, dir.filePath("maker"));
        maker.mirror()->items()->addIo(true);
        maker.mirror()->items()->addIo(true);
        maker.mirror()->panelDisplay()->newIndicator(true);
        prompt.saveFileAnswers << other;
        maker.saveShowAs();
        QVERIFY(QFile::exists(other));
    }
    const QString noShow = dir.filePath("notes.kx");
    {
        QFile file(noShow);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("these are no show");
    }
    QVERIFY(QDir().mkpath(dir.filePath("program")));
    const QString own = dir.filePath("program/io.kx");
    ScriptedPrompt prompt;
    LogicWidget widget(nullptr, dir.filePath("program"));
    QCOMPARE(widget.mirror()->filePath(), own);
    widget.mirror()->items()->addIo(true);
    QCOMPARE(ioCount(widget.backEnd()), 1);
    // The edited show is replaced after the save question (No); a
    // cancelled dialog or a file that is no show asks nothing.
    if (answer == "show") {
        prompt.openFileAnswers << other;
        prompt.buttonAnswers << Prompt::No;
    } else if (answer == "no show") {
        prompt.openFileAnswers << noShow;
    }
    widget.openShow();
    QCOMPARE(prompt.calls.size(), answer == "" ? 1 : 2);
    if (answered)
        QCOMPARE(prompt.calls.last().kind, ScriptedPrompt::Kind::Question);
    const ScriptedPrompt::Call call = prompt.calls.first();
    QCOMPARE(call.kind, ScriptedPrompt::Kind::OpenFile);
    QCOMPARE(call.title, QStringLiteral("Open Show"));
    QCOMPARE(call.filter, QStringLiteral("Tarvel show file (*.kx)"));
    QCOMPARE(call.startPath, widget.mirror()->showSettings()->showFolder());
    if (answer == "no show") {
        const ScriptedPrompt::Call told = prompt.calls.last();
        QCOMPARE(told.kind, ScriptedPrompt::Kind::Message);
        QCOMPARE(told.icon, Prompt::Icon::Warning);
        QVERIFY2(told.text.contains(QDir::toNativeSeparators(noShow)), qPrintable(told.text));
    }
    const int ios = answered ? 2 : 1;
    QCOMPARE(ioCount(widget.backEnd()), ios);
    QCOMPARE(ioCount(widget.mirror()), ios);
    QCOMPARE(indicatorCount(widget.backEnd()), answered ? 1 : 0);
    QCOMPARE(indicatorCount(widget.mirror()), answered ? 1 : 0);
    QCOMPARE(widget.mirror()->filePath(), answered ? other : own);

    const int calls = prompt.calls.size();
    widget.mirror()->items()->addIo(true);
    widget.saveShow();
    // Written to the show's file without a dialog.
    QCOMPARE(prompt.calls.size(), calls);
    QCOMPARE(readShow(answered ? other : own).value("items").toObject().value("ios").toArray().size(),
             ios + 1);
    if (!answered) {
        QCOMPARE(readShow(other).value("items").toObject().value("ios").toArray().size(), 2);
        QFile file(noShow);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("these are no show"));
    }
}

// An open request from a setup table opens the editor window of that row;
// its Previous and Next step through the list and wrap at both ends.
void TestLogicWidget::editorsOpenAndWrap_data()
{
    QTest::addColumn<bool>("indicators");
    QTest::newRow("Modify IO") << false;
    QTest::newRow("Modify indicator") << true;
}

void TestLogicWidget::editorsOpenAndWrap()
{
    QFETCH(bool, indicators);
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    LogicWidget widget(nullptr, dir.path());
    QWidget *setup = indicators ? static_cast<QWidget *>(indicatorSetup(widget)) : ioSetup(widget);
    SetupTable *table = indicators ? static_cast<SetupTable *>(indicatorSetup(widget)->table())
                                   : static_cast<SetupTable *>(ioSetup(widget)->table());
    QPushButton *add = setup->findChild<QPushButton *>(indicators ? "addIndicator" : "addIO");
    for (int i = 0; i < 3; ++i)
        add->click();
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 3, Wait);
    QList<QUuid> uuids;
    if (indicators) {
        for (Indicator *indicator : widget.mirror()->panelDisplay()->getIndicators())
            uuids << indicator->getUuid();
    } else {
        for (IO *io : *widget.mirror()->items()->ios())
            uuids << io->getUuid();
    }
    QWidget *editor = indicators ? static_cast<QWidget *>(widget.indicatorSettings()) : widget.ioSettings();
    const auto shown = [&]() -> QUuid {
        if (indicators)
            return widget.indicatorSettings()->indicator()
                       ? widget.indicatorSettings()->indicator()->getUuid()
                       : QUuid();
        return widget.ioSettings()->io() ? widget.ioSettings()->io()->getUuid() : QUuid();
    };
    QVERIFY(!editor->isVisible());
    emit table->verticalHeader()->sectionDoubleClicked(0);
    QTRY_VERIFY_WITH_TIMEOUT(editor->isVisible(), Wait);
    QCOMPARE(shown(), uuids.at(0));
    QVERIFY2(editor->windowTitle().startsWith(QString::fromLatin1(QTest::currentDataTag())),
             qPrintable(editor->windowTitle()));
    // The program has no library: the IO editor offers no library entry.
    if (!indicators)
        QVERIFY(!editor->findChild<QWidget *>("libraryGroupBox")->isVisible());
    QPushButton *previous = editor->findChild<QPushButton *>("pushButtonPrevious");
    QPushButton *next = editor->findChild<QPushButton *>("pushButtonNext");
    QVERIFY(previous && next);
    previous->click();
    QCOMPARE(shown(), uuids.at(2));
    next->click();
    QCOMPARE(shown(), uuids.at(0));
    next->click();
    QCOMPARE(shown(), uuids.at(1));
    next->click();
    next->click();
    QCOMPARE(shown(), uuids.at(0));
    QVERIFY(saveScreenshot(editor, indicators ? "logic_modify_indicator" : "logic_modify_io"));
    QVERIFY(prompt.calls.isEmpty());
}

// The editor windows have no parent: closing the main window leaves open
// editors open (the program ends with its last window), still showing what
// the documents hold; the widget deletes them before those documents.
void TestLogicWidget::editorsOutliveTheWindowNotTheWidget()
{
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    auto window = std::make_unique<QMainWindow>();
    auto *widget = new LogicWidget(nullptr, dir.path());
    window->setCentralWidget(widget);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), Wait));
    ioSetup(*widget)->findChild<QPushButton *>("addIO")->click();
    indicatorSetup(*widget)->findChild<QPushButton *>("addIndicator")->click();
    QTRY_COMPARE_WITH_TIMEOUT(ioSetup(*widget)->table()->rowCount(), 1, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(indicatorSetup(*widget)->table()->rowCount(), 1, Wait);
    emit ioSetup(*widget)->table()->verticalHeader()->sectionDoubleClicked(0);
    emit indicatorSetup(*widget)->table()->verticalHeader()->sectionDoubleClicked(0);
    const QPointer<IOSettings> ioEditor = widget->ioSettings();
    const QPointer<IndicatorSettings> indicatorEditor = widget->indicatorSettings();
    QTRY_VERIFY_WITH_TIMEOUT(ioEditor->isVisible() && indicatorEditor->isVisible(), Wait);

    window->close();
    QVERIFY(!window->isVisible());
    for (QWidget *editor :
         {static_cast<QWidget *>(ioEditor.data()), static_cast<QWidget *>(indicatorEditor.data())}) {
        QVERIFY(editor->isVisible());
        QVERIFY(editor->isWindow() && !editor->parent());
        QVERIFY(editor->testAttribute(Qt::WA_QuitOnClose));
    }
    QCOMPARE(ioEditor->io(), widget->mirror()->items()->ios()->first());
    QCOMPARE(indicatorEditor->indicator(), widget->mirror()->panelDisplay()->getIndicators().first());

    window.reset();
    QVERIFY(ioEditor.isNull());
    QVERIFY(indicatorEditor.isNull());
    QVERIFY(prompt.calls.isEmpty());
}

QTEST_MAIN(TestLogicWidget)
#include "tst_logicwidget.moc"
