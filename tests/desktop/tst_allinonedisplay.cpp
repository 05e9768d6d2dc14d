// test-display: xvfb
// test-labels: integration slow
// test-timeout: 300
#include <QtTest>

#include "framework/rawshowclient.h"
#include "framework/screenshot.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"

#include <QImage>
#include <QProcess>

#include <csignal>

namespace {
const QHostAddress kDisplayAddress(QStringLiteral("127.0.32.21"));

// What a grab of the display shows: how many pixels (every 4th in both
// directions) differ from the empty background (its top-left pixel), and
// whether the splash screen is still up (its orange bar, centred on the
// 1920 x 1080 display, intact). drawn is -1 when the grab failed.
struct DisplayGrab
{
    int drawn = -1;
    bool splash = false;
};

DisplayGrab grabDisplay(const QString &file)
{
    DisplayGrab grab;
    QProcess grabber;
    grabber.start(QCoreApplication::applicationDirPath() + "/tarvel_grab", {file});
    if (!grabber.waitForFinished(60000) || grabber.exitCode() != 0)
        return grab;
    const QImage image(file);
    if (image.isNull())
        return grab;
    const QRgb background = image.pixel(0, 0);
    grab.drawn = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixel(x, y) != background)
                ++grab.drawn;
        }
    }
    // The splash image (480 x 300) has an orange bar at y 262..264 from
    // x 40 to 439.
    const QPoint splashOrigin((image.width() - 480) / 2, (image.height() - 300) / 2);
    grab.splash = true;
    for (int x = 60; x < 420; x += 20) {
        if (image.pixel(splashOrigin + QPoint(x, 263)) != qRgb(240, 140, 30))
            grab.splash = false;
    }
    return grab;
}
} // namespace

// The all-in-one program on a real X display of the test's own: it starts
// on the demo show, shows its desktop and ends cleanly.
class AllInOneDisplayTest : public QObject
{
    Q_OBJECT
private slots:
    void showsItsDesktopOnTheDisplay()
    {
        QVERIFY(!qEnvironmentVariable("DISPLAY").isEmpty());
        ServerProgramProfile profile(ServerProgramProfile::Program::AllInOne);
        QFile demo(TestEnv::sourceDir() + "/resources/demo/demo.kx");
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QVERIFY(profile.create(demo.readAll()));
        const quint16 port = TestEnv::freeTcpPort(kDisplayAddress);
        QProcessEnvironment environment = profile.environment(kDisplayAddress, port);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        // The display is empty before the program starts.
        QVERIFY(!screenshotFolder().isEmpty());
        const QString shot = screenshotFolder() + "/allinone_xvfb.png";
        QCOMPARE(grabDisplay(shot).drawn, 0);

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(profile.executable(), QStringList());
        QVERIFY(program.waitForStarted(30000));

        // The front end opens after the back end serves; the splash screen
        // goes once the first skin is shown, and the desktop stays drawn.
        RawShowClient client;
        QTRY_VERIFY2_WITH_TIMEOUT(client.connectTo(kDisplayAddress, port, 2000),
                                  program.readAllStandardError().right(2000).constData(), 90000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&shot] {
                const DisplayGrab grab = grabDisplay(shot);
                return grab.drawn > 100 && !grab.splash;
            }(),
            60000);
        QCOMPARE(program.state(), QProcess::Running);

        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(90000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_MAIN(AllInOneDisplayTest)
#include "tst_allinonedisplay.moc"
