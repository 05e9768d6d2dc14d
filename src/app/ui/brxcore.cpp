/*
 * Brings the program up in two threads and takes it down again. The constructor makes the settings
 * and application data, starts the worker for variants with a back end and polls one atomic flag
 * until run() has built it, then goes on to the server window or to the front end with its skins.
 * Tracking data flows from the media client through the tracking handler to the back-end show's
 * items. A stop request ends in the close() signal, which quits the event loop once
 * quitApplicationOnClose() has connected it. The destructor then removes the front end, waits for
 * the worker to clean up after itself and deletes the settings last.
 */
#include "app/ui/brxcore.h"

#include "app/appdata.h"
#include "app/programstart.h"
#include "app/trackinghandler.h"
#include "app/ui/brxsettings.h"
#include "app/ui/dialogclientnotifier.h"
#include "app/ui/messageboxaccessnotifier.h"
#include "app/ui/skinfactory.h"
#include "app/ui/trayicon.h"
#include "comms/artdmxcommand.h"
#include "comms/artnetserver.h"
#include "comms/clientbrx.h"
#include "comms/intercom/radioserver.h"
#include "comms/mediaclient.h"
#include "comms/mediaserver.h"
#include "comms/radioclient.h"
#include "comms/serverbrx.h"
#include "core/appproperties.h"
#include "core/prompt.h"
#include "core/realtimescheduling.h"
#include "core/showsettings.h"
#include "core/version.h"
#include "cues/timecodes.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "platform/logcategories.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QMainWindow>
#include <QSplashScreen>
#include <QTimer>

// Takes over the sockets and the ready timeout alone. Variant, skin factory, start wait, poll
// period, broker and link retry keep their values, so it may run before or after those are set.
void BRXCore::Options::setEndpoints(const ProgramStart::Endpoints &endpoints)
{
    showAddress = endpoints.showAddress;
    showPort = endpoints.showPort;
    announceAddress = endpoints.announceAddress;
    announcePort = endpoints.announcePort;
    artNetPort = endpoints.artNetPort;
    intercomAddress = endpoints.intercomAddress;
    intercomPort = endpoints.intercomPort;
    readyTimeoutMs = endpoints.readyTimeoutMs;
}

BRXCore::BRXCore(QObject *parent) : BRXCore(Options(), parent) {}

// Blocks the GUI thread until the back end is ready or given up. The notifiers are made in the
// initialiser list because startServer() already installs the access notifier from the worker.
BRXCore::BRXCore(const Options &options, QObject *parent)
    : QThread(parent), m_options(options), m_accessNotifier(std::make_unique<MessageBoxAccessNotifier>()),
      m_clientNotifier(std::make_unique<DialogClientNotifier>())
{
    QSplashScreen splash(
        QPixmap(QCoreApplication::applicationDirPath() + QStringLiteral("/images/splash.png")));
    splash.show();
    // No event loop runs for the splash yet, so this single pass is its chance to be drawn before
    // the blocking wait below.
    QCoreApplication::processEvents();
    QThread::currentThread()->setPriority(QThread::NormalPriority);

    const ProgramVariant variant = m_options.variant;
    // Has no parent, so its lifetime is set by the destructor alone. Besides owning the GUI-side
    // objects it is the context of the reload connection and the guard for skin requests.
    m_guiHolder = new QObject;
    m_appProperties = new AppProperties(m_guiHolder);
    m_appData = variant == ProgramVariant::Server
                    ? new AppData(m_appProperties, m_guiHolder)
                    : new AppData(m_appProperties, AppData::FrontEnd, m_guiHolder);
    m_appData->setProgramVariant(variant);
    qCInfo(lcApp).noquote() << ProgramStart::versionLine();

    if (variant != ProgramVariant::Client) {
        qCDebug(lcApp) << "@Core Created in working thread:" << QThread::currentThreadId();
        // Set before the wait, so the destructor also ends a worker whose start was given up. The
        // options, settings and application data must be complete by now, because startServer()
        // reads them from the worker.
        m_workerStarted = true;
        start(QThread::HighestPriority);
        // The GUI thread handles no events while the back end is built.
        QElapsedTimer waited;
        // The clock includes the fixed first wait. With the defaults the flag is looked at after
        // about 2000 ms, then 2500, 3000 and so on; the first look that fails at 120000 ms or
        // later gives up. The flag is tested before the clock, so a back end that is ready on a
        // late look still counts.
        waited.start();
        QThread::msleep(ulong(m_options.startWaitMs));
        while (!isReady()) {
            if (waited.elapsed() >= m_options.readyTimeoutMs)
                return;
            QThread::msleep(ulong(m_options.readyPollMs));
        }
    }
    // Reached only when the wait succeeded or there was no back end to wait for; the early return
    // above leaves it false.
    m_started = true;
    // Every program ends through close() alone: the desktop programs once
    // their skins closed (the loop ends QuitDelayMs later), the server once
    // the operator agreed to stop it, or on a signal; never because the
    // last window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    if (variant == ProgramVariant::Server) {
        buildServerWindow();
        splash.finish(m_mainWindow);
        m_mainWindow->show();
        m_mainWindow->raise();
        return;
    }
    startClient();
    const QList<QMainWindow *> skins = skinWindows();
    if (!skins.isEmpty())
        splash.finish(skins.first());
}

