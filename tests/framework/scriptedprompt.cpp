/*
 * Plays the user's part in dialogs without waiting for input, so code under test runs straight
 * through its prompts. An asking method first copies its arguments into a Call and appends it to
 * calls, then takes the head of the queue for its kind or falls back to a cancelled result.
 * Recording before answering means that a call nobody scripted still shows in the log. A test
 * fills the queues beforehand, and afterwards reads titles() and texts() for what was asked and
 * allAnswered() for what was left over.
 */
#include "framework/scriptedprompt.h"

#include <QDebug>

namespace {
// Takes the queue by reference, so the answer is used up in the caller's member. The check comes
// first because dequeue() needs a queue that is not empty.
QString takeOrEmpty(QQueue<QString> &answers)
{
    return answers.isEmpty() ? QString() : answers.dequeue();
}
} // namespace

ScriptedPrompt::ScriptedPrompt() : m_previous(Prompt::install(this)) {}

ScriptedPrompt::~ScriptedPrompt()
{
    // Nested instances must go in reverse order of construction. If A is made before B, B holds A
    // as its previous prompt; destroying A first would leave B to reinstall a dead object.
    Prompt::install(m_previous);
}

QStringList ScriptedPrompt::titles() const
{
    QStringList result;
    for (const Call &call : calls)
        result << call.title;
    return result;
}

QStringList ScriptedPrompt::texts() const
{
    QStringList result;
    for (const Call &call : calls)
        result << call.text;
    return result;
}

bool ScriptedPrompt::allAnswered() const
{
    // Looks at leftovers only: calls that fell back to a cancelled result do not make this false.
    // Two names in openFileAnswers and one openFileName() call give false. A queue added to the
    // class must be added here too, or its leftovers go unnoticed.
    return buttonAnswers.isEmpty() && openFileAnswers.isEmpty() && saveFileAnswers.isEmpty() &&
           folderAnswers.isEmpty() && textAnswers.isEmpty() && colorAnswers.isEmpty() &&
           integerAnswers.isEmpty() && itemAnswers.isEmpty() && openFilesAnswers.isEmpty();
}

void ScriptedPrompt::message(QObject *parent, Icon icon, const QString &title, const QString &text)
{
    Call call;
    call.kind = Kind::Message;
    call.parent = parent;
    call.icon = icon;
    call.title = title;
    call.text = text;
    // The caller passes no buttons for a message, so the log notes a plain Ok.
    call.buttons = Ok;
    calls << call;
}

Prompt::Button ScriptedPrompt::question(QObject *parent, const QString &title, const QString &text,
                                        Buttons buttons, Button defaultButton)
{
    Call call;
    call.kind = Kind::Question;
    call.parent = parent;
    call.icon = Icon::Question;
    call.title = title;
    call.text = text;
    call.buttons = buttons;
    call.defaultButton = defaultButton;
    calls << call;
    // With nothing scripted, Cancel comes back even if buttons does not offer it; the check below
    // covers scripted answers only.
    if (buttonAnswers.isEmpty())
        return Cancel;
    const Button answer = buttonAnswers.dequeue();
    // buttons is a set of flags, so a zero result means the answer was not offered. That only
    // warns: the answer is still returned and the test goes on with it.
    if (!(buttons & answer))
        qWarning().noquote() << "ScriptedPrompt: answer" << Qt::hex << int(answer) << "is not a button of"
                             << title;
    return answer;
}

QString ScriptedPrompt::openFileName(QObject *parent, const QString &caption, const QString &startPath,
                                     const QString &filter)
{
    Call call;
    call.kind = Kind::OpenFile;
    call.parent = parent;
    call.title = caption;
    call.startPath = startPath;
    call.filter = filter;
    calls << call;
    return takeOrEmpty(openFileAnswers);
}

