#include "contents_keyboard.h"

#include "core/ui/widgetkeyboard.h"
#include "floatingwindow.h"

namespace {
QWidget *keyboardContentsBuild(FloatingWindow *window, void *)
{
    // A click on a key must not move the focus into the keyboard's
    // sub-window (desktop mode), away from the field it types into.
    window->setFocusPolicy(Qt::NoFocus);
    auto *keyboard = new widgetKeyBoard(false, nullptr, false, window);
    keyboard->setZoomFacility(true);
    keyboard->setEchoToggle(false);
    keyboard->createKeyboard();
    // The window takes the content's size when built.
    keyboard->adjustSize();
    keyboard->setFocusFollowing(true);
    return keyboard;
}
} // namespace

namespace KeyboardContents {

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetKeyboard, ContentFactory::Row{keyboardContentsBuild, {}, {}, {}, {}});
    return rows;
}

} // namespace KeyboardContents