void BRXCore::buildServerWindow()
{
    m_mainWindow = new QMainWindow;
    m_mainWindow->setWindowTitle(QStringLiteral("TARVEL Server " TARVEL_VERSION_TEXT));
    m_trayIcon = new TrayIcon(m_mainWindow);
    m_mainWindow->setCentralWidget(new BRXSettings(m_appData, m_appProperties, m_mainWindow));
    connect(m_trayIcon, &TrayIcon::trayMessageClicked, m_mainWindow, &QWidget::show);
    connect(m_trayIcon, &TrayIcon::trayRestore, m_mainWindow, &QWidget::show);
    connect(m_trayIcon, &TrayIcon::trayQuit, this, &BRXCore::askToStopServer);
    // The window is a plain QMainWindow, so its close event is caught by this filter instead of an
    // override. The window's close and the tray's quit thus meet in askToStopServer().
    m_mainWindow->installEventFilter(this);
}

// Exactly 1 gets the singular sentence. Other counts use the plural, so 0 reads "0 front ends are
// linked".
QString BRXCore::stopQuestion(int linkedFrontEnds)
{
    if (linkedFrontEnds == 1)
        return tr("Stop the show server? 1 front end is linked and all motion will stop.");
    return tr("Stop the show server? %1 front ends are linked and all motion will stop.")
        .arg(linkedFrontEnds);
}

void BRXCore::askToStopServer()
{
    // A second close or tray quit that arrives while the question is open ends here, so questions
    // do not stack up.
    if (m_askingToStop)
        return;
    m_askingToStop = true;
    const int linked = m_showServer ? m_showServer->linkedCount() : 0;
    const Prompt::Button answer =
        Prompt::instance()->question(m_mainWindow, QString::fromLatin1(StopQuestionTitle),
                                     stopQuestion(linked), Prompt::Yes | Prompt::No, Prompt::No);
    m_askingToStop = false;
    if (answer == Prompt::Yes)
        emit close();
}

bool BRXCore::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: while the window is being destroyed its children's
    // events still pass here, and the guard may not be read as a main
    // window then.
    if (event->type() == QEvent::Close && watched == m_mainWindow) {
        // The window goes with the program, never before it.
        event->ignore();
        askToStopServer();
        // Returning true keeps the event from the window itself, which therefore stays open
        // whatever the answer was.
        return true;
    }
    return QThread::eventFilter(watched, event);
}

