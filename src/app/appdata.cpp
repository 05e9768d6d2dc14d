#include "app/appdata.h"

#include "core/appproperties.h"
#include "motion/library/library.h"
#include "show/access.h"

AppData::AppData(AppProperties *settings, QObject *parent) : QObject(parent), m_settings(settings) {}

AppData::AppData(AppProperties *settings, FrontEndBuild, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    m_library = new Library(this);
    m_access = new Access(settings, true, this);
}

AppData::AppData(Access *clientAccess, QObject *parent)
    : QObject(parent), m_library(new Library(this)), m_access(clientAccess)
{
}

// Children go in creation order: the library, then the client-side access.
AppData::~AppData() = default;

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

WindowConfig *AppData::windowConfig() const
{
    return m_settings ? m_settings->windowConfig() : nullptr;
}
