// test-labels: integration gui
// test-display: xvfb
// test-timeout: 300
// test-libs: tarvel_program_logic Qt5::Widgets
#include "core/showsettings.h"
#include "core/utils.h"
#include "core/version.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "framework/fakeiodevice.h"
#include "framework/iotestdevice.h"
#include "framework/programwarnings.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/paneldisplay.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

const QString DeviceAddress = QStringLiteral("127.0.76.2");
const QString Title = QStringLiteral("TARVEL - IO - " TARVEL_VERSION_TEXT);
constexpr int LongWait = 90000; // ms; generous bound on a loaded machine

int differingPixels(const QImage &image, const QRgb reference, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            if (image.pixel(x, y) != reference)
                ++count;
    return count;
}

// settle: the display must stay the same for 2 s first (the run mode's
// clock label changes all the time, so it never does there).
bool grabDisplay(const QString &file, QImage *image, bool settle)
{
    QProcess grabber;
    grabber.start(QCoreApplication::applicationDirPath() + "/tarvel_grab",
                  settle ? QStringList{"--wait", "20", file} : QStringList{file});
    if (!grabber.waitForFinished(60000) || grabber.exitCode() != 0)
        return false;
    *image = QImage(file);
    return !image->isNull();
}

// Runs xdotool on the test's display: true when it succeeded, with its
// standard output.
bool xdotool(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return false;
    if (output)
        *output = tool.readAllStandardOutput().trimmed();
    return true;
}

// The visible window titled exactly as the logic program titles its own.
QByteArray programWindow()
{
    QByteArray ids;
    if (!xdotool({"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(Title) + "$"}, &ids))
        return QByteArray();
    return ids.split('\n').value(0);
}

// Waits by the clock: every try may take seconds.
bool waitFor(const std::function<bool()> &condition, int milliseconds = LongWait)
{
    return TestEnv::waitByClock(condition, milliseconds);
}

// A show of a mirror: the logic module on, one Modbus IO device on the fake
// unit with two input registers, an indicator on its first cell and one
// dashboard page.
bool writeShow(const QString &path, quint16 port)
{
    ShowData show(1, QUuid::createUuid());
    show.showSettings()->setLogicModule(true, false);
    const QJsonArray blocks{
        IoTestDevice::datablock({"int16", "int16"}, {{"modbus-register", 1}, {"type", "input-register"}})};
    const QJsonObject json{{"name", "Rack"},       {"uuid", Utils::uuidToText(QUuid::createUuid())},
                           {"ip", DeviceAddress},  {"port", port},
                           {"protocol", "modbus"}, {"datablocks", blocks}};
    IO *io = show.items()->appendIo(IO::fromJson(json, true, show.items()));
    if (!io)
        return false;
    Indicator *indicator = show.panelDisplay()->newIndicator(false);
    Input *input = indicator->getInput();
    input->setType(Input::TypeDigitalInput, false);
    input->setId(Logic::TargetId{io->getUuid(), -1, IoTestDevice::cells(*io).value(0), 0}, false);
    show.dashboardProject()->addPage(new DbvPage(QStringLiteral("Rack"), QString()));
    return show.saveFileAs(path);
}

} // namespace

// The logic program as a process of its own on the test's X display, its
// executable copied into a folder of the test with and without "io.kx"
// (the program's folder decides the mode), with a private profile.
class TestLogicProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runsTheShowBesideIt();
    void editsAndSavesBesideIt();
    void openShowsItsDialogAndKeepsTheFile();

private:
    bool start(QProcess *program);
    void stop(QProcess *program);
    // Opens the File menu and picks its entry at index (0: "New").
    bool fileMenu(int index);
    // Where the running program's error output goes (one run at a time).
    QString errorFile() const { return m_profile->filePath("errors.txt"); }

    std::unique_ptr<QTemporaryDir> m_profile;
    QString m_folder;
};

void TestLogicProgram::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
    QVERIFY(!qEnvironmentVariable("DISPLAY").isEmpty());
}

void TestLogicProgram::init()
{
    m_profile = std::make_unique<QTemporaryDir>();
    QVERIFY(m_profile->isValid());
    for (const char *folder : {"home", "config", "data", "cache", "tmp", "program"})
        QVERIFY(QDir(m_profile->path()).mkpath(folder));
    m_folder = m_profile->filePath("program");
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/../programs/logic/tarvel_logic",
                        m_folder + "/tarvel_logic"));
}

void TestLogicProgram::cleanup()
{
    m_profile.reset();
}

