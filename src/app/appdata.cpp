/*
 * Holds pointers to the application's services and hands them out. The constructor chosen decides
 * which children exist: none for the server, the whole front-end set otherwise. init() stores the
 * back-end pointers later, and work meant for the intercom client is skipped where none was built.
 */
#include "app/appdata.h"

#include "comms/radioclient.h"
#include "core/appproperties.h"
#include "core/consolemapping.h"
#include "core/labjack.h"
#include "motion/library/library.h"
#include "show/access.h"

AppData::AppData(AppProperties *settings, QObject *parent) : QObject(parent), m_settings(settings) {}

AppData::AppData(AppProperties *settings, FrontEndBuild, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    m_library = new Library(this);
    m_labJack = new LabJack(this);
    // Built after the control desk, whose pointer it takes.
    m_consoleMapping = new ConsoleMapping(m_labJack, this);
    m_access = new Access(settings, true, this);
    m_radioClient = new RadioClient(settings, this);
}

AppData::AppData(Access *clientAccess, QObject *parent)
    : QObject(parent), m_library(new Library(this)), m_labJack(new LabJack(this)), m_access(clientAccess),
      m_radioClient(new RadioClient(nullptr, this))
{
    m_consoleMapping = new ConsoleMapping(m_labJack, this);
}

// The intercom client goes first; the other children follow in creation
// order.
AppData::~AppData()
{
    // Deleted here because startRadio() gave the client a pointer to m_clientPassword: left to
    // ~QObject, it would go only after that member was destroyed. A deleted child leaves its
    // parent's list, so nothing is deleted twice.
    delete m_radioClient;
    m_radioClient = nullptr;
}

void AppData::init(MediaServer *mediaServer, Access *serverAccess_, Logger *logger, MediaClient *mediaClient,
                   ArtNetServer *artNetServer, ArtDMXCommand *artDmxCommand, LtcReader *ltcReader,
                   MosquittoBroker *broker, RadioServer *radioServer)
{
    m_mediaServer = mediaServer;
    serverAccess = serverAccess_;
    m_logger = logger;
    m_mediaClient = mediaClient;
    m_artNetServer = artNetServer;
    m_artDmxCommand = artDmxCommand;
    m_ltcReader = ltcReader;
    m_broker = broker;
    m_radioServer = radioServer;
}

void AppData::setClientPassword(const QString &password)
{
    m_clientPassword = password;
    if (m_radioClient)
        m_radioClient->setPassword(password);
}

void AppData::startRadio(const RadioClientConnection::Options &options)
{
    if (!m_radioClient || !m_access)
        return;
    m_radioClient->setLinkOptions(options);
    // Passes the member's address, so the password string must outlive the client.
    m_radioClient->startRadio(m_access, &m_clientPassword);
}

WindowConfig *AppData::windowConfig() const
{
    return m_settings ? m_settings->windowConfig() : nullptr;
}
