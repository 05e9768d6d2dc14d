/*
 * Picks the line edit that the on-screen keys act on and applies the keys to it. show, init,
 * focusThis and selectionChanged clear the target and go through takeTarget, which resolves a new
 * one in nextLineEdit and listens to its editingFinished signal. Outside target mode receiveKey
 * inserts single characters itself and hands other key texts to applyEditKey. The form, target and
 * search position are shared in guarded pointers that turn null when a widget is destroyed; the
 * form must be set before a target can be found.
 */
#include "widgetkeyboard.h"

#include "qkeypushbutton.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

namespace {
// A line edit the keyboard may move to or follow: one the operator sees and
// can write into.
bool keyboardUsableEdit(const QLineEdit *edit)
{
    // isVisible also needs the field's ancestors to be shown, which skips fields on hidden pages.
    return edit && edit->isVisible() && edit->isEnabled() && !edit->isReadOnly();
}

bool keyboardContains(const QString &text, const char *name)
{
    return text.contains(QLatin1String(name), Qt::CaseInsensitive);
}
} // namespace

QLineEdit *widgetKeyBoard::target() const
{
    return m_target;
}

void widgetKeyBoard::show(QWidget *activeForm, QLineEdit *first, bool frameless)
{
    m_activeForm = activeForm;
    m_target = nullptr;
    m_searchPosition = first;
    takeTarget(first);
    if (QWidget *parent = parentWidget()) {
        parent->setVisible(true);
        return;
    }
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    m_echoState = false;
    if (m_clipboard)
        m_clipboard->clear();
    // Placed by its final size: a keyboard never shown nor resized yet
    // would otherwise be placed by the default size of a new window.
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    // On a screen 1080 px high, a keyboard 300 px high goes to y = 1080 - 300 - 200 = 580.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(20, screen->geometry().height() - height() - 200);
    if (frameless)
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    else
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Must follow setWindowFlags, which hides a widget that is already visible.
    QWidget::show();
}

void widgetKeyBoard::init(QWidget *activeForm, QLineEdit *first)
{
    m_activeForm = activeForm;
    m_target = nullptr;
    m_searchPosition = first;
    takeTarget(first);
    m_echoState = false;
}

void widgetKeyBoard::hide(bool noChangeColor)
{
    if (noChangeColor && m_activeForm && m_target)
        restoreStyle(m_target);
    disconnect(m_finished);
    m_target = nullptr;
    m_activeForm = nullptr;
    if (QWidget *parent = parentWidget())
        parent->hide();
    else
        QWidget::hide();
}

void widgetKeyBoard::focusThis(QLineEdit *control)
{
    if (!m_activeForm)
        return;
    if (m_target)
        restoreStyle(m_target);
    m_target = nullptr;
    m_searchPosition = control;
    takeTarget(control);
    // Neither init nor show refreshes the edit keys. A field that was not accepted leaves them as
    // they were.
    updateEditKeys(m_target);
}

void widgetKeyBoard::selectionChanged()
{
    if (!m_activeForm)
        return;
    auto *edit = qobject_cast<QLineEdit *>(m_activeForm->focusWidget());
    if (!edit)
        return;
    m_target = nullptr;
    m_searchPosition = edit;
    takeTarget(edit);
}

void widgetKeyBoard::takeTarget(QLineEdit *wanted)
{
    receiveKey(nullptr, wanted, true);
}

QWidget *widgetKeyBoard::restoreStyle(QWidget *w)
{
    return w;
}

QLineEdit *widgetKeyBoard::nextLineEdit(QLineEdit *wanted, bool fromForm)
{
    m_target = nullptr;
    if (!m_activeForm) {
        m_searchPosition = nullptr;
        return nullptr;
    }
    // A named field is taken or refused without a search, and its visibility or read-only state is
    // not tested.
    if (wanted) {
        bool named = m_activeForm->isAncestorOf(wanted);
        if (!named) {
            const auto edits = m_activeForm->findChildren<QLineEdit *>();
            // A field outside the form also passes when a line edit of the form has the same
            // object name; the target is still the wanted field, not its namesake.
            for (const QLineEdit *edit : edits)
                named = named || edit->objectName() == wanted->objectName();
        }
        if (named)
            m_target = wanted;
        return m_target;
    }
    QWidget *start = (!fromForm && m_searchPosition) ? m_searchPosition.data() : m_activeForm.data();
    // The chain is circular; the bound only guards a chain that would not
    // come back to its start.
    const int bound = start->window()->findChildren<QWidget *>().size() + 2;
    QWidget *widget = start;
    for (int step = 0; step < bound; ++step) {
        widget = widget->nextInFocusChain();
        // Coming back to the start ends the search without a target, so the start itself is never
        // a candidate.
        if (!widget || widget == start)
            break;
        auto *edit = qobject_cast<QLineEdit *>(widget);
        if (keyboardUsableEdit(edit)) {
            m_searchPosition = edit;
            m_target = edit;
            break;
        }
    }
    return m_target;
}

void widgetKeyBoard::receiveKey(QKeyEvent *event, QLineEdit *wanted, bool targetMode)
{
    if (targetMode) {
        nextLineEdit(wanted, true);
        disconnect(m_finished);
        if (m_target)
            m_finished = connect(m_target.data(), &QLineEdit::editingFinished, this,
                                 &widgetKeyBoard::selectionChanged);
        return;
    }
    if (!m_target || !event)
        return;
    // In numeric mode " 5 " becomes "5" and is typed, while a lone space becomes empty and does
    // nothing.
    const QString key = m_numericMode ? event->text().trimmed() : event->text();
    if (key.size() == 1) {
        if (m_target->isReadOnly())
            return;
        QString text = m_target->text();
        const int position = m_target->cursorPosition();
        text.insert(position, key);
        m_target->setText(text);
        // setText moves the cursor to the end, so it is put back. With "ab" and the cursor at 1,
        // "x" gives "axb"; selecting index 1 highlights the new character and leaves the cursor at
        // 2 for the next one.
        m_target->setCursorPosition(position + 1);
        m_target->setSelection(position, 1);
        return;
    }
    applyEditKey(key);
}

