/*
 * Supplies the editors for scenic objects and for groups, both found by uuid in the items of the
 * window's show. Lookup yields the object, build creates the editor and connects it before giving
 * it that object, and bind swaps the object in an editor that already exists. Siblings are all
 * objects of the same kind in the show. When the edited object is destroyed, the editor's signal
 * closes the window.
 */
#include "contents_scenicgroup.h"

#include "app/appdata.h"
#include "floatingwindow.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/scenicobject.h"
#include "motion/ui/groupsettings.h"
#include "motion/ui/scenicobjectsettings.h"
// Mesh object lists gated by the station's level.
#include "contents_meshobject.h"
#include "show/showdata.h"

namespace ScenicGroupContents {

namespace {

// Null without a show; lookups then find nothing and sibling lists stay empty.
Items *scenicGroupItems(FloatingWindow *window)
{
    return window->show() ? window->show()->items() : nullptr;
}

ContentFactory::Row scenicObjectRow()
{
    ContentFactory::Row row;
    row.lookup = [](FloatingWindow *window, const QUuid &uuid) -> void * {
        Items *items = scenicGroupItems(window);
        return items ? items->findScenicObject(uuid) : nullptr;
    };
    row.build = [](FloatingWindow *window, void *object) -> QWidget * {
        // The items and the library may each be null here, as a window can lack a show or
        // application data.
        auto *editor = new ScenicObjectSettings(
            scenicGroupItems(window), window->appData() ? window->appData()->library() : nullptr, window);
        QObject::connect(editor, &ScenicObjectSettings::openSibling, window,
                         &FloatingWindow::openSiblingUuidFromWidget);
        QObject::connect(editor, &ScenicObjectSettings::openUuid, window,
                         &FloatingWindow::openUuidFromWidget);
        QObject::connect(editor, &ScenicObjectSettings::objectDestroyed, window, &FloatingWindow::close);
        // This must follow the constructor, as only lists that already exist inside the editor are
        // reached. It comes before the object is set, so the lists have their mode when they are
        // filled. The prefix is the same for each scenic object, so bind does not repeat the call.
        MeshObjectContents::gateMeshLists(window, editor, QStringLiteral("scenicobject"));
        editor->setScenicObject(static_cast<ScenicObject *>(object));
        return editor;
    };
    row.bind = [](QWidget *content, void *object) {
        if (auto *editor = qobject_cast<ScenicObjectSettings *>(content))
            editor->setScenicObject(static_cast<ScenicObject *>(object));
    };
    // The uuid is not needed: the list holds every scenic object of the show, including the one
    // being edited.
    row.siblings = [](FloatingWindow *window, const QUuid &) {
        QList<QUuid> uuids;
        if (Items *items = scenicGroupItems(window))
            for (ScenicObject *object : *items->scenicObjects())
                uuids << object->uuid();
        return uuids;
    };
    return row;
}

ContentFactory::Row groupRow()
{
    ContentFactory::Row row;
    row.lookup = [](FloatingWindow *window, const QUuid &uuid) -> void * {
        Items *items = scenicGroupItems(window);
        return items ? items->findGroup(uuid) : nullptr;
    };
    row.build = [](FloatingWindow *window, void *object) -> QWidget * {
        auto *editor = new GroupSettings(window);
        QObject::connect(editor, &GroupSettings::openSibling, window,
                         &FloatingWindow::openSiblingUuidFromWidget);
        QObject::connect(editor, &GroupSettings::groupDestroyed, window, &FloatingWindow::close);
        // The group is passed together with the items, which the editor keeps available for later
        // binds.
        editor->setGroup(static_cast<Group *>(object), scenicGroupItems(window));
        return editor;
    };
    row.bind = [](QWidget *content, void *object) {
        // Bind receives no window, so the items are taken back from the editor itself. It
        // therefore stays with the items it was built with, and just the group changes.
        if (auto *editor = qobject_cast<GroupSettings *>(content))
            editor->setGroup(static_cast<Group *>(object), editor->items());
    };
    // As with scenic objects, the order is that of the show's own list, and the current group is
    // part of it.
    row.siblings = [](FloatingWindow *window, const QUuid &) {
        QList<QUuid> uuids;
        if (Items *items = scenicGroupItems(window))
            for (Group *group : *items->groups())
                uuids << group->uuid();
        return uuids;
    };
    return row;
}

} // namespace

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetScenicObjectSettings, scenicObjectRow());
    rows.insert(FloatingWindow::WidgetGroupSettings, groupRow());
    return rows;
}

} // namespace ScenicGroupContents
