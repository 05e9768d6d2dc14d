/*
 * Reports lost keyboard input from two sources that complement each other: the application-wide
 * focus signal and an event filter. The filter sits on the watched widget and, when that is not
 * itself a window, also on its top-level window. followTopLevel() moves the second filter when the
 * widget is shown or reparented.
 */
#include "motion/ui/heldjogguard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

HeldJogGuard::HeldJogGuard(QWidget *watched) : QObject(watched), m_watched(watched)
{
    watched->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &HeldJogGuard::onFocusChanged);
    followTopLevel();
}

void HeldJogGuard::onFocusChanged(QWidget *, QWidget *now)
{
    if (now && (now == m_watched || m_watched->isAncestorOf(now)))
        return;
    if (!now && m_watched->isActiveWindow())
        return;
    emit keyboardLeft();
}

void HeldJogGuard::followTopLevel()
{
    QWidget *top = m_watched->window();
    if (top == m_topLevel)
        return;
    if (m_topLevel)
        m_topLevel->removeEventFilter(this);
    // Null when the widget is its own window: the constructor's filter already covers it, and a
    // stored pointer would make a later reparenting remove that filter.
    m_topLevel = top != m_watched ? top : nullptr;
    if (m_topLevel)
        m_topLevel->installEventFilter(this);
}

bool HeldJogGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowBlocked:
        emit keyboardLeft();
        break;
    case QEvent::ActivationChange:
        if (watched == m_watched && !m_watched->isActiveWindow())
            emit keyboardLeft();
        break;
    case QEvent::Hide:
    case QEvent::Close:
        if (watched == m_watched)
            emit hidden();
        break;
    case QEvent::Show:
    case QEvent::ParentChange:
        if (watched == m_watched)
            followTopLevel();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
