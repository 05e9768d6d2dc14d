#pragma once

#include <QPushButton>
#include <QString>

class widgetKeyBoard;

// One key of the on-screen keyboard. Its own mouse handling replaces the
// push button's: a key never emits clicked(), never shows the button's
// pressed state and never takes the focus; its look is only its style
// sheet (frame, background, extra style). A press of a character or edit
// key emits pressedKey with the process-wide CAPS state, which the key's
// own getKeyPress turns into a key event for its keyboard.
//
// "CAPS" flips the CAPS state shared by every key of every keyboard in the
// process (on at start, never reset). "echo" toggles the target's password
// echo while the keyboard's echo toggle is on.
//
// Thread: GUI thread only.
class QKeyPushButton : public QPushButton
{
    Q_OBJECT
public:
    // A child of `keyboard` with the normal look, labelled `sourceText`
    // until the keyboard sets the translated text. The extra style is
    // "font-size:9px" when the keyboard is in small mode.
    QKeyPushButton(const QString &sourceText, widgetKeyBoard *keyboard);

    // The untranslated text the key was created with.
    QString sourceText() const { return m_sourceText; }
    // The style-sheet declarations appended to every look of this key.
    QString extraStyle() const { return m_extraStyle; }

    // The shared CAPS state.
    static bool capsOn();

    // The looks: frame, background, extra style.
    static QString normalLook(const QString &extraStyle);
    static QString pressedLook(const QString &extraStyle);
    void setNormalLook();
    void setPressedLook();

signals:
    void pressedKey(bool statusCaps);

public slots:
    // Sends the key event of the key's current text to the keyboard:
    // edit-key names as key code 0 without modifiers; one character (or any
    // other text) with Shift and unchanged while statusCaps, else lower
    // case without modifiers.
    void getKeyPress(bool statusCaps);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool isCapsKey() const;
    bool isEchoKey() const;
    // In small mode with zoom on, a one-character non-blank key shows its
    // character enlarged above itself while held.
    bool zooms() const;
    // Repaints at once and lets paint events through, so a look change is
    // visible before the edit it announces.
    void showNow();

    widgetKeyBoard *m_keyboard;
    QString m_sourceText;
    QString m_extraStyle;
};
