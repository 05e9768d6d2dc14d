// The client program: an operator front end on its own (mirror show, client
// link, skin windows, its own tracking sender in client mode) linked to a
// show server elsewhere on the network.
//
// Takes no arguments of its own. For tests and local runs only, the
// environment may move the link's port (TARVEL_SERVER_LISTEN: the port is
// used at the address setting) and where announcements are heard
// (TARVEL_SERVER_ANNOUNCE); see ProgramStart::Endpoints.

#include "app/programstart.h"
#include "app/ui/brxcore.h"
#include "core/ui/qtprompt.h"
#include "desktop/brxskinfactory.h"

#include <QApplication>

int main(int argc, char **argv)
{
    return ProgramStart::run<QApplication, QtPrompt, BRXCore>(argc, argv, ProgramVariant::Client, [] {
        static BRXSkinFactory skins; // outlives the core and every skin
        return &skins;
    });
}
