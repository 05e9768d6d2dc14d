/*
 * Provides the five motion viewers through one build function with a kind number, and the scene
 * set-up window through its own. All of them read the items of the window's show and receive null
 * without one. The viewers also get the theme and the window configuration and have no connections
 * made here, while the set-up window can ask its floating window to open an object.
 */
#include "contents_motiontables.h"

#include "app/appdata.h"
#include "core/appproperties.h"
#include "floatingwindow.h"
#include "motion/ui/motionviewer.h"
#include "motion/ui/scenicobjectsetup.h"
#include "show/showdata.h"

namespace MotionTablesContents {

namespace {
ContentFactory::Row viewerRow(int viewerKind)
{
    // One callback serves all five viewers; the captured number is what tells them apart.
    return {[viewerKind](FloatingWindow *window, void *) -> QWidget * {
                const bool dark = window->appProperties() && window->appProperties()->isDarkTheme();
                WindowConfig *config = window->appData() ? window->appData()->windowConfig() : nullptr;
                Items *items = window->show() ? window->show()->items() : nullptr;
                return new MotionViewer(viewerKind, window, dark, config, items);
            },
            {},
            {},
            {},
            {}};
}
} // namespace

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    // The number is passed straight to MotionViewer, so each window type must keep its partner:
    // the construct viewer, for instance, is built with 3.
    rows.insert(FloatingWindow::WidgetDeviceViewer, viewerRow(0));
    rows.insert(FloatingWindow::WidgetWagonViewer, viewerRow(1));
    rows.insert(FloatingWindow::WidgetGroupViewer, viewerRow(2));
    rows.insert(FloatingWindow::WidgetConstructViewer, viewerRow(3));
    rows.insert(FloatingWindow::WidgetLinkViewer, viewerRow(4));
    rows.insert(FloatingWindow::WidgetScenicObjectSetup,
                {[](FloatingWindow *window, void *) -> QWidget * {
                     // The window is the Qt parent and therefore deletes the set-up widget along
                     // with itself.
                     auto *setup =
                         new ScenicObjectSetup(window->show() ? window->show()->items() : nullptr, window);
                     QObject::connect(setup, &ScenicObjectSetup::openUuid, window,
                                      &FloatingWindow::openUuidFromWidget);
                     return setup;
                 },
                 {},
                 {},
                 {},
                 {}});
    return rows;
}

} // namespace MotionTablesContents