void BRXCore::startClient()
{
    qCInfo(lcApp) << "@Core Init Client";
    AppProperties *settings = m_appProperties;
    // Made first, because the link, the show settings connection and the client-mode tracking
    // sender below all take it or its parts.
    m_clientShow = new ShowData(1, settings->appId(), m_guiHolder);

    ClientBRX::Options linkOptions;
    linkOptions.port = m_options.showPort;
    linkOptions.retryMs = m_options.linkRetryMs;
    if (m_options.variant == ProgramVariant::AllInOne) {
        linkOptions.allInOne = true;
        // A back end listening on every address is reached at 127.0.0.1.
        const QHostAddress listen = m_options.showAddress;
        // A specific listen address must be passed on, since a back end bound to it need not
        // answer on the loopback address. For the three wildcard forms localAddress keeps its
        // default.
        if (listen != QHostAddress::Any && listen != QHostAddress::AnyIPv4 && listen != QHostAddress::AnyIPv6)
            linkOptions.localAddress = listen;
    } else {
        linkOptions.allInOne = false;
        // Announcements are heard on every address unless the environment
        // moved them to one.
        if (m_options.announceAddress != QHostAddress::Broadcast)
            linkOptions.announceBindAddress = m_options.announceAddress;
        // Port 0 means "not moved" and leaves the default of the link's options in place.
        if (m_options.announcePort)
            linkOptions.announcePort = m_options.announcePort;
    }
    m_client = new ClientBRX(m_clientShow, settings, m_appData, m_guiHolder, linkOptions);
    // The notifier is only lent. It is a member of the core, and the destructor body deletes the
    // link before members are destroyed.
    m_client->setNotifier(m_clientNotifier.get());

    // The intercom: the all-in-one talks to its own back end (reached at
    // 127.0.0.1 when it listens on every address), the client program to
    // the configured server address.
    RadioClientConnection::Options radioOptions;
    radioOptions.port = m_options.intercomPort;
    if (m_options.variant == ProgramVariant::AllInOne) {
        const QHostAddress listen = m_options.intercomAddress;
        if (listen != QHostAddress::Any && listen != QHostAddress::AnyIPv4 && listen != QHostAddress::AnyIPv6)
            radioOptions.fixedAddress = listen.toString();
    } else {
        radioOptions.followLinkIp = true;
    }
    m_appData->startRadio(radioOptions);

    Access *access = m_appData->access();
    access->setNotifier(m_accessNotifier.get());
    // Losing access reloads the settings with a null user name; another status reloads them for
    // the name the access object holds at that moment.
    connect(access, &Access::loggedInStatus, [settings, access](Access::AccessType status) {
        settings->reloadForUser(status == Access::NoAccess ? QString() : access->userName());
    });
    ShowSettings *showSettings = m_clientShow->showSettings();
    connect(settings, &AppProperties::showPathChanged,
            [showSettings](const QString &path) { showSettings->setShowFolder(path); });
    Library *library = m_appData->library();
    connect(settings, &AppProperties::libraryExportPathChanged,
            [library](const QString &path) { library->setExportPath(path); });
    connect(settings, &AppProperties::doAppReload, m_guiHolder, [this] { interfaceStart(); });
    if (m_options.variant == ProgramVariant::Client) {
        m_clientMediaServer = new MediaServer(m_clientShow->items(), true, settings, m_guiHolder);
        m_appData->setMediaServer(m_clientMediaServer);
    }
    // Text that QFont cannot parse leaves the application font as it is. The same lambda serves
    // later reloadFont signals and the call below, which comes before interfaceStart() so that the
    // first skins open with the chosen font.
    auto applyFont = [settings] {
        QFont font;
        if (font.fromString(settings->appFont()))
            QApplication::setFont(font);
    };
    connect(settings, &AppProperties::reloadFont, applyFont);
    applyFont();
    interfaceStart();
}

QList<QMainWindow *> BRXCore::skinWindows() const
{
    QList<QMainWindow *> skins;
    // Entries turn null when a skin window is deleted elsewhere. They are skipped here but stay in
    // m_skins, so positions in the result can differ from positions there.
    for (const QPointer<QMainWindow> &skin : m_skins) {
        if (skin)
            skins << skin.data();
    }
    return skins;
}

void BRXCore::interfaceStart()
{
    closeAllSkins();
    QByteArray styleSheet;
    QFile theme(m_appProperties->themeFile());
    if (!m_appProperties->themeFile().isEmpty() && theme.open(QIODevice::ReadOnly)) {
        styleSheet = theme.readAll();
        // The style sheet ends at the first zero byte. If that byte is at position 40,
        // truncate(40) keeps the 40 bytes before it; without one the whole file is used.
        const int end = styleSheet.indexOf('\0');
        if (end >= 0)
            styleSheet.truncate(end);
    }
    // Also runs with an empty text when no theme is set or its file cannot be opened, which
    // removes the style sheet of the previous theme.
    qApp->setStyleSheet(QString::fromLatin1(styleSheet));
    // In multi-app mode the stored number is held within 1 to 5: 0 opens one skin, 3 opens three
    // and 8 opens five.
    const int count = m_appProperties->appMode() == AppProperties::MultiApp
                          ? qBound(1, m_appProperties->appNumber(), 5)
                          : 1;
    for (int index = 0; index < count; ++index)
        openSkinWindow(index);
}

