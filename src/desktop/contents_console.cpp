/*
 * Supplies the row of the console mapping page, built on the mapping held by the application data.
 */
#include "contents_console.h"

#include "app/appdata.h"
#include "core/ui/consolemappingwidget.h"
#include "floatingwindow.h"

namespace ConsoleContents {

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetConsoleMapping,
                {[](FloatingWindow *window, void *) -> QWidget * {
                     // Without application data the page is still built, with a null mapping,
                     // instead of the builder giving up.
                     ConsoleMapping *mapping =
                         window->appData() ? window->appData()->consoleMapping() : nullptr;
                     return new ConsoleMappingWidget(mapping, window);
                 },
                 {},
                 {},
                 {},
                 {}});
    return rows;
}

} // namespace ConsoleContents
