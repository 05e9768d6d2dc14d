// test-display: xvfb
// test-labels: integration slow
// test-timeout: 400
// test-leak-check: off
#include <QtTest>

#include "core/appproperties.h"
#include "core/systemconfig.h"
#include "framework/rawshowclient.h"
#include "framework/screenshot.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"
#include "show/access.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSettings>

#include <csignal>

namespace {
const QHostAddress kDisplayAddress(QStringLiteral("127.0.32.22"));
// The box load of the 3D demo, which Hoist 3 carries on its Z axis, and
// Hoist 4, which carries the drum load.
const char *const kBoxLoad = "ei0OQAABAAMAAAAAAAAAEw==";
const char *const kHoist4 = "ei0OQAABAAMAAAAAAAAABA==";

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return false;
    if (output)
        *output = tool.readAllStandardOutput();
    return true;
}

QImage grabDisplay(const QString &file)
{
    QElapsedTimer clock;
    clock.start();
    const QString part = file + QStringLiteral(".part.png");
    if (!runTool(programFolder() + "/tarvel_grab", {part}))
        return QImage();
    const QImage image(part);
    QFile::remove(file);
    QFile::rename(part, file);
    qInfo() << "grab" << clock.elapsed() << "ms";
    return image;
}

// xdotool on the test's display: real pointer and key events.
bool xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

// The inside of the visualiser's window on the 1920 x 1080 display, at the
// top left of the window area (the profile's first layout).
const QRect kVisualiserView(30, 120, 1100, 500);

// Whether the show wizard is up: the orange load of its logo.
bool wizardShown(const QImage &image)
{
    for (const QPoint &point : {QPoint(760, 545), QPoint(811, 560), QPoint(860, 580)}) {
        if (!image.rect().contains(point) || image.pixel(point) != qRgb(232, 176, 48))
            return false;
    }
    return true;
}

bool saveDisplay(const QImage &image, const QString &name)
{
    return !image.isNull() && image.save(screenshotFolder() + "/" + name + ".png");
}

// The number of colours among every 4th pixel of a part of the display.
int colours(const QImage &image, const QRect &part)
{
    QSet<QRgb> seen;
    const QRect inside = part.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += 4) {
        for (int x = inside.left(); x <= inside.right(); x += 4)
            seen.insert(image.pixel(x, y));
    }
    return seen.size();
}

// How many of every 4th pixel of a part differ between two grabs.
int changed(const QImage &a, const QImage &b, const QRect &part)
{
    const QRect inside = part.intersected(a.rect()).intersected(b.rect());
    int differ = 0;
    for (int y = inside.top(); y <= inside.bottom(); y += 4) {
        for (int x = inside.left(); x <= inside.right(); x += 4) {
            if (a.pixel(x, y) != b.pixel(x, y))
                ++differ;
        }
    }
    return differ;
}
} // namespace

// The all-in-one program as scripts/run.sh starts it, on a real X display
// of the test's own with Mesa's software renderer: the 3D demo, a profile
// whose first desktop fills the screen and reopens the visualiser, the
// playbacks and the manual control at the login, the shipped library in
// the working directory. The operator logs in and takes the last show; the
// visualiser draws the stage and follows a construct's axis, a hoist and a
// tree cue on a playback as they move the loads.
class Demo3DDisplayTest : public QObject
{
    Q_OBJECT

    ServerProgramProfile m_profile{ServerProgramProfile::Program::AllInOne};
    QProcess m_program;
    QString m_shot;
    QByteArray m_output;

    QByteArray output()
    {
        m_output += m_program.readAllStandardError();
        return m_output.right(4000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariable("DISPLAY").isEmpty());
        QFile demo(TestEnv::sourceDir() + "/resources/demo/demo3d.kx");
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QVERIFY(m_profile.create(demo.readAll()));
        {
            QSettings settings(m_profile.settingsFile(), QSettings::IniFormat);
            settings.setValue("appsettings/default", "{\"window-mode\": \"desktop\"}");
        }
        QByteArray stored;
        QVERIFY(runTool(programFolder() + "/tarvel_first_desktop", {m_profile.settingsFile()}, &stored));
        QVERIFY2(stored.contains("window/brxfull/0: 0 0 1920 1080"), stored.constData());
        QVERIFY2(stored.contains("Last logged out"), stored.constData());
        // A second run keeps what is stored.
        QVERIFY(runTool(programFolder() + "/tarvel_first_desktop", {m_profile.settingsFile()}, &stored));
        QCOMPARE(stored, QByteArray());
        QVERIFY(!screenshotFolder().isEmpty());
        m_shot = screenshotFolder() + "/demo3d_xvfb.png";
    }

