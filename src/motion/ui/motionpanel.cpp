/*
 * Shows one tile per device, group or construct and drives the selected devices and groups.
 * setItems binds once, picks the signals that add and remove tiles, and fills the panel. A tile's
 * motionChanged leads to the panel's own motionChanged, which narrows the limits to the current
 * selection and emits valuesChanged when the dials have to follow. Manual moves and jogs both run
 * through moveSelection, which notes each device it visits, so a later stop reaches those devices
 * even if the selection has changed since.
 */
#include "motion/ui/motionpanel.h"

#include "core/ui/flowlayout.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/ui/manualmoverules.h"
#include "motion/ui/motiontile.h"
#include "motion/ui/scrollpanel.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const char *const kPanelPrefix = "@MotionPanel";

// A setting truncated toward zero to an int (saturating; 0 for a value that
// is not a number).
int panelTruncated(double value)
{
    // NaN compares false with both bounds below and would reach the cast, whose result is then
    // undefined.
    if (std::isnan(value))
        return 0;
    // Converting a double outside the int range is undefined in C++, so both ends are caught
    // first. Inside the range 1499.9 becomes 1499 and -0.5 becomes 0.
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}
} // namespace

MotionPanel::MotionPanel(QWidget *parent) : QWidget(parent)
{
    m_container = new QWidget;
    m_flow = new FlowLayout(m_container, 0, 0, 0);
    m_container->setContentsMargins(2, 5, 2, 5);
    m_scroll = new ScrollPanel(this);
    m_scroll->setWidget(m_container);
    // Lets the container follow the width of the viewport, so the flow layout can wrap the tiles
    // anew when the panel is resized.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // sliderMoved comes from dragging the handle, not from the wheel or from setValue, so
    // scrolling by wheel keeps the selection.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::sliderMoved, this, &MotionPanel::scrollEvent);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_scroll);
    setContentsMargins(0, 0, 0, 0);
}

MotionPanel::~MotionPanel() = default;

void MotionPanel::setItems(Items *items, bool darkTheme, int kind, bool scrollBarAlwaysOn)
{
    // A second binding is refused because the links made below are not undone anywhere in the
    // panel; it would mix tiles and signals of two sources. The range check also lets the switches
    // treat their default branch as Constructs.
    if (m_items || !items || kind < Devices || kind > Constructs) {
        qCWarning(lcMotion) << kPanelPrefix << "binding refused: already bound, no items or kind" << kind;
        return;
    }
    // These members must be set before addAllTiles, which reads all three.
    m_items = items;
    m_darkTheme = darkTheme;
    m_kind = kind;
    if (scrollBarAlwaysOn)
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    switch (kind) {
    case Devices:
        connect(items, &Items::deviceAdded, this, &MotionPanel::deviceAdded);
        connect(items, &Items::deviceRemoved, this, &MotionPanel::deviceRemoved);
        connect(items, &Items::deviceReordered, this, &MotionPanel::itemsReordered);
        break;
    case Groups:
        connect(items, &Items::groupAdded, this, &MotionPanel::groupAdded);
        connect(items, &Items::groupRemoved, this, &MotionPanel::groupRemoved);
        connect(items, &Items::groupReordered, this, &MotionPanel::itemsReordered);
        // Members leave the moved list with the show.
        connect(items, &Items::deviceRemoved, this, &MotionPanel::forgetMovedDevice);
        break;
    default:
        connect(items, &Items::constructAdded, this, &MotionPanel::constructAdded);
        connect(items, &Items::constructRemoved, this, &MotionPanel::constructRemoved);
        connect(items, &Items::constructReordered, this, &MotionPanel::itemsReordered);
        break;
    }
    addAllTiles();
    // With nothing selected this emits valuesChanged, so listeners get the starting limits right
    // after the binding.
    motionChanged();
}

QList<MotionTile *> MotionPanel::selectedTiles() const
{
    QList<MotionTile *> selected;
    for (MotionTile *tile : m_tiles) {
        if (tile->isSelected())
            selected.append(tile);
    }
    return selected;
}

