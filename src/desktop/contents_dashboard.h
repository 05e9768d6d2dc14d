#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's row of the dashboard window (kind 36): the window
// bound to the show's data manager and dashboard project, whose page files
// go into the user's dashboards folder. Pages reach the other stations only
// through the "dashboard" command: a station whose level may not send it
// gets the window in run mode (no edit panel, layout locked), so it changes
// and saves nothing.
namespace DashboardContents {
// Whether the station's level may not send the dashboard project.
bool dashboardCommandsBlocked(FloatingWindow *window);
QHash<int, ContentFactory::Row> rows();
} // namespace DashboardContents