void widgetKeyBoard::applyEditKey(const QString &key)
{
    QLineEdit *target = m_target;
    const QString text = target->text();
    const int position = target->cursorPosition();
    const bool writable = !target->isReadOnly();
    // Names match anywhere in the key text and in either case, so the order of these branches
    // decides when a text contains two of them.
    if (keyboardContains(key, "RETURN") || keyboardContains(key, "TAB")) {
        restoreStyle(target);
        target->deselect();
        // The search starts from the search position, not from the form.
        nextLineEdit(nullptr, false);
        // The connection moves before the focus does: losing the focus makes the old field emit
        // editingFinished, which must not reach selectionChanged any more.
        disconnect(m_finished);
        if (m_target)
            m_finished = connect(m_target.data(), &QLineEdit::editingFinished, this,
                                 &widgetKeyBoard::selectionChanged);
        updateEditKeys(m_target);
        if (m_target) {
            m_target->setCursorPosition(m_target->text().size());
            m_target->setFocus(Qt::TabFocusReason);
        }
    } else if (keyboardContains(key, "BACKSPACE") || keyboardContains(key, "<---")) {
        // With "abcd" and the cursor at 3, "c" goes, the cursor moves to 2 and "b" is selected:
        // the character the next backspace removes.
        if (position > 0 && writable) {
            target->setText(QString(text).remove(position - 1, 1));
            target->setCursorPosition(position - 1);
            if (position - 1 > 0)
                target->setSelection(position - 2, 1);
        }
    } else if (keyboardContains(key, "DEL")) {
        if (position < text.size() && writable) {
            target->setText(QString(text).remove(position, 1));
            target->setCursorPosition(position);
            if (position > 0)
                target->setSelection(position - 1, 1);
        }
    } else if (keyboardContains(key, "copy") || keyboardContains(key, "cut")) {
        if (!m_pasteKey)
            return;
        // An empty field leaves the clipboard as it is. Otherwise the whole text is copied, not
        // the selection, and cut on a read-only field only copies.
        if (text.isEmpty()) {
            m_pasteKey->setEnabled(false);
            return;
        }
        if (m_clipboard)
            m_clipboard->setText(text);
        if (keyboardContains(key, "cut") && writable)
            target->setText(QString());
        m_pasteKey->setEnabled(true);
    } else if (keyboardContains(key, "paste")) {
        // Paste replaces the whole text instead of inserting at the cursor.
        if (writable && m_clipboard)
            target->setText(m_clipboard->text());
    }
    // "ALT", "CTRL" and anything else: nothing.
}

void widgetKeyBoard::updateEditKeys(QLineEdit *target)
{
    if (!target)
        return;
    // Needs both the paste and the copy key; the cut key is optional. Echo modes other than normal
    // and password leave the keys unchanged.
    if (m_pasteKey && m_copyKey) {
        if (target->echoMode() == QLineEdit::Normal) {
            if (m_cutKey)
                m_cutKey->setEnabled(true);
            m_copyKey->setEnabled(true);
            m_pasteKey->setEnabled(m_clipboard && !m_clipboard->text().isEmpty());
        } else if (target->echoMode() == QLineEdit::Password) {
            if (m_cutKey)
                m_cutKey->setEnabled(false);
            m_copyKey->setEnabled(false);
            m_pasteKey->setEnabled(false);
        }
    }
    if (m_echoKey) {
        if (target->echoMode() == QLineEdit::Normal) {
            m_echoKey->setNormalLook();
            m_echoKey->setIcon(QIcon(QStringLiteral(":/TastieraVirtuale/normalEcho")));
        } else if (target->echoMode() == QLineEdit::Password) {
            m_echoKey->setPressedLook();
            m_echoKey->setIcon(QIcon(QStringLiteral(":/TastieraVirtuale/passwdEcho")));
        }
        // The new look is drawn at once. User input is held back, so no key press can re-enter
        // this code from processEvents.
        m_echoKey->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void widgetKeyBoard::toggleEcho(QLineEdit *target)
{
    if (!target)
        return;
    // The new mode follows the keyboard's own echo state, not the field's current mode: with the
    // state off, the field goes to password.
    const bool wasOn = m_echoState;
    m_echoState = !wasOn;
    target->setEchoMode(wasOn ? QLineEdit::Normal : QLineEdit::Password);
    updateEditKeys(target);
}

void widgetKeyBoard::setFocusFollowing(bool on)
{
    if (on == bool(m_focusFollowing))
        return;
    if (on) {
        m_focusFollowing = connect(qApp, &QApplication::focusChanged, this, &widgetKeyBoard::followFocus);
    } else {
        disconnect(m_focusFollowing);
        m_focusFollowing = {};
    }
}

void widgetKeyBoard::followFocus(QWidget *, QWidget *now)
{
    auto *edit = qobject_cast<QLineEdit *>(now);
    if (!edit)
        return;
    // Not a field of the keyboard's own window frame.
    const QWidget *frame = parentWidget() ? parentWidget() : this;
    if (frame->isAncestorOf(edit))
        return;
    // init sets the form, without which focusThis returns at once; focusThis then refreshes the
    // edit keys.
    init(edit->window(), edit);
    focusThis(edit);
}