int MotionPanel::selectedTileCount() const
{
    return int(std::count_if(m_tiles.cbegin(), m_tiles.cend(),
                             [](const MotionTile *tile) { return tile->isSelected(); }));
}

MotionPanel::AxisTypeLimits MotionPanel::axisTypeLimits(int type) const
{
    // A type outside the array gives default limits instead of an index out of range. For a valid
    // type the figures are those of the last selection made up of constructs alone; motionChanged
    // leaves them in place when the selection is empty or holds devices or groups.
    if (type < 0 || type >= AxisTypeCount)
        return AxisTypeLimits();
    return m_axisLimits[size_t(type)];
}

// --- tiles -------------------------------------------------------------------

void MotionPanel::addTile(MotionTile *tile)
{
    m_tiles.append(tile);
    m_flow->addWidget(tile);
    connect(tile, &MotionTile::motionChanged, this, &MotionPanel::motionChanged);
}

void MotionPanel::removeTile(MotionTile *tile)
{
    // Cut first, so nothing the tile emits while closing can call motionChanged with the tile half
    // removed. deleteLater then postpones the deletion to the event loop, in case a signal of the
    // tile itself led here.
    disconnect(tile, nullptr, this, nullptr);
    m_flow->removeWidget(tile);
    m_tiles.removeOne(tile);
    tile->close();
    tile->deleteLater();
}

void MotionPanel::addAllTiles()
{
    if (!m_items)
        return;
    switch (m_kind) {
    case Devices:
        for (Device *device : qAsConst(*m_items->devices()))
            addTile(new MotionTile(device, m_darkTheme, m_container));
        break;
    case Groups:
        for (Group *group : qAsConst(*m_items->groups()))
            addTile(new MotionTile(group, m_darkTheme, m_container));
        break;
    default:
        for (Construct *construct : qAsConst(*m_items->constructs()))
            addTile(new MotionTile(construct, m_darkTheme, m_container));
        break;
    }
}

void MotionPanel::removeAllTiles()
{
    // The loop runs over a copy, since removeTile takes each tile out of m_tiles.
    const QList<MotionTile *> tiles = m_tiles;
    for (MotionTile *tile : tiles)
        removeTile(tile);
}

void MotionPanel::itemsReordered()
{
    // The tiles are built anew in the order Items now has. The list of moved devices is left
    // alone, so stopMovedDevices still reaches them after a reorder.
    removeAllTiles();
    addAllTiles();
    // The selection is gone with the old tiles.
    motionChanged();
}

void MotionPanel::deviceAdded(Device *device)
{
    if (device && m_kind == Devices)
        addTile(new MotionTile(device, m_darkTheme, m_container));
}

void MotionPanel::deviceRemoved(QUuid device)
{
    forgetMovedDevice(device);
    removeTileOf([&](const MotionTile *tile) { return tile->device() && tile->device()->uuid() == device; });
}

void MotionPanel::groupAdded(Group *group)
{
    if (group && m_kind == Groups)
        addTile(new MotionTile(group, m_darkTheme, m_container));
}

void MotionPanel::groupRemoved(QUuid group)
{
    removeTileOf([&](const MotionTile *tile) { return tile->group() && tile->group()->uuid() == group; });
}

void MotionPanel::constructAdded(Construct *construct)
{
    if (construct && m_kind == Constructs)
        addTile(new MotionTile(construct, m_darkTheme, m_container));
}

void MotionPanel::constructRemoved(QUuid construct)
{
    removeTileOf(
        [&](const MotionTile *tile) { return tile->construct() && tile->construct()->uuid() == construct; });
}

void MotionPanel::removeTileOf(const std::function<bool(const MotionTile *tile)> &shows)
{
    for (MotionTile *tile : qAsConst(m_tiles)) {
        if (shows(tile)) {
            // Read before the removal, because the tile is closed by then. Only a selected tile
            // contributes to the limits, so removing another one needs no new calculation.
            const bool selected = tile->isSelected();
            removeTile(tile);
            if (selected)
                motionChanged();
            // removeTile has changed the list this loop walks, so the loop must end here; at most
            // one tile is removed per call.
            return;
        }
    }
}

