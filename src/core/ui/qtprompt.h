#pragma once

#include "core/prompt.h"

class QWidget;

// The Prompt of programs with windows: Qt's message box, file dialog and
// input dialog, modal, parented to the nearest widget among the given
// parent and its ancestors (none when there is no widget among them).
//
// - message: a box with the mapped icon and an Ok button.
// - question: a box with the Question icon, the given buttons and default;
//   returns the button clicked, the escape button when Esc closed it, and
//   Cancel when it was closed otherwise.
// - openFileName / saveFileName: Qt's file dialogs with the caption, start
//   path and filter, default options (a save dialog confirms overwriting).
// - folderName: a file dialog in directory mode that still lists files; on
//   Ok the selected folder, else the folder it shows.
// - openFileNames: Qt's dialog for one or more existing files.
// - text: a line input with normal or password echo; returns the text
//   whichever button closed it.
// A box or dialog asked for without a title is titled ProductTitle.
//
// Thread: GUI thread only.
class QtPrompt final : public Prompt
{
public:
    // The title of every box and dialog that has none of its own.
    static constexpr const char *ProductTitle = "TARVEL App";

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
    // Colour and whole-number questions (desk accessories): Qt's own colour
    // dialog (never the platform's), and an integer input whose spin box
    // holds the range and step.
    QColor color(QObject *parent, const QString &title, const QColor &initial) override;
    int integer(QObject *parent, const QString &title, const QString &label, int value, int minimum,
                int maximum, int step, bool *accepted) override;
    // Qt's item input dialog, not editable.
    QString item(QObject *parent, const QString &title, const QString &label, const QStringList &items,
                 int current, bool *accepted) override;

    // The nearest widget among `parent` and its ancestors, or null.
    static QWidget *parentWidget(QObject *parent);
};
