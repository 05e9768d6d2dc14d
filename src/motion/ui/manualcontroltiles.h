#pragma once

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

class ConsoleMapping;
class CustomDial;
class HeldJogGuard;
class Device;
class Group;
class Items;
class MotionPanel;
class NoticeLine;
class QLCDNumber;
class StopKeyFilter;

namespace Ui {
class ManualControlTiles;
}

// One tab of the desk window: a tile panel of one kind (0 devices, 1
// groups, 2 constructs) on the left and a side panel of dials, LCDs and
// axis displays on the right. The operator selects tiles; the desk's speed
// control (through the console mapping) and the jog keys then move the
// selected objects by hand. Every move and stop is a remote command.
//
// Desk input: every newData() of the mapping starts a 100 ms single-shot
// throttle; its timeout processes the desk once, so a burst of changes is
// processed once, 100 ms after it began. A change of the enable button is
// processed at once (and again when the throttle runs out).
//  - device and group panels: the speed control (-100..100) in percent of
//    the speed dial, truncated toward zero, moves each selected device (or
//    each member of each selected group) toward its travel limit, or a
//    group toward its next block boundary more than 2 beyond its position;
//  - construct panels: with one axis type chosen the speed control moves
//    that axis of every selected construct at its share of the object speed
//    dial; with "All" each desk axis moves the same axis of every selected
//    construct at its share of the smallest manual speed.
// The enable button is the hold-to-run: its fall (a lost desk link
// included) sends one "items-stop-all"; processing while it stays released
// sends nothing more.
//
// Group targets are kept per (group, device) from the start of a push (a
// change of direction or of the enable state) to its end; a member or a
// group tile that joins during a push gets its target when first moved. A
// device without a target gets no move.
//
// Keys: F9/F10 (any modifiers) and Shift+Up/Shift+Down jog the selection up
// and down while held ("No tile selected" without a selection); their
// release quick-stops every tile's object and shows 0. Space quick-stops
// every tile's object, wherever the focus is inside the panel (its axis
// list, dials and tiles never take the key). Auto-repeats are ignored. A held jog whose release
// cannot arrive (the keyboard leaves the panel, a modal window, the panel
// hidden, endHeldJog) is ended at once with the release's stop; a later
// release still sends its own.
//
// Rotary axis types (pitch, tilt, rotate) show cdeg units.
//
// Thread: GUI thread only.
class ManualControlTiles final : public QWidget
{
    Q_OBJECT
public:
    enum Kind { Devices = 0, Groups = 1, Constructs = 2 };

    explicit ManualControlTiles(QWidget *parent = nullptr);
    ~ManualControlTiles() override;

    // Binds the panel once (a second call is refused with a message).
    // colourScheme 1: white dials, else blue. consoleMapping may be null (no
    // desk).
    void setup(Items *items, int colourScheme, int kind, ConsoleMapping *consoleMapping);

    // One manual input of a device or group panel: value in percent of the
    // speed dial, its sign the direction. Inactive: "items-stop-all" every
    // time (the desk's own processing stops only on the enable's fall).
    void setManualInput(int value, bool active);
    // Stops the devices of the last keyboard jog and deselects every tile
    // (each stops its object).
    void deselectAll();

    int kind() const;
    MotionPanel *motionPanel() const;
    // The axis choice: "all" or an axis type's text.
    QString axisChoice() const;
    bool isJogHeld() const { return m_jogHeld; }
    // The group target of a member in the running push; false when none.
    bool groupTarget(const Group *group, const Device *device, int &target) const;

    // Units of an axis type's speed and acceleration ("cdeg/s", "cdeg/s²"
    // for pitch, tilt and rotate; "mm/s", "mm/s²" otherwise).
    static QString speedUnit(int axisType);
    static QString accelUnit(int axisType);
    // The dial style sheet of a colour scheme (font size in px, arc width).
    static QString dialStyle(int colourScheme, int fontSize = 22, int arcWidth = 7);
    // The notice line above the panel (a jog key with no tile selected;
    // never a box, which would take the stop key): its text, empty for
    // none. The next jog with a selection clears it.
    QString notice() const;
    void showNotice(const QString &text);

    // CustomDial::configure, keeping the dial at the fixed size its form
    // gives it (configure lowers the minimum size).
    static void configureDial(CustomDial *dial, const QString &title, const QString &unit, int minimum,
                              int maximum);

public slots:
    void updateData();
    void consoleDataChanged();
    void consoleProcessData();
    // Ends a held keyboard jog now with its release's stop; nothing without
    // one.
    void endHeldJog();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private slots:
    void on_axisSelectComboBox_currentIndexChanged(const QString &text);

private:
    void applyInput(int value, bool active, bool stopWhenInactive);
    void moveToLimit(int speed, int accel, int decel);
    void computeGroupTargets(int speed);
    void computeGroupTarget(Group *group, int speed);
    void moveAxes(double speed, double accel, double decel, int axisType);
    void updateAxisVisibility();
    void hideDials(CustomDial *speed, CustomDial *accel, CustomDial *decel, QLCDNumber *lcd);
    bool isAllChoice() const;

    struct GroupTargets
    {
        bool block = false;
        int blockTarget = 0;
        QHash<QUuid, int> members; // device uuid -> target
    };

    Items *m_items = nullptr; // not owned; outlives the panel
    QPointer<ConsoleMapping> m_mapping;
    QTimer m_consoleTimer;
    int m_lastInput = 0;
    bool m_lastActive = false;
    bool m_enableSeen = false;
    bool m_consoleActive = false;              // the enable state of the last desk processing
    int m_pushSpeed = 0;                       // the commanded speed when the push began
    QHash<QUuid, GroupTargets> m_groupTargets; // group uuid -> targets
    bool m_fillingAxisList = false;
    bool m_jogHeld = false;
    HeldJogGuard *m_guard = nullptr;    // child; deleted first
    StopKeyFilter *m_stopKey = nullptr; // child; deleted first
    NoticeLine *m_notice = nullptr;     // child, the first row
    Ui::ManualControlTiles *ui = nullptr;
};
