/*
 * Supplies the dashboard's row and the check that decides whether this station may edit pages. The
 * builder creates the widget first, then points the project at the user's folder, binds the widget
 * to it and sets live mode and edition last.
 */
#include "contents_dashboard.h"

#include "app/appdata.h"
#include "comms/showprotocol.h"
#include "core/appproperties.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dashboardwidget.h"
#include "floatingwindow.h"
#include "show/access.h"
#include "show/showdata.h"

namespace DashboardContents {

bool dashboardCommandsBlocked(FloatingWindow *window)
{
    Access *access = window && window->appData() ? window->appData()->access() : nullptr;
    // Only a client can be blocked: a station that isn't one, or a window without access data, may
    // always edit.
    if (!access || !access->isClient())
        return false;
    return ShowProtocol::isCommandBlocked(QStringLiteral("dashboard"), access->accessType());
}

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetDashboard,
                {[](FloatingWindow *window, void *) -> QWidget * {
                     auto *dashboard = new DashboardWidget(window);
                     ShowData *show = window->show();
                     // Returns the widget unbound, so the window still has a content when there is
                     // no project.
                     if (!show || !show->dashboardProject())
                         return dashboard;
                     const QSharedPointer<DbvProject> project = show->dashboardProject();
                     if (window->appProperties()) {
                         const QString folder = DbvProject::userFolder(*window->appProperties());
                         // An empty folder leaves the project's current one in place.
                         if (!folder.isEmpty())
                             project->setFolder(folder);
                     }
                     dashboard->initialize(show->dataManager(), project);
                     dashboard->setLiveMode(false);
                     // The level is read once, while building; a later change of level doesn't
                     // reach this widget from here.
                     dashboard->setEdition(!dashboardCommandsBlocked(window));
                     return dashboard;
                 },
                 {},
                 {},
                 {},
                 {}});
    return rows;
}

} // namespace DashboardContents