QMainWindow *BRXCore::openSkinWindow(int index)
{
    SkinFactory *factory = m_options.skinFactory;
    if (!factory)
        return nullptr;
    // The requests come from skins, which the core closes before it goes;
    // the guard keeps a late request from reaching a core being destroyed.
    QPointer<QObject> guard(m_guiHolder);
    SkinFactory::Requests requests;
    requests.addWindow = [this, guard] {
        if (!guard)
            return;
        // A skin that went by itself no longer counts.
        m_skins.removeAll(QPointer<QMainWindow>());
        // Null entries must be gone first, because the list size serves as the new index. With two
        // skins open the new one gets index 2, and 3 is then stored as the app number. If no skin
        // could be made, the stored number is the old count.
        openSkinWindow(m_skins.size());
        m_appProperties->setAppNumber(m_skins.size());
    };
    requests.closeThis = [this, guard](QMainWindow *skin) {
        if (!guard)
            return;
        closeSkinWindow(skin);
        m_skins.removeAll(QPointer<QMainWindow>());
        // Closing the last skin stores 0, which interfaceStart() raises to 1 again.
        m_appProperties->setAppNumber(m_skins.size());
    };
    // Unlike closeThis, this leaves the app number alone, so ending the program with three skins
    // open does not count them down to 0.
    requests.closeApp = [this, guard] {
        if (guard)
            closeApp();
    };
    QMainWindow *skin =
        factory->createSkin(m_client, m_appProperties, m_appData, m_clientShow, unsigned(index), requests);
    if (!skin)
        return nullptr;
    m_skins.append(skin);
    skin->show();
    skin->raise();
    return skin;
}

void BRXCore::closeSkinWindow(QMainWindow *skin)
{
    // Runs backwards so that removing an entry does not shift those still to be visited. A null
    // skin matches the null entries: they are dropped and nothing is closed.
    for (int i = m_skins.size() - 1; i >= 0; --i) {
        if (m_skins.at(i) == skin)
            m_skins.removeAt(i);
    }
    if (skin && m_options.skinFactory)
        m_options.skinFactory->closeWithoutPrompt(skin);
}

void BRXCore::closeAllSkins()
{
    // Each skin leaves the list before it is closed and the list is read afresh on each turn, so
    // the loop holds no index or iterator that a change during closing could spoil.
    while (!m_skins.isEmpty()) {
        const QPointer<QMainWindow> skin = m_skins.takeLast();
        if (skin && m_options.skinFactory)
            m_options.skinFactory->closeWithoutPrompt(skin);
    }
}

void BRXCore::closeApp()
{
    closeAllSkins();
    emit close();
}

BRXCore::~BRXCore()
{
    // Skins still open (the loop ended by a signal, or a start given up)
    // close without the question; they delete themselves before the show
    // and the link they use go.
    closeAllSkins();
    // Deferred deletions normally wait for an event loop. They are carried out here so that skins
    // scheduled for deletion are gone before the link and the show are deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete m_client;
    m_client = nullptr;
    // The client-mode tracking sender reads the mirror's items: it stops
    // and waits for its thread before the mirror goes.
    delete m_clientMediaServer;
    m_clientMediaServer = nullptr;
    // Only the client variant put its own tracking sender into the application data, so only there
    // is the pointer to the object just deleted cleared.
    if (m_appData->mediaServer() && m_options.variant == ProgramVariant::Client)
        m_appData->setMediaServer(nullptr);
    delete m_clientShow;
    m_clientShow = nullptr;
    delete m_trayIcon;
    // The filter comes off first, so the events of the dying window no longer reach this object
    // while it is being destroyed. The pointer is null in programs without a server window.
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    delete m_mainWindow;
    if (m_workerStarted) {
        // This is QThread::exit(), which ends exec() in run(), not the C function. If the worker
        // has not reached exec() yet, that call returns at once, so a given-up start ends too. The
        // wait has no limit because the final backup is written during it, and the GUI thread
        // handles no events meanwhile.
        exit(0);
        while (isRunning())
            QThread::msleep(100);
        qCInfo(lcApp) << "@Core Closing App";
    }
    // Goes after the worker has ended and before its holder. Deleting a child detaches it from its
    // parent, so the holder does not delete it again. The settings must outlive the debugConsole()
    // test that follows.
    delete m_appData;
    if (m_appProperties->debugConsole())
        QThread::msleep(5000);
    delete m_guiHolder; // the application settings, last
}

void BRXCore::quitApplicationOnClose(QCoreApplication *application)
{
    // The application is the context, so the connection goes when it does. Without this call
    // close() quits nothing by itself.
    connect(this, &BRXCore::close, application,
            [application] { QTimer::singleShot(QuitDelayMs, application, &QCoreApplication::quit); });
}

bool BRXCore::event(QEvent *event)
{
    return QThread::event(event);
}

