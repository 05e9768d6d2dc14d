#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class Items;
class QLabel;
class QLineEdit;
class WindowConfig;
class ConstructTable;
class DeviceTable;
class GroupTable;
class HeldJogGuard;
class LinkTable;
class MotionPanel;
class NoticeLine;
class StopKeyFilter;

namespace Ui {
class ManualControl;
}

// The operator window for moving objects by hand and for adding, copying,
// removing and servicing them. One class serves five kinds, fixed at
// construction: 0 devices ("Device Setup"), 1 wagons (nothing bound), 2
// groups ("Group Setup"), 3 constructs ("Object Setup"), 4 links ("Link
// Setup"). It shows the status table of its kind or, after "Toggle View",
// the tile panel; the tables and the panel carry out every move on their own
// selection and send the commands (remote), so the window only dispatches,
// applies the keyboard jog rules and asks before removing.
//
// Keyboard jog: F9/F10 (with or without Shift) and Shift+Up/Shift+Down jog
// up and down while held; a single selected object moves, several need Alt
// held at the press. Control is the group key: a jog release with it held
// is a controlled stop of the whole show instead of "items-stop-all".
// Space stops everything, wherever the focus is inside the window (no
// button, field or table of it takes the key: StopKeyFilter). Auto-repeated
// events are ignored.
//
// Notices (a button or jog key pressed with nothing selected, a jog key
// with several objects and no Alt) are shown in the window's notice line,
// never in a box, so that nothing takes the stop key from the operator; the
// next action that finds a selection clears the line.
//
// Held jogs: a jog runs from a press (jog key, "Up"/"Down", the align
// button) to its release. A release that never reaches the window would
// leave the machinery running, so while a jog is held the keyboard focus
// leaving the window, a modal window blocking it, the window hidden, closed
// or deleted, the link reporting its loss (setLinkConnected(false)) or a
// login about to change (endHeldJog) ends it at once with the stop its
// release would send. A later release still sends its own stop. When the
// link was lost with a jog held, one "items-stop-all" goes out as soon as
// the link is back.
//
// Thread: GUI thread only.
class ManualControl : public QWidget
{
    Q_OBJECT
public:
    enum Kind { Devices = 0, Wagons = 1, Groups = 2, Constructs = 3, Links = 4 };
    // What a held jog's release stops.
    enum class HeldJog { None, Key, Button, Align };

    ManualControl(int kind, QWidget *parent, bool darkTheme, WindowConfig *windowConfig, Items *items);
    ~ManualControl() override;

    int kind() const { return m_kind; }
    bool isGroupKeyHeld() const { return m_groupKey; }
    HeldJog heldJog() const { return m_heldJog; }

    DeviceTable *deviceTable() const;
    GroupTable *groupTable() const;
    ConstructTable *constructTable() const;
    LinkTable *linkTable() const;
    MotionPanel *motionPanel() const;
    // The notice line's text (empty when none is shown).
    QString notice() const;
    // Shows text in the notice line; an empty text clears it.
    void showNotice(const QString &text);

signals:
    void openUuid(QUuid uuid);

public slots:
    void receivedOpenUuid(QUuid uuid);
    void stopAll();
    void refreshData();
    void deviceTableCellClicked(int row, int column);
    void wagonTableCellClicked(int row, int column);
    void groupTableCellClicked(int row, int column);
    void constructTableCellClicked(int row, int column);
    void linkTableCellClicked(int row, int column);

    // The show link's connection state (ClientBRX::connectionStatusChanged).
    void setLinkConnected(bool connected);
    // Ends a held jog now with the stop its release would send (a logout is
    // about to take effect, or anything else that must end it); nothing
    // without a held jog.
    void endHeldJog();

    void on_upManualButton_released();
    void on_downManualButton_released();
    void on_resetButton_clicked();
    void on_addDevice_clicked();
    void on_addWagon_clicked();
    void on_moveToPositionButton_clicked();
    void on_stepUpMoveButton_clicked();
    void on_stepDownMoveButton_clicked();
    void on_stopButton_clicked();
    void on_removeDevice_clicked();
    void on_removeWagon_clicked();
    void on_changePositionButton_clicked();
    void on_receviceSettingsDevice_clicked();
    void on_sendSettingsDevice_clicked();
    void on_CopyDevice_clicked();
    void on_CopyWagon_clicked();
    void on_addConstruct_clicked();
    void on_CopyConstruct_clicked();
    void on_removeConstruct_clicked();
    void on_addGroup_clicked();
    void on_removeGroup_clicked();
    void on_activateGroup_clicked();
    void on_deactivateGroup_clicked();
    void on_bypassSoftLimitsButton_clicked();
    void on_enableSoftLimitsButton_clicked();
    void on_enableSimulationButton_clicked();
    void on_disableSimulationButton_clicked();
    void on_alignButton_clicked();
    void on_toggleViewButton_clicked();
    void on_alignButton_released();
    void on_alignButton_pressed();
    void on_resetButtonSetup_clicked();
    void on_upManualButton_pressed();
    void on_downManualButton_pressed();
    void on_connectToWagonServerPushButton_clicked();
    void on_wagonServerResetPushButton_clicked();
    void on_WagonServerRestartPushButton_clicked();
    void on_bypassCollisionDetection_clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void setUpKind(bool darkTheme, WindowConfig *windowConfig);
    void wrapAlignCaption();
    bool useTypedValues() const;
    // Every table, then the panel, with the mode and value.
    void jogDispatch(int mode, double value);
    int selectionCount() const;
    // True with a selection; otherwise "No device selected" (every button
    // and key that acts on the selection says so rather than do nothing).
    bool hasSelection();
    // The stop of a jog key's release (controlled with the group key held).
    void jogKeyReleaseStop();
    void reset();
    // The removal question; true on Yes only.
    bool confirmRemoval(const QString &title, const QString &text);
    void startHeldJog(HeldJog jog);
    // The keyboard left the window (focus, activation, a modal window): the
    // held jog ends, and the group key is forgotten since its release will
    // not reach the window either.
    void keyboardLeft();

    QPointer<Items> m_items; // not owned; may go before the window
    int m_kind = Devices;
    bool m_groupKey = false;
    HeldJog m_heldJog = HeldJog::None;
    bool m_linkConnected = true;
    bool m_stopOnReconnect = false;
    Ui::ManualControl *ui = nullptr;
    // Reports the keyboard leaving the window and the window hidden; child,
    // deleted first.
    HeldJogGuard *m_guard = nullptr;
    // Brings a Space taken by a child to keyPressEvent; child.
    StopKeyFilter *m_stopKey = nullptr;
    // Adds a line to the notice line, each text once: the refusals of one
    // operation.
    void addNotice(const QString &text);

    NoticeLine *m_notice = nullptr; // child, the first row
};
