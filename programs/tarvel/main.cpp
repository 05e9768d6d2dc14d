// The all-in-one program: the back end (show server, drive and IO links,
// logs, tracking, Art-Net, MQTT broker) on the core's worker thread and the
// operator front end (mirror show, client link, skin windows) in the GUI
// thread, talking over the show protocol on the local host.
//
// Takes no arguments of its own. For tests and local runs only, the
// environment may move the back end's sockets (ProgramStart::Endpoints);
// the front end's link then connects to the listen address and port.

#include "app/programstart.h"
#include "app/ui/brxcore.h"
#include "core/ui/qtprompt.h"
#include "desktop/brxskinfactory.h"

#include <QApplication>

int main(int argc, char **argv)
{
    return ProgramStart::run<QApplication, QtPrompt, BRXCore>(argc, argv, ProgramVariant::AllInOne, [] {
        static BRXSkinFactory skins; // outlives the core and every skin
        return &skins;
    });
}
