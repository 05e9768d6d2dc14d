#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's row of the desk window (kind 43): the window hears
// every window activation or load (AppData::windowSelectionChanged, which
// stops and deselects), the client link's connection state and, before the
// client access replaces its login, the notice that ends a held jog under
// the login still in force.
namespace JoystickContents {
QHash<int, ContentFactory::Row> rows();
}
