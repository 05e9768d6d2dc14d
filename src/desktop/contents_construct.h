#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's row of the construct editor (kind 67): it finds the
// construct in the front-end items container, builds the editor on the
// first load and rebinds the same editor on later loads; Previous and Next
// go to the window's sibling reload, mesh requests to the window's editor
// opening.
namespace ConstructContents {
QHash<int, ContentFactory::Row> rows();
}
