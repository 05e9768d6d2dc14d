#pragma once

#include "app/programstart.h"
#include "app/programvariant.h"
#include "logic/mosquittobroker.h"

#include <QHostAddress>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class Access;
class AppData;
class AppProperties;
class ArtDMXCommand;
class ArtNetServer;
class ClientBRX;
class DialogClientNotifier;
class Logger;
class MediaClient;
class MediaServer;
class MessageBoxAccessNotifier;
class QCoreApplication;
class RadioServer;
class ServerBRX;
class ShowData;
class SkinFactory;
class TrackingHandler;
class TrayIcon;

// The core object of the three programs. In the GUI thread it builds the
// application settings and data; the all-in-one and server programs build
// the back end (show server, back-end show, users, logs, tracking, Art-Net,
// MQTT broker) on its own worker thread. The server program then shows its
// settings window with a tray icon; the all-in-one and client programs
// build the front end (the mirror show and the client link) and open the
// skin windows through the skin factory the program hands in. At shut-down
// it closes the front end, then ends the worker, which writes a final
// backup and deletes every back-end object it built.
//
// Thread: built, used and destroyed in the GUI thread; run() and the
// back-end build run in the worker (this QThread). m_ready is the only
// value both threads write or read while the worker runs; the back-end
// pointers are written by the worker before m_ready and read by the GUI
// thread only after it saw m_ready (or after the worker ended). The client
// program starts no worker.
class BRXCore final : public QThread
{
    Q_OBJECT
public:
    // Which program, where the back end listens and how the front end is
    // built; the defaults are the production values of the server program.
    struct Options
    {
        ProgramVariant variant = ProgramVariant::Server;
        // The desktop programs' skins (not owned; must outlive the core).
        // Without one the front end opens no skin window.
        SkinFactory *skinFactory = nullptr;
        QHostAddress showAddress = QHostAddress::Any;
        quint16 showPort = 1025;
        QHostAddress announceAddress = QHostAddress::Broadcast;
        quint16 announcePort = 0; // 0: the protocol's own
        quint16 artNetPort = 6454;
        QHostAddress intercomAddress = QHostAddress::Any;
        quint16 intercomPort = 1026;
        int startWaitMs = 2000;      // the fixed wait before the first look at the ready flag
        int readyPollMs = 500;       // then one look per period
        int readyTimeoutMs = 120000; // until the start is given up
        MosquittoBroker::Options broker;
        // The front end's link: its retry period (ms).
        int linkRetryMs = 1000;

        // Takes the sockets and the start-up limit (see ProgramStart).
        void setEndpoints(const ProgramStart::Endpoints &endpoints);
    };

    explicit BRXCore(QObject *parent = nullptr);
    BRXCore(const Options &options, QObject *parent);
    ~BRXCore() override;

    // False when the back end did not report ready in time (nothing else is
    // built then; the caller reports it and ends).
    bool isStarted() const { return m_started; }
    ProgramVariant variant() const { return m_options.variant; }
    bool isReady() const { return m_ready.load(std::memory_order_acquire); }

    AppProperties *appProperties() const { return m_appProperties; }
    AppData *appData() const { return m_appData; }
    // Server program: the settings window.
    QMainWindow *mainWindow() const { return m_mainWindow; }
    TrayIcon *trayIcon() const { return m_trayIcon; }
    // Back end (worker thread objects).
    ShowData *serverShow() const { return m_serverShow; }
    ServerBRX *showServer() const { return m_showServer; }
    TrackingHandler *trackingHandler() const { return m_trackingHandler; }
    RadioServer *radioServer() const { return m_radioServer; }
    // Front end (GUI thread; null in the server program).
    ShowData *clientShow() const { return m_clientShow; }
    ClientBRX *client() const { return m_client; }
    // The client program's tracking sender (client mode).
    MediaServer *clientMediaServer() const { return m_clientMediaServer; }
    // The open skin windows, index 0 first.
    QList<QMainWindow *> skinWindows() const;

    // Called in the worker after the final backup, before the back-end
    // show is deleted (tests watch the order).
    std::function<void(bool backupWritten)> afterFinalBackup;

    // The server program's question before it stops: the front ends linked
    // now and that all motion stops.
    static QString stopQuestion(int linkedFrontEnds);
    static constexpr const char *StopQuestionTitle = "TARVEL Server";

    // The program's end: close() quits the application's event loop
    // QuitDelayMs later (the destructor then shuts the back end down).
    static constexpr int QuitDelayMs = 250;
    void quitApplicationOnClose(QCoreApplication *application);

signals:
    void close();

public slots:
    // SIGINT or SIGTERM: emits close() without a question. The skins still
    // open are closed without the save question at shut-down.
    void requestQuit() { emit close(); }
    // The server program's window closed (its ✕) or the tray's quit: asks
    // through the prompt whether to stop the show server (stopQuestion(),
    // default No) and emits close() on Yes. The window stays open either
    // way until the program ends.
    void askToStopServer();
    // Closes every skin window, applies the theme's style sheet and opens
    // the skins of the application mode again: app number skins (0 first)
    // in multi-app, one otherwise.
    void interfaceStart();
    // Opens skin window number index; null without a skin factory.
    QMainWindow *openSkinWindow(int index);
    // Takes the skin off the list and closes it without the save question.
    void closeSkinWindow(QMainWindow *skin);
    // The operator agreed to close: closes the skins, last first, then
    // emits close().
    void closeApp();

protected:
    bool event(QEvent *event) override;
    // The server program's window: its close event asks first.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void run() override;

private:
    void startServer();
    void startClient();
    void buildServerWindow();
    void closeAllSkins();

    Options m_options;
    QObject *m_guiHolder = nullptr;
    AppProperties *m_appProperties = nullptr;
    AppData *m_appData = nullptr;
    QPointer<QMainWindow> m_mainWindow;
    TrayIcon *m_trayIcon = nullptr; // owned; its menu and icon go with the window
    bool m_started = false;
    bool m_workerStarted = false;
    bool m_askingToStop = false; // the stop question is open
    // Installed on the back-end access in the worker, used in the GUI thread
    // (the only thread that shows boxes); deleted after the worker ended.
    std::unique_ptr<MessageBoxAccessNotifier> m_accessNotifier;
    std::unique_ptr<DialogClientNotifier> m_clientNotifier;

    // Front-end objects (GUI thread), parented to the GUI holder.
    ShowData *m_clientShow = nullptr;
    ClientBRX *m_client = nullptr;
    MediaServer *m_clientMediaServer = nullptr;
    QList<QPointer<QMainWindow>> m_skins;

    // Worker thread objects, parented to the worker holder.
    QObject *m_workerHolder = nullptr;
    MosquittoBroker *m_broker = nullptr;
    ShowData *m_serverShow = nullptr;
    ServerBRX *m_showServer = nullptr;
    Access *m_serverAccess = nullptr;
    Logger *m_logger = nullptr;
    RadioServer *m_radioServer = nullptr;
    MediaServer *m_mediaServer = nullptr;
    MediaClient *m_mediaClient = nullptr;
    ArtNetServer *m_artNetServer = nullptr;
    ArtDMXCommand *m_artDmxCommand = nullptr;
    TrackingHandler *m_trackingHandler = nullptr;

    std::atomic_bool m_ready{false};
};