    void visualiserFollowsTheHoists()
    {
        const quint16 port = TestEnv::freeTcpPort(kDisplayAddress);
        QProcessEnvironment environment = m_profile.environment(kDisplayAddress, port);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        m_program.setProcessEnvironment(environment);
        m_program.setWorkingDirectory(TestEnv::sourceDir() + "/resources");
        m_program.start(m_profile.executable(), QStringList());
        QVERIFY(m_program.waitForStarted(30000));

        RawShowClient client;
        QTRY_VERIFY2_WITH_TIMEOUT(client.connectTo(kDisplayAddress, port, 2000), output().constData(), 90000);
        // The desktop fills the display and settles with its login window.
        QVERIFY2(runTool(programFolder() + "/tarvel_grab", {"--wait", "90", m_shot}), output().constData());

        // The operator logs in (the login window in the middle of the
        // desktop: its user name field, then the password field).
        const QString password = SystemConfig::global().adminPassword();
        QVERIFY(xdotool({"mousemove", "960", "537", "click", "1"}));
        QVERIFY(xdotool({"key", "ctrl+a"}));
        QVERIFY(xdotool({"type", "--delay", "20", "admin"}));
        QVERIFY(xdotool({"key", "Tab", "ctrl+a"}));
        QVERIFY(xdotool({"type", "--delay", "20", password}));
        QVERIFY(xdotool({"key", "Return"}));

        // The show wizard of the first login, in the middle of the desktop:
        // "Last Show" reopens the profile's layout.
        QTRY_VERIFY2_WITH_TIMEOUT(wizardShown(grabDisplay(m_shot)), output().constData(), 30000);
        QVERIFY(xdotool({"mousemove", "959", "687", "click", "1"}));

        // The visualiser draws the stage: far more than one flat colour.
        // (Each grab waits a second first; the waits are bounded by the clock.)
        QImage before;
        QVERIFY2(TestEnv::waitByClock(
                     [&] {
                         QTest::qWait(1000);
                         before = grabDisplay(m_shot);
                         return !wizardShown(before) && colours(before, kVisualiserView) > 40;
                     },
                     60000, 1),
                 output().constData());
        QVERIFY(saveDisplay(before, QStringLiteral("demo3d_xvfb_stage")));
        // A stage at rest draws the same picture again.
        QCOMPARE(changed(before, grabDisplay(m_shot), kVisualiserView), 0);

        // The back end as a second station of the administrator sees it.
        AppProperties signerSettings;
        Access signer(&signerSettings, true);
        signer.logIn(QStringLiteral("admin"), password);
        const QJsonObject access = signer.credentialsToJson();
        client.send(QJsonObject{{"access", access}, {"force-view", false}});
        QVERIFY(client.waitFor([&client] { return !client.withKey("access-credentials").isEmpty(); }, 30000));
        const auto send = [&](const QString &command, const QJsonObject &data) {
            client.clear();
            client.send(
                QJsonObject{{"access", access},
                            {"force-view", false},
                            {"commands", QJsonArray{QJsonObject{{"command", command}, {"data", data}}}}});
            if (!client.waitFor([&client] { return !client.withKey("access-credentials").isEmpty(); }, 30000))
                return QByteArray("no reply");
            const QJsonObject reply = client.withKey("access-credentials").last();
            return reply.contains("access-error") ? QJsonDocument(reply).toJson() : QByteArray();
        };
        const auto changesFrom = [&](const QImage &from, const QString &name) {
            QImage now;
            QVERIFY2(TestEnv::waitByClock(
                         [&] {
                             QTest::qWait(1000);
                             now = grabDisplay(m_shot);
                             return changed(from, now, kVisualiserView) > 20;
                         },
                         40000, 1),
                     output().constData());
            QVERIFY(saveDisplay(now, name));
        };
        // Until the picture has stopped changing (the last move over).
        QImage still;
        const auto settles = [&] {
            still = grabDisplay(m_shot);
            QVERIFY2(TestEnv::waitByClock(
                         [&] {
                             QTest::qWait(1000);
                             const QImage next = grabDisplay(m_shot);
                             const bool same = changed(still, next, kVisualiserView) == 0;
                             still = next;
                             return same;
                         },
                         40000, 1),
                     output().constData());
        };

        // Hoist 3 lifts the box load through its construct's Z axis: the
        // picture changes while it moves.
        QCOMPARE(send("construct-axis-move", QJsonObject{{"uuid", kBoxLoad},
                                                         {"type", "z"},
                                                         {"position", 5000},
                                                         {"speed", 1000},
                                                         {"accel", 1000},
                                                         {"decel", 1000}}),
                 QByteArray());
        changesFrom(before, QStringLiteral("demo3d_xvfb_moving"));
        if (QTest::currentTestFailed())
            return;

        // Once the box is up, Hoist 4 itself moves (as from the manual
        // control): the drum it carries follows.
        settles();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(send("device-move", QJsonObject{{"uuid", kHoist4},
                                                 {"driver-uuid", "AAAAAAAAAAAAAAAAAAAAAA=="},
                                                 {"position", 4000},
                                                 {"speed", 1000},
                                                 {"accel", 1000},
                                                 {"decel", 1000}}),
                 QByteArray());
        changesFrom(still, QStringLiteral("demo3d_xvfb_hoist"));
        if (QTest::currentTestFailed())
            return;

        // Playback 1 plays its tree cue: the truss and the border fly out.
        settles();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(send("playback-play", QJsonObject{{"playback", 1}}), QByteArray());
        changesFrom(still, QStringLiteral("demo3d_xvfb_cue"));
    }

    void cleanupTestCase()
    {
        if (m_program.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_program.processId()), SIGTERM);
        QVERIFY(m_program.waitForFinished(90000));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);
    }
};

QTEST_MAIN(Demo3DDisplayTest)
#include "tst_demo3ddisplay.moc"
