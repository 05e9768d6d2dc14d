#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's rows of the visualiser windows: kinds 21 (single
// view, visualiser id 1) and 22 (multi-view, id 2) each build a show
// scenery of their own over the front-end show's items and the
// application's library and a Visualiser over it; the visualiser's
// settings request reaches the window's uuid handler. The scenery is
// deleted after its visualiser. Kind 23 (visualiser settings) keeps no
// content and has no row.
namespace VisualiserContents {
QHash<int, ContentFactory::Row> rows();
}
