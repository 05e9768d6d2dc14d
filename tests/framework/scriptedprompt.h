#pragma once

#include "core/prompt.h"

#include <QColor>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

// A Prompt for tests: answers from queues, one per kind of call, and records
// every call. Constructing it installs it as the program-wide prompt;
// destroying it restores the one it replaced, so instances nest like scopes.
//
// A call with no scripted answer left is recorded and answered as a
// cancelled dialog would be: Cancel, an empty name, an empty text not
// accepted. A message takes no answer.
//
// Thread: GUI thread only, like every Prompt.
class ScriptedPrompt final : public Prompt
{
public:
    enum class Kind { Message, Question, OpenFile, SaveFile, Folder, Text, Color, Integer, Item, OpenFiles };

    // One recorded call. `title` is the title or caption, `text` the text or
    // label, `startPath` the start path of a file or folder dialog or the
    // initial text of a text input.
    struct Call
    {
        Kind kind = Kind::Message;
        QObject *parent = nullptr;
        Icon icon = Icon::None;
        QString title;
        QString text;
        QString startPath;
        QString filter;
        Buttons buttons = NoButton;
        Button defaultButton = NoButton;
        Echo echo = Echo::Normal;
        // Colour and whole-number questions: the start colour; the start
        // number, range and step.
        QColor color;
        int value = 0;
        int minimum = 0;
        int maximum = 0;
        int step = 0;
        QStringList items; // the choices of an item call
    };

    struct TextAnswer
    {
        QString text;
        bool accepted = true;
    };

    ScriptedPrompt();
    ~ScriptedPrompt() override;
    ScriptedPrompt(const ScriptedPrompt &) = delete;
    ScriptedPrompt &operator=(const ScriptedPrompt &) = delete;

    // Answers, taken first in first out.
    QQueue<Button> buttonAnswers;
    QQueue<QString> openFileAnswers;
    QQueue<QString> saveFileAnswers;
    QQueue<QString> folderAnswers;
    // Several existing files: one answer per call (an empty list cancels).
    QQueue<QStringList> openFilesAnswers;
    QQueue<TextAnswer> textAnswers;
    // An invalid colour answers as Cancel does.
    QQueue<QColor> colorAnswers;
    // A number outside the asked range is refused as the dialog's spin box
    // refuses it: the question answers not accepted, with its start value.
    struct IntegerAnswer
    {
        int value = 0;
        bool accepted = true;
    };
    QQueue<IntegerAnswer> integerAnswers;
    // Item answers (an empty text not accepted: cancelled).
    QQueue<TextAnswer> itemAnswers;

    // Every call, in order.
    QList<Call> calls;

    // The titles (captions) and texts (labels) of the calls, in order.
    QStringList titles() const;
    QStringList texts() const;
    // True when every scripted answer was taken.
    bool allAnswered() const;

    void message(QObject *parent, Icon icon, const QString &title, const QString &text) override;
    Button question(QObject *parent, const QString &title, const QString &text, Buttons buttons,
                    Button defaultButton) override;
    QString openFileName(QObject *parent, const QString &caption, const QString &startPath,
                         const QString &filter) override;
    QString saveFileName(QObject *parent, const QString &caption, const QString &startPath,
                         const QString &filter) override;
    QString folderName(QObject *parent, const QString &caption, const QString &startPath) override;
    QStringList openFileNames(QObject *parent, const QString &caption, const QString &startPath,
                              const QString &filter) override;
    QString text(QObject *parent, const QString &title, const QString &label, Echo echo,
                 const QString &initialText, bool *accepted) override;
    QColor color(QObject *parent, const QString &title, const QColor &initial) override;
    int integer(QObject *parent, const QString &title, const QString &label, int value, int minimum,
                int maximum, int step, bool *accepted) override;
    QString item(QObject *parent, const QString &title, const QString &label, const QStringList &items,
                 int current, bool *accepted) override;

private:
    Prompt *m_previous = nullptr;
};
