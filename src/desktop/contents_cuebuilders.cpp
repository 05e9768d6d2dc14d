/*
 * Supplies the rows of the cue editing windows. One row is bound to a single time-cue store found
 * by uuid; the others are fixed views on the window's show. The builders return null without a
 * show, and two of them choose between a plain page and a combined creator from the application
 * properties. That choice is made while building, so a later change of the setting doesn't alter a
 * content that already exists.
 */
#include "contents_cuebuilders.h"

#include "app/appdata.h"
#include "core/appproperties.h"
#include "cues/ui/simplecuebuilder.h"
#include "cues/ui/simplecuecombowidget.h"
#include "cues/ui/timecuebuilder.h"
#include "cues/ui/timecuecombowidget.h"
#include "cues/ui/timecuestorewidget.h"
#include "cues/ui/timelinestorewidget.h"
#include "floatingwindow.h"
#include "show/showdata.h"

#include <QPalette>

namespace CueBuildersContents {

namespace {
// The dark-theme flag of the cue target tables, whose value cells set only
// their text colour (white with 1, black with 0): it follows the theme the
// window is drawn in. A theme's flag counts while its style sheet is applied;
// without a theme file nothing darkens the window (the flag of a program
// that found no theme says dark all the same), so the palette the window is
// drawn with decides.
int cueBuildersDark(FloatingWindow *window)
{
    // A named theme file decides by its flag alone; the palette is looked at only when the
    // properties are missing or name no file.
    const AppProperties *properties = window->appProperties();
    if (properties && !properties->themeFile().isEmpty())
        return properties->isDarkTheme() ? 1 : 0;
    // Lightness runs from 0 to 255 and this is the middle. A white base has 255 and gives 0, a
    // base of 127 gives 1, and exactly 128 still counts as light.
    constexpr int kMidLightness = 128;
    return window->palette().color(QPalette::Base).lightness() < kMidLightness ? 1 : 0;
}

// May be null; the builders below pass it on as it is.
WindowConfig *cueBuildersConfig(FloatingWindow *window)
{
    return window->appData() ? window->appData()->windowConfig() : nullptr;
}

ContentFactory::Row cueBuildersTimeCueBuilderRow()
{
    ContentFactory::Row row;
    // The store travels as a void pointer, so build and bind must cast back to exactly the type
    // returned here.
    row.lookup = [](FloatingWindow *window, const QUuid &uuid) -> void * {
        return window->show() ? window->show()->timeCue()->findStore(uuid) : nullptr;
    };
    row.build = [](FloatingWindow *window, void *object) -> QWidget * {
        ShowData *show = window->show();
        // A uuid that names no store gives a null object, and then no builder is created, unlike
        // the store lists below, which need no object.
        if (!object || !show)
            return nullptr;
        return new TimeCueBuilder(show->items(), show->timeCue(), show->showSettings(),
                                  static_cast<TimeCue::TimeCueStore *>(object), cueBuildersDark(window),
                                  cueBuildersConfig(window), window);
    };
    row.bind = [](QWidget *content, void *object) {
        auto *builder = qobject_cast<TimeCueBuilder *>(content);
        // With a null object the builder keeps the store it already shows.
        if (builder && object)
            builder->setStore(static_cast<TimeCue::TimeCueStore *>(object));
    };
    return row;
}

ContentFactory::Row cueBuildersTimeCueStoreRow()
{
    ContentFactory::Row row;
    row.build = [](FloatingWindow *window, void *) -> QWidget * {
        ShowData *show = window->show();
        if (!show)
            return nullptr;
        // Missing properties count as not single, so the plain store list is the default.
        const bool single =
            window->appProperties() && window->appProperties()->windowMode() == AppProperties::Single;
        if (single) {
            // The creator gets its data in a separate call after construction, and none of its
            // signals are connected to the window.
            auto *creator = new TimeCueComboWidget(window);
            creator->setTimeCue(show->items(), show->timeCue(), show->showSettings(), cueBuildersDark(window),
                                cueBuildersConfig(window));
            return creator;
        }
        auto *page = new TimeCueStoreWidget(show->timeCue(), show->items(), window);
        // The page only asks; the window opens or closes the editor of the store whose uuid it is
        // given.
        QObject::connect(page, &TimeCueStoreWidget::openStore, window, &FloatingWindow::openUuidFromWidget);
        QObject::connect(page, &TimeCueStoreWidget::closeStore, window, &FloatingWindow::closeUuidFromWidget);
        return page;
    };
    return row;
}

ContentFactory::Row cueBuildersTimeLineStoreRow()
{
    ContentFactory::Row row;
    row.build = [](FloatingWindow *window, void *) -> QWidget * {
        ShowData *show = window->show();
        if (!show)
            return nullptr;
        // Same wiring as the time-cue store list, but with no variant for the single-window mode.
        auto *page = new TimeLineStoreWidget(show->timeLine(), show->items(), window);
        QObject::connect(page, &TimeLineStoreWidget::openStore, window, &FloatingWindow::openUuidFromWidget);
        QObject::connect(page, &TimeLineStoreWidget::closeStore, window,
                         &FloatingWindow::closeUuidFromWidget);
        return page;
    };
    return row;
}

ContentFactory::Row cueBuildersSimpleCueBuilderRow()
{
    ContentFactory::Row row;
    row.build = [](FloatingWindow *window, void *) -> QWidget * {
        ShowData *show = window->show();
        if (!show)
            return nullptr;
        // Without properties the check fails and the plain builder is made.
        if (window->appProperties() && window->appProperties()->combineTreeCues()) {
            auto *creator = new SimpleCueComboWidget(window);
            creator->setSimpleCue(show->items(), show->simpleCue(), show->showSettings(),
                                  cueBuildersDark(window), cueBuildersConfig(window));
            return creator;
        }
        // Takes the same five values as the creator above, but through its constructor, with the
        // window as parent last.
        return new SimpleCueBuilder(show->items(), show->simpleCue(), show->showSettings(),
                                    cueBuildersDark(window), cueBuildersConfig(window), window);
    };
    return row;
}
} // namespace

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetTimeCueBuilder, cueBuildersTimeCueBuilderRow());
    rows.insert(FloatingWindow::WidgetTimeCueStore, cueBuildersTimeCueStoreRow());
    rows.insert(FloatingWindow::WidgetTimeLineStore, cueBuildersTimeLineStoreRow());
    rows.insert(FloatingWindow::WidgetSimpleCueBuilder, cueBuildersSimpleCueBuilderRow());
    return rows;
}

} // namespace CueBuildersContents
