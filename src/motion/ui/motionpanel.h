#pragma once

#include "motion/ui/manualmovemode.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>

class Construct;
class Device;
class FlowLayout;
class Group;
class Items;
class MotionTile;
class QLineEdit;
class ScrollPanel;

// A scrolling panel of motion tiles of one kind (0 devices, 1 groups,
// 2 constructs) of the front-end mirror, in the order of the items list of
// that kind, flowing left to right and wrapping into rows. The operator
// selects tiles by clicking them; device and group panels move their
// selection by hand (every move is a remote "device-move"), a construct
// panel only shows, selects and stops.
//
// Selection limits: whenever a tile's form or selection changes the panel
// recomputes the motion limits of its selection and emits valuesChanged
// (see motionChanged), which a control desk reads to set the ranges of its
// dials.
//
// Moved devices: the devices the last manual move addressed, kept as
// guarded references; a device removed from the show since then (or
// deleted) is neither stopped through the list nor dereferenced.
//
// Key events are left unaccepted, so that they reach the window.
//
// Thread: GUI thread only.
class MotionPanel final : public QWidget
{
    Q_OBJECT
public:
    enum Kind { Devices = 0, Groups = 1, Constructs = 2 };
    // The manual move modes the panel acts on (Align is the link table's).
    using MoveMode = ManualMoveMode;
    static constexpr MoveMode JogUp = ::JogUp;
    static constexpr MoveMode JogDown = ::JogDown;
    static constexpr MoveMode StepUp = ::StepUp;
    static constexpr MoveMode StepDown = ::StepDown;
    static constexpr MoveMode MoveTo = ::MoveTo;

    // The limits of the selected construct tiles for one axis type (whole
    // numbers in the axis's unit per second or per second squared).
    struct AxisTypeLimits
    {
        int manualSpeed = 0;
        int manualAccel = 0;
        int manualDecel = 0;
        int maxSpeed = 0;
        int maxAccel = 0;
        int minSpeed = 0;
        int minAccel = 0;

        bool operator==(const AxisTypeLimits &o) const
        {
            return manualSpeed == o.manualSpeed && manualAccel == o.manualAccel &&
                   manualDecel == o.manualDecel && maxSpeed == o.maxSpeed && maxAccel == o.maxAccel &&
                   minSpeed == o.minSpeed && minAccel == o.minAccel;
        }
        bool operator!=(const AxisTypeLimits &o) const { return !(*this == o); }
    };
    static constexpr int AxisTypeCount = 7;

    explicit MotionPanel(QWidget *parent = nullptr);
    ~MotionPanel() override;

    // Binds the panel once: follows the items signals of the kind and builds
    // one tile per existing object of the kind. scrollBarAlwaysOn keeps the
    // vertical scroll bar shown. A second call, a null container or a kind
    // outside 0-2 is refused with a message.
    void setItems(Items *items, bool darkTheme, int kind, bool scrollBarAlwaysOn);

    int kind() const { return m_kind; }
    QList<MotionTile *> tiles() const { return m_tiles; }
    // The selected tiles, in panel order.
    QList<MotionTile *> selectedTiles() const;
    int selectedTileCount() const;

    // Selection limits of the selected device and group tiles (0 until the
    // first computation).
    int maxSpeed() const { return m_maxSpeed; }
    int minSpeed() const { return m_minSpeed; }
    int maxAccel() const { return m_maxAccel; }
    int minAccel() const { return m_minAccel; }
    // The limits of axis type 0 (x) to 6 (circuit) of the selected construct
    // tiles; all 0 until the first construct-only selection. A type outside
    // 0-6 gives all 0.
    AxisTypeLimits axisTypeLimits(int type) const;

    // The manual move of the selection (device and group panels): the three
    // fields are checked first (a field that is not empty must hold a
    // number; else the message "Field manual speed is not a number" (accel,
    // decel) and nothing moves); each device then moves with the typed value
    // when useTypedValues is set and its field is not empty, else with its
    // own manual speed, acceleration and deceleration. value: the step or
    // target of the step and move-to modes. Null fields count as empty.
    void manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                    QLineEdit *decelEdit, double value);
    // The same move with the given values for every device, unchecked.
    void jogSelected(int mode, double speed, double accel, double decel, double value);
    // One device's move of the mode: the target of ManualMoveRules::target
    // from the device's position and travel limits, when its condition holds.
    void moveDevice(int mode, Device *device, double value, double speed, double accel, double decel);
    // One group member's move: as moveDevice, except that the jog targets are
    // whole numbers and, with the group's block mode on and a block value
    // above 0, the next block boundary more than 2 beyond the group's
    // position. Jog figures beyond the int range saturate (the group table
    // refuses such a move).
    void moveGroupMember(int mode, Device *device, Group *group, double value, double speed, double accel,
                         double decel);
    // Speed, accel and decel of one device for a manual move (see
    // manualMove); without a device only checks the fields. False when a
    // field that is used does not hold a number (its message shown).
    bool manualValues(QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit, bool useTypedValues,
                      Device *device, double &speed, double &accel, double &decel) const;

    // Quick-stops the object of every tile, selected or not.
    void stopAllTiles();
    // Quick-stops every device that the last manual move addressed and that
    // is still in the show (the list is kept).
    void stopMovedDevices();
    // stopMovedDevices, then deselects every selected tile (each stops its
    // object).
    void stopAndDeselect();
    // The devices of the last manual move that are still in the show.
    QList<Device *> movedDevices() const;

signals:
    // The selection limits may have changed.
    void valuesChanged();

public slots:
    // The vertical scroll bar was dragged: every tile is deselected (and
    // stops its object).
    void scrollEvent();
    // The list of the kind was reordered: every tile is rebuilt in list
    // order, unselected; nothing is stopped.
    void itemsReordered();
    void deviceAdded(Device *device);
    void deviceRemoved(QUuid device);
    void groupAdded(Group *group);
    void groupRemoved(QUuid group);
    void constructAdded(Construct *construct);
    void constructRemoved(QUuid construct);
    // Recomputes the selection limits.
    void motionChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // Calls move for every device the selection addresses (a device tile's
    // device; the members of a group tile whose group allows movement, with
    // the group) and makes them the moved devices.
    void moveSelection(const std::function<void(Device *device, Group *group)> &move);
    // Removes the tile that shows the object (recomputing the limits when it
    // was selected).
    void removeTileOf(const std::function<bool(const MotionTile *tile)> &shows);
    void addTile(MotionTile *tile);
    void removeTile(MotionTile *tile);
    void addAllTiles();
    void removeAllTiles();
    // Drops a device from the moved-devices list (it leaves the show).
    void forgetMovedDevice(const QUuid &device);
    bool isInShow(Device *device) const;

    ScrollPanel *m_scroll = nullptr; // child
    QWidget *m_container = nullptr;  // the scroll panel's widget
    FlowLayout *m_flow = nullptr;    // the container's layout
    Items *m_items = nullptr;        // not owned
    bool m_darkTheme = false;
    int m_kind = Devices;
    QList<MotionTile *> m_tiles; // children of the container, in panel order
    QList<QPointer<Device>> m_movedDevices;

    int m_maxSpeed = 0;
    int m_minSpeed = 0;
    int m_maxAccel = 0;
    int m_minAccel = 0;
    std::array<AxisTypeLimits, AxisTypeCount> m_axisLimits{};
    // The limits above are those of a construct selection the dials show.
    bool m_axisLimitsShown = false;
};
