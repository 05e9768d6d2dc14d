/*
 * Supplies the rows of the input and output windows. Four fixed views share one template, which
 * creates the page through a given function and connects its open request to the window. The
 * editor of a single IO has a full row of its own, with lookup, rebinding and siblings. Pages are
 * built even without a show and then get null for the part of the show they display.
 */
#include "contents_iosetup.h"

#include "app/appdata.h"
#include "core/appproperties.h"
#include "floatingwindow.h"
#include "io/io.h"
#include "logic/ui/actionsetup.h"
#include "logic/ui/buttonsetup.h"
#include "logic/ui/indicatorsetup.h"
#include "logic/ui/iosettings.h"
#include "logic/ui/iosetup.h"
#include "motion/items.h"
#include "show/showdata.h"

namespace IOSetupContents {

namespace {

// A fixed-view row whose content opens settings windows through the
// window's openUuidFromWidget.
template <typename Setup, typename Make> ContentFactory::Row ioSetupRow(Make make)
{
    // Setup must have an openUuid signal, and make must return a valid page, since the result is
    // used for the connection without a test.
    ContentFactory::Row row;
    // The function is captured by value because the row outlives this call.
    row.build = [make](FloatingWindow *window, void *) -> QWidget * {
        Setup *setup = make(window);
        QObject::connect(setup, &Setup::openUuid, window, &FloatingWindow::openUuidFromWidget);
        return setup;
    };
    return row;
}

// Null without a show; the lookup then gives null and the sibling list stays empty.
Items *ioSetupItems(FloatingWindow *window)
{
    return window->show() ? window->show()->items() : nullptr;
}

// The IO editor: per device, rebound in place by Previous and Next.
ContentFactory::Row ioSettingsRow()
{
    ContentFactory::Row row;
    row.lookup = [](FloatingWindow *window, const QUuid &uuid) -> void * {
        Items *items = ioSetupItems(window);
        return items ? items->findIo(uuid) : nullptr;
    };
    row.build = [](FloatingWindow *window, void *object) -> QWidget * {
        // The library is null when the window has no application data; the editor is created all
        // the same.
        auto *editor = new IOSettings(window->appData() ? window->appData()->library() : nullptr, window);
        QObject::connect(editor, &IOSettings::openSibling, window,
                         &FloatingWindow::openSiblingUuidFromWidget);
        // Set after the connection, so a sibling request can't be missed. The IO is null when the
        // uuid wasn't found.
        editor->setIO(static_cast<IO *>(object));
        return editor;
    };
    // Previous and Next keep the widget and swap its IO; the cast skips a content of another type.
    row.bind = [](QWidget *content, void *object) {
        if (auto *editor = qobject_cast<IOSettings *>(content))
            editor->setIO(static_cast<IO *>(object));
    };
    row.siblings = [](FloatingWindow *window, const QUuid &) {
        QList<QUuid> uuids;
        // Walks the container's own list, so the order of Previous and Next is the order of the
        // show's IOs, whatever uuid was passed.
        if (Items *items = ioSetupItems(window))
            for (const IO *io : *items->ios())
                uuids << io->getUuid();
        return uuids;
    };
    return row;
}

} // namespace

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    // The template needs its page type spelled out, because it can't be deduced from the lambda;
    // the lambda's own type is.
    rows.insert(FloatingWindow::WidgetIOSetup, ioSetupRow<IOSetup>([](FloatingWindow *window) {
                    auto *setup = new IOSetup(window);
                    // Without properties the flag is false and the page gets 0, the same value as
                    // for a light theme.
                    const bool dark = window->appProperties() && window->appProperties()->isDarkTheme();
                    setup->setItems(window->show() ? window->show()->items() : nullptr, dark ? 1 : 0);
                    return setup;
                }));
    rows.insert(FloatingWindow::WidgetActionSetup, ioSetupRow<ActionSetup>([](FloatingWindow *window) {
                    return new ActionSetup(window->show() ? window->show()->rules() : nullptr, window);
                }));
    rows.insert(FloatingWindow::WidgetIndicatorSetup, ioSetupRow<IndicatorSetup>([](FloatingWindow *window) {
                    auto *setup = new IndicatorSetup(window);
                    // The page is created first and given its panel display afterwards, unlike the
                    // action and button pages, which take their model in the constructor.
                    setup->setPanelDisplay(window->show() ? window->show()->panelDisplay() : nullptr);
                    return setup;
                }));
    rows.insert(FloatingWindow::WidgetButtonSetup, ioSetupRow<ButtonSetup>([](FloatingWindow *window) {
                    return new ButtonSetup(window->show() ? window->show()->keypad() : nullptr, window);
                }));
    // The one row here that depends on the window's uuid.
    rows.insert(FloatingWindow::WidgetIOSettings, ioSettingsRow());
    return rows;
}

} // namespace IOSetupContents
