/*
 * Supplies the rows of the show's own forms. About and the wizard are built even without a show,
 * while the properties and the zone list return null when their data is missing. The zone editor
 * is the one row here with a lookup: its zone comes from the show's area by uuid, and the same
 * area gives the order for previous and next.
 */
#include "contents_forms.h"

#include "app/appdata.h"
#include "core/ui/showproperties.h"
#include "floatingwindow.h"
#include "show/area.h"
#include "show/showdata.h"
#include "show/ui/aboutwidget.h"
#include "show/ui/zonesettings.h"
#include "show/ui/zonesetup.h"
#include "show/zone.h"
#include "showwizzard.h"

namespace FormsContents {

namespace {

// Null when there is no show, so callers need just one test for both a missing show and a missing
// area.
Area *formsAreaOf(const FloatingWindow *window)
{
    return window->show() ? window->show()->area() : nullptr;
}

} // namespace

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;

    ContentFactory::Row about;
    about.build = [](FloatingWindow *window, void *) -> QWidget * {
        return new AboutWidget(window->show(), window);
    };
    rows.insert(FloatingWindow::WidgetAbout, about);

    ContentFactory::Row wizard;
    wizard.build = [](FloatingWindow *window, void *) -> QWidget * {
        // The library may be null; the wizard is built regardless.
        Library *library = window->appData() ? window->appData()->library() : nullptr;
        return new ShowWizzard(window->windowManager(), library, window);
    };
    // Needed because the same wizard can be shown again: without it, a reopened window would come
    // up on the page where it was left.
    wizard.shown = [](QWidget *content) {
        if (auto *wizzard = qobject_cast<ShowWizzard *>(content))
            wizzard->showStartPage();
    };
    rows.insert(FloatingWindow::WidgetShowWizzard, wizard);

    ContentFactory::Row properties;
    properties.build = [](FloatingWindow *window, void *) -> QWidget * {
        // The settings live in the show, so there is nothing to edit without one.
        if (!window->show())
            return nullptr;
        return new ShowProperties(window->show()->showSettings(), window);
    };
    rows.insert(FloatingWindow::WidgetShowProperties, properties);

    ContentFactory::Row zones;
    zones.build = [](FloatingWindow *window, void *) -> QWidget * {
        Area *area = formsAreaOf(window);
        if (!area)
            return nullptr;
        auto *setup = new ZoneSetup(area, window);
        // The list doesn't open zone editors itself; it passes the uuid to the window.
        QObject::connect(setup, &ZoneSetup::openUuid, window, &FloatingWindow::openUuidFromWidget);
        return setup;
    };
    rows.insert(FloatingWindow::WidgetZoneSetup, zones);

    ContentFactory::Row editor;
    editor.lookup = [](FloatingWindow *window, const QUuid &uuid) -> void * {
        Area *area = formsAreaOf(window);
        return area ? area->zoneByUuid(uuid) : nullptr;
    };
    editor.build = [](FloatingWindow *window, void *object) -> QWidget * {
        auto *settings = new ZoneSettings(window);
        // The zone is set before the signals are connected, so what the editor emits during this
        // first call doesn't reach the window. The zone may be null if the lookup failed.
        settings->setZone(static_cast<Zone *>(object));
        QObject::connect(settings, &ZoneSettings::openSibling, window,
                         &FloatingWindow::openSiblingUuidFromWidget);
        QObject::connect(settings, &ZoneSettings::zoneGone, window, &QWidget::close);
        return settings;
    };
    editor.bind = [](QWidget *content, void *object) {
        // Another content type is skipped, but a null zone is passed on to the editor.
        if (auto *settings = qobject_cast<ZoneSettings *>(content))
            settings->setZone(static_cast<Zone *>(object));
    };
    editor.siblings = [](FloatingWindow *window, const QUuid &) {
        QList<QUuid> uuids;
        if (Area *area = formsAreaOf(window)) {
            // The uuid argument plays no part: the zones of the whole area are listed in its
            // order.
            const QList<Zone *> zones = area->zones();
            for (const Zone *zone : zones)
                uuids << zone->uuid();
        }
        return uuids;
    };
    rows.insert(FloatingWindow::WidgetZoneSettings, editor);

    return rows;
}

} // namespace FormsContents
