#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class QObject;

// Every question, message, file and name dialog of the programs goes
// through one program-wide Prompt. Model code may ask it too: the interface
// holds no widget type, and a parent is any QObject (the dialogs use the
// nearest widget of it, or none).
//
// The default instance writes each request to the debug output and answers
// as a cancelled dialog would (Cancel, empty name, nothing accepted), so a
// program without a display or a test without a scripted double never
// blocks on a dialog. Programs with windows install the Qt dialogs of the
// core ui library at start; tests install a scripted double.
//
// Thread: GUI thread only, like the dialogs behind it.
class Prompt
{
public:
    // The values are those of QMessageBox::StandardButton, so the Qt
    // implementation passes them through.
    enum Button {
        NoButton = 0x00000000,
        Ok = 0x00000400,
        Save = 0x00000800,
        Open = 0x00002000,
        Yes = 0x00004000,
        No = 0x00010000,
        Abort = 0x00040000,
        Retry = 0x00080000,
        Ignore = 0x00100000,
        Close = 0x00200000,
        Cancel = 0x00400000,
        Discard = 0x00800000,
        Apply = 0x02000000,
    };
    using Buttons = int; // an or-ed set of Button values

    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Echo { Normal, Hidden };

    virtual ~Prompt();

    // A modal message with an Ok button.
    virtual void message(QObject *parent, Icon icon, const QString &title, const QString &text) = 0;
    // A modal question; returns the button that closed it (Cancel, or the
    // escape button, when the box was closed otherwise).
    virtual Button question(QObject *parent, const QString &title, const QString &text, Buttons buttons,
                            Button defaultButton) = 0;
    // File and folder names; empty when cancelled.
    virtual QString openFileName(QObject *parent, const QString &caption, const QString &startPath,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QObject *parent, const QString &caption, const QString &startPath,
                                 const QString &filter) = 0;
    virtual QString folderName(QObject *parent, const QString &caption, const QString &startPath) = 0;
    // One or more existing files, in the order the user chose them; empty
    // when cancelled.
    virtual QStringList openFileNames(QObject *parent, const QString &caption, const QString &startPath,
                                      const QString &filter) = 0;
    // A line of text; *accepted (when given) tells whether Ok closed it. The
    // text is returned whichever button closed the dialog.
    virtual QString text(QObject *parent, const QString &title, const QString &label, Echo echo,
                         const QString &initialText, bool *accepted) = 0;

    // Colour and whole-number questions (desk accessories).
    // A colour, starting at `initial`; an invalid colour when cancelled.
    virtual QColor color(QObject *parent, const QString &title, const QColor &initial) = 0;
    // A whole number in [minimum, maximum], starting at `value` and moved by
    // `step`; no other number can be chosen. *accepted (when given) tells
    // whether Ok closed it; the number is `value` when it was not.
    virtual int integer(QObject *parent, const QString &title, const QString &label, int value, int minimum,
                        int maximum, int step, bool *accepted) = 0;
    // One of items (current first shown, not editable); *accepted (when
    // given) tells whether Ok closed it. Empty when cancelled.
    virtual QString item(QObject *parent, const QString &title, const QString &label,
                         const QStringList &items, int current, bool *accepted) = 0;

    // The program-wide instance (never null).
    static Prompt *instance();
    // Installs an instance (not owned; it must outlive its use); null
    // restores the default. Returns the previous one.
    static Prompt *install(Prompt *prompt);
};

// The default: logs each request and answers as a cancelled dialog.
class DebugPrompt : public Prompt
{
public:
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
    // Colour and whole-number questions (desk accessories).
    QColor color(QObject *parent, const QString &title, const QColor &initial) override;
    int integer(QObject *parent, const QString &title, const QString &label, int value, int minimum,
                int maximum, int step, bool *accepted) override;
    QString item(QObject *parent, const QString &title, const QString &label, const QStringList &items,
                 int current, bool *accepted) override;
};