QString ScriptedPrompt::saveFileName(QObject *parent, const QString &caption, const QString &startPath,
                                     const QString &filter)
{
    Call call;
    call.kind = Kind::SaveFile;
    call.parent = parent;
    call.title = caption;
    call.startPath = startPath;
    call.filter = filter;
    calls << call;
    return takeOrEmpty(saveFileAnswers);
}

QString ScriptedPrompt::folderName(QObject *parent, const QString &caption, const QString &startPath)
{
    Call call;
    call.kind = Kind::Folder;
    call.parent = parent;
    call.title = caption;
    call.startPath = startPath;
    calls << call;
    return takeOrEmpty(folderAnswers);
}

QStringList ScriptedPrompt::openFileNames(QObject *parent, const QString &caption, const QString &startPath,
                                          const QString &filter)
{
    Call call;
    call.kind = Kind::OpenFiles;
    call.parent = parent;
    call.title = caption;
    call.startPath = startPath;
    call.filter = filter;
    calls << call;
    // An empty list in the queue and an empty queue look the same to the caller, but only the
    // first uses up an answer.
    return openFilesAnswers.isEmpty() ? QStringList() : openFilesAnswers.dequeue();
}

QString ScriptedPrompt::text(QObject *parent, const QString &title, const QString &label, Echo echo,
                             const QString &initialText, bool *accepted)
{
    Call call;
    call.kind = Kind::Text;
    call.parent = parent;
    call.title = title;
    call.text = label;
    call.startPath = initialText;
    call.echo = echo;
    calls << call;
    // The fallback must say false itself, since a TextAnswer counts as accepted by default.
    const TextAnswer answer = textAnswers.isEmpty() ? TextAnswer{QString(), false} : textAnswers.dequeue();
    // accepted may be null. The text is returned whether or not it was accepted, so a script can
    // pair a text with a refusal.
    if (accepted)
        *accepted = answer.accepted;
    return answer.text;
}

QColor ScriptedPrompt::color(QObject *parent, const QString &title, const QColor &initial)
{
    Call call;
    call.kind = Kind::Color;
    call.parent = parent;
    call.title = title;
    call.color = initial;
    calls << call;
    // A default-made QColor is invalid, which is how the caller sees a cancel.
    return colorAnswers.isEmpty() ? QColor() : colorAnswers.dequeue();
}

int ScriptedPrompt::integer(QObject *parent, const QString &title, const QString &label, int value,
                            int minimum, int maximum, int step, bool *accepted)
{
    Call call;
    call.kind = Kind::Integer;
    call.parent = parent;
    call.title = title;
    call.text = label;
    call.value = value;
    call.minimum = minimum;
    call.maximum = maximum;
    call.step = step;
    calls << call;
    IntegerAnswer answer = integerAnswers.isEmpty() ? IntegerAnswer{value, false} : integerAnswers.dequeue();
    // Both bounds are allowed values. With range 1 to 10 and start value 5, a scripted 12 becomes
    // {5, false}, so 5 is returned and accepted is false; a scripted 10 passes. This must come
    // before accepted is written.
    if (answer.value < minimum || answer.value > maximum)
        answer = IntegerAnswer{value, false};
    if (accepted)
        *accepted = answer.accepted;
    return answer.accepted ? answer.value : value;
}

QString ScriptedPrompt::item(QObject *parent, const QString &title, const QString &label,
                             const QStringList &items, int current, bool *accepted)
{
    Call call;
    call.kind = Kind::Item;
    call.parent = parent;
    call.title = title;
    call.text = label;
    call.items = items;
    // Records the preselected choice. value() gives an empty string for an index outside the list,
    // such as -1 for no selection.
    call.startPath = items.value(current);
    calls << call;
    const TextAnswer answer = itemAnswers.isEmpty() ? TextAnswer{QString(), false} : itemAnswers.dequeue();
    if (accepted)
        *accepted = answer.accepted;
    // Unlike text(), a refused answer loses its text here.
    return answer.accepted ? answer.text : QString();
}
