/*
 * Turns library entries into window contents. A lookup resolves the window's uuid to an entry, the
 * build step creates the matching editor and hands it that entry, and the bind step gives an
 * existing editor another one. The entry travels between these steps as an untyped pointer, so the
 * steps of one row must agree on its class. One template serves most editors; the library window
 * itself needs a build step alone, and the object template editor replaces the template's build
 * step with its own.
 */
#include "contents_library.h"

#include "app/appdata.h"
#include "floatingwindow.h"
#include "motion/library/configlib.h"
#include "motion/library/imagelib.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "motion/library/meshlib.h"
#include "motion/library/objectlib.h"
#include "motion/library/onelib.h"
#include "motion/library/showlib.h"
#include "motion/library/taglib.h"
#include "motion/ui/library/configlibsettings.h"
#include "motion/ui/library/imagelibsettings.h"
#include "motion/ui/library/iolibsettings.h"
#include "motion/ui/library/librarywidget.h"
#include "motion/ui/library/meshlibsettings.h"
#include "motion/ui/library/objectlibsettings.h"
#include "motion/ui/library/showlibsettings.h"
#include "motion/ui/library/taglibsettings.h"

#include <type_traits>

namespace LibraryContents {

namespace {

// Null when the window has no application data, so callers that use the library must test the
// result.
Library *libraryOf(FloatingWindow *window)
{
    return window->appData() ? window->appData()->library() : nullptr;
}

// The entry with the uuid in the first of the kinds' lists that holds it.
OneLib *findEntry(FloatingWindow *window, const QList<int> &kinds, const QUuid &uuid)
{
    Library *library = libraryOf(window);
    if (!library)
        return nullptr;
    // The order of the kinds decides the result. With the machine, controller and safety kinds, a
    // uuid held by the controller list misses in the first pass, returns in the second, and the
    // safety list is not searched.
    for (int kind : kinds) {
        if (OneLib *entry = library->findOneLib(kind, uuid))
            return entry;
    }
    return nullptr;
}

// A new editor on the window; editors whose choosers list other kinds'
// entries are built with the application's library as well.
template <typename Editor> Editor *newEditor(FloatingWindow *window)
{
    // The branch not taken is discarded for each editor type, so an editor needs just one of the
    // two constructors to compile. The parent-only form wins when both fit: giving a library
    // parameter a default value would make the editor silently lose the library.
    if constexpr (std::is_constructible_v<Editor, QWidget *>)
        return new Editor(window);
    else
        return new Editor(window, libraryOf(window));
}

// One editor row: Editor is built on the window, Entry is the kinds' class.
template <typename Editor, typename Entry> ContentFactory::Row editorRow(const QList<int> &kinds)
{
    ContentFactory::Row row;
    // The kinds are captured by value because the stored callbacks run long after this function
    // has returned.
    row.lookup = [kinds](FloatingWindow *window, const QUuid &uuid) -> void * {
        // The cast does two jobs: an entry of another class becomes null, and the address stored
        // in the untyped pointer is that of an Entry, which the static casts in build and bind
        // rely on.
        return qobject_cast<Entry *>(findEntry(window, kinds, uuid));
    };
    row.build = [](FloatingWindow *window, void *object) -> QWidget * {
        Editor *editor = newEditor<Editor>(window);
        QObject::connect(editor, &Editor::openSibling, window, &FloatingWindow::openSiblingUuidFromWidget);
        editor->setLib(static_cast<Entry *>(object));
        return editor;
    };
    row.bind = [](QWidget *content, void *object) {
        // Content of another class is left untouched.
        if (auto *editor = qobject_cast<Editor *>(content))
            editor->setLib(static_cast<Entry *>(object));
    };
    // The list comes from the type of the entry found, not from all the kinds of the row. For a
    // controller entry in the tag editor the result holds the controller entries alone, without
    // machine or safety ones. An unknown uuid gives an empty list.
    row.siblings = [kinds](FloatingWindow *window, const QUuid &uuid) {
        QList<QUuid> uuids;
        OneLib *entry = findEntry(window, kinds, uuid);
        if (Library *library = libraryOf(window); entry && library) {
            for (OneLib *sibling : library->libsOfType(entry->libType()))
                uuids << sibling->uuid();
        }
        return uuids;
    };
    return row;
}

ContentFactory::Row libraryRow()
{
    ContentFactory::Row row;
    // The widget shows the whole library rather than one entry, so the object argument is ignored
    // and the row has no lookup, bind or siblings.
    row.build = [](FloatingWindow *window, void *) -> QWidget * {
        auto *widget = new LibraryWidget(libraryOf(window), window);
        QObject::connect(widget, &LibraryWidget::openUuid, window, &FloatingWindow::openUuidFromWidget);
        return widget;
    };
    return row;
}

// The object template editor: built once with the library, asking its
// window to open the mesh object editor (kind 68) for a mesh object.
ContentFactory::Row objectLibRow()
{
    // Lookup, bind and siblings come from the template; the build step alone is replaced, because
    // the template connects no openUuid signal.
    ContentFactory::Row row = editorRow<ObjectLibSettings, ObjectLib>({OneLib::ObjectLib});
    row.build = [](FloatingWindow *window, void *object) -> QWidget * {
        auto *editor = new ObjectLibSettings(window, libraryOf(window));
        QObject::connect(editor, &ObjectLibSettings::openSibling, window,
                         &FloatingWindow::openSiblingUuidFromWidget);
        QObject::connect(editor, &ObjectLibSettings::openUuid, window, &FloatingWindow::openUuidFromWidget);
        editor->setLib(static_cast<ObjectLib *>(object));
        return editor;
    };
    return row;
}

} // namespace

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(FloatingWindow::WidgetLibrary, libraryRow());
    // Three kinds share one editor, so the entries in all three lists must be of class TagLib; any
    // other would be looked up as null.
    rows.insert(
        FloatingWindow::WidgetTagLibSettings,
        editorRow<TagLibSettings, TagLib>({OneLib::MachineLib, OneLib::ControllerLib, OneLib::SafetyLib}));
    rows.insert(FloatingWindow::WidgetImageLibSettings,
                editorRow<ImageLibSettings, ImageLib>({OneLib::ImageLib}));
    rows.insert(FloatingWindow::WidgetShowLibSettings,
                editorRow<ShowLibSettings, ShowLib>({OneLib::ShowLib}));
    rows.insert(FloatingWindow::WidgetConfigLibSettings,
                editorRow<ConfigLibSettings, ConfigLib>({OneLib::ConfigLib}));
    rows.insert(FloatingWindow::WidgetMeshLibSettings,
                editorRow<MeshLibSettings, MeshLib>({OneLib::MeshLib}));
    rows.insert(FloatingWindow::WidgetIOLibSettings, editorRow<IOLibSettings, IOLib>({OneLib::IOLib}));
    rows.insert(FloatingWindow::WidgetObjectLibSettings, objectLibRow());
    return rows;
}

} // namespace LibraryContents
