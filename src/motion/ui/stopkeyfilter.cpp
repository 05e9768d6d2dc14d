#include "motion/ui/stopkeyfilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

StopKeyFilter::StopKeyFilter(QWidget *window, Target target)
    : QObject(window), m_window(window), m_target(std::move(target))
{
    qApp->installEventFilter(this);
}

StopKeyFilter::~StopKeyFilter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool StopKeyFilter::isInside(const QObject *object) const
{
    if (!object || !object->isWidgetType())
        return false;
    for (auto *widget = static_cast<const QWidget *>(object); widget; widget = widget->parentWidget()) {
        if (widget == m_window)
            return true;
        // Another window ends the search, unless it is a popup opened from
        // a widget of this one.
        if (widget->isWindow() && widget->windowType() != Qt::Popup)
            return false;
    }
    return false;
}

bool StopKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Space || !isInside(watched))
        return false;
    QWidget *target = m_target ? m_target() : m_window;
    if (type == QEvent::ShortcutOverride) {
        // The key press is to come as a key event, not as a shortcut.
        event->accept();
        return true;
    }
    // The target's own Space, and the one it passes on to its parents.
    auto *widget = static_cast<QWidget *>(watched);
    if (target && (widget == target || widget->isAncestorOf(target)))
        return false;
    // Taken from the child (accepted, so it travels no further up) and
    // given to the target, from where an unaccepted one goes on to the
    // target's parents as any key event does.
    event->accept();
    if (target) {
        QKeyEvent copy(type, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(target, &copy);
    }
    return true;
}
