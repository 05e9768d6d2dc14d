#include "desktopresources.h"

#include <QtGlobal>

// Outside any namespace, as the resource's function is global.
static void initDesktopResource()
{
    Q_INIT_RESOURCE(desktop);
    Q_INIT_RESOURCE(skin);
}

void registerDesktopResources()
{
    static const bool registered = [] {
        initDesktopResource();
        return true;
    }();
    Q_UNUSED(registered)
}
