/*
 * Ties a timeline store to its editor: the uuid is resolved to a store, the first load builds an
 * editor on it, and later loads hand that same editor another store.
 */
#include "contents_timeline.h"

#include "cues/timeline.h"
#include "cues/ui/timelinebuilder.h"
#include "floatingwindow.h"
#include "show/showdata.h"

namespace TimeLineContents {

namespace {
ContentFactory::Row timeLineBuilderRow()
{
    ContentFactory::Row row;
    // Null, here for want of a show, makes the window clear its uuid and stop the load before
    // anything is displayed.
    row.lookup = [](FloatingWindow *window, const QUuid &uuid) -> void * {
        return window->show() ? window->show()->timeLine()->findStore(uuid) : nullptr;
    };
    row.build = [](FloatingWindow *window, void *object) -> QWidget * {
        ShowData *show = window->show();
        if (!object || !show)
            return nullptr;
        return new TimeLineBuilder(show->items(), show->timeLine(), show->showSettings(),
                                   static_cast<TimeLine::TimeLineStore *>(object), window);
    };
    // The cast guards against content of another class, which is left as it was.
    row.bind = [](QWidget *content, void *object) {
        auto *builder = qobject_cast<TimeLineBuilder *>(content);
        if (builder && object)
            builder->setStore(static_cast<TimeLine::TimeLineStore *>(object));
    };
    return row;
}
} // namespace

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetTimeLineBuilder, timeLineBuilderRow());
    return rows;
}

} // namespace TimeLineContents
