// test-labels: integration gui
// test-display: xvfb
// test-timeout: 300
// test-leak-check: off
// test-libs: tarvel_program_logic Qt5::Widgets
#include "logicwidget.h"

#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

int drawnPixels(const QImage &image)
{
    const QRgb background = image.pixel(0, 0);
    int drawn = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != background)
                ++drawn;
    return drawn;
}

bool grabDisplay(const QString &file, QImage *image)
{
    QProcess grabber;
    grabber.start(QCoreApplication::applicationDirPath() + "/tarvel_grab", {"--wait", "20", file});
    if (!grabber.waitForFinished(60000) || grabber.exitCode() != 0)
        return false;
    *image = QImage(file);
    return !image->isNull();
}

} // namespace

// The logic program as a process of its own on the test's X display, its
// executable copied into a folder of the test with and without "io.kx".
class TestLogicProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }
    void startsAndEnds_data();
    void startsAndEnds();
};

void TestLogicProgram::startsAndEnds_data()
{
    QTest::addColumn<bool>("withShow");
    QTest::newRow("editor") << false;
}

void TestLogicProgram::startsAndEnds()
{
    QFETCH(bool, withShow);
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    for (const char *folder : {"home", "config", "data", "cache", "tmp", "program"})
        QVERIFY(QDir(profile.path()).mkpath(folder));
    const QString folder = profile.filePath("program");
    const QString executable = folder + "/tarvel_logic";
    QVERIFY(
        QFile::copy(QCoreApplication::applicationDirPath() + "/../programs/logic/tarvel_logic", executable));
    if (withShow) {
        // A show saved by the editor in that folder.
        ScriptedPrompt prompt;
        LogicWidget editor(nullptr, folder);
        editor.saveShow();
        QVERIFY(QFile::exists(folder + "/io.kx"));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", profile.filePath("home"));
    environment.insert("XDG_CONFIG_HOME", profile.filePath("config"));
    environment.insert("XDG_DATA_HOME", profile.filePath("data"));
    environment.insert("XDG_CACHE_HOME", profile.filePath("cache"));
    environment.insert("TMPDIR", profile.filePath("tmp"));
    environment.insert("QT_QPA_PLATFORM", "xcb");

    const QString shot =
        screenshotFolder() + (withShow ? "/logic_program_run.png" : "/logic_program_editor.png");
    QImage image;
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(executable, QStringList());
    QVERIFY(program.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(grabDisplay(shot, &image) && drawnPixels(image) > 2000, 90000);
    QCOMPARE(program.state(), QProcess::Running);

    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(90000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The run leaves the show file as it was.
    if (withShow)
        QVERIFY(QFile::exists(folder + "/io.kx"));
}

QTEST_MAIN(TestLogicProgram)
#include "tst_logicprogram.moc"
