#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Makes Space the stop key of a window that moves machinery wherever the
// keyboard focus is inside it. A Space (press, auto-repeat or release, with
// any modifiers) whose receiver is a widget inside the window is taken from
// that widget and delivered to the window's stop handler instead (the
// target: the window itself, or the widget the resolver names), so no child
// reacts to it: a focused button is not clicked, a field types no blank, a
// combo box opens no list, a table moves no cursor. A Space whose receiver
// is the target or one of its parents (the target passing an unaccepted
// key on) travels as before. The shortcut override of such
// a Space is accepted, so no application shortcut on Space takes the key
// before the window sees it.
//
// Inside: the window and its descendants, popups opened from them (a combo
// box's list, a menu) included; other windows parented to it (its message
// boxes and questions) are not inside and keep their own Space.
//
// Thread: GUI thread only. The filter is a child of the window and watches
// the application's events, since a key event goes to the focus widget
// first and a child that takes it never passes it on to the window.
class StopKeyFilter final : public QObject
{
    Q_OBJECT
public:
    using Target = std::function<QWidget *()>;

    // The window's Space goes to the window itself, or to the widget that
    // target returns at the time of the key (nothing when it returns null).
    explicit StopKeyFilter(QWidget *window, Target target = Target());
    ~StopKeyFilter() override;

    // Whether the object is a widget inside the window (see above).
    bool isInside(const QObject *object) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window = nullptr; // the parent
    Target m_target;
};
