/*
 * Builds the desk widget of a floating window from whatever that window can offer: the theme, the
 * show's items and settings and the console mapping. Each source is tested on its own, so a window
 * without a show or application data still gets a widget, with null in place of what is absent.
 * Signals from the application data, the client access and the client link then run into the
 * widget, while its requests to open an object run back to the window.
 */
#include "contents_joystick.h"

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "floatingwindow.h"
#include "motion/ui/joystickmotioncontrol.h"
#include "show/access.h"
#include "show/showdata.h"

namespace JoystickContents {

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetJoystickMotionControl,
                {[](FloatingWindow *window, void *) -> QWidget * {
                     // Without application properties the flag is false, which selects the light
                     // theme.
                     const bool dark = window->appProperties() && window->appProperties()->isDarkTheme();
                     AppData *appData = window->appData();
                     ShowData *show = window->show();
                     auto *desk = new JoystickMotionControl(
                         show ? show->items() : nullptr, show ? show->showSettings() : nullptr,
                         appData ? appData->consoleMapping() : nullptr, dark, window);
                     QObject::connect(desk, &JoystickMotionControl::openUuid, window,
                                      &FloatingWindow::openUuidFromWidget);
                     if (appData) {
                         // The desk is the receiver, so Qt drops this connection by itself when
                         // the desk is destroyed, even if the application data lives on.
                         QObject::connect(appData, &AppData::windowSelectionChanged, desk,
                                          &JoystickMotionControl::clearData);
                         if (appData->access()) {
                             // Direct: the held jog's stop goes out before the login
                             // details change.
                             QObject::connect(appData->access(), &Access::loginAboutToChange, desk,
                                              &JoystickMotionControl::endHeldJog, Qt::DirectConnection);
                         }
                     }
                     if (ClientBRX *client = window->client()) {
                         QObject::connect(client, &ClientBRX::connectionStatusChanged, desk,
                                          &JoystickMotionControl::setLinkConnected);
                     }
                     return desk;
                 },
                 {},
                 {},
                 {},
                 {}});
    return rows;
}

} // namespace JoystickContents
