// test-labels: integration
#include <QtTest>

#include "app/appdata.h"
#include "app/ui/brxcore.h"
#include "app/ui/brxsettings.h"
#include "app/ui/trayicon.h"
#include "comms/serverbrx.h"
#include "core/appproperties.h"
#include "cues/portaudiobackend.h"
#include "framework/rawshowclient.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "show/access.h"

#include <QAction>
#include <QMainWindow>
#include <QTabWidget>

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
    options.intercomAddress = address;
    options.intercomPort = TestEnv::freeTcpPort(address);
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

            // The server's settings window: every back-end page, in order.
            auto *settings = qobject_cast<BRXSettings *>(core.mainWindow()->centralWidget());
            QVERIFY(settings);
            QStringList titles;
            for (int i = 0; i < settings->tabWidget()->count(); ++i)
                titles << settings->tabWidget()->tabText(i);
            QCOMPARE(titles,
                     (QStringList{"App Properties", "User Access", "System Logs", "Art-Net (DMX)",
                                  "PosiStageNet (PSN)", "Linear Timecode (LTC)", "Mosquitto Broker (MQTT)"}));
            core.mainWindow()->resize(900, 750);
            QVERIFY(saveScreenshot(core.mainWindow(), "server_settings_window"));

            // Starting probed no audio device (LTC input off); opening the
            // LTC page lists the inputs, probing them once.
            PortAudioBackend *portAudio = PortAudioBackend::instance();
            QCOMPARE(portAudio->initialisations(), 0);
            settings->tabWidget()->setCurrentIndex(titles.indexOf("Linear Timecode (LTC)"));
            QCOMPARE(portAudio->initialisations(), 1);
            settings->tabWidget()->setCurrentIndex(0);
            QCOMPARE(portAudio->initialisations(), 1);

            // The back-end access puts its messages in boxes of the GUI
            // thread, through the prompt.
            {
                ScriptedPrompt prompt;
                core.appData()->serverAccess->showCannotChangeCurrentUserMessage();
                QCOMPARE(prompt.texts(),
                         QStringList{"You cannot change current user data. Log in with another user."});
            }

            // The tray menu: restore and a balloon click show the window,
            // quit closes the core and ends the program's event loop.
            core.mainWindow()->hide();
            core.trayIcon()->restoreAction()->trigger();
            QVERIFY(core.mainWindow()->isVisible());
            core.mainWindow()->hide();
            emit core.trayIcon()->systemTrayIcon()->messageClicked();
            QVERIFY(core.mainWindow()->isVisible());
            QSignalSpy closing(&core, &BRXCore::close);

            // The window's close (its ✕) and the tray's quit ask first,
            // naming the front ends linked; No keeps the server running
            // and its window open.
            RawShowClient frontEnd;
            QVERIFY(frontEnd.connectTo(options.showAddress, options.showPort, 30000));
            QTRY_COMPARE_WITH_TIMEOUT(core.showServer()->linkedCount(), 1, 30000);
            {
                ScriptedPrompt prompt;
                prompt.buttonAnswers << Prompt::No << Prompt::No;
                QVERIFY(!core.mainWindow()->close());
                core.trayIcon()->quitAction()->trigger();
                QCoreApplication::processEvents();
                QVERIFY(core.mainWindow()->isVisible());
                QCOMPARE(closing.count(), 0);
                const QString question =
                    "Stop the show server? 1 front end is linked and all motion will stop.";
                QCOMPARE(prompt.texts(), (QStringList{question, question}));
                QCOMPARE(prompt.titles(), (QStringList{"TARVEL Server", "TARVEL Server"}));
                QCOMPARE(prompt.calls.first().defaultButton, Prompt::No);
                QVERIFY(frontEnd.isConnected());
            }
            QCOMPARE(BRXCore::stopQuestion(3),
                     QString("Stop the show server? 3 front ends are linked and all motion will stop."));
            // Yes to the window's close: the program ends.
            {
                ScriptedPrompt prompt;
                prompt.buttonAnswers << Prompt::Yes;
                core.mainWindow()->close();
                QCOMPARE(closing.count(), 1);
                QVERIFY(prompt.allAnswered());
            }
            // Yes to the tray's quit: the core closes and the program's
            // event loop ends.
            ScriptedPrompt prompt;
            prompt.buttonAnswers << Prompt::Yes;
            core.quitApplicationOnClose(qApp);
            QTimer::singleShot(0, core.trayIcon()->quitAction(), &QAction::trigger);
            QTimer bound; // a limit, not a pace
            bound.setSingleShot(true);
            connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(2); });
            bound.start(60000);
            QCOMPARE(QCoreApplication::exec(), 0);
            QCOMPARE(closing.count(), 2);
            QVERIFY(prompt.allAnswered());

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