void BRXCore::run()
{
    qCDebug(lcApp) << "@Core Running from working thread:" << QThread::currentThreadId();
    RealtimeScheduling::applyShowThreadNice();
    startServer();
    // Must stay after startServer(). The release store pairs with the acquire load in isReady(): a
    // GUI thread that reads true also sees the back-end pointers written before it.
    m_ready.store(true, std::memory_order_release);
    exec();

    if (m_showServer) {
        // The event loop has ended but the objects still exist, so the backup has to be written
        // before the deletions below.
        const bool written = m_showServer->backupFile();
        // The operator's terminal says where the show of this run is kept.
        if (written)
            qCInfo(lcApp).noquote() << "@Core Final backup written:" << m_showServer->lastBackupPath();
        else
            qCWarning(lcApp) << "@Core The final backup could not be written; the system log says why";
        if (afterFinalBackup)
            afterFinalBackup(written);
    }
    // The tracking sender is asked to quit and waited for; never terminated.
    if (m_mediaServer) {
        m_mediaServer->stop();
        m_mediaServer->wait();
    }
    // Users go before what they use: the show server holds the show, access and logger, the DMX
    // command holds the Art-Net server, and the tracking handler holds the show's items. The show
    // therefore comes late, and the holder last.
    delete m_showServer;
    delete m_broker;
    // Its thread checks credentials with the back-end access: ended first.
    delete m_radioServer;
    delete m_logger;
    delete m_serverAccess;
    delete m_artDmxCommand;
    delete m_artNetServer;
    delete m_trackingHandler;
    delete m_mediaClient;
    delete m_mediaServer;
    delete m_serverShow;
    delete m_workerHolder;
    // Cleared because the getters can still be called from the GUI thread after the worker has
    // ended; they then return null instead of a dangling pointer.
    m_showServer = nullptr;
    m_broker = nullptr;
    m_logger = nullptr;
    m_radioServer = nullptr;
    m_serverAccess = nullptr;
    m_artDmxCommand = nullptr;
    m_artNetServer = nullptr;
    m_trackingHandler = nullptr;
    m_mediaClient = nullptr;
    m_mediaServer = nullptr;
    m_serverShow = nullptr;
    m_workerHolder = nullptr;
    qCDebug(lcApp) << "@Core Stopping thread";
}

void BRXCore::startServer()
{
    qCInfo(lcApp) << "@Core Init Server";
    // Created here and not in the constructor, because a QObject belongs to the thread that makes
    // it and its children must live in that same thread.
    m_workerHolder = new QObject;
    AppProperties *settings = m_appProperties;
    m_broker = new MosquittoBroker(settings, m_workerHolder, m_options.broker);
    m_serverAccess = new Access(settings, false, m_workerHolder);
    // The pages call the back-end access from the GUI thread; its messages
    // are boxes there. The notifier outlives the access (see the header).
    m_serverAccess->setNotifier(m_accessNotifier.get());
    m_serverShow = new ShowData(0, settings->appId(), m_workerHolder);
    m_logger = new Logger(m_serverShow, settings, m_workerHolder);
    m_radioServer = new RadioServer(settings, m_serverAccess, m_workerHolder, m_options.intercomAddress,
                                    m_options.intercomPort);
    Items *items = m_serverShow->items();
    m_mediaServer = new MediaServer(items, false, settings, m_workerHolder);
    m_mediaClient = new MediaClient(m_workerHolder);
    // Reports from the show's items open the media client's socket, and what it receives goes on
    // to the tracking handler, which was given the same items.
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
    // The current list is set directly; later changes are queued, because the settings emit from
    // the GUI thread while the command lives in the worker.
    m_artDmxCommand->setAcceptedSources(settings->artNetSources());
    connect(settings, &AppProperties::artNetSourcesChanged, m_artDmxCommand,
            &ArtDMXCommand::setAcceptedSources, Qt::QueuedConnection);

    ServerBRX *server = m_showServer;
    Logger *logger = m_logger;
    // The worker holder as context makes the lambda run in the worker thread. Without it the call
    // would run in the thread that emits the signal.
    connect(settings, &AppProperties::backupPathChanged, m_workerHolder,
            [server](const QString &path) { server->setCustomBackupPath(path); });
    connect(settings, &AppProperties::logPathChanged, m_workerHolder, [logger](const QString &path) {
        // The path is changed first, so both log files are started anew with the new path already
        // set.
        logger->setLogPath(path);
        logger->newCommandLogFile();
        logger->newInternalLogFile();
    });

    // Runs before the ready flag is set, so the GUI thread finds the application data filled in
    // once its wait ends. The timecode reader is null when the show has no timecodes.
    m_appData->init(m_mediaServer, m_serverAccess, m_logger, m_mediaClient, m_artNetServer, m_artDmxCommand,
                    m_serverShow->timecodes() ? m_serverShow->timecodes()->reader() : nullptr, m_broker,
                    m_radioServer);
    // Started last, after the signals are connected and the application data has its pointers.
    m_showServer->start();
}
