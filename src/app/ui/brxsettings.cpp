#include "app/ui/brxsettings.h"

#include "app/appdata.h"
#include "app/ui/accesswidget.h"
#include "app/ui/apppropertieswidget.h"
#include "app/ui/logswidget.h"
#include "comms/radioclient.h"
#include "comms/ui/artdmxcombowidget.h"
#include "comms/ui/mediaserverwidget.h"
#include "comms/ui/radiosettingswidget.h"
#include "core/appproperties.h"
#include "core/ui/consolemappingwidget.h"
#include "cues/ui/ltcreaderwidget.h"
#include "logic/ui/mosquittobrokerwidget.h"

#include <QHBoxLayout>
#include <QTabWidget>

// One list in the all-in-one order; each program's set is the part of it
// whose services its application data holds, so the three orders cannot
// drift apart. A page is created with this window as parent and then bound.
BRXSettings::BRXSettings(AppData *appData, AppProperties *appProperties, QWidget *parent)
    : QWidget(parent), m_tabs(new QTabWidget(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_tabs);

    // Read once: switching the console on later changes no open window.
    const bool consoleActive = appProperties && appProperties->consoleActive();

    if (appProperties)
        m_tabs->addTab(new AppPropertiesWidget(appProperties, this), tr("App Properties"));
    if (consoleActive && appData->consoleMapping())
        m_tabs->addTab(new ConsoleMappingWidget(appData->consoleMapping(), this), tr("KX-Desk"));
    if (appData->serverAccess) {
        auto *access = new AccessWidget(this);
        access->setAccess(appData->serverAccess);
        m_tabs->addTab(access, tr("User Access"));
    }
    if (appData->logger()) {
        auto *logs = new LogsWidget(this);
        logs->setLogger(appData->logger());
        m_tabs->addTab(logs, tr("System Logs"));
    }
    if (appData->artNetServer() && appData->artDmxCommand()) {
        auto *artNet = new ArtDMXComboWidget(this);
        artNet->setArtNet(appData->artNetServer(), appData->artDmxCommand());
        m_tabs->addTab(artNet, tr("Art-Net (DMX)"));
    }
    if (appData->mediaServer()) {
        auto *tracking = new MediaServerWidget(this);
        tracking->setMediaServer(appData->mediaServer());
        m_tabs->addTab(tracking, tr("PosiStageNet (PSN)"));
    }
    if (appData->radioClient()) {
        auto *radio = new RadioSettingsWidget(this);
        radio->setRadioClient(appData->radioClient());
        m_tabs->addTab(radio, tr("Radio Settings"));
    }
    if (appData->ltcReader()) {
        auto *ltc = new LtcReaderWidget(this);
        ltc->setReader(appData->ltcReader());
        m_tabs->addTab(ltc, tr("Linear Timecode (LTC)"));
    }
    if (appData->mosquittoBroker() && appProperties) {
        auto *broker = new MosquittoBrokerWidget(this);
        broker->setBroker(appData->mosquittoBroker(), appProperties);
        m_tabs->addTab(broker, tr("Mosquitto Broker (MQTT)"));
    }
    // The window that holds it takes this size when it first opens.
    resize(sizeHint());
}
