/*
 * Opens a mesh object for editing wherever it is stored, by searching the clusters of the show and
 * the library for its uuid. The cluster that holds the object also decides two other things: its
 * objects are the siblings, and its prefix decides whether this station may edit. Build and bind
 * both work out that permission before they hand over the object. The permission check is shared
 * with other editors, which use it to lock the mesh lists they contain.
 */
#include "contents_meshobject.h"

#include "app/appdata.h"
#include "comms/showprotocol.h"
#include "floatingwindow.h"
#include "motion/construct.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "motion/library/onelib.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/scenicobject.h"
#include "motion/ui/meshobjectsettings.h"
#include "motion/ui/meshobjectwidget.h"
#include "show/access.h"
#include "show/showdata.h"

namespace MeshObjectContents {

namespace {

// Key of the dynamic property that build writes and bind reads; both must use the same name or
// bind no longer finds its window.
const char *const MeshEditorWindowProperty = "meshEditorWindow";

Library *meshEditorLibrary(FloatingWindow *window)
{
    return window->appData() ? window->appData()->library() : nullptr;
}

// Every mesh cluster the window can reach, in lookup order.
QList<MeshCluster *> meshEditorClusters(FloatingWindow *window)
{
    // The list is collected anew on each call and not kept, so it follows owners that are added or
    // removed between calls.
    QList<MeshCluster *> clusters;
    if (Items *items = window->show() ? window->show()->items() : nullptr) {
        for (Construct *construct : *items->constructs())
            clusters << construct->meshCluster();
        for (ScenicObject *object : *items->scenicObjects())
            clusters << object->meshCluster();
    }
    if (Library *library = meshEditorLibrary(window)) {
        for (OneLib *entry : library->libsOfType(OneLib::ObjectLib))
            clusters << entry->meshCluster();
    }
    // Owners without a cluster leave null entries; removing them lets callers use each pointer
    // without a test.
    clusters.removeAll(nullptr);
    return clusters;
}

// Gives null when no cluster holds the uuid, which the callers treat as no object, no siblings or
// no restriction.
MeshCluster *meshEditorClusterOf(FloatingWindow *window, const QUuid &uuid)
{
    for (MeshCluster *cluster : meshEditorClusters(window)) {
        if (cluster->meshObject(uuid))
            return cluster;
    }
    return nullptr;
}

// Whether this station's level may not send the cluster's mesh commands
// (the show server would refuse them): the editor is then read-only.
bool meshEditorReadOnly(FloatingWindow *window, const QUuid &uuid)
{
    MeshCluster *cluster = meshEditorClusterOf(window, uuid);
    // A uuid found in no cluster gives false, so the editor stays writable in that case.
    return cluster && meshCommandsBlocked(window, cluster->prefix());
}

ContentFactory::Row meshObjectRow()
{
    ContentFactory::Row row;
    row.lookup = [](FloatingWindow *window, const QUuid &uuid) -> void * {
        // The cluster is found first and then asked again for the object, because the search
        // returns the owner and not the mesh object.
        MeshCluster *cluster = meshEditorClusterOf(window, uuid);
        return cluster ? cluster->meshObject(uuid) : nullptr;
    };
    row.build = [](FloatingWindow *window, void *object) -> QWidget * {
        auto *editor = new MeshObjectSettings(meshEditorLibrary(window), window);
        // The window outlives its content; bind finds it here.
        editor->setProperty(MeshEditorWindowProperty, QVariant::fromValue<QObject *>(window));
        QObject::connect(editor, &MeshObjectSettings::openSibling, window,
                         &FloatingWindow::openSiblingUuidFromWidget);
        QObject::connect(editor, &MeshObjectSettings::meshObjectDestroyed, window, &FloatingWindow::close);
        auto *meshObject = static_cast<MeshObject *>(object);
        // The mode is set before the object, so the editor already knows whether it is read-only
        // when it takes the object in.
        editor->setReadOnly(meshObject && meshEditorReadOnly(window, meshObject->uuid()));
        editor->setMeshObject(meshObject);
        return editor;
    };
    row.bind = [](QWidget *content, void *object) {
        auto *editor = qobject_cast<MeshObjectSettings *>(content);
        if (!editor)
            return;
        auto *meshObject = static_cast<MeshObject *>(object);
        // A sibling or another object may belong to another owner kind.
        auto *window =
            qobject_cast<FloatingWindow *>(content->property(MeshEditorWindowProperty).value<QObject *>());
        // Moving from a library entry to a construct's mesh object can turn a writable editor
        // read-only, so the mode is worked out again for each object. With a null object the
        // previous mode stays.
        if (window && meshObject)
            editor->setReadOnly(meshEditorReadOnly(window, meshObject->uuid()));
        editor->setMeshObject(meshObject);
    };
    row.siblings = [](FloatingWindow *window, const QUuid &uuid) {
        QList<QUuid> uuids;
        // Siblings stop at the cluster's border: the mesh objects of another construct are not
        // included.
        if (MeshCluster *cluster = meshEditorClusterOf(window, uuid)) {
            for (MeshObject *object : cluster->meshObjects())
                uuids << object->uuid();
        }
        return uuids;
    };
    return row;
}

} // namespace

bool meshCommandsBlocked(FloatingWindow *window, const QString &prefix)
{
    // Without a client access, or when the access is not a client, nothing is blocked here.
    Access *access = window && window->appData() ? window->appData()->access() : nullptr;
    if (!access || !access->isClient())
        return false;
    if (prefix != QLatin1String("construct") && prefix != QLatin1String("scenicobject"))
        return false; // library entries never reach the show server
    // The settings command stands for all mesh commands of the owner kind. For the prefix
    // "construct" the name tested is "construct-meshobject-set-settings", against the access type
    // in force at the time of the call.
    return ShowProtocol::isCommandBlocked(prefix + QStringLiteral("-meshobject-set-settings"),
                                          access->accessType());
}

void gateMeshLists(FloatingWindow *window, QWidget *editor, const QString &prefix)
{
    const bool blocked = meshCommandsBlocked(window, prefix);
    // The search covers nested children but finds only lists that exist by now, so call this after
    // the editor has created its lists. A list added later keeps its own mode.
    for (MeshObjectWidget *list : editor->findChildren<MeshObjectWidget *>())
        list->setReadOnly(blocked);
}

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetMeshObjectSettings, meshObjectRow());
    return rows;
}

} // namespace MeshObjectContents
