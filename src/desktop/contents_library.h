#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the library windows: the library window
// (kind 47) on the application's library, passing a table's request to
// open an entry to its window; and the tag, image and show entry editors
// (50, 52, 53), each found by the window's uuid in its kinds' lists (the
// tag editor in the machine, controller and safety lists in turn), built
// once per window and given another entry on later loads. Previous and
// Next step through the entry's own list, wrapping at both ends. The
// configuration, mesh and IO entry editors (48, 51, 54) follow the same
// pattern; the configuration and mesh editors are built with the library.
// The object template editor (49) also asks its window to open a mesh
// object (68).
namespace LibraryContents {
QHash<int, ContentFactory::Row> rows();
} // namespace LibraryContents
