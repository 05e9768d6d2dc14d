#include "app/ui/brxsettings.h"

#include "app/appdata.h"
#include "comms/ui/artdmxcombowidget.h"
#include "logic/ui/mosquittobrokerwidget.h"

BRXSettings::BRXSettings(AppData *appData, AppProperties *settings, QWidget *parent) : QTabWidget(parent)
{
    if (appData->artNetServer() && appData->artDmxCommand()) {
        auto *artNet = new ArtDMXComboWidget(this);
        artNet->setArtNet(appData->artNetServer(), appData->artDmxCommand());
        addTab(artNet, tr("Art-Net (DMX)"));
    }
    if (appData->mosquittoBroker()) {
        auto *broker = new MosquittoBrokerWidget(this);
        broker->setBroker(appData->mosquittoBroker(), settings);
        addTab(broker, tr("Mosquitto Broker (MQTT)"));
    }
}