// Starts the copied program; true once its window shows.
bool TestLogicProgram::start(QProcess *program)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", m_profile->filePath("home"));
    environment.insert("XDG_CONFIG_HOME", m_profile->filePath("config"));
    environment.insert("XDG_DATA_HOME", m_profile->filePath("data"));
    environment.insert("XDG_CACHE_HOME", m_profile->filePath("cache"));
    environment.insert("TMPDIR", m_profile->filePath("tmp"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program->setProcessEnvironment(environment);
    // The error output goes to a file, read into the log at the end (stop).
    program->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program->setStandardErrorFile(errorFile());
    program->start(m_folder + "/tarvel_logic", QStringList());
    if (!program->waitForStarted(30000))
        return false;
    return waitFor([&] { return program->state() == QProcess::Running && !programWindow().isEmpty(); });
}

// SIGTERM ends the program in order, with exit code 0; from its start to
// its end Qt reported no object it could not use.
void TestLogicProgram::stop(QProcess *program)
{
    QCOMPARE(program->state(), QProcess::Running);
    ::kill(pid_t(program->processId()), SIGTERM);
    QVERIFY(program->waitForFinished(LongWait));
    QFile errorOutput(errorFile());
    QVERIFY(errorOutput.open(QIODevice::ReadOnly));
    const QByteArray errors = errorOutput.readAll();
    qInfo().noquote() << "the program's error output:\n" + QString::fromLocal8Bit(errors);
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    QCOMPARE(qtObjectFaults(errors), QStringList());
}

bool TestLogicProgram::fileMenu(int index)
{
    const QByteArray window = programWindow();
    if (window.isEmpty() || !xdotool({"mousemove", "--window", window, "15", "10", "click", "1"}))
        return false;
    QTest::qWait(1000);
    QStringList keys{"key", "--delay", "200"};
    for (int i = 0; i <= index; ++i)
        keys << "Down";
    keys << "Return";
    return xdotool(keys);
}

// With a show "io.kx" beside it the program runs that show: its back end
// polls the show's IO device, and the window shows the dashboard alone.
void TestLogicProgram::runsTheShowBesideIt()
{
    FakeIoDevice device(DeviceAddress);
    device.setInput(1, 1, {50, 1});
    QVERIFY(device.start());
    const QString path = m_folder + "/io.kx";
    QVERIFY(writeShow(path, device.port()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();

    QProcess program;
    QVERIFY(start(&program));
    // The back end reads the input registers the show names.
    QVERIFY(waitFor([&] {
        const QVector<LibModbusServer::Received> requests = device.received();
        return std::any_of(requests.cbegin(), requests.cend(), [](const LibModbusServer::Received &r) {
            return r.function == 4 && r.readAddress == 1 && r.readQuantity == 2;
        });
    }));

    const QString shot = screenshotFolder() + "/logic_program_run.png";
    QImage image;
    // The dashboard fills the form's size: most of the window's area is
    // drawn, far from the black of the empty display.
    QVERIFY(waitFor([&] {
        return grabDisplay(shot, &image, false) &&
               differingPixels(image, qRgb(0, 0, 0), QRect(0, 0, 1000, 780)) > 150000;
    }));
    stop(&program);
    // A run leaves the show file as it was.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), written);
}

// Without "io.kx" the program is an editor; its File menu's "Save" writes
// "io.kx" beside it without a dialog, and the next start runs that show.
void TestLogicProgram::editsAndSavesBesideIt()
{
    const QString path = m_folder + "/io.kx";
    QImage editor;
    {
        QProcess program;
        QVERIFY(start(&program));
        QVERIFY(waitFor(
            [&] { return grabDisplay(screenshotFolder() + "/logic_program_editor.png", &editor, true); }));
        // File, then its third entry "Save", by the keyboard of the open menu.
        QVERIFY(fileMenu(2));
        QVERIFY(waitFor([&] { return QFile::exists(path); }));
        stop(&program);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    QVERIFY(QJsonDocument::fromJson(file.readAll(), &error).isObject());
    QCOMPARE(error.error, QJsonParseError::NoError);

    QProcess program;
    QVERIFY(start(&program));
    // No menu bar and no tab bar: the top rows differ from the editor's.
    const auto topRowsChanged = [&editor](const QImage &run) {
        int changed = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 300; ++x)
                changed += run.pixel(x, y) != editor.pixel(x, y);
        return changed;
    };
    QImage run;
    QVERIFY(waitFor([&] {
        return grabDisplay(screenshotFolder() + "/logic_program_saved_run.png", &run, false) &&
               topRowsChanged(run) > 1000;
    }));
    stop(&program);
}

// The editor's "Open" shows the file dialog ("Open Show"); cancelled, it
// opens nothing and the show keeps its file: "Save" then writes "io.kx"
// beside the program without a dialog.
void TestLogicProgram::openShowsItsDialogAndKeepsTheFile()
{
    const QString path = m_folder + "/io.kx";
    QProcess program;
    QVERIFY(start(&program));
    QImage editor;
    QVERIFY(waitFor(
        [&] { return grabDisplay(screenshotFolder() + "/logic_program_editor.png", &editor, true); }));
    QVERIFY(fileMenu(1));
    const QString dialogTitle = QStringLiteral("^Open Show$");
    QByteArray dialog;
    QVERIFY(waitFor([&] {
        return xdotool({"search", "--onlyvisible", "--name", dialogTitle}, &dialog) && !dialog.isEmpty();
    }));
    // The dialog's text cursor blinks: the display never settles.
    QImage shown;
    QTest::qWait(1000);
    QVERIFY(waitFor(
        [&] { return grabDisplay(screenshotFolder() + "/logic_program_open_dialog.png", &shown, false); }));
    QVERIFY(xdotool({"key", "Escape"}));
    QVERIFY(waitFor([&] {
        QByteArray found;
        return !xdotool({"search", "--onlyvisible", "--name", dialogTitle}, &found) || found.isEmpty();
    }));
    QVERIFY(!QFile::exists(path));
    QVERIFY(fileMenu(2));
    QVERIFY(waitFor([&] { return QFile::exists(path); }));
    stop(&program);
}

QTEST_MAIN(TestLogicProgram)
#include "tst_logicprogram.moc"
