#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QClipboard;
class QKeyEvent;
class QKeyPushButton;
class QLabel;
class QLineEdit;

// The on-screen keyboard: keys (QKeyPushButton) that edit a target line
// edit of an operator's form directly (insert, delete, next field,
// clipboard, password echo) instead of sending key events to the focused
// widget, so the keyboard itself never takes the focus.
//
// Variants chosen at construction: full or numeric layout, normal keys
// (54 x 40 px) or small ones (26 x 22 px, with an optional zoom label that
// enlarges the held character). Texts pass through translation in the
// context "widgetKeyBoard" and follow language changes.
//
// Targets: the active form names the widgets served. The target is a line
// edit named by show/init/focusThis/selectionChanged, or, when none is
// named, the next usable line edit along the window's focus chain (the
// chain is circular and not limited to the form). Usable: visible, enabled
// and writable. A read-only target is never changed: only the next-field
// and copy keys act on it. Without a target, keys only change their looks.
//
// Focus following (off by default): every focus change of the application
// to a line edit outside the keyboard's own window frame makes
// that line edit's window the active form and the line edit the target
// (init, then focusThis).
//
// The close request is ignored: the keyboard is closed by hiding it or the
// window that holds it. Constructing it (and showing a keyboard without
// parent) clears the application clipboard.
//
// Thread: GUI thread only.
class widgetKeyBoard : public QWidget
{
    Q_OBJECT
public:
    // Keys are made by createKeyboard, not here. The window icon is
    // ":/TastieraVirtuale/logo".
    widgetKeyBoard(bool smallMode, QWidget *activeForm, bool numericMode, QWidget *parent = nullptr);
    ~widgetKeyBoard() override;

    using QWidget::hide;
    using QWidget::show;

    // Builds the keys and the layout of the chosen variant, then the zoom
    // label when zoom is on. Call once.
    void createKeyboard();
    // One key: source text, looks, icon, fixed base size, visible. Its text
    // and object name are `text` (the translated source text).
    QKeyPushButton *createKey(const QString &text, const QString &sourceText);

    // In target mode, takes the target named by `wanted` (or the next one
    // along the focus chain from the form); otherwise applies one key event
    // to the target. Virtual so that tests can watch the events.
    virtual void receiveKey(QKeyEvent *event, QLineEdit *wanted = nullptr, bool targetMode = false);
    // The target the search gives (see the class comment); sets it.
    QLineEdit *nextLineEdit(QLineEdit *wanted, bool fromForm);
    // Leaves `w` as the keyboard found it (the keyboard never restyles its
    // target) and returns it.
    QWidget *restoreStyle(QWidget *w);
    // Enables cut, copy and paste for the target's echo mode (paste only
    // with text on the clipboard) and gives "echo" its look and icon.
    void updateEditKeys(QLineEdit *target);
    // Flips the echo state and the target's echo mode (normal/password).
    void toggleEcho(QLineEdit *target);
    void setZoomFacility(bool on);
    void setEchoToggle(bool on);
    // Focus following, see the class comment.
    void setFocusFollowing(bool on);

    bool isSmallMode() const { return m_smallMode; }
    bool isNumericMode() const { return m_numericMode; }
    bool isZoomOn() const { return m_zoomOn; }
    bool isEchoToggleOn() const { return m_echoToggleOn; }
    bool echoState() const { return m_echoState; }
    bool isFocusFollowing() const { return bool(m_focusFollowing); }
    QWidget *activeForm() const { return m_activeForm; }
    QLineEdit *target() const;
    QWidget *searchPosition() const { return m_searchPosition; }
    QLabel *zoomLabel() const { return m_zoomLabel; }
    // The key created with `sourceText`, or null.
    QKeyPushButton *key(const QString &sourceText) const;

    // Key size in px of the variant.
    int keyWidth() const { return m_smallMode ? 26 : 54; }
    int keyHeight() const { return m_smallMode ? 22 : 40; }

public slots:
    // Serves `activeForm` from `first` (or the first line edit along the
    // focus chain). With a parent widget only makes the parent visible;
    // otherwise restores a minimised keyboard, clears the echo state and
    // the clipboard, places the keyboard at x 20, 200 px above the bottom
    // of the primary screen, and shows it as a fixed-size dialog that stays
    // on top (`frameless` true) or as a frameless window.
    void show(QWidget *activeForm, QLineEdit *first = nullptr, bool frameless = false);
    // As show, without showing anything; clears the echo state.
    void init(QWidget *activeForm, QLineEdit *first);
    // Drops the form and the target, then hides the parent widget, or the
    // keyboard when it has none.
    void hide(bool noChangeColor);
    // Makes `control` the target (without an active form, nothing).
    void focusThis(QLineEdit *control);
    // After the target's editing finished: the form's focus widget becomes
    // the target when it is a line edit.
    void selectionChanged();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createFullKeyboard();
    void createNumericKeyboard();
    // Takes the target (receiveKey in target mode).
    void takeTarget(QLineEdit *wanted);
    // Applies edit keys (not single characters) to the target.
    void applyEditKey(const QString &key);
    void followFocus(QWidget *old, QWidget *now);

    const bool m_smallMode;
    const bool m_numericMode;
    bool m_zoomOn = false;
    bool m_echoToggleOn = true;
    bool m_echoState = false;
    QPointer<QWidget> m_activeForm;
    QPointer<QLineEdit> m_target;
    QPointer<QWidget> m_searchPosition;
    QLabel *m_zoomLabel = nullptr;
    QClipboard *m_clipboard = nullptr;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_focusFollowing;
    QPointer<QKeyPushButton> m_pasteKey;
    QPointer<QKeyPushButton> m_copyKey;
    QPointer<QKeyPushButton> m_cutKey;
    QPointer<QKeyPushButton> m_echoKey;
};
