#include "contents_accessories.h"

#include "accessories/calculator.h"
#include "floatingwindow.h"

namespace AccessoriesContents {

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(
        FloatingWindow::WidgetCalculator,
        {[](FloatingWindow *window, void *) -> QWidget * { return new Calculator(window); }, {}, {}, {}, {}});
    return rows;
}

} // namespace AccessoriesContents
