/*
 * Keeps the program-wide prompt pointer and implements the default prompt used while none is
 * installed. Callers reach a prompt through instance(), which falls back to a single DebugPrompt
 * when the pointer is null. That default shows nothing: it logs the request and returns the
 * cancelled answer at once, so control never waits for a user.
 */
#include "prompt.h"

#include "platform/logcategories.h"

#include <QDebug>

namespace {
DebugPrompt &debugPrompt()
{
    // Constructed on first use, so instance() does not depend on the initialisation order of other
    // static objects.
    static DebugPrompt prompt;
    return prompt;
}
Prompt *g_prompt = nullptr;
} // namespace

Prompt::~Prompt() = default;

Prompt *Prompt::instance()
{
    return g_prompt ? g_prompt : &debugPrompt();
}

Prompt *Prompt::install(Prompt *prompt)
{
    // Taken through instance() rather than from g_prompt, so the result is never null: with
    // nothing installed it is the default prompt, and handing it back to install() later restores
    // the same behaviour.
    Prompt *previous = instance();
    g_prompt = prompt;
    return previous;
}

void DebugPrompt::message(QObject *, Icon, const QString &title, const QString &text)
{
    qCDebug(lcCore).noquote() << "@Prompt message:" << title << "-" << text;
}

Prompt::Button DebugPrompt::question(QObject *, const QString &title, const QString &text, Buttons, Button)
{
    qCDebug(lcCore).noquote() << "@Prompt question (answered Cancel):" << title << "-" << text;
    // Cancel is returned even when the caller's button set does not contain it.
    return Cancel;
}

QString DebugPrompt::openFileName(QObject *, const QString &caption, const QString &, const QString &)
{
    qCDebug(lcCore).noquote() << "@Prompt open file (cancelled):" << caption;
    return QString();
}

QString DebugPrompt::saveFileName(QObject *, const QString &caption, const QString &, const QString &)
{
    qCDebug(lcCore).noquote() << "@Prompt save file (cancelled):" << caption;
    return QString();
}

QString DebugPrompt::folderName(QObject *, const QString &caption, const QString &)
{
    qCDebug(lcCore).noquote() << "@Prompt folder (cancelled):" << caption;
    return QString();
}

QStringList DebugPrompt::openFileNames(QObject *, const QString &caption, const QString &, const QString &)
{
    qCDebug(lcCore).noquote() << "@Prompt open files (cancelled):" << caption;
    return QStringList();
}

QString DebugPrompt::text(QObject *, const QString &title, const QString &label, Echo, const QString &,
                          bool *accepted)
{
    qCDebug(lcCore).noquote() << "@Prompt text (cancelled):" << title << "-" << label;
    if (accepted)
        *accepted = false;
    return QString();
}

QColor DebugPrompt::color(QObject *, const QString &title, const QColor &)
{
    qCDebug(lcCore).noquote() << "@Prompt colour (cancelled):" << title;
    return QColor();
}

int DebugPrompt::integer(QObject *, const QString &title, const QString &label, int value, int, int, int,
                         bool *accepted)
{
    qCDebug(lcCore).noquote() << "@Prompt number (cancelled):" << title << "-" << label;
    if (accepted)
        *accepted = false;
    // Unlike the text answers, a cancelled number is the caller's starting value, so only accepted
    // tells it from a confirmed one.
    return value;
}

QString DebugPrompt::item(QObject *, const QString &title, const QString &label, const QStringList &items,
                          int, bool *accepted)
{
    qCDebug(lcCore).noquote() << "@Prompt item (cancelled):" << title << "-" << label << items;
    if (accepted)
        *accepted = false;
    return QString();
}
