#include "desktop/brxskinfactory.h"

#include <QMainWindow>

// Stand-in until the skin window lands: a bare main window that honours the
// close contract.
QMainWindow *BRXSkinFactory::createSkin(ClientBRX *, AppProperties *, AppData *, ShowData *, unsigned,
                                        const Requests &)
{
    auto *window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

void BRXSkinFactory::closeWithoutPrompt(QMainWindow *skin)
{
    if (skin)
        skin->close();
}
