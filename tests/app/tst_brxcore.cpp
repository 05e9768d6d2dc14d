// test-labels: integration
#include <QtTest>

#include "app/appdata.h"
#include "app/ui/brxcore.h"
#include "app/ui/trayicon.h"
#include "comms/serverbrx.h"
#include "core/appproperties.h"
#include "framework/testenv.h"

#include <QMainWindow>

namespace {
// Every socket of the back end on free ports of one loopback address.
BRXCore::Options loopbackOptions(const QHostAddress &address)
{
    BRXCore::Options options;
    options.showAddress = address;
    options.showPort = TestEnv::freeTcpPort(address);
    options.announceAddress = address;
    options.announcePort = TestEnv::freeUdpPort(address);
    options.artNetPort = TestEnv::freeUdpPort(address);
    return options;
}
} // namespace

// The server build of the core object, in the test's own process.
class BRXCoreTest : public QObject
{
    Q_OBJECT
private slots:
    void serverBuildWindowTrayAndShutDownOrder()
    {
        BRXCore::Options options = loopbackOptions(QHostAddress("127.0.23.2"));
        options.startWaitMs = 200;
        QStringList order;
        {
            BRXCore core(options, nullptr);
            QVERIFY(core.isStarted());
            QCOMPARE(core.mainWindow()->windowTitle(), QString("TARVEL Server 1.5.25"));
            QVERIFY(core.mainWindow()->isVisible());
            QVERIFY(core.appData()->serverAccess);
            QVERIFY(core.appData()->logger());
            QVERIFY(core.appData()->artNetServer());
            QVERIFY(core.appData()->mediaClient());
            QVERIFY(!core.appData()->access()); // no front end in the server
            QTRY_VERIFY_WITH_TIMEOUT(core.showServer()->isListening(), 30000);

            core.mainWindow()->hide();
            emit core.trayIcon()->trayRestore();
            QVERIFY(core.mainWindow()->isVisible());
            core.mainWindow()->hide();
            emit core.trayIcon()->trayMessageClicked();
            QVERIFY(core.mainWindow()->isVisible());
            QSignalSpy closing(&core, &BRXCore::close);
            emit core.trayIcon()->trayQuit();
            QCOMPARE(closing.count(), 1);

            core.afterFinalBackup = [&order, &core](bool written) {
                order << (written ? "backup written" : "backup failed");
                order << (core.serverShow() ? "show alive" : "show gone");
            };
        }
        QCOMPARE(order, QStringList({"backup written", "show alive"}));
    }

    void backEndFailingToStartIsReported()
    {
        // A back end that is not ready within the limit: the core says so
        // instead of waiting forever (a zero limit makes any build late).
        BRXCore::Options options = loopbackOptions(QHostAddress("127.0.23.3"));
        options.startWaitMs = 0;
        options.readyPollMs = 10;
        options.readyTimeoutMs = 0;
        BRXCore core(options, nullptr);
        if (core.isReady() && core.isStarted())
            QSKIP("the back end was ready before the first look");
        QVERIFY(!core.isStarted());
        QVERIFY(!core.mainWindow());
        // The worker still ends in order once it is built.
    }
};

QTEST_MAIN(BRXCoreTest)
#include "tst_brxcore.moc"
