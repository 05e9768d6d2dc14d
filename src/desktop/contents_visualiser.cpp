/*
 * Builds the 3D view windows: each build makes a scene of its own from the show's items and the
 * library, then a view on it owned by the window.
 */
#include "contents_visualiser.h"

#include "app/appdata.h"
#include "floatingwindow.h"
#include "motion/visualiser/showscenery.h"
#include "motion/visualiser/visualiser.h"
#include "show/showdata.h"

namespace VisualiserContents {

namespace {

ContentFactory::Row visualiserRow(int id)
{
    ContentFactory::Row row;
    // The id is captured by value because the stored callback runs long after this function has
    // returned.
    row.build = [id](FloatingWindow *window, void *) -> QWidget * {
        Items *items = window->show() ? window->show()->items() : nullptr;
        Library *library = window->appData() ? window->appData()->library() : nullptr;
        // The scene is given no parent, so the connection to the view's destroyed signal is what
        // gets it deleted.
        auto *scenery = new ShowScenery(items, library);
        auto *visualiser = new Visualiser(id, scenery, window);
        // The visualiser hands the scene back when it goes; it is deleted
        // then, once the 3D window no longer draws it.
        QObject::connect(visualiser, &QObject::destroyed, scenery, &QObject::deleteLater);
        QObject::connect(visualiser, &Visualiser::openVisualiserSettings, window,
                         &FloatingWindow::openUuidFromWidget);
        return visualiser;
    };
    return row;
}

} // namespace

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetVisualiser, visualiserRow(1));
    rows.insert(FloatingWindow::WidgetVisualiserMultiview, visualiserRow(2));
    return rows;
}

} // namespace VisualiserContents
