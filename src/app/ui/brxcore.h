#pragma once

#include "logic/mosquittobroker.h"

#include <QHostAddress>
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
class Logger;
class MediaClient;
class MediaServer;
class MessageBoxAccessNotifier;
class QCoreApplication;
class ServerBRX;
class ShowData;
class TrackingHandler;
class TrayIcon;

// The core object of the server program: builds the application settings
// and data in the GUI thread, the back end (show server, back-end show,
// users, logs, tracking, Art-Net) on its own worker thread, then the
// server's main window with the tray icon. At shut-down it ends the worker,
// which writes a final backup and deletes every back-end object it built.
//
// The desktop half (front-end show, client link, skin windows) joins it
// with the desktop programs.
//
// Thread: built, used and destroyed in the GUI thread; run() and the
// back-end build run in the worker (this QThread). m_ready is the only
// value both threads write or read while the worker runs; the back-end
// pointers are written by the worker before m_ready and read by the GUI
// thread only after it saw m_ready (or after the worker ended).
class BRXCore final : public QThread
{
    Q_OBJECT
public:
    // Where the back end listens; the defaults are the production values.
    struct Options
    {
        QHostAddress showAddress = QHostAddress::Any;
        quint16 showPort = 1025;
        QHostAddress announceAddress = QHostAddress::Broadcast;
        quint16 announcePort = 0; // 0: the protocol's own
        quint16 artNetPort = 6454;
        int startWaitMs = 2000;      // the fixed wait before the first look at the ready flag
        int readyPollMs = 500;       // then one look per period
        int readyTimeoutMs = 120000; // until the start is given up
        MosquittoBroker::Options broker;
    };

    explicit BRXCore(QObject *parent = nullptr);
    BRXCore(const Options &options, QObject *parent);
    ~BRXCore() override;

    // False when the back end did not report ready in time (nothing else is
    // built then; the caller reports it and ends).
    bool isStarted() const { return m_started; }
    bool isReady() const { return m_ready.load(std::memory_order_acquire); }

    AppProperties *appProperties() const { return m_appProperties; }
    AppData *appData() const { return m_appData; }
    QMainWindow *mainWindow() const { return m_mainWindow; }
    TrayIcon *trayIcon() const { return m_trayIcon; }
    // Back end (worker thread objects).
    ShowData *serverShow() const { return m_serverShow; }
    ServerBRX *showServer() const { return m_showServer; }
    TrackingHandler *trackingHandler() const { return m_trackingHandler; }

    // Called in the worker after the final backup, before the back-end
    // show is deleted (tests watch the order).
    std::function<void(bool backupWritten)> afterFinalBackup;

    // The program's end: close() quits the application's event loop
    // QuitDelayMs later (the destructor then shuts the back end down).
    static constexpr int QuitDelayMs = 250;
    void quitApplicationOnClose(QCoreApplication *application);

signals:
    void close();

public slots:
    // The tray's quit, SIGINT or SIGTERM: emits close().
    void requestQuit() { emit close(); }

protected:
    bool event(QEvent *event) override;
    void run() override;

private:
    void startServer();
    void buildServerWindow();

    Options m_options;
    QObject *m_guiHolder = nullptr;
    AppProperties *m_appProperties = nullptr;
    AppData *m_appData = nullptr;
    QPointer<QMainWindow> m_mainWindow;
    TrayIcon *m_trayIcon = nullptr; // owned; its menu and icon go with the window
    bool m_started = false;
    // Installed on the back-end access in the worker, used in the GUI thread
    // (the only thread that shows boxes); deleted after the worker ended.
    std::unique_ptr<MessageBoxAccessNotifier> m_accessNotifier;

    // Worker thread objects, parented to the worker holder.
    QObject *m_workerHolder = nullptr;
    MosquittoBroker *m_broker = nullptr;
    ShowData *m_serverShow = nullptr;
    ServerBRX *m_showServer = nullptr;
    Access *m_serverAccess = nullptr;
    Logger *m_logger = nullptr;
    MediaServer *m_mediaServer = nullptr;
    MediaClient *m_mediaClient = nullptr;
    ArtNetServer *m_artNetServer = nullptr;
    ArtDMXCommand *m_artDmxCommand = nullptr;
    TrackingHandler *m_trackingHandler = nullptr;

    std::atomic_bool m_ready{false};
};
