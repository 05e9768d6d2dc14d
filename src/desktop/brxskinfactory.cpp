/*
 * Creates the main window of a desktop program and passes its signals on to the callbacks in the
 * caller's requests. The caller gets a bare QMainWindow back, so closing without a prompt goes
 * through this factory, which recovers the concrete type.
 */
#include "desktop/brxskinfactory.h"

#include "brxskin.h"
#include "showstopkey.h"

QMainWindow *BRXSkinFactory::createSkin(ClientBRX *client, AppProperties *appProperties, AppData *appData,
                                        ShowData *showData, unsigned index, const Requests &requests)
{
    // Space stops the show in every window of the program.
    ShowStopKey::install(showData);
    auto *skin = new BRXSkin(client, appProperties, appData, showData, index);
    // A callback left empty gets no connection, so the signal then simply goes nowhere.
    if (requests.addWindow)
        QObject::connect(skin, &BRXSkin::addAdditionalWindow, skin, requests.addWindow);
    if (requests.closeThis)
        QObject::connect(skin, &BRXSkin::closeThisWindow, skin,
                         [closeThis = requests.closeThis](BRXSkin *closing) { closeThis(closing); });
    if (requests.closeApp)
        QObject::connect(skin, &BRXSkin::closeApp, skin, requests.closeApp);
    return skin;
}

void BRXSkinFactory::closeWithoutPrompt(QMainWindow *skin)
{
    // The cast gives null for a null pointer as well as for another window type, hence the second
    // test below.
    if (auto *brxSkin = qobject_cast<BRXSkin *>(skin))
        brxSkin->closeWithoutPrompt();
    else if (skin)
        skin->close();
}
