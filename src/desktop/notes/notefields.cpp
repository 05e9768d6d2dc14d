/*
 * Copies notes into plain values, so that edits made afterwards do not reach a request already
 * under way; the scroll position is left out.
 */
#include "desktop/notes/notefields.h"

#include "desktop/notes/notedata.h"

NoteFields NoteFields::of(const NoteData *note)
{
    NoteFields fields;
    fields.id = note->id();
    fields.fullTitle = note->fullTitle();
    // Converts a pending date on the calling thread.
    fields.creationDate = note->creationDate();
    fields.modificationDate = note->modificationDate();
    fields.deletionDate = note->deletionDate();
    fields.content = note->content();
    return fields;
}

QVector<NoteFields> NoteFields::of(const QList<NoteData *> &notes)
{
    QVector<NoteFields> out;
    out.reserve(notes.size());
    for (const NoteData *note : notes)
        out.append(of(note));
    return out;
}
