// test-display: xvfb
// test-labels: integration slow
// test-timeout: 400
#include <QtTest>

#include "framework/screenshot.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"
#include "framework/testwindowmanager.h"

#include <QImage>
#include <QProcess>
#include <QSettings>

#include <csignal>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.32.23"));
const QRect kScreen(0, 0, 1920, 1080);

bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit)
        return false;
    if (output)
        *output = tool.readAllStandardOutput();
    // tarvel_grab --wait: 2 when saved but the display never settled.
    return tool.exitCode() == 0 || (program.endsWith("tarvel_grab") && tool.exitCode() == 2);
}

// A field of the login window: rows holding a run of at least 200 white
// pixels, their right end, and whether a row that is not white bounds it
// above and below (the field's border is on the display).
struct Field
{
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    bool whole = false;
};

// The longest run of white pixels in a row, or an empty pair when it is
// shorter than 200 pixels.
QPair<int, int> whiteRun(const QImage &image, int y)
{
    int run = 0, best = 0, end = -1;
    for (int x = 0; x < image.width(); ++x) {
        run = image.pixel(x, y) == qRgb(255, 255, 255) ? run + 1 : 0;
        if (run > best) {
            best = run;
            end = x;
        }
    }
    return best >= 200 ? qMakePair(end + 1 - best, end) : QPair<int, int>(-1, -1);
}

QList<Field> fields(const QImage &image)
{
    QList<Field> found;
    for (int y = 0; y < image.height(); ++y) {
        const QPair<int, int> run = whiteRun(image, y);
        if (run.second < 0)
            continue;
        if (!found.isEmpty() && found.last().bottom == y - 1) {
            found.last().bottom = y;
            found.last().left = qMin(found.last().left, run.first);
            found.last().right = qMax(found.last().right, run.second);
        } else {
            found.append(Field{y, y, run.first, run.second, false});
        }
    }
    for (Field &field : found)
        field.whole = field.top > 0 && field.bottom < image.height() - 1;
    return found;
}

// The fields of a login window's height among them.
QList<Field> loginFields(const QImage &image)
{
    QList<Field> login;
    for (const Field &field : fields(image)) {
        if (field.bottom - field.top >= 12 && field.bottom - field.top <= 40)
            login.append(field);
    }
    return login;
}

// The login window in a grab, whole inside area: its user name and
// password fields (two fields of one width, one above the other, each
// whole) and, under them, its buttons (a band of rows that mostly differ
// from the background, ended by background). Says what it found otherwise.
QString loginWholeIn(const QImage &image, const QRect &area)
{
    const QList<Field> login = loginFields(image);
    if (login.size() != 2)
        return QStringLiteral("%1 login fields on the display").arg(login.size());
    if (qAbs(login[0].right - login[1].right) > 2)
        return QStringLiteral("the fields end at x %1 and %2").arg(login[0].right).arg(login[1].right);
    for (const Field &field : login) {
        if (!field.whole || !area.contains(QPoint(field.right, field.bottom + 1)) ||
            !area.contains(QPoint(field.right, field.top - 1)))
            return QStringLiteral("a field (y %1 .. %2) is cut").arg(field.top).arg(field.bottom);
    }
    const QRgb background = image.pixel(login[1].right + 30, login[1].bottom + 5);
    const int left = login[1].left;
    const auto buttonRow = [&](int y) {
        int differ = 0;
        for (int x = left; x <= login[1].right; x += 4)
            differ += image.pixel(x, y) != background ? 1 : 0;
        return differ * 2 > (login[1].right - left) / 4;
    };
    int y = login[1].bottom + 2;
    const int last = qMin(area.bottom(), image.height() - 1);
    while (y <= last && y < login[1].bottom + 80 && !buttonRow(y))
        ++y;
    const int bandTop = y;
    while (y <= last && buttonRow(y))
        ++y;
    if (bandTop >= login[1].bottom + 80 || y > last || y - bandTop < 10)
        return QStringLiteral("no whole buttons under the password field (band y %1 .. %2)")
            .arg(bandTop)
            .arg(y);
    return QString();
}
} // namespace

// First windows under a real window manager (openbox) on the test's own
// display: the skin's frame with its title bar lies inside the screen, and
// the login window inside the skin is whole, for the all-in-one program on
// the first desktop scripts/run.sh stores and for the client program on a
// fresh profile.
class FirstWindowFramesTest : public QObject
{
    Q_OBJECT

