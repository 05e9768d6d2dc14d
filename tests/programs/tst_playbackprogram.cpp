// test-labels: integration gui
// test-display: xvfb
// test-timeout: 300
// test-leak-check: off
// test-libs: Qt5::Widgets
#include "core/utils.h"
#include "framework/programwarnings.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Pixels (every fourth in each direction) that differ from the top-left one.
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

// The splash image (480 x 300, centred) has an orange bar at y 262..264
// from x 40 to 439.
bool splashShown(const QImage &image)
{
    const QPoint origin((image.width() - 480) / 2, (image.height() - 300) / 2);
    for (int x = 60; x < 420; x += 20)
        if (image.pixel(origin + QPoint(x, 263)) != qRgb(240, 140, 30))
            return false;
    return true;
}

// settle: waits until the display stayed the same for 2 s (20 s at most).
bool grabDisplay(const QString &file, QImage *image, bool settle = false)
{
    QProcess grabber;
    grabber.start(QCoreApplication::applicationDirPath() + "/tarvel_grab",
                  settle ? QStringList{"--wait", "20", file} : QStringList{file});
    if (!grabber.waitForFinished(60000) || grabber.exitCode() != 0)
        return false;
    *image = QImage(file);
    return !image->isNull();
}

// Whether a visible window's title matches the pattern (a regular
// expression, as xdotool takes it).
QByteArray shownWindow(const QString &pattern)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", pattern});
    if (!search.waitForFinished(30000) || search.exitCode() != 0)
        return QByteArray();
    return search.readAllStandardOutput().trimmed().split('\n').value(0);
}

bool windowShown(const QString &pattern)
{
    return !shownWindow(pattern).isEmpty();
}

// Runs xdotool on the test's display: true when it succeeded.
bool xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

// The playback program as a process of its own on the test's X display,
// with a private profile and a recorded motion file as its argument.
class TestPlaybackProgram : public QObject
{
    Q_OBJECT
private slots:
    void opensItsFileAndEndsCleanly();
};

void TestPlaybackProgram::opensItsFileAndEndsCleanly()
{
    QVERIFY(!qEnvironmentVariable("DISPLAY").isEmpty());
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    for (const char *folder : {"home", "config", "data", "cache", "tmp"})
        QVERIFY(QDir(profile.path()).mkpath(folder));
    const QString file = profile.filePath("show.kxplay");
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const QJsonObject record{{"time", 0}, {"x", 0}, {"y", 0}, {"z", 0}, {"p", 0}, {"t", 0}, {"r", 0}};
        const QJsonObject item{{"uuid", Utils::uuidToText(QUuid::createUuid())},
                               {"meshobject", QJsonArray{QJsonObject{{"name", "Cube"}}}},
                               {"records", QJsonArray{record}}};
        out.write(
            QJsonDocument(QJsonObject{{"duration", 65000}, {"motionitems", QJsonArray{item}}}).toJson());
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", profile.filePath("home"));
    environment.insert("XDG_CONFIG_HOME", profile.filePath("config"));
    environment.insert("XDG_DATA_HOME", profile.filePath("data"));
    environment.insert("XDG_CACHE_HOME", profile.filePath("cache"));
    environment.insert("TMPDIR", profile.filePath("tmp"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");

    const QString shot = screenshotFolder() + "/playback_program_xvfb.png";
    QImage image;
    QVERIFY(grabDisplay(shot, &image));
    QCOMPARE(drawnPixels(image), 0);

    QProcess program;
    program.setProcessEnvironment(environment);
    // Its diagnostics (and any sanitizer report) go to a file, read into
    // the test's log once it has ended.
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    const QString errorFile = profile.filePath("errors.txt");
    program.setStandardErrorFile(errorFile);
    program.start(QCoreApplication::applicationDirPath() + "/../programs/playback/tarvel_playback", {file});
    QVERIFY(program.waitForStarted(30000));
    // The splash screen first; the window shows when it closes (5 s after
    // start).
    // Each grab may take seconds: waited for by the clock.
    QVERIFY(TestEnv::waitByClock([&] { return grabDisplay(shot, &image) && splashShown(image); }, 60000));
    QVERIFY(TestEnv::waitByClock(
        [&] { return grabDisplay(shot, &image) && !splashShown(image) && drawnPixels(image) > 2000; },
        90000));
    QCOMPARE(program.state(), QProcess::Running);
    // Once drawn in full (the 3D view shows 500 ms after the last resize).
    QVERIFY(TestEnv::waitByClock([&] { return grabDisplay(shot, &image, true); }, 90000));
    // Titled by the common scheme: program name, then the version.
    const QByteArray window = shownWindow(QStringLiteral("^TARVEL - Playback - [0-9]+\\.[0-9]+\\.[0-9]+"));
    QVERIFY(!window.isEmpty());

    // Ctrl+O asks for a file with the file dialog; Escape cancels it.
    const QString dialogTitle = QStringLiteral("^Open Playback File$");
    QVERIFY(xdotool({"windowfocus", "--sync", QString::fromLatin1(window)}));
    QVERIFY(xdotool({"key", "ctrl+o"}));
    QVERIFY(TestEnv::waitByClock([&] { return windowShown(dialogTitle); }, 60000));
    // The dialog's text cursor blinks: the display never settles.
    QTest::qWait(1000);
    QVERIFY(TestEnv::waitByClock(
        [&] { return grabDisplay(screenshotFolder() + "/playback_program_open_dialog.png", &image); },
        90000));
    QVERIFY(xdotool({"key", "Escape"}));
    QVERIFY(TestEnv::waitByClock([&] { return !windowShown(dialogTitle); }, 60000));
    QCOMPARE(program.state(), QProcess::Running);

    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(90000));
    QFile errorOutput(errorFile);
    QVERIFY(errorOutput.open(QIODevice::ReadOnly));
    const QByteArray errors = errorOutput.readAll();
    qInfo().noquote() << "the program's error output:\n" + QString::fromLocal8Bit(errors);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // From its start to its end Qt reported no object it could not use.
    QCOMPARE(qtObjectFaults(errors), QStringList());
}

QTEST_MAIN(TestPlaybackProgram)
#include "tst_playbackprogram.moc"
