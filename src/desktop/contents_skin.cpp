/*
 * Supplies the factory with a single row whose builder makes a menu over the window's own manager,
 * parented to that window; the other four callbacks stay empty, so no object is looked up or
 * rebound.
 */
#include "contents_skin.h"

#include "floatingwindow.h"
#include "menuwidget.h"

namespace SkinContents {

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetMenu, {[](FloatingWindow *window, void *) -> QWidget * {
                                                 return new MenuWidget(window->windowManager(), window);
                                             },
                                             {},
                                             {},
                                             {},
                                             {}});
    return rows;
}

} // namespace SkinContents
