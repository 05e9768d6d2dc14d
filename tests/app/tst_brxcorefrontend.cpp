// test-labels: integration slow
// test-timeout: 300
#include <QtTest>

#include "app/appdata.h"
#include "app/ui/brxcore.h"
#include "app/ui/skinfactory.h"
#include "comms/clientbrx.h"
#include "comms/mediaserver.h"
#include "comms/radioclient.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QMainWindow>
#include <QProcess>

#include <csignal>

namespace {
const QHostAddress kAllInOneAddress(QStringLiteral("127.0.32.1"));
const QHostAddress kServerAddress(QStringLiteral("127.0.32.2"));
const QHostAddress kClientAddress(QStringLiteral("127.0.32.3"));

// The skins of these tests: bare windows that remember their index and
// the core's requests, and the order in which the core closed them.
class RecordingSkinFactory final : public SkinFactory
{
public:
    struct Skin
    {
        unsigned index = 0;
        QPointer<QMainWindow> window;
        Requests requests;
    };

    QMainWindow *createSkin(ClientBRX *client, AppProperties *, AppData *appData, ShowData *showData,
                            unsigned index, const Requests &requests) override
    {
        auto *window = new QMainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setProperty("skinIndex", index);
        skins.append({index, window, requests});
        lastClient = client;
        lastAppData = appData;
        lastShow = showData;
        return window;
    }
    void closeWithoutPrompt(QMainWindow *skin) override
    {
        closed << skin->property("skinIndex").toUInt();
        skin->close();
    }

    QList<unsigned> indexes() const
    {
        QList<unsigned> list;
        for (const Skin &skin : skins)
            list << skin.index;
        return list;
    }

    QList<Skin> skins;
    QList<unsigned> closed;
    ClientBRX *lastClient = nullptr;
    AppData *lastAppData = nullptr;
    ShowData *lastShow = nullptr;
};

// The debug output of the core while it lives (its traces).
QStringList g_traces;
QtMessageHandler g_previousHandler = nullptr;
void recordTrace(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.startsWith(QLatin1String("@Core")))
        g_traces << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// The application mode the next core reads (the settings of nobody
// logged in).
void storeAppMode(AppProperties::AppMode mode, int number)
{
    AppProperties settings;
    settings.setAppMode(mode);
    settings.setAppNumber(number);
    settings.setServerLastBackup(QString());
    settings.saveSettingsFile();
}

BRXCore::Options allInOneOptions(SkinFactory *factory)
{
    BRXCore::Options options;
    options.variant = ProgramVariant::AllInOne;
    options.skinFactory = factory;
    options.showAddress = kAllInOneAddress;
    options.showPort = TestEnv::freeTcpPort(kAllInOneAddress);
    options.announceAddress = kAllInOneAddress;
    options.announcePort = TestEnv::freeUdpPort(kAllInOneAddress);
    options.artNetPort = TestEnv::freeUdpPort(kAllInOneAddress);
    options.intercomAddress = kAllInOneAddress;
    options.intercomPort = TestEnv::freeTcpPort(kAllInOneAddress);
    options.startWaitMs = 200;
    options.linkRetryMs = 100;
    return options;
}
} // namespace

