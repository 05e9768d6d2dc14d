#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// Keeps a library's repeated message from flooding the terminal or the
// journal: Qt 3D without an OpenGL context writes the same warning for
// every frame. A message of any category but the system's own ("tarvel.*",
// whose traces each say something) is written the first time its text
// appears in its category, and then at its 10th, 100th, 1000th, ...
// appearance with the count ("<text> (100 times so far)"); the others are
// dropped. Fatal messages always pass. At most MaxTexts texts are counted;
// past them every new text passes.
//
// A library's line whose meaning for the operator is known is written in
// the system's words instead (ownWords), e.g. Qt Multimedia's
// "PulseAudioService: pa_context_connect() failed" on a machine without a
// sound server says that the intercom has no audio.
//
// Thread: any (messages come from every thread).
class RepeatedMessageFilter
{
public:
    static constexpr int MaxTexts = 1000;

    // Whether a message of `category` is written, and as what (`text` may
    // get the count).
    bool admit(const char *category, QtMsgType type, QString *text);

    // The system's words for a known library line; empty for any other.
    static QString ownWords(const char *category, const QString &text);

    // Puts the program's filter in front of the current message handler,
    // for the rest of the program's life. Returns the handler it passes to.
    static QtMessageHandler install();

private:
    QMutex m_mutex;
    QHash<QString, qint64> m_counts; // category, unit separator, text
};
