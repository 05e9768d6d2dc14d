#include "app/ui/brxcore.h"

#include "app/appdata.h"
#include "app/programstart.h"
#include "app/trackinghandler.h"
#include "app/ui/brxsettings.h"
#include "app/ui/messageboxaccessnotifier.h"
#include "app/ui/trayicon.h"
#include "comms/artdmxcommand.h"
#include "comms/artnetserver.h"
#include "comms/mediaclient.h"
#include "comms/mediaserver.h"
#include "comms/serverbrx.h"
#include "core/appproperties.h"
#include "core/version.h"
#include "cues/timecodes.h"
#include "motion/items.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QSplashScreen>
#include <QTimer>

BRXCore::BRXCore(QObject *parent) : BRXCore(Options(), parent) {}

BRXCore::BRXCore(const Options &options, QObject *parent)
    : QThread(parent), m_options(options), m_accessNotifier(std::make_unique<MessageBoxAccessNotifier>())
{
    QSplashScreen splash(
        QPixmap(QCoreApplication::applicationDirPath() + QStringLiteral("/images/splash.png")));
    splash.show();
    QCoreApplication::processEvents();
    QThread::currentThread()->setPriority(QThread::NormalPriority);

    m_guiHolder = new QObject;
    m_appProperties = new AppProperties(m_guiHolder);
    m_appData = new AppData(m_appProperties, m_guiHolder);
    qDebug().noquote() << ProgramStart::versionLine();
    qDebug() << "@Core Created in working thread:" << QThread::currentThreadId();

    start(QThread::HighestPriority);
    // The GUI thread handles no events while the back end is built.
    QElapsedTimer waited;
    waited.start();
    QThread::msleep(ulong(m_options.startWaitMs));
    while (!isReady()) {
        if (waited.elapsed() >= m_options.readyTimeoutMs)
            return;
        QThread::msleep(ulong(m_options.readyPollMs));
    }
    m_started = true;
    buildServerWindow();
    splash.finish(m_mainWindow);
    m_mainWindow->show();
    m_mainWindow->raise();
}

void BRXCore::buildServerWindow()
{
    m_mainWindow = new QMainWindow;
    m_mainWindow->setWindowTitle(QStringLiteral("TARVEL Server " TARVEL_VERSION_TEXT));
    m_trayIcon = new TrayIcon(m_mainWindow);
    m_mainWindow->setCentralWidget(new BRXSettings(m_appData, m_appProperties, m_mainWindow));
    connect(m_trayIcon, &TrayIcon::trayMessageClicked, m_mainWindow, &QWidget::show);
    connect(m_trayIcon, &TrayIcon::trayRestore, m_mainWindow, &QWidget::show);
    connect(m_trayIcon, &TrayIcon::trayQuit, this, &BRXCore::requestQuit);
}

BRXCore::~BRXCore()
{
    delete m_trayIcon;
    delete m_mainWindow;
    exit(0);
    while (isRunning())
        QThread::msleep(100);
    qDebug() << "@Core Closing App";
    delete m_appData;
    if (m_appProperties->debugConsole())
        QThread::msleep(5000);
    delete m_guiHolder; // the application settings, last
}

void BRXCore::quitApplicationOnClose(QCoreApplication *application)
{
    connect(this, &BRXCore::close, application,
            [application] { QTimer::singleShot(QuitDelayMs, application, &QCoreApplication::quit); });
}

bool BRXCore::event(QEvent *event)
{
    return QThread::event(event);
}

void BRXCore::run()
{
    qDebug() << "@Core Running from working thread:" << QThread::currentThreadId();
    startServer();
    m_ready.store(true, std::memory_order_release);
    exec();

    if (m_showServer) {
        const bool written = m_showServer->backupFile();
        if (afterFinalBackup)
            afterFinalBackup(written);
    }
    // The tracking sender is asked to quit and waited for; never terminated.
    if (m_mediaServer) {
        m_mediaServer->stop();
        m_mediaServer->wait();
    }
    delete m_showServer;
    delete m_broker;
    delete m_logger;
    delete m_serverAccess;
    delete m_artDmxCommand;
    delete m_artNetServer;
    delete m_trackingHandler;
    delete m_mediaClient;
    delete m_mediaServer;
    delete m_serverShow;
    delete m_workerHolder;
    m_showServer = nullptr;
    m_broker = nullptr;
    m_logger = nullptr;
    m_serverAccess = nullptr;
    m_artDmxCommand = nullptr;
    m_artNetServer = nullptr;
    m_trackingHandler = nullptr;
    m_mediaClient = nullptr;
    m_mediaServer = nullptr;
    m_serverShow = nullptr;
    m_workerHolder = nullptr;
    qDebug() << "@Core Stopping thread";
}

void BRXCore::startServer()
{
    qDebug() << "@Core Init Server";
    m_workerHolder = new QObject;
    AppProperties *settings = m_appProperties;
    m_broker = new MosquittoBroker(settings, m_workerHolder, m_options.broker);
    m_serverAccess = new Access(settings, false, m_workerHolder);
    // The pages call the back-end access from the GUI thread; its messages
    // are boxes there. The notifier outlives the access (see the header).
    m_serverAccess->setNotifier(m_accessNotifier.get());
    m_serverShow = new ShowData(0, settings->appId(), m_workerHolder);
    m_logger = new Logger(m_serverShow, settings, m_workerHolder);
    Items *items = m_serverShow->items();
    m_mediaServer = new MediaServer(items, false, settings, m_workerHolder);
    m_mediaClient = new MediaClient(m_workerHolder);
    connect(items, &Items::mediaClientReport, m_mediaClient, &MediaClient::socketInit);
    m_trackingHandler = new TrackingHandler(items, m_workerHolder);
    connect(m_mediaClient, &MediaClient::newData, m_trackingHandler, &TrackingHandler::newData);

    ServerBRX::Options serverOptions;
    serverOptions.listenAddress = m_options.showAddress;
    serverOptions.port = m_options.showPort;
    serverOptions.announceAddress = m_options.announceAddress;
    if (m_options.announcePort)
        serverOptions.announcePort = m_options.announcePort;
    m_showServer =
        new ServerBRX(m_serverShow, settings, m_serverAccess, m_logger, m_workerHolder, serverOptions);

    m_artNetServer = new ArtNetServer(m_workerHolder, m_options.artNetPort);
    m_artDmxCommand = new ArtDMXCommand(m_artNetServer, items, m_workerHolder);
    m_artDmxCommand->setAcceptedSources(settings->artNetSources());
    connect(settings, &AppProperties::artNetSourcesChanged, m_artDmxCommand,
            &ArtDMXCommand::setAcceptedSources, Qt::QueuedConnection);

    ServerBRX *server = m_showServer;
    Logger *logger = m_logger;
    connect(settings, &AppProperties::backupPathChanged, m_workerHolder,
            [server](const QString &path) { server->setCustomBackupPath(path); });
    connect(settings, &AppProperties::logPathChanged, m_workerHolder, [logger](const QString &path) {
        logger->setLogPath(path);
        logger->newCommandLogFile();
        logger->newInternalLogFile();
    });

    m_appData->init(m_mediaServer, m_serverAccess, m_logger, m_mediaClient, m_artNetServer, m_artDmxCommand,
                    m_serverShow->timecodes() ? m_serverShow->timecodes()->reader() : nullptr, m_broker,
                    nullptr);
    m_showServer->start();
}
