#pragma once

#include "floatingapp.h"

#include <QMargins>
#include <QRect>
#include <QSettings>
#include <QString>

class AppProperties;
class ClientBRX;
class MainBRXWidget;
class ShowData;

// The operator front end's top-level window. It carries the title ("TARVEL
// 1D 1.5.25 " and, in the client program, "... Client"), stores its
// position and size under "window/brxfull" ("window/brxclient" in the
// client program; "/<index>" added in the app mode "multi-app"), asks
// whether to save the show when the operator closes it, and turns key
// events into hotkey checks (Ctrl+Shift+key, shared by every skin of the
// process, see HotkeyTracker::process) and into push-to-talk (Ctrl+M).
// A skin that loses activation releases every held hotkey, since the
// releases will go elsewhere.
//
// Closing with the save question: No closes and asks the core to close the
// application (closeApp); Yes saves to the show's file first. A show
// without a file asks for a name ("Save Show"); a cancelled dialog keeps the
// skin open. A failed write keeps the skin open too and tells the operator.
//
// Thread: GUI thread.
class BRXSkin : public FloatingApp
{
    Q_OBJECT
public:
    BRXSkin(ClientBRX *client, AppProperties *appProperties, AppData *appData, ShowData *showData,
            unsigned index, QWidget *parent = nullptr);

    // Closes without the save question and without closeApp; the skin
    // deletes itself.
    void closeWithoutPrompt();

    QString settingsPrefix() const { return m_prefix; }
    unsigned index() const { return m_index; }
    MainBRXWidget *mainWidget() const { return m_mainWidget; }
    // The title's edition text: empty, or "Client" in the client program.
    QString editionText() const;
    // The geometry (inside the frame) of a window at client whose frame
    // adds frame: no larger than area less the frame, moved as little as
    // needed for the frame to lie inside area.
    static QRect fittedGeometry(const QRect &client, const QMargins &frame, const QRect &area);

signals:
    void addAdditionalWindow();
    void closeThisWindow(BRXSkin *skin);
    void closeApp();

public slots:
    void setSkinTitle();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    // The first show of a skin with no stored size fills the screen's
    // available area.
    void showEvent(QShowEvent *event) override;
    // A held push-to-talk ends: its release goes to another window.
    void hideEvent(QHideEvent *event) override;

private:
    // The save question; true when the close may go on (saved, or the
    // operator said No).
    bool saveBeforeClosing();
    void setMicrophoneMuted(bool muted);
    // One key event of the window: the hotkey check of the process's
    // tracker, and push-to-talk (on while M is held with Ctrl alone; any
    // release without Ctrl, with Shift, or of M switches it off). Automatic
    // repeats are left unaccepted.
    void trackKey(QKeyEvent *event, bool pressed);

    // Keeps the window with its frame inside the screen's available area,
    // until a window manager's frame has been counted once.
    void fitToScreen();

    QSettings m_settings; // the application settings store
    // No size was stored: the first show fills the available area.
    bool m_firstGeometry = false;
    // The frame is not known yet (no window manager has framed the window).
    bool m_fitPending = false;
    QString m_prefix;
    bool m_closeWithoutPrompt = false;
    // Ctrl+M is held: the microphone is open until its release.
    bool m_talkHeld = false;
    ShowData *m_show = nullptr; // not owned
    unsigned m_index = 0;
    MainBRXWidget *m_mainWidget = nullptr;
};
