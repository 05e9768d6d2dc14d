#include "desktop/notes/noteresources.h"

#include <QtGlobal>

// Outside any namespace, as the resource's initialiser requires.
static void notesResourcesInit()
{
    Q_INIT_RESOURCE(notes);
}

void registerNotesResources()
{
    static const bool registered = [] {
        notesResourcesInit();
        return true;
    }();
    Q_UNUSED(registered)
}