void MotionPanel::scrollEvent()
{
    // A copy keeps the loop steady should a deselection lead to a change of m_tiles.
    const QList<MotionTile *> tiles = m_tiles;
    for (MotionTile *tile : tiles)
        tile->setSelected(false);
}

// --- moves -------------------------------------------------------------------

// The panel shows its messages without a parent window.
bool MotionPanel::manualValues(QLineEdit *speedEdit, QLineEdit *accelEdit, QLineEdit *decelEdit,
                               bool useTypedValues, Device *device, double &speed, double &accel,
                               double &decel) const
{
    // Without a device only the three fields are checked; speed, accel and decel are not passed on
    // and keep the caller's figures.
    if (!device)
        return ManualMoveRules::validate(nullptr, speedEdit, accelEdit, decelEdit);
    return ManualMoveRules::values(nullptr, speedEdit, accelEdit, decelEdit, useTypedValues, device, speed,
                                   accel, decel);
}

void MotionPanel::moveSelection(const std::function<void(Device *device, Group *group)> &move)
{
    // Each new move replaces the list, so stopMovedDevices covers the devices of the latest move
    // and not those of earlier ones.
    m_movedDevices.clear();
    for (MotionTile *tile : selectedTiles()) {
        if (m_kind == Devices) {
            if (Device *device = tile->device()) {
                // Noted before the callback runs, so a device is on the list even if the callback
                // then finds no valid values or target for it.
                m_movedDevices.append(device);
                move(device, nullptr);
            }
            continue;
        }
        Group *group = tile->group();
        // A group that does not allow movement is skipped whole: none of its members is moved or
        // noted.
        if (!group || !group->allowMovement())
            continue;
        for (Device *device : group->devices()) {
            if (!device)
                continue;
            m_movedDevices.append(device);
            move(device, group);
        }
    }
}

void MotionPanel::manualMove(int mode, bool useTypedValues, QLineEdit *speedEdit, QLineEdit *accelEdit,
                             QLineEdit *decelEdit, double value)
{
    if (m_kind == Constructs)
        return;
    double speed = 0, accel = 0, decel = 0;
    // Checked once before anything moves. If the fields are refused, no device starts and the list
    // of the previous move stays as it was, because moveSelection has not yet cleared it.
    if (!manualValues(speedEdit, accelEdit, decelEdit, useTypedValues, nullptr, speed, accel, decel))
        return;
    moveSelection([&](Device *device, Group *group) {
        // The three figures are filled again for each device, since the result may depend on it. A
        // refusal here skips this device and the loop goes on with the next.
        if (!manualValues(speedEdit, accelEdit, decelEdit, useTypedValues, device, speed, accel, decel))
            return;
        if (group)
            moveGroupMember(mode, device, group, value, speed, accel, decel);
        else
            moveDevice(mode, device, value, speed, accel, decel);
    });
}

void MotionPanel::jogSelected(int mode, double speed, double accel, double decel, double value)
{
    if (m_kind == Constructs)
        return;
    // The caller supplies the figures, so there are no fields to read and the same speed, accel
    // and decel go to each device.
    moveSelection([&](Device *device, Group *group) {
        if (group)
            moveGroupMember(mode, device, group, value, speed, accel, decel);
        else
            moveDevice(mode, device, value, speed, accel, decel);
    });
}

// Targets: ManualMoveRules::target from the device's position and travel
// limits.
void MotionPanel::moveDevice(int mode, Device *device, double value, double speed, double accel, double decel)
{
    double target = 0;
    // The upper travel limit goes in before the lower one; both are doubles, so swapping them
    // would compile unnoticed. When target returns false the device gets no move command.
    if (device &&
        ManualMoveRules::target(mode, device->position(), device->getSetting(Device::MaxPosition).toDouble(),
                                device->getSetting(Device::MinPosition).toDouble(), value, target))
        device->move(QUuid(), target, speed, accel, decel, 0, true, false);
}

