#include "showuiresources.h"

#include <QtGlobal>

// Outside any namespace, as the resource's function is global.
static void initShowUiResource()
{
    Q_INIT_RESOURCE(showui);
}

void registerShowUiResources()
{
    static const bool registered = [] {
        initShowUiResource();
        return true;
    }();
    Q_UNUSED(registered)
}
