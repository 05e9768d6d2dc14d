#include "standardcontents.h"

#include "app/appdata.h"
#include "app/ui/brxsettings.h"
#include "app/ui/loginwidget.h"
#include "comms/ui/connectionwindow.h"
#include "contents_console.h"
#include "contents_forms.h"
#include "contents_keyboard.h"
#include "contents_manualcontrol.h"
#include "contents_motiontables.h"
#include "contents_scenicgroup.h"
#include "contents_skin.h"
// Device editor.
#include "contents_deviceeditor.h"
// Playbacks and show timer.
#include "contents_playbacks.h"
// IO and logic object setup windows.
#include "contents_iosetup.h"
// Construct editor.
#include "contents_construct.h"
// Cue builders.
#include "contents_cuebuilders.h"
// Joystick motion control.
#include "contents_joystick.h"
// Logic object settings and tile panels.
#include "contents_logicsettings.h"
// Timeline builder.
#include "contents_timeline.h"
// Desk accessories.
#include "contents_accessories.h"
// Notes window.
#include "contents_notes.h"
// Chat panel.
#include "contents_chat.h"
// Mesh object editor.
#include "contents_meshobject.h"
// Library window and library entry editors.
#include "contents_library.h"
// Dashboard window.
#include "contents_dashboard.h"
// Visualiser windows.
#include "contents_visualiser.h"
#include "floatingwindow.h"

namespace StandardContents {

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetConnectionWindow,
                {[](FloatingWindow *window, void *) -> QWidget * {
                     return new ConnectionWindow(window->client(), window->appProperties(), window);
                 },
                 {},
                 {},
                 {},
                 {}});
    rows.insert(FloatingWindow::WidgetLogIn, {[](FloatingWindow *window, void *) -> QWidget * {
                                                  auto *login = new LoginWidget(window);
                                                  if (window->appData())
                                                      login->setAccess(window->appData()->access());
                                                  login->setLink(window->client());
                                                  return login;
                                              },
                                              {},
                                              {},
                                              {},
                                              {}});
    rows.insert(FloatingWindow::WidgetAppProperties,
                {[](FloatingWindow *window, void *) -> QWidget * {
                     auto *settings = new BRXSettings(window->appData(), window->appProperties(), window);
                     settings->setWindowTitle(QStringLiteral("Settings"));
                     return settings;
                 },
                 {},
                 {},
                 {},
                 {}});
    rows.insert(KeyboardContents::rows());
    rows.insert(SkinContents::rows());
    rows.insert(FormsContents::rows());
    rows.insert(MotionTablesContents::rows());
    rows.insert(ManualControlContents::rows());
    rows.insert(ConsoleContents::rows());
    rows.insert(ScenicGroupContents::rows());
    // Device editor.
    rows.insert(DeviceEditorContents::rows());
    // Playbacks and show timer.
    rows.insert(PlaybacksContents::rows());
    // IO and logic object setup windows.
    rows.insert(IOSetupContents::rows());
    // Construct editor.
    rows.insert(ConstructContents::rows());
    // Cue builders.
    rows.insert(CueBuildersContents::rows());
    // Joystick motion control.
    rows.insert(JoystickContents::rows());
    // Logic object settings and tile panels.
    rows.insert(LogicSettingsContents::rows());
    // Timeline builder.
    rows.insert(TimeLineContents::rows());
    // Desk accessories.
    rows.insert(AccessoriesContents::rows());
    // Notes window.
    rows.insert(NotesContents::rows());
    // Mesh object editor.
    rows.insert(MeshObjectContents::rows());
    // Library window and library entry editors.
    rows.insert(LibraryContents::rows());
    // Dashboard window.
    rows.insert(DashboardContents::rows());
    // Chat panel.
    rows.insert(ChatContents::rows());
    // Visualiser windows.
    rows.insert(VisualiserContents::rows());
    return rows;
}

} // namespace StandardContents
