#pragma once

#include "floatingwindow.h"

#include <QUuid>

// The state of one window in a saved layout. Geometry in px, of the
// window's FloatingApp in floating mode, else of the sub-window.
struct WindowEntry
{
    int visible = 0; // 0 or 1
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    FloatingWindow::WidgetType kind = FloatingWindow::WidgetNone;
    QUuid uuid;
    FloatingWindow *window = nullptr; // the window the entry belongs to
};
