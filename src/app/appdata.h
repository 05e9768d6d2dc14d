#pragma once

#include "app/programvariant.h"
#include "comms/clientsession.h"
#include "comms/intercom/radioclientconnection.h"

#include <QObject>
#include <QString>

class Access;
class AppProperties;
class ConsoleMapping;
class LabJack;
class RadioClient;
class ArtDMXCommand;
class ArtNetServer;
class Library;
class Logger;
class LtcReader;
class MediaClient;
class MediaServer;
class MosquittoBroker;
class RadioServer;
class WindowConfig;

// The front end's hub of services, built by the core object.
//
// Server build (AppData(AppProperties*, parent)): builds nothing of its own;
// init() hands it the back-end services for the server's settings window.
//
// Front-end build (AppData(AppProperties*, FrontEnd, parent)): builds, as
// its children and in this order, the library, the control desk, its
// console mapping, the client-side access (the copy that keeps the login
// details and watches USB keys) and the intercom client.
//
// Test build (AppData(Access*, parent)): the front-end build with a
// client-side access that the caller owns.
//
// Thread: lives in the GUI thread. init() runs once in the core's worker
// before the core's ready flag is set; the GUI thread reads the back-end
// pointers only after it saw the flag, so they need no lock.
class AppData final : public QObject, public ClientSession
{
    Q_OBJECT
public:
    enum FrontEndBuild { FrontEnd };

    // Server build: no children.
    AppData(AppProperties *settings, QObject *parent);
    // Front-end build: the library and the client-side access.
    AppData(AppProperties *settings, FrontEndBuild, QObject *parent);
    // Test build. clientAccess: the front-end access object (not owned).
    explicit AppData(Access *clientAccess, QObject *parent = nullptr);
    ~AppData() override;

    // The client-side access (null in the server build).
    Access *access() const override { return m_access; }
    // The front end's library (null in the server build).
    Library *library() const { return m_library; }
    // The control desk, its console mapping and the intercom client (null
    // in the server build).
    LabJack *labJack() const { return m_labJack; }
    ConsoleMapping *consoleMapping() const { return m_consoleMapping; }
    RadioClient *radioClient() const { return m_radioClient; }
    QString clientPassword() const override { return m_clientPassword; }
    // Also the server password every following intercom packet carries.
    void setClientPassword(const QString &password) override;
    // Front-end build: starts the intercom client with the front-end access
    // and the remembered server password, connecting as options say.
    void startRadio(const RadioClientConnection::Options &options);

    AppProperties *appProperties() const { return m_settings; }
    // Which program this is (set by the core before any window is built;
    // the all-in-one program by default).
    ProgramVariant programVariant() const { return m_programVariant; }
    void setProgramVariant(ProgramVariant variant) { m_programVariant = variant; }
    // The window configuration of the application settings (null without
    // settings).
    WindowConfig *windowConfig() const;

    // Stores the back-end services (none owned); called once by the core's
    // worker after it built the back end.
    void init(MediaServer *mediaServer, Access *serverAccess, Logger *logger, MediaClient *mediaClient,
              ArtNetServer *artNetServer, ArtDMXCommand *artDmxCommand, LtcReader *ltcReader,
              MosquittoBroker *broker, RadioServer *radioServer);
    // Client program: the client-mode tracking sender.
    void setMediaServer(MediaServer *server) { m_mediaServer = server; }

    MediaServer *mediaServer() const { return m_mediaServer; }
    Logger *logger() const { return m_logger; }
    MediaClient *mediaClient() const { return m_mediaClient; }
    ArtNetServer *artNetServer() const { return m_artNetServer; }
    ArtDMXCommand *artDmxCommand() const { return m_artDmxCommand; }
    LtcReader *ltcReader() const { return m_ltcReader; }
    MosquittoBroker *mosquittoBroker() const { return m_broker; }
    RadioServer *radioServer() const { return m_radioServer; }

    // The back end's access object (all-in-one and server programs; null
    // otherwise).
    Access *serverAccess = nullptr;

signals:
    void windowSelectionChanged();

public slots:
    void notifyWindowChanged() { emit windowSelectionChanged(); }

private:
    AppProperties *m_settings = nullptr;
    ProgramVariant m_programVariant = ProgramVariant::AllInOne;
    Library *m_library = nullptr;
    LabJack *m_labJack = nullptr;
    ConsoleMapping *m_consoleMapping = nullptr;
    Access *m_access = nullptr;
    RadioClient *m_radioClient = nullptr;
    QString m_clientPassword;
    MediaServer *m_mediaServer = nullptr;
    Logger *m_logger = nullptr;
    MediaClient *m_mediaClient = nullptr;
    ArtNetServer *m_artNetServer = nullptr;
    ArtDMXCommand *m_artDmxCommand = nullptr;
    LtcReader *m_ltcReader = nullptr;
    MosquittoBroker *m_broker = nullptr;
    RadioServer *m_radioServer = nullptr;
};
