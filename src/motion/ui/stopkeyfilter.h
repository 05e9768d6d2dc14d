#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Makes Space the stop key wherever the keyboard focus is.
//
// A window filter (the constructor) serves a window that moves machinery
// and has a stop of its own: a Space (press, auto-repeat or release, with
// any modifiers) whose receiver is a widget inside the window is taken from
// that widget and delivered to the window's stop handler instead (the
// target: the window itself, or the widget the resolver names), so no child
// reacts to it: a focused button is not clicked, a combo box opens no list,
// a table moves no cursor, a number field types no blank. A Space whose
// receiver is the target or one of its parents (the target passing an
// unaccepted key on) travels as before. Inside: the window and its
// descendants, popups opened from them (a combo box's list, a menu)
// included; other windows parented to it (its message boxes and questions)
// are not inside: the program's filter serves them.
//
// The program's filter (forApplication) serves every other window of a
// program that can start or move machinery: its message boxes, prompts,
// menus and popups included. A Space press there calls the program's stop
// (a stop of the whole show) once, however long the key is held; no widget
// sees the press, its repeats or its release. A Space inside a window with
// a filter of its own is left to that filter.
//
// Both let Space type in a free-text field, where text with spaces is
// typed (isFreeText): an editable QTextEdit or QPlainTextEdit; an editable
// QLineEdit without a validator or an input mask, outside a spin box or a
// combo box, that is a password field, an in-place editor of a cell whose
// text is not a number, or whose object name or placeholder text names
// text ("name", "note", "chat", "search", "filter", "description",
// "comment", "title", "label", "message"). The FreeText mark of a field (core/ui/freetext.h) overrides
// all of these, either way. Any other field (a position, a speed, an
// address) takes no Space.
//
// The shortcut override of a Space that is taken is accepted, so no
// application shortcut on Space takes the key before the filter sees it.
//
// Thread: GUI thread only. Each filter watches the application's events,
// since a key event goes to the focus widget first and a child that takes
// it never passes it on to the window.
class StopKeyFilter final : public QObject
{
    Q_OBJECT
public:
    using Target = std::function<QWidget *()>;
    using Stop = std::function<void()>;

    // A window filter, a child of the window: the window's Space goes to the
    // window itself, or to the widget that target returns at the time of the
    // key (nothing when it returns null).
    explicit StopKeyFilter(QWidget *window, Target target = Target());
    // The program's filter, a child of parent (its life bounds the filter's):
    // a Space calls stop.
    static StopKeyFilter *forApplication(QObject *parent, Stop stop);
    ~StopKeyFilter() override;

    // Whether the object is a widget inside the window (see above); for the
    // program's filter, any widget not inside a window filter's window.
    bool isInside(const QObject *object) const;
    // Whether Space types a space in the widget (see above).
    static bool isFreeText(const QObject *object);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StopKeyFilter(QObject *parent, Stop stop);
    bool windowFilter(QObject *watched, QEvent *event);
    bool applicationFilter(QObject *watched, QEvent *event);

    QWidget *m_window = nullptr; // the parent; null for the program's filter
    Target m_target;
    Stop m_stop;
};
