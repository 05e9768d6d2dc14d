#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "logic/button.h"
class QKeyEvent;

namespace Ui {
class ButtonSettings;
}

// The settings window of one keypad button: name and display name (each
// automatic or custom), the hotkey and the effect (an embedded
// OutputSettings). The frame of ActionSettings: title "Modify button " and
// the name text at binding, redraw on settingsChanged, close when the
// button goes, siblings through openSibling, every edit one setter call
// with remote true.
//
// Hotkey capture: "Capture New HotKey" starts it; the next fresh key press
// that is neither Shift nor Control is stored (Button::hotkeyForKey, the
// text the desktop's hotkey handling makes of a key), a second click on the
// button ("Remove HotKey") removes the hotkey. While capturing, every key
// press the capture takes or skips is accepted, so it does not reach the
// desktop's hotkey handling and toggle buttons bound to that key; while
// idle, key presses are left unaccepted and travel on to the parents. The
// releases of the keys the capture took or skipped are accepted too (their
// Ctrl+Shift release would otherwise switch that key's buttons off); other
// releases travel on.
//
// Thread: GUI thread.
class ButtonSettings final : public QWidget
{
    Q_OBJECT
public:
    explicit ButtonSettings(QWidget *parent = nullptr);
    ~ButtonSettings() override;

    // Binds (not owned) and shows the window; earlier connections dropped.
    // The capture state belongs to the window and is kept.
    void setButton(Button *button);
    Button *button() const { return m_button; }
    bool isCapturing() const { return m_capturing; }

signals:
    void openSibling(QUuid myUuid, int siblingOffset);
    // The bound button was destroyed (the widget closes itself too).
    void objectDestroyed();

public slots:
    void refreshValues();
    void on_pushButtonPrevious_clicked();
    void on_pushButtonNext_clicked();
    void on_buttonName_editingFinished();
    void on_buttonDisplayName_editingFinished();
    void on_enableDisplayName_clicked();
    void on_enableName_clicked();
    void on_captureNewHotKeyPushButton_clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void startHotkeyCapture();
    void stopHotkeyCapture();
    void objectGone();

    Ui::ButtonSettings *ui;
    QPointer<Button> m_button;
    QList<QMetaObject::Connection> m_connections; // to the bound button
    bool m_capturing = false;
    QList<int> m_takenKeys; // pressed during the capture, not yet released
};