// Jog targets as the group table's, except that figures beyond the int
// range saturate instead of refusing the move.
void MotionPanel::moveGroupMember(int mode, Device *device, Group *group, double value, double speed,
                                  double accel, double decel)
{
    if (!device || !group)
        return;
    // The two jog modes alone have targets that depend on the group; any other mode treats the
    // member like a single device. In a jog the value argument is not used.
    if (mode != JogUp && mode != JogDown) {
        moveDevice(mode, device, value, speed, accel, decel);
        return;
    }
    const auto range = ManualMoveRules::OutOfRange::Saturate;
    double target = 0;
    // The target for the block comes first. Only if there is none is the member's own jog target
    // computed, and jogHolds then decides from the device's present position whether the move is
    // sent.
    if (!ManualMoveRules::blockTarget(mode, group, target, range))
        ManualMoveRules::memberJogTarget(mode, device, range, target);
    if (ManualMoveRules::jogHolds(mode, target, device->position()))
        device->move(QUuid(), target, speed, accel, decel, 0, true, false);
}

// --- stops -------------------------------------------------------------------

bool MotionPanel::isInShow(Device *device) const
{
    return device && m_items && m_items->devices()->contains(device);
}

QList<Device *> MotionPanel::movedDevices() const
{
    QList<Device *> devices;
    for (const QPointer<Device> &device : m_movedDevices) {
        // A device that was destroyed has turned its QPointer null, and isInShow answers false for
        // null, so neither destroyed devices nor ones outside the show are returned.
        if (isInShow(device))
            devices.append(device);
    }
    return devices;
}

void MotionPanel::forgetMovedDevice(const QUuid &uuid)
{
    m_movedDevices.erase(
        std::remove_if(m_movedDevices.begin(), m_movedDevices.end(),
                       [&uuid](const QPointer<Device> &device) { return !device || device->uuid() == uuid; }),
        m_movedDevices.end());
}

void MotionPanel::stopAllTiles()
{
    // Goes through the tiles, selected or not, whereas stopMovedDevices follows the list of the
    // latest move.
    for (MotionTile *tile : qAsConst(m_tiles))
        tile->stopTile();
}

void MotionPanel::stopMovedDevices()
{
    // The list is not emptied, so a repeated stop goes to the same devices again.
    for (Device *device : movedDevices())
        device->stop(QUuid(), true);
}

void MotionPanel::stopAndDeselect()
{
    stopMovedDevices();
    for (MotionTile *tile : selectedTiles())
        tile->setSelected(false);
}

// --- selection limits ------------------------------------------------------

