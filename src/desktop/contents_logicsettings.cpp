/*
 * Connects the windows for actions, indicators and buttons to the objects of the window's show.
 * For the settings windows one template produces the row from member pointers: one reaches the
 * container in the show, one finds an object by uuid, one lists the siblings and one puts the
 * object into the editor. The two panel views have no object of their own and take the whole
 * container when built. Without a show, lookups give null, sibling lists are empty and the views
 * are built without a container.
 */
#include "contents_logicsettings.h"

#include "app/appdata.h"
#include "core/appproperties.h"
#include "floatingwindow.h"
#include "logic/action.h"
#include "logic/button.h"
#include "logic/indicator.h"
#include "logic/keypad.h"
#include "logic/paneldisplay.h"
#include "logic/rules.h"
#include "logic/ui/actionsettings.h"
#include "logic/ui/buttonsettings.h"
#include "logic/ui/buttonview.h"
#include "logic/ui/indicatorsettings.h"
#include "logic/ui/indicatorview.h"
#include "show/access.h"
#include "show/showdata.h"

namespace LogicSettingsContents {

namespace {

// Gives 1 for the dark theme and 0 for the light one, also when the window has no application
// properties.
int logicSettingsTheme(FloatingWindow *window)
{
    return window->appProperties() && window->appProperties()->isDarkTheme() ? 1 : 0;
}

// Settings window rows differ only in their container, their editor and
// its binder.
template <class Editor, class Object, class Container>
ContentFactory::Row
logicSettingsRow(Container *(ShowData::*container)() const, Object *(Container::*find)(const QUuid &) const,
                 const QList<Object *> &(Container::*list)() const, void (Editor::*bind)(Object *))
{
    ContentFactory::Row row;
    // The member pointers are captured, not a container, so each call goes through the show the
    // window has at that moment. For the action row this amounts to show()->rules(), then
    // getAction(uuid) on the result; a missing show or container ends in null.
    row.lookup = [container, find](FloatingWindow *window, const QUuid &uuid) -> void * {
        Container *owner = window->show() ? (window->show()->*container)() : nullptr;
        return owner ? (owner->*find)(uuid) : nullptr;
    };
    row.build = [bind](FloatingWindow *window, void *object) -> QWidget * {
        auto *editor = new Editor(window);
        QObject::connect(editor, &Editor::openSibling, window, &FloatingWindow::openSiblingUuidFromWidget);
        // The window closes with its object, so the editor is not left open on something that no
        // longer exists. The connection is made before the first object is bound and also serves
        // objects bound later.
        QObject::connect(editor, &Editor::objectDestroyed, window, &FloatingWindow::close);
        (editor->*bind)(static_cast<Object *>(object));
        return editor;
    };
    row.bind = [bind](QWidget *content, void *object) {
        // A null cast means the content is another kind of widget, which is then left as it is.
        if (auto *editor = qobject_cast<Editor *>(content))
            (editor->*bind)(static_cast<Object *>(object));
    };
    // The uuid is unused because every object in the container counts as a sibling, in the
    // container's own order.
    row.siblings = [container, list](FloatingWindow *window, const QUuid &) {
        QList<QUuid> uuids;
        Container *owner = window->show() ? (window->show()->*container)() : nullptr;
        if (owner) {
            for (Object *object : (owner->*list)())
                uuids << object->getUuid();
        }
        return uuids;
    };
    return row;
}

ContentFactory::Row logicIndicatorViewRow()
{
    ContentFactory::Row row;
    row.build = [](FloatingWindow *window, void *) -> QWidget * {
        auto *view = new IndicatorView(window);
        // Without a show the view is still returned, just with no panel display set.
        if (window->show())
            view->setPanelDisplay(window->show()->panelDisplay(), logicSettingsTheme(window), false);
        return view;
    };
    return row;
}

ContentFactory::Row logicButtonViewRow()
{
    ContentFactory::Row row;
    row.build = [](FloatingWindow *window, void *) -> QWidget * {
        auto *view = new ButtonView(window);
        if (window->show())
            view->setKeypad(window->show()->keypad(), logicSettingsTheme(window), false);
        // This depends on the client access and not on the show, so the connection is made even
        // when no keypad was set.
        if (window->appData() && window->appData()->access()) {
            // Direct: a held tile's release goes out before the login
            // details change.
            QObject::connect(window->appData()->access(), &Access::loginAboutToChange, view,
                             &ButtonView::endHolds, Qt::DirectConnection);
        }
        return view;
    };
    return row;
}

} // namespace

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetIndicatorView, logicIndicatorViewRow());
    rows.insert(FloatingWindow::WidgetButtonView, logicButtonViewRow());
    // The explicit types fix which overload each member pointer refers to. A new settings window
    // needs a const container getter, a const finder by uuid, a const list getter returning a
    // reference and a setter taking the object pointer.
    rows.insert(FloatingWindow::WidgetActionSettings,
                logicSettingsRow<ActionSettings, Action, Rules>(
                    &ShowData::rules, &Rules::getAction, &Rules::getActions, &ActionSettings::setAction));
    rows.insert(FloatingWindow::WidgetIndicatorSettings,
                logicSettingsRow<IndicatorSettings, Indicator, PanelDisplay>(
                    &ShowData::panelDisplay, &PanelDisplay::getIndicator, &PanelDisplay::getIndicators,
                    &IndicatorSettings::setIndicator));
    rows.insert(FloatingWindow::WidgetButtonSettings,
                logicSettingsRow<ButtonSettings, Button, Keypad>(
                    &ShowData::keypad, &Keypad::getButton, &Keypad::getButtons, &ButtonSettings::setButton));
    return rows;
}

} // namespace LogicSettingsContents
