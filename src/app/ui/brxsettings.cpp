#include "app/ui/brxsettings.h"

#include "app/appdata.h"
#include "comms/ui/artdmxcombowidget.h"

BRXSettings::BRXSettings(AppData *appData, AppProperties *, QWidget *parent) : QTabWidget(parent)
{
    if (appData->artNetServer() && appData->artDmxCommand()) {
        auto *artNet = new ArtDMXComboWidget(this);
        artNet->setArtNet(appData->artNetServer(), appData->artDmxCommand());
        addTab(artNet, tr("Art-Net (DMX)"));
    }
}