// The front-end half of the core object in the test's own process: the
// all-in-one build with skins of the test's own, and the client build
// linked to the server program.
class BRXCoreFrontEndTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        g_traces.clear();
        g_previousHandler = qInstallMessageHandler(recordTrace);
    }
    void cleanup() { qInstallMessageHandler(g_previousHandler); }

    // One skin whatever the number stored, but in multi-app; the skins get
    // the core's link and mirror, and the link reaches the back end of the
    // same process on its moved address.
    void skinsPerAppMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("number");
        QTest::addColumn<QList<unsigned>>("indexes");
        QTest::newRow("single-app, 3 stored") << int(AppProperties::SingleApp) << 3 << QList<unsigned>{0};
        QTest::newRow("full-screen, 3 stored") << int(AppProperties::FullScreen) << 3 << QList<unsigned>{0};
        QTest::newRow("multi-app, 3") << int(AppProperties::MultiApp) << 3 << QList<unsigned>{0, 1, 2};
        QTest::newRow("multi-app, 1") << int(AppProperties::MultiApp) << 1 << QList<unsigned>{0};
    }
    void skinsPerAppMode()
    {
        QFETCH(int, mode);
        QFETCH(int, number);
        QFETCH(QList<unsigned>, indexes);
        storeAppMode(AppProperties::AppMode(mode), number);
        RecordingSkinFactory factory;
        BRXCore core(allInOneOptions(&factory), nullptr);
        QVERIFY(core.isStarted());
        QCOMPARE(core.appData()->programVariant(), ProgramVariant::AllInOne);
        QCOMPARE(factory.indexes(), indexes);
        QCOMPARE(core.skinWindows().size(), indexes.size());
        for (QMainWindow *skin : core.skinWindows())
            QVERIFY(skin->isVisible());
        QCOMPARE(factory.lastClient, core.client());
        QCOMPARE(factory.lastAppData, core.appData());
        QCOMPARE(factory.lastShow, core.clientShow());
        QVERIFY(core.clientShow() != core.serverShow());
        QVERIFY(core.appData()->access());     // the front end's copy
        QVERIFY(core.appData()->serverAccess); // the back end's
        QVERIFY(core.appData()->access() != core.appData()->serverAccess);
        QVERIFY(!core.clientMediaServer());
        QTRY_VERIFY_WITH_TIMEOUT(core.client()->isConnected(), 30000);
        // The intercom reaches the back end of the same process on its
        // moved address, whatever the link address says.
        QVERIFY(core.radioServer());
        QCOMPARE(core.appData()->radioServer(), core.radioServer());
        QTRY_VERIFY_WITH_TIMEOUT(core.appData()->radioClient()->isConnected(), 30000);
        QVERIFY(g_traces.indexOf("@Core Init Server") >= 0);
        QVERIFY(g_traces.indexOf("@Core Init Client") > 0);
    }

    // "Add" opens one more skin, also a sixth, and stores the number kept
    // within 1..5; a skin closing itself stores what remains; a reload
    // closes every skin (last first), applies the theme's style sheet up
    // to its first NUL byte and opens the mode's skins again.
    void addCloseAndReload()
    {
        storeAppMode(AppProperties::MultiApp, 5);
        RecordingSkinFactory factory;
        BRXCore core(allInOneOptions(&factory), nullptr);
        QVERIFY(core.isStarted());
        AppProperties *settings = core.appProperties();
        QCOMPARE(factory.indexes(), (QList<unsigned>{0, 1, 2, 3, 4}));

        factory.skins.at(2).requests.addWindow();
        QCOMPARE(factory.indexes(), (QList<unsigned>{0, 1, 2, 3, 4, 5}));
        QCOMPARE(core.skinWindows().size(), 6);
        QVERIFY(core.skinWindows().last()->isVisible());
        QCOMPARE(settings->appNumber(), 5);

        const QList<int> stored{5, 4, 3, 2, 1, 1};
        for (int i = 0; i < stored.size(); ++i) {
            QMainWindow *last = core.skinWindows().last();
            factory.skins.first().requests.closeThis(last);
            QCOMPARE(core.skinWindows().size(), 5 - i);
            QCOMPARE(settings->appNumber(), stored.at(i));
        }
        QCOMPARE(factory.closed, (QList<unsigned>{5, 4, 3, 2, 1, 0}));

        QTemporaryDir themes;
        QFile theme(themes.filePath("Dark.qss"));
        QVERIFY(theme.open(QIODevice::WriteOnly));
        theme.write(QByteArray("QMainWindow { color: red; }\0QWidget { color: blue; }", 52));
        theme.close();
        settings->loadThemes(themes.path());
        settings->setTheme("Dark");
        settings->setAppNumber(2);
        factory.skins.clear();
        factory.closed.clear();
        // One skin open again, then the reload.
        core.openSkinWindow(0);
        emit settings->doAppReload();
        QCOMPARE(factory.closed, QList<unsigned>{0});
        QCOMPARE(factory.indexes(), (QList<unsigned>{0, 0, 1}));
        QCOMPARE(core.skinWindows().size(), 2);
        QCOMPARE(qApp->styleSheet(), QString("QMainWindow { color: red; }"));
        qApp->setStyleSheet(QString());

        // A skin gone by itself no longer counts: the next one takes its
        // index.
        delete core.skinWindows().last();
        factory.skins.first().requests.addWindow();
        QCOMPARE(factory.indexes().last(), 1u);
        QCOMPARE(core.skinWindows().size(), 2);
        QCOMPARE(settings->appNumber(), 2);
    }

    // The operator's close: the skins close last first, close() follows,
    // the event loop ends 250 ms later and the shut-down writes the final
    // backup before the back-end show goes.
    void closeAppClosesLastFirstThenEnds()
    {
        storeAppMode(AppProperties::MultiApp, 3);
        RecordingSkinFactory factory;
        QStringList order;
        {
            BRXCore core(allInOneOptions(&factory), nullptr);
            QVERIFY(core.isStarted());
            int closedAtSignal = -1;
            connect(&core, &BRXCore::close, this, [&] { closedAtSignal = factory.closed.size(); });
            core.quitApplicationOnClose(qApp);
            QElapsedTimer clock;
            QTimer::singleShot(0, this, [&] {
                clock.start();
                factory.skins.at(1).requests.closeApp();
            });
            QTimer bound; // a limit, not a pace
            bound.setSingleShot(true);
            connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(2); });
            bound.start(60000);
            QCOMPARE(QCoreApplication::exec(), 0);
            QVERIFY(clock.elapsed() >= BRXCore::QuitDelayMs);
            QCOMPARE(factory.closed, (QList<unsigned>{2, 1, 0}));
            QCOMPARE(closedAtSignal, 3);
            QVERIFY(core.skinWindows().isEmpty());
            core.afterFinalBackup = [&order, &core](bool written) {
                order << (written ? "backup written" : "backup failed");
                order << (core.serverShow() ? "show alive" : "show gone");
                order << (core.clientShow() ? "mirror alive" : "mirror gone");
            };
        }
        QCOMPARE(order, QStringList({"backup written", "show alive", "mirror gone"}));
        for (const RecordingSkinFactory::Skin &skin : factory.skins)
            QVERIFY(!skin.window); // deleted with the core at the latest
        QVERIFY(g_traces.contains("@Core Closing App"));
    }

    // A loop ended by a signal leaves skins open: the shut-down closes them
    // without the question before the link and the mirror go.
    void shutDownClosesOpenSkins()
    {
        storeAppMode(AppProperties::MultiApp, 2);
        RecordingSkinFactory factory;
        {
            BRXCore core(allInOneOptions(&factory), nullptr);
            QVERIFY(core.isStarted());
            QCOMPARE(core.skinWindows().size(), 2);
        }
        QCOMPARE(factory.closed, (QList<unsigned>{1, 0}));
        for (const RecordingSkinFactory::Skin &skin : factory.skins)
            QVERIFY(!skin.window);
    }

    // The client build against the server program: no worker and no back
    // end, its own tracking sender in client mode, the link at the address
    // setting; logged in as an operator it receives the demo show, and the
    // settings follow the login and the logout.
    void clientBuildAgainstTheServerProgram()
    {
        ServerProgramProfile profile(ServerProgramProfile::Program::Server);
        QFile demo(TestEnv::sourceDir() + "/resources/demo/demo.kx");
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QVERIFY(profile.create(demo.readAll()));
        QVERIFY(profile.addUser("operator", "op-pass-32", Access::Operator));
        const quint16 port = TestEnv::freeTcpPort(kServerAddress);
        QProcess server;
        const QProcessEnvironment environment = profile.environment(kServerAddress, port);
        const QString intercom = environment.value("TARVEL_INTERCOM_LISTEN");
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(profile.executable(), QStringList());
        QVERIFY(server.waitForStarted(30000));

        storeAppMode(AppProperties::SingleApp, 1);
        {
            AppProperties settings;
            settings.setLinkIp(kServerAddress.toString());
        }
        RecordingSkinFactory factory;
        {
            BRXCore::Options options;
            options.variant = ProgramVariant::Client;
            options.skinFactory = &factory;
            options.showPort = port;
            options.intercomPort = quint16(intercom.mid(intercom.lastIndexOf(':') + 1).toUInt());
            options.announceAddress = kClientAddress;
            options.announcePort = TestEnv::freeUdpPort(kClientAddress);
            options.linkRetryMs = 200;
            BRXCore core(options, nullptr);
            QVERIFY(core.isStarted());
            QVERIFY(!core.isRunning()); // no worker thread
            QVERIFY(!core.serverShow());
            QVERIFY(!core.appData()->serverAccess);
            QVERIFY(!core.appData()->logger());
            QCOMPARE(core.appData()->programVariant(), ProgramVariant::Client);
            QVERIFY(core.clientMediaServer());
            QCOMPARE(core.appData()->mediaServer(), core.clientMediaServer());
            QCOMPARE(factory.indexes(), QList<unsigned>{0});

            QTRY_VERIFY2_WITH_TIMEOUT(core.client()->isConnected(), server.readAll().right(2000).constData(),
                                      90000);
            // The intercom follows the link address to the server program.
            QTRY_VERIFY_WITH_TIMEOUT(core.appData()->radioClient()->isConnected(), 60000);
            core.appData()->access()->logIn("operator", "op-pass-32");
            QTRY_COMPARE_WITH_TIMEOUT(core.clientShow()->showSettings()->name(), QString("Demo"), 60000);
            QTRY_COMPARE_WITH_TIMEOUT(core.appData()->access()->accessType(), Access::Operator, 30000);
            // The settings follow the login: the operator's, then nobody's.
            QTRY_COMPARE_WITH_TIMEOUT(core.appProperties()->userName(), QString("operator"), 30000);
            core.appData()->access()->logIn(QString(), QString());
            QTRY_COMPARE_WITH_TIMEOUT(core.appData()->access()->accessType(), Access::NoAccess, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(core.appProperties()->userName(), QString(), 30000);
        }
        QVERIFY(g_traces.contains("@Core Init Client"));
        QVERIFY(!g_traces.contains("@Core Init Server"));
        QVERIFY(!g_traces.contains("@Core Closing App"));
        for (const QString &trace : qAsConst(g_traces))
            QVERIFY2(!trace.startsWith("@Core Created in working thread"), qPrintable(trace));

        ::kill(pid_t(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(60000));
        QCOMPARE(server.exitCode(), 0);
    }
};

QTEST_MAIN(BRXCoreFrontEndTest)
#include "tst_brxcorefrontend.moc"
