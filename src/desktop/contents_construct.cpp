/*
 * Supplies the row that edits one construct per window. The lookup turns a uuid into a construct
 * of the window's show, and build or bind hands that object to the editor as a void pointer. The
 * editor's signals lead back to the window, which opens siblings or other objects and closes
 * itself.
 */
#include "contents_construct.h"

#include "app/appdata.h"
#include "floatingwindow.h"
#include "motion/construct.h"
#include "motion/items.h"
#include "motion/ui/constructsettings.h"
// Mesh object lists gated by the station's level.
#include "contents_meshobject.h"
#include "show/showdata.h"

namespace ConstructContents {

namespace {

// Null when the window has no show; the lookup then finds nothing and the sibling list stays
// empty.
Items *constructEditorItems(FloatingWindow *window)
{
    return window->show() ? window->show()->items() : nullptr;
}

ContentFactory::Row constructRow()
{
    ContentFactory::Row row;
    row.lookup = [](FloatingWindow *window, const QUuid &uuid) -> void * {
        Items *items = constructEditorItems(window);
        return items ? items->findConstruct(uuid) : nullptr;
    };
    row.build = [](FloatingWindow *window, void *object) -> QWidget * {
        auto *editor = new ConstructSettings(
            constructEditorItems(window), window->appData() ? window->appData()->library() : nullptr, window);
        QObject::connect(editor, &ConstructSettings::openSibling, window,
                         &FloatingWindow::openSiblingUuidFromWidget);
        QObject::connect(editor, &ConstructSettings::openUuid, window, &FloatingWindow::openUuidFromWidget);
        // The window closes along with its construct, so no editor stays open on an object that is
        // gone.
        QObject::connect(editor, &ConstructSettings::constructDestroyed, window, &FloatingWindow::close);
        MeshObjectContents::gateMeshLists(window, editor, QStringLiteral("construct"));
        // The object may be null here, since this builder doesn't refuse a failed lookup.
        editor->setConstruct(static_cast<Construct *>(object));
        return editor;
    };
    row.bind = [](QWidget *content, void *object) {
        if (auto *editor = qobject_cast<ConstructSettings *>(content))
            editor->setConstruct(static_cast<Construct *>(object));
    };
    // The uuid is not used: the list holds the constructs of the whole show, in container order.
    row.siblings = [](FloatingWindow *window, const QUuid &) {
        QList<QUuid> uuids;
        if (Items *items = constructEditorItems(window))
            for (Construct *construct : *items->constructs())
                uuids << construct->uuid();
        return uuids;
    };
    return row;
}

} // namespace

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetConstructSettings, constructRow());
    return rows;
}

} // namespace ConstructContents
