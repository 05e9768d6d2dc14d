// The server program: the show server with its drive and IO links, logs,
// tracking and Art-Net input, a status window and a tray icon.
//
// Takes no arguments of its own. For tests and local runs only, the
// environment may move the back end's sockets (ProgramStart::Endpoints).

#include "app/programstart.h"
#include "app/ui/brxcore.h"
#include "core/ui/qtprompt.h"
#include "logic/indicatordatastore.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // No dashboards here: the show documents get no data manager and run no
    // data-manager thread. Chosen before any show document exists.
    IndicatorDataStore::setFactory(nullptr);
    return ProgramStart::run<QApplication, QtPrompt, BRXCore>(argc, argv, ProgramVariant::Server,
                                                              []() -> SkinFactory * { return nullptr; });
}
