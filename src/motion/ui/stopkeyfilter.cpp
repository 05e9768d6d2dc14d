#include "motion/ui/stopkeyfilter.h"

#include "core/ui/freetext.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
// The window filters that exist, which the program's filter leaves their
// windows' keys to (GUI thread only).
QList<const StopKeyFilter *> &windowFilters()
{
    static QList<const StopKeyFilter *> filters;
    return filters;
}

bool claimedByWindowFilter(const QObject *object)
{
    const QList<const StopKeyFilter *> &filters = windowFilters();
    return std::any_of(filters.cbegin(), filters.cend(),
                       [object](const StopKeyFilter *filter) { return filter->isInside(object); });
}

// Words of an object name that say the field holds text.
bool namedAsText(const QString &objectName)
{
    static const char *const words[] = {"name",        "note",    "chat",  "search", "filter",
                                        "description", "comment", "title", "label",  "message"};
    return std::any_of(std::begin(words), std::end(words), [&objectName](const char *word) {
        return objectName.contains(QLatin1String(word), Qt::CaseInsensitive);
    });
}

// The in-place editor of a cell of an item view edits a text that is not a
// number.
bool editsTextCell(const QLineEdit *edit)
{
    for (QWidget *parent = edit->parentWidget(); parent; parent = parent->parentWidget()) {
        auto *view = qobject_cast<QAbstractItemView *>(parent);
        if (!view)
            continue;
        if (!view->viewport()->isAncestorOf(edit))
            return false;
        const QVariant value = view->currentIndex().data(Qt::EditRole);
        if (value.userType() != QMetaType::QString)
            return false;
        const QString text = value.toString().trimmed();
        bool number = false;
        text.toDouble(&number);
        return !text.isEmpty() && !number;
    }
    return false;
}
} // namespace

StopKeyFilter::StopKeyFilter(QWidget *window, Target target)
    : QObject(window), m_window(window), m_target(std::move(target))
{
    windowFilters().append(this);
    qApp->installEventFilter(this);
}

StopKeyFilter::StopKeyFilter(QObject *parent, Stop stop) : QObject(parent), m_stop(std::move(stop))
{
    qApp->installEventFilter(this);
}

StopKeyFilter *StopKeyFilter::forApplication(QObject *parent, Stop stop)
{
    return new StopKeyFilter(parent, std::move(stop));
}

StopKeyFilter::~StopKeyFilter()
{
    windowFilters().removeAll(this);
    if (qApp)
        qApp->removeEventFilter(this);
}

bool StopKeyFilter::isInside(const QObject *object) const
{
    if (!object)
        return false;
    if (!m_window) {
        if (object->isWidgetType())
            return !claimedByWindowFilter(object);
        // A window of its own (a 3D view); a widget's window hands the key
        // on to its focus widget.
        return object->isWindowType() && !object->inherits("QWidgetWindow");
    }
    if (!object->isWidgetType())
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

bool StopKeyFilter::isFreeText(const QObject *object)
{
    if (!object || !object->isWidgetType())
        return false;
    const QVariant mark = object->property(FreeText::Property);
    if (mark.isValid())
        return mark.toBool();
    if (auto *text = qobject_cast<const QTextEdit *>(object))
        return !text->isReadOnly();
    if (auto *text = qobject_cast<const QPlainTextEdit *>(object))
        return !text->isReadOnly();
    auto *edit = qobject_cast<const QLineEdit *>(object);
    if (!edit || edit->isReadOnly() || edit->validator() || !edit->inputMask().isEmpty())
        return false;
    const QObject *owner = edit->parent();
    if (qobject_cast<const QAbstractSpinBox *>(owner) || qobject_cast<const QComboBox *>(owner))
        return false;
    return edit->echoMode() != QLineEdit::Normal || editsTextCell(edit) || namedAsText(edit->objectName()) ||
           namedAsText(edit->placeholderText());
}

bool StopKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Space || !isInside(watched) || isFreeText(watched))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // The key press is to come as a key event, not as a shortcut.
        event->accept();
        return true;
    }
    return m_window ? windowFilter(watched, event) : applicationFilter(watched, event);
}

bool StopKeyFilter::windowFilter(QObject *watched, QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    QWidget *target = m_target ? m_target() : m_window;
    // The target's own Space, and the one it passes on to its parents.
    auto *widget = static_cast<QWidget *>(watched);
    if (target && (widget == target || widget->isAncestorOf(target)))
        return false;
    // Taken from the child (accepted, so it travels no further up) and
    // given to the target, from where an unaccepted one goes on to the
    // target's parents as any key event does.
    event->accept();
    if (target) {
        QKeyEvent copy(event->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                       key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                       key->count());
        QCoreApplication::sendEvent(target, &copy);
    }
    return true;
}

bool StopKeyFilter::applicationFilter(QObject *, QEvent *event)
{
    event->accept();
    if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->isAutoRepeat() && m_stop)
        m_stop();
    return true;
}
