#include "app/ui/brxsettings.h"

#include "app/appdata.h"
#include "app/ui/accesswidget.h"
#include "app/ui/apppropertieswidget.h"
#include "app/ui/logswidget.h"
#include "comms/ui/artdmxcombowidget.h"
#include "comms/ui/mediaserverwidget.h"
#include "cues/ui/ltcreaderwidget.h"
#include "logic/ui/mosquittobrokerwidget.h"

// The server program's tabs, in this order: "App Properties", "User
// Access", "System Logs", "Art-Net (DMX)", "PosiStageNet (PSN)", "Linear
// Timecode (LTC)", "Mosquitto Broker (MQTT)". A page whose service the
// application data does not hold is left out.
BRXSettings::BRXSettings(AppData *appData, AppProperties *settings, QWidget *parent) : QTabWidget(parent)
{
    addTab(new AppPropertiesWidget(settings, this), tr("App Properties"));
    if (appData->serverAccess) {
        auto *access = new AccessWidget(this);
        access->setAccess(appData->serverAccess);
        addTab(access, tr("User Access"));
    }
    if (appData->logger()) {
        auto *logs = new LogsWidget(this);
        logs->setLogger(appData->logger());
        addTab(logs, tr("System Logs"));
    }
    if (appData->artNetServer() && appData->artDmxCommand()) {
        auto *artNet = new ArtDMXComboWidget(this);
        artNet->setArtNet(appData->artNetServer(), appData->artDmxCommand());
        addTab(artNet, tr("Art-Net (DMX)"));
    }
    if (appData->mediaServer()) {
        auto *tracking = new MediaServerWidget(this);
        tracking->setMediaServer(appData->mediaServer());
        addTab(tracking, tr("PosiStageNet (PSN)"));
    }
    if (appData->ltcReader()) {
        auto *ltc = new LtcReaderWidget(this);
        ltc->setReader(appData->ltcReader());
        addTab(ltc, tr("Linear Timecode (LTC)"));
    }
    if (appData->mosquittoBroker()) {
        auto *broker = new MosquittoBrokerWidget(this);
        broker->setBroker(appData->mosquittoBroker(), settings);
        addTab(broker, tr("Mosquitto Broker (MQTT)"));
    }
}
