#include "app/appdata.h"

#include "core/appproperties.h"

AppData::AppData(AppProperties *settings, QObject *parent) : QObject(parent), m_settings(settings) {}

AppData::AppData(Access *clientAccess, QObject *parent) : QObject(parent), m_access(clientAccess) {}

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
