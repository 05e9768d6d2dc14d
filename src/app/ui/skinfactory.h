#pragma once

#include <functional>

class AppData;
class AppProperties;
class ClientBRX;
class QMainWindow;
class ShowData;

// How the core object builds and closes the front end's skin windows. The
// skins live in the desktop library above this one; the desktop programs
// hand the core an implementation.
class SkinFactory
{
public:
    // What a skin asks of the core, each called in the GUI thread.
    struct Requests
    {
        std::function<void()> addWindow;                  // open one more skin
        std::function<void(QMainWindow *skin)> closeThis; // close this skin silently
        std::function<void()> closeApp;                   // the operator agreed to close
    };

    virtual ~SkinFactory() = default;

    // Builds skin number index (0 first), not yet shown, parentless; the
    // caller owns it until closeWithoutPrompt.
    virtual QMainWindow *createSkin(ClientBRX *client, AppProperties *appProperties, AppData *appData,
                                    ShowData *showData, unsigned index, const Requests &requests) = 0;
    // Closes a skin without the save question and without asking the core
    // to close the application; the skin deletes itself.
    virtual void closeWithoutPrompt(QMainWindow *skin) = 0;
};
