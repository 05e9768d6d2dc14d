#pragma once

#include <QDateTime>
#include <QString>

// Texts the notes window derives from a note.
class NoteText
{
public:
    static constexpr int kTitleLength = 80;

    // "New Note" for a text that is blank; else its first line that is not
    // empty, trimmed at both ends and cut after 80 characters.
    static QString titleFromText(const QString &text);
    // The editor's date line, "MMMM d, yyyy, h:mm A" in the "en_US" locale
    // (March 5, 2024, 9:07 PM), to the second.
    static QString editorDateText(const QDateTime &dateTime);
};