    TestWindowManager m_windowManager;

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariable("DISPLAY").isEmpty());
        QVERIFY(!screenshotFolder().isEmpty());
        QVERIFY2(m_windowManager.start(), qPrintable(m_windowManager.errorString()));
    }

    void firstWindowInsideTheScreen_data()
    {
        QTest::addColumn<int>("program");
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("shot");
        QTest::newRow("all-in-one, run.sh's first desktop")
            << int(ServerProgramProfile::Program::AllInOne) << "tarvel"
            << "firstwindow_wm_allinone";
        QTest::newRow("client, fresh profile")
            << int(ServerProgramProfile::Program::Client) << "tarvel_client"
            << "firstwindow_wm_client";
    }
    void firstWindowInsideTheScreen()
    {
        QFETCH(int, program);
        QFETCH(QString, instance);
        QFETCH(QString, shot);
        const auto kind = ServerProgramProfile::Program(program);
        ServerProgramProfile profile(kind);
        const QString folder = QCoreApplication::applicationDirPath();
        if (kind == ServerProgramProfile::Program::AllInOne) {
            QFile demo(TestEnv::sourceDir() + "/resources/demo/demo3d.kx");
            QVERIFY(demo.open(QIODevice::ReadOnly));
            QVERIFY(profile.create(demo.readAll()));
            {
                QSettings settings(profile.settingsFile(), QSettings::IniFormat);
                settings.setValue("appsettings/default", "{\"window-mode\": \"desktop\"}");
            }
            // As run.sh does, on the display the program opens on (the
            // window manager's available area).
            QByteArray stored;
            QVERIFY(runTool(folder + "/tarvel_first_desktop", {profile.settingsFile()}, &stored));
            QVERIFY2(stored.contains("window/brxfull/0: 0 0 1920 1080"), stored.constData());
        } else {
            QVERIFY(profile.create(QByteArray()));
            QVERIFY(profile.setLinkIp(kAddress));
        }

        QProcess running;
        QProcessEnvironment environment = profile.environment(kAddress, TestEnv::freeTcpPort(kAddress));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        running.setProcessEnvironment(environment);
        running.setWorkingDirectory(TestEnv::sourceDir() + "/resources");
        running.start(profile.executable(), QStringList());
        QVERIFY(running.waitForStarted(30000));
        // What the program wrote (kept: a failure message reads it again).
        QByteArray written;
        const auto output = [&running, &written] {
            written += running.readAllStandardError();
            return written.right(3000);
        };

        // The desktop with its login window, settled (the splash screen,
        // a window of the program too, gone).
        const QString file = screenshotFolder() + "/" + shot + ".png";
        QTRY_VERIFY2_WITH_TIMEOUT(!TestWindowManager::programWindows(instance).isEmpty(),
                                  output().constData(), 90000);
        QVERIFY2(runTool(folder + "/tarvel_grab", {"--wait", "90", file}), output().constData());

        // The skin: the program's largest window.
        QSize client;
        for (qulonglong window : TestWindowManager::programWindows(instance)) {
            const QSize size = TestWindowManager::windowSize(window);
            if (size.width() * qint64(size.height()) > client.width() * qint64(client.height()))
                client = size;
        }
        QVERIFY2(!client.isEmpty(), output().constData());
        const QRect frame = TestWindowManager::frameAround(client);
        const QString figures = QStringLiteral("window %1 x %2, frame %3 x %4 at (%5, %6)")
                                    .arg(client.width())
                                    .arg(client.height())
                                    .arg(frame.width())
                                    .arg(frame.height())
                                    .arg(frame.x())
                                    .arg(frame.y());
        qInfo().noquote() << figures;
        // Framed: a title bar and borders around the window.
        QVERIFY2(frame.width() > client.width() && frame.height() > client.height(), qPrintable(figures));
        QVERIFY2(kScreen.contains(frame), qPrintable(figures));
        // A first window uses the screen (not a small window in a corner).
        QVERIFY2(frame.width() >= kScreen.width() - 2 && frame.height() >= kScreen.height() - 2,
                 qPrintable(figures));

        // A slow machine (or a sanitized build) may draw the login window
        // after the display first settled: grabbed again until it is there.
        QImage image(file);
        QCOMPARE(image.size(), kScreen.size());
        QString login = loginWholeIn(image, frame);
        TestEnv::waitByClock(
            [&] {
                if (login.isEmpty())
                    return true;
                if (!runTool(folder + "/tarvel_grab", {file}))
                    return false;
                image = QImage(file);
                login = loginWholeIn(image, frame);
                return login.isEmpty();
            },
            60000, 1000);
        QVERIFY2(login.isEmpty(), qPrintable(login + "; " + figures));
        // The check sees a login window cut under its password field.
        int lowest = 0;
        for (const Field &field : loginFields(image))
            lowest = qMax(lowest, field.bottom);
        QVERIFY(!loginWholeIn(image, frame.adjusted(0, 0, 0, lowest + 10 - frame.bottom())).isEmpty());

        ::kill(pid_t(running.processId()), SIGTERM);
        QVERIFY(running.waitForFinished(90000));
        QCOMPARE(running.exitStatus(), QProcess::NormalExit);
    }

    void cleanupTestCase() { m_windowManager.stop(); }
};

QTEST_MAIN(FirstWindowFramesTest)
#include "tst_firstwindowframes.moc"