void MotionPanel::motionChanged()
{
    // Starting figures that stand when no device counts. The maxima can only fall and the minima
    // only rise, so the result suits each selected device: with MaxSpeed 1500.7 and 900 and
    // MinSpeed 5 and 10.9, the range becomes 10 to 900.
    int maxSpeed = 1000000;
    int maxAccel = 1000000;
    int minSpeed = -1;
    int minAccel = -1;
    std::array<AxisTypeLimits, AxisTypeCount> axisLimits;
    axisLimits.fill(AxisTypeLimits{100000, 100000, 100000, 100000, 100000, 100000, 100000});
    int selected = 0;
    bool deviceOrGroupSelected = false;
    auto takeDevice = [&](Device *device) {
        if (!device)
            return;
        maxSpeed = std::min(maxSpeed, panelTruncated(device->getSetting(Device::MaxSpeed).toDouble()));
        maxAccel = std::min(maxAccel, panelTruncated(device->getSetting(Device::MaxAccel).toDouble()));
        minSpeed = std::max(minSpeed, panelTruncated(device->getSetting(Device::MinSpeed).toDouble()));
        minAccel = std::max(minAccel, panelTruncated(device->getSetting(Device::MinAccel).toDouble()));
    };
    for (MotionTile *tile : qAsConst(m_tiles)) {
        if (!tile->isSelected())
            continue;
        ++selected;
        if (tile->tileKind() == MotionTile::DeviceTile) {
            deviceOrGroupSelected = true;
            takeDevice(tile->device());
        } else if (tile->tileKind() == MotionTile::GroupTile) {
            deviceOrGroupSelected = true;
            if (Group *group = tile->group()) {
                // A selected group counts through its members, as if each of them were selected;
                // takeDevice passes over null entries.
                for (Device *member : group->devices())
                    takeDevice(member);
            }
        } else if (Construct *construct = tile->construct()) {
            for (Axis *axis : construct->axes()) {
                // The type indexes the array below, so an axis with a type outside it is left out
                // of the limits.
                if (!axis || axis->type() < 0 || axis->type() >= AxisTypeCount)
                    continue;
                // Limits are kept apart by axis type, so axes of one type do not narrow those of
                // another.
                AxisTypeLimits &limits = axisLimits[size_t(axis->type())];
                auto lower = [axis](int &field, int setting) {
                    field = std::min(field, panelTruncated(axis->getSetting(setting).toDouble()));
                };
                lower(limits.manualSpeed, Axis::ManualSpeed);
                lower(limits.manualAccel, Axis::ManualAccel);
                lower(limits.manualDecel, Axis::ManualDecel);
                lower(limits.maxSpeed, Axis::MaxSpeed);
                lower(limits.maxAccel, Axis::MaxAccel);
                lower(limits.minSpeed, Axis::MinSpeed);
                lower(limits.minAccel, Axis::MinAccel);
                // Floors for the manual figures. ManualSpeed 0.5 truncates to 0 and is raised to
                // 1; ManualDecel 60 is raised to 100, and a later axis with 250 leaves it at 100.
                limits.manualSpeed = std::max(limits.manualSpeed, 1);
                limits.manualAccel = std::max(limits.manualAccel, 1);
                limits.manualDecel = std::max(limits.manualDecel, 100);
                limits.maxSpeed = std::max(limits.maxSpeed, 0);
                limits.maxAccel = std::max(limits.maxAccel, 0);
                limits.minSpeed = std::max(limits.minSpeed, 0);
                limits.minAccel = std::max(limits.minAccel, 0);
            }
        }
    }
    if (selected > 0 && !deviceOrGroupSelected) {
        // As for devices: only new limits reset the dials. Any setting of a
        // selected construct that changes (an edit on another desk) comes
        // here too, and must not drop a speed set on the dial while the
        // desk's enable is held.
        const bool axisChanged = !m_axisLimitsShown || axisLimits != m_axisLimits;
        m_axisLimits = axisLimits;
        m_axisLimitsShown = true;
        if (axisChanged)
            emit valuesChanged();
        return;
    }
    // Forgetting that axis limits were shown makes the next construct selection emit even if its
    // limits equal the stored ones, since the dials may have been reset in between.
    m_axisLimitsShown = false;
    const bool changed =
        maxSpeed != m_maxSpeed || minSpeed != m_minSpeed || maxAccel != m_maxAccel || minAccel != m_minAccel;
    // Stored before the signal, so a listener that asks for the limits reads the new ones.
    m_maxSpeed = maxSpeed;
    m_minSpeed = minSpeed;
    m_maxAccel = maxAccel;
    m_minAccel = minAccel;
    // Adding a device whose limits are wider than the present ones changes nothing, emits nothing
    // and leaves the dials alone. An empty selection emits even with unchanged limits.
    if (changed || selected == 0)
        emit valuesChanged();
}

void MotionPanel::keyPressEvent(QKeyEvent *event)
{
    // An ignored key event travels on to the parent widget, so the panel keeps no keys for itself;
    // releases are passed on likewise, so the parent sees both halves of a key stroke.
    event->ignore();
}

void MotionPanel::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}
