#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "logic/button.h"

namespace Ui {
class ButtonTile;
}

// One tile of the keypad: the button's display name on a label that
// carries the state colour. The tile sends "button-toggle" through
// Button::toggle(active, remote true) and never changes itself; its colour
// follows the mirror's statusUpdate.
//
// Gestures (one pending gesture, one single-shot timer):
//   press         -> after 200 ms: on
//   release       -> after 200 ms: off (a click shorter than 200 ms sends
//                    only the off)
//   double click  -> after 5 ms: the inverse of the mirrored state; the
//                    release that follows sends nothing, also when it comes
//                    before the 5 ms are up.
// A hold whose release never reaches the tile ends as a release does, with
// one "off" sent at once: the tile or its window hidden or closed, the
// window deactivated (another window took the focus), a modal box opened
// over it, or the tile destroyed; the late release then sends nothing.
// Key events travel on to the window (the hotkeys are handled there).
//
// Thread: GUI thread; the timer is a GUI-thread timer.
class ButtonTile final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int GestureDelayMs = 200;
    static constexpr int DoubleClickDelayMs = 5;

    // button: not owned; the view takes the tile away before the button
    // goes. themeFlag: the dark-theme flag (no style depends on it).
    ButtonTile(Button *button, int themeFlag, QWidget *parent = nullptr);
    ~ButtonTile() override;

    Button *getButton() const { return m_button; }
    QString nameText() const;
    bool showsActive() const { return m_shownActive == 1; }
    int restyleCount() const { return m_restyles; }
    // A press (or double click) whose release has not come yet.
    bool isHeld() const { return m_held; }
    // Ends a hold as a lost release does (one "off" at once); nothing
    // without a hold.
    void endHold();

signals:
    void motionChanged();

public slots:
    void settingsChanged();
    void refreshValues();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Gesture { None = -1, Press = 1, Release = 2, DoubleClick = 3 };

    void onToggleTimer();
    void startHold();
    // The release was lost: one "off" now, and the hold is over.
    void endLostHold();
    void stopWatching();

    QTimer *m_timer = nullptr; // child; single shot
    int m_pending = None;
    Ui::ButtonTile *ui;
    QPointer<Button> m_button;
    int m_themeFlag;
    int m_shownActive = -1; // -1 before the first refresh
    int m_restyles = 0;
    bool m_held = false;
    bool m_doubleReleased = false; // the double click's release came first
    QPointer<QWidget> m_watchedWindow;
    QMetaObject::Connection m_focusConnection;
};
