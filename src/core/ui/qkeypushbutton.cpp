/*
 * Implements one key of an on-screen keyboard: a press is turned into a key event and handed to
 * the owning keyboard, and the style sheet shows the key as pressed or normal. mousePressEvent()
 * sorts the keys by their text into caps, echo and the rest; the rest emit pressedKey(), which
 * getKeyPress() answers at once by building the event. The caps state is one variable for the
 * whole process, while looks are set per key. The mouse handlers do not call the base class, so a
 * mouse click does not produce the button's usual clicked() signal.
 */
#include "qkeypushbutton.h"

#include "widgetkeyboard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {
// Shared by every key of every keyboard in the process.
bool keyCapsState = true;

const char keyFrameStyle[] = "color:white;border: 1px solid #000000;border-radius:6px;";
const char keyNormalBackground[] = "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
                                   "stop: 0 #8C8F8C, stop: 1 #000000);";
const char keyPressedBackground[] = "background:lightgray;color:darkred;";

// Texts that make a key an edit key rather than a character key.
const char *const keyEditNames[] = {"BACKSPACE", "<---", "TAB",  "RETURN", "CTRL", "ALT",
                                    "DEL",       "cut",  "echo", "paste",  "copy"};

// Paint events only: a press must not see its own release nested inside.
void keyProcessPending()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

QKeyPushButton::QKeyPushButton(const QString &sourceText, widgetKeyBoard *keyboard)
    : QPushButton(sourceText, keyboard), m_keyboard(keyboard), m_sourceText(sourceText)
{
    // Must be set before setNormalLook(), which appends it to the style sheet.
    if (keyboard && keyboard->isSmallMode())
        m_extraStyle = QStringLiteral("font-size:9px");
    // A press must not take the focus away from the field being typed into.
    setFocusPolicy(Qt::NoFocus);
    setNormalLook();
    connect(this, &QKeyPushButton::pressedKey, this, &QKeyPushButton::getKeyPress);
}

bool QKeyPushButton::capsOn()
{
    return keyCapsState;
}

QString QKeyPushButton::normalLook(const QString &extraStyle)
{
    return QLatin1String(keyFrameStyle) + QLatin1String(keyNormalBackground) + extraStyle;
}

QString QKeyPushButton::pressedLook(const QString &extraStyle)
{
    // The order counts: the frame style sets white text, and the later dark red of the pressed
    // style overrides it. The extra style comes last and so can override both.
    return QLatin1String(keyFrameStyle) + QLatin1String(keyPressedBackground) + extraStyle;
}

void QKeyPushButton::setNormalLook()
{
    setStyleSheet(normalLook(m_extraStyle));
}

void QKeyPushButton::setPressedLook()
{
    setStyleSheet(pressedLook(m_extraStyle));
}

bool QKeyPushButton::isCapsKey() const
{
    // Matches the text now shown, in either case, so a label such as "Caps Lock" counts.
    return text().contains(QLatin1String("CAPS"), Qt::CaseInsensitive);
}

bool QKeyPushButton::isEchoKey() const
{
    return text().contains(QLatin1String("echo"), Qt::CaseInsensitive);
}

bool QKeyPushButton::zooms() const
{
    const QString t = text();
    // A true result also guarantees that the keyboard and its zoom label exist, so the mouse
    // handlers use both without a check of their own.
    return m_keyboard && m_keyboard->isSmallMode() && m_keyboard->isZoomOn() && m_keyboard->zoomLabel() &&
           t.size() == 1 && !t.trimmed().isEmpty();
}

void QKeyPushButton::showNow()
{
    // repaint() draws at once instead of queueing, so the pressed look appears before the key is
    // handled.
    repaint();
    keyProcessPending();
}

void QKeyPushButton::getKeyPress(bool statusCaps)
{
    const QString t = text();
    bool editKey = false;
    // Single characters skip the search; longer texts count as edit keys when they contain one of
    // the names, as "Backspace" does.
    if (t.size() != 1) {
        for (const char *name : keyEditNames)
            editKey = editKey || t.contains(QLatin1String(name), Qt::CaseInsensitive);
    }
    if (editKey) {
        // Edit keys carry key code 0, so the receiver can tell them apart only by the text. The
        // event lives on the stack and is gone after the call.
        QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, t);
        if (m_keyboard)
            m_keyboard->receiveKey(&event, nullptr, false);
    } else {
        const QByteArray utf8 = t.toUtf8();
        // The code is taken from the text as shown, and caps changes only the modifier and the
        // event text. Key "A" gives code 65 either way, with Shift and "A" when caps is on, or no
        // modifier and "a" when it is off.
        const int code = utf8.isEmpty() ? 0 : int(uchar(utf8.at(0)));
        QKeyEvent event(QEvent::KeyPress, code, statusCaps ? Qt::ShiftModifier : Qt::NoModifier,
                        statusCaps ? t : t.toLower());
        if (m_keyboard)
            m_keyboard->receiveKey(&event, nullptr, false);
    }
    keyProcessPending();
}

void QKeyPushButton::mousePressEvent(QMouseEvent *)
{
    if (isCapsKey()) {
        // The look follows the new state and stays after the release, which returns early for this
        // key.
        keyCapsState = !keyCapsState;
        if (keyCapsState)
            setPressedLook();
        else
            setNormalLook();
        showNow();
        return;
    }
    if (isEchoKey() && m_keyboard && m_keyboard->isEchoToggleOn()) {
        m_keyboard->toggleEcho(m_keyboard->target());
    } else {
        setPressedLook();
        showNow();
        // Runs getKeyPress() directly, so the keyboard has received the key before the zoom label
        // below appears.
        emit pressedKey(keyCapsState);
    }
    if (zooms()) {
        m_keyboard->setCursor(Qt::BlankCursor);
        QLabel *label = m_keyboard->zoomLabel();
        // Offset from the key's own position, up and slightly left: a key at (40, 60) puts the
        // label at (35, 40).
        label->move(x() - 5, y() - 20);
        label->setText(text());
        label->show();
        label->raise();
        keyProcessPending();
    }
}

void QKeyPushButton::mouseReleaseEvent(QMouseEvent *)
{
    if (isCapsKey())
        return;
    if (isEchoKey()) {
        const QLineEdit *target = m_keyboard ? m_keyboard->target() : nullptr;
        // The echo key works as an indicator too: it stays pressed while the toggle is on or the
        // target hides its text as a password.
        if ((m_keyboard && m_keyboard->isEchoToggleOn()) ||
            (target && target->echoMode() == QLineEdit::Password))
            setPressedLook();
        else
            setNormalLook();
        return;
    }
    if (zooms()) {
        m_keyboard->setCursor(Qt::ArrowCursor);
        m_keyboard->zoomLabel()->hide();
    }
    setNormalLook();
}

void QKeyPushButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Translates from the source text kept since construction, not from the text shown, which
        // after one language change would no longer be found as a lookup key.
        setText(QCoreApplication::translate("widgetKeyBoard", m_sourceText.toUtf8().constData()));
        return;
    }
    QPushButton::changeEvent(event);
}
