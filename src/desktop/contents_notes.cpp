/*
 * Builds a note widget as a child of its floating window; no object is looked up, so the other
 * steps stay empty.
 */
#include "contents_notes.h"

#include "floatingwindow.h"
#include "notes/notewidget.h"

namespace NotesContents {

QHash<int, ContentFactory::Row> rows()
{
    QHash<int, ContentFactory::Row> rows;
    rows.insert(
        FloatingWindow::WidgetNote,
        {[](FloatingWindow *window, void *) -> QWidget * { return new NoteWidget(window); }, {}, {}, {}, {}});
    return rows;
}

} // namespace NotesContents
