/*
 * Makes the five manual control windows from one build function that differs only in the kind
 * number it carries. Each build collects the theme, the window configuration and the show's items,
 * passing null for what the window lacks, and then connects the control to the client link and the
 * client access where they exist. The rows have no lookup or bind step, since a window serves a
 * whole kind and not a single object.
 */
#include "contents_manualcontrol.h"

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "floatingwindow.h"
#include "motion/ui/manualcontrol.h"
#include "show/access.h"
#include "show/showdata.h"

namespace ManualControlContents {

namespace {
ContentFactory::Row manualControlRow(int kind)
{
    // The number is captured by value because the callback runs after this function has returned.
    return {[kind](FloatingWindow *window, void *) -> QWidget * {
                const bool dark = window->appProperties() && window->appProperties()->isDarkTheme();
                WindowConfig *config = window->appData() ? window->appData()->windowConfig() : nullptr;
                Items *items = window->show() ? window->show()->items() : nullptr;
                auto *control = new ManualControl(kind, window, dark, config, items);
                QObject::connect(control, &ManualControl::openUuid, window,
                                 &FloatingWindow::openUuidFromWidget);
                // A window without a client gets the same control, which then receives no link
                // state from here.
                if (ClientBRX *client = window->client()) {
                    QObject::connect(client, &ClientBRX::connectionStatusChanged, control,
                                     &ManualControl::setLinkConnected);
                }
                if (window->appData() && window->appData()->access()) {
                    // Direct: the held jog's stop goes out before the login
                    // details change.
                    QObject::connect(window->appData()->access(), &Access::loginAboutToChange, control,
                                     &ManualControl::endHeldJog, Qt::DirectConnection);
                }
                return control;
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
    // The number reaches the ManualControl constructor unchanged, so the window type and the
    // number must stay paired: the group window builds its control with 2, the link window with 4.
    rows.insert(FloatingWindow::WidgetDeviceManualControl, manualControlRow(0));
    rows.insert(FloatingWindow::WidgetWagonManualControl, manualControlRow(1));
    rows.insert(FloatingWindow::WidgetGroupManualControl, manualControlRow(2));
    rows.insert(FloatingWindow::WidgetConstructManualControl, manualControlRow(3));
    rows.insert(FloatingWindow::WidgetLinkManualControl, manualControlRow(4));
    return rows;
}

} // namespace ManualControlContents
