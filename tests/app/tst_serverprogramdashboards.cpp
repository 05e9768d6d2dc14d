// test-labels: integration slow
// test-timeout: 300
#include <QtTest>

#include "core/utils.h"
#include "framework/rawshowclient.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <csignal>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.25.7"));

} // namespace

// The server program has no dashboards: its show documents build no data
// manager, so with a show of indicators loaded no data-manager thread runs.
class ServerProgramDashboardsTest : public QObject
{
    Q_OBJECT
private slots:
    void noDataManagerThread()
    {
        // The show starts from the demo file, so the server loads a full document with only two
        // parts changed below.
        QFile demo(TestEnv::sourceDir() + "/resources/demo/demo.kx");
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QJsonObject show = QJsonDocument::fromJson(demo.readAll()).object();
        // toObject() returns a copy, so the changed settings have to be inserted back into the
        // show.
        QJsonObject settings = show.value("show_settings").toObject();
        settings.insert("logic-module", true);
        show.insert("show_settings", settings);
        const QJsonObject indicator{{"name", "Tank"}, {"uuid", Utils::uuidToText(QUuid::createUuid())}};
        // insert() replaces an existing panel_display, leaving this one indicator as its whole
        // content.
        show.insert("panel_display", QJsonObject{{"indicators", QJsonArray{indicator}}});
        ServerProgramProfile profile;
        QVERIFY(profile.create(QJsonDocument(show).toJson()));
        const quint16 port = TestEnv::freeTcpPort(kAddress);

        // Declared after profile, so it is destroyed first. A failed check returns early, and the
        // QProcess destructor then kills a server that is still running.
        QProcess server;
        server.setProcessEnvironment(profile.environment(kAddress, port));
        server.start(ServerProgramProfile::programPath(), QStringList());
        QVERIFY(server.waitForStarted(30000));
        RawShowClient client;
        QElapsedTimer clock;
        clock.start();
        bool connected = false;
        // A started process may not be listening yet, so refused attempts are repeated. An attempt
        // begun just before 60 s can still use its own 5 s.
        while (!connected && clock.elapsed() < 60000) {
            connected = client.connectTo(kAddress, port, 5000);
            if (!connected)
                QTest::qWait(200);
        }
        QVERIFY2(connected, server.readAllStandardError().right(3000).constData());

        // The back end is up with its show: its threads are all there.
        const QStringList names = TestEnv::threadNames(server.processId());
        // An empty or failed thread listing would pass the next check without proving anything, so
        // more than two names are required first.
        QVERIFY2(names.size() > 2, qPrintable(names.join(", ")));
        QVERIFY2(!names.contains("DbvDataManager"), qPrintable(names.join(", ")));

        ::kill(pid_t(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(90000));
        QCOMPARE(server.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(ServerProgramDashboardsTest)
#include "tst_serverprogramdashboards.moc"
