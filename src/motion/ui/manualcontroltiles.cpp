/*
 * Drives the selected tiles of a motion panel from three sources: the desk, setManualInput() and
 * the jog keys. Desk changes are gathered by a short timer, turned from percent into a speed with
 * the dials, and sent by moveToLimit() for devices and groups or by moveAxes() for constructs. Key
 * jogs go straight to the panel at the dial speed. Group targets are worked out when a push starts
 * or turns and kept in m_groupTargets until it ends. updateData() refills the dials whenever the
 * panel's values or the axis choice change. setup() must bind the items before desk input has an
 * effect.
 */
#include "motion/ui/manualcontroltiles.h"

#include "core/consolemapping.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/ui/axisdialwidget.h"
#include "motion/ui/customdial.h"
#include "motion/ui/heldjogguard.h"
#include "motion/ui/manualmoverules.h"
#include "motion/ui/motionpanel.h"
#include "motion/ui/motiontile.h"
#include "motion/ui/noticeline.h"
#include "motion/ui/stopkeyfilter.h"
#include "platform/logcategories.h"
#include "ui_manualcontroltiles.h"

#include <QDebug>
#include <QKeyEvent>

#include <array>
#include <cmath>

namespace {
const char *const kTilesPrefix = "@ManualControlTiles";
const int kTilesThrottleMs = 100;

// The position in this array is the axis type. The display arrays below use the same order, so the
// three must be changed together.
const std::array<const char *, MotionPanel::AxisTypeCount> kTilesAxisNames{
    "X", "Y", "Z", "Pitch (X)", "Tilt (Y)", "Rotate (Z)", "Circuit"};

// A console figure in percent of a speed, truncated toward zero.
int tilesShare(int value, int speed)
{
    // Widened to 64 bits before multiplying, so the product cannot overflow an int. 55 percent of
    // 333 is 18315 / 100 = 183, and -55 percent gives -183.
    return int((qint64(value) * speed) / 100);
}
} // namespace

ManualControlTiles::ManualControlTiles(QWidget *parent) : QWidget(parent), ui(new Ui::ManualControlTiles)
{
    ui->setupUi(this);
    m_notice = new NoticeLine(this, ui->gridLayout);
    m_consoleTimer.setSingleShot(true);
    m_consoleTimer.setInterval(kTilesThrottleMs);
    // Precise, as the desk's poll: a coarse timer may fire up to 5 % late,
    // which a change read just after a poll adds to its one poll and one
    // throttle before the first move.
    m_consoleTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_consoleTimer, &QTimer::timeout, this, &ManualControlTiles::consoleProcessData);

    // Adding the first entry moves the combo box from no index to index 0 and emits its change
    // signal. The flag makes the slot ignore that, as nothing is bound yet.
    m_fillingAxisList = true;
    // The second argument is the key that isAllChoice() compares; the first is just the label.
    ui->axisSelectComboBox->addItem(QStringLiteral("All"), QStringLiteral("all"));
    const std::array<AxisDialWidget *, MotionPanel::AxisTypeCount> displays{
        ui->xWidget, ui->yWidget, ui->zWidget, ui->pWidget, ui->tWidget, ui->rWidget, ui->cWidget};
    for (int type = 0; type < MotionPanel::AxisTypeCount; ++type) {
        const QString name = QString::fromLatin1(kTilesAxisNames[size_t(type)]);
        displays[size_t(type)]->setup(name, speedUnit(type));
        ui->axisSelectComboBox->addItem(name, Axis::typeToText(type));
    }
    m_fillingAxisList = false;

    // Keyboard loss and hiding share one slot here, since this panel has no group key state to
    // forget.
    m_guard = new HeldJogGuard(this);
    connect(m_guard, &HeldJogGuard::keyboardLeft, this, &ManualControlTiles::endHeldJog);
    connect(m_guard, &HeldJogGuard::hidden, this, &ManualControlTiles::endHeldJog);
    m_stopKey = new StopKeyFilter(this);
}

ManualControlTiles::~ManualControlTiles()
{
    // Focus changes while the children go must not reach a half-destroyed
    // panel; a jog still held ends with its stop while the panel exists.
    delete m_stopKey;
    delete m_guard;
    // Stops through ui, so it has to run before ui is deleted.
    endHeldJog();
    delete ui;
}

QString ManualControlTiles::speedUnit(int axisType)
{
    // The three rotary types count in hundredths of a degree; the others, Circuit included, use
    // millimetres.
    const bool rotary = axisType == Axis::Pitch || axisType == Axis::Tilt || axisType == Axis::Rotate;
    return rotary ? QStringLiteral("cdeg/s") : QStringLiteral("mm/s");
}

QString ManualControlTiles::accelUnit(int axisType)
{
    // 0x00B2 is the superscript two, so a rotary type gives cdeg/s².
    return speedUnit(axisType) + QChar(0x00B2);
}

// Builds the style sheet for a dial: white for scheme 1, blue for any other number. The qproperty-
// entries set the widget's own Qt properties when the style is applied, so arc colour and width
// need no separate calls.
QString ManualControlTiles::dialStyle(int colourScheme, int fontSize, int arcWidth)
{
    const QString gap(16, QLatin1Char(' '));
    const QString colour = colourScheme == 1 ? QStringLiteral("#FFFFFF") : QStringLiteral("#0d13e1");
    return QStringLiteral("CustomDial {") + gap + QStringLiteral("background-color: transparent;") + gap +
           QStringLiteral("font-size: %1px;").arg(fontSize) + gap +
           QStringLiteral("font-family: MS Shell Dlg 2;") + gap + QStringLiteral("color: %1;").arg(colour) +
           gap + QStringLiteral("qproperty-arcColor: %1;").arg(colour) + gap +
           QStringLiteral("qproperty-arcWidth: %1; }").arg(arcWidth);
}

void ManualControlTiles::configureDial(CustomDial *dial, const QString &title, const QString &unit,
                                       int minimum, int maximum)
{
    // The maximum size is read before configure() and set as the minimum afterwards, which pins
    // the dial to one size. This relies on the form giving the dial a finite maximum; Qt's default
    // would ask for an enormous widget.
    const QSize fixed = dial->maximumSize();
    dial->configure(title, unit, minimum, maximum);
    dial->setMinimumSize(fixed);
}

void ManualControlTiles::setup(Items *items, int colourScheme, int kind, ConsoleMapping *consoleMapping)
{
    // Binding happens once. A second call, or one without items, is logged and changes nothing, so
    // the signals below are not connected twice.
    if (m_items || !items) {
        qCWarning(lcMotion) << kTilesPrefix << "binding refused: already bound or no items";
        return;
    }
    m_items = items;
    m_mapping = consoleMapping;
    const QString style = dialStyle(colourScheme);
    for (CustomDial *dial :
         {ui->speeddial, ui->acceldial, ui->deceldial, ui->speeddialObj, ui->acceldialObj, ui->deceldialObj})
        dial->setStyleSheet(style);
    // The panel is bound before its signal is connected, and updateData() is then called by hand.
    // The first fill of the dials thus sees the bound panel.
    ui->motionPanel->setItems(items, colourScheme == 1, kind, false);
    connect(ui->motionPanel, &MotionPanel::valuesChanged, this, &ManualControlTiles::updateData);
    // The mapping is optional. Without it the desk counts as released with its axes at 0, and keys
    // and setManualInput() still work.
    if (consoleMapping)
        connect(consoleMapping, &ConsoleMapping::newData, this, &ManualControlTiles::consoleDataChanged);
    updateData();
    // The two side panels exclude each other: constructs use the one with the axis choice, the
    // other kinds the plain one.
    if (ui->motionPanel->kind() == Constructs)
        ui->sidePanel->hide();
    else
        ui->sidePanel_construct->hide();
}

int ManualControlTiles::kind() const
{
    return ui->motionPanel->kind();
}

MotionPanel *ManualControlTiles::motionPanel() const
{
    return ui->motionPanel;
}

QString ManualControlTiles::axisChoice() const
{
    // Returns the entry's stored key, either "all" or an axis type's text, and not the label the
    // operator sees.
    return ui->axisSelectComboBox->currentData().toString();
}

bool ManualControlTiles::isAllChoice() const
{
    return axisChoice() == QLatin1String("all");
}

// --- side panel ----------------------------------------------------------------

void ManualControlTiles::hideDials(CustomDial *speed, CustomDial *accel, CustomDial *decel, QLCDNumber *lcd)
{
    // The range 0 to 0 also serves as a mark: updateAxisVisibility() keeps a dial with that range
    // hidden.
    for (CustomDial *dial : {accel, decel, speed})
        configureDial(dial, QStringLiteral("--"), QString(), 0, 0);
    lcd->hide();
}

void ManualControlTiles::updateData()
{
    MotionPanel *panel = ui->motionPanel;
    const std::array<AxisDialWidget *, MotionPanel::AxisTypeCount> displays{
        ui->xWidget, ui->yWidget, ui->zWidget, ui->pWidget, ui->tWidget, ui->rWidget, ui->cWidget};
    // Without a selected tile there are no limits to show, so both sets of dials and the axis
    // displays are emptied and the rest is skipped.
    if (panel->selectedTileCount() == 0) {
        hideDials(ui->speeddial, ui->acceldial, ui->deceldial, ui->lcdNumber);
        hideDials(ui->speeddialObj, ui->acceldialObj, ui->deceldialObj, ui->lcdNumberObj);
        for (AxisDialWidget *display : displays)
            display->clear();
        updateAxisVisibility();
        return;
    }
    ui->lcdNumber->show();
    const QString accel = QStringLiteral("mm/s") + QChar(0x00B2);
    configureDial(ui->acceldial, QStringLiteral("Accel"), accel, panel->minAccel(), panel->maxAccel());
    // Acceleration and deceleration start at their maximum and the speed at its minimum, so a new
    // selection begins slowly. A refill replaces whatever the operator had set on the dials.
    ui->acceldial->setValue(panel->maxAccel());
    configureDial(ui->deceldial, QStringLiteral("Decel"), accel, panel->minAccel(), panel->maxAccel());
    ui->deceldial->setValue(panel->maxAccel());
    configureDial(ui->speeddial, QStringLiteral("Speed"), QStringLiteral("mm/s"), panel->minSpeed(),
                  panel->maxSpeed());
    ui->speeddial->setValue(panel->minSpeed());

    // With "All" the axis displays show the manual figures of their types. With a single axis the
    // three object dials take that type's limits and can be turned.
    if (isAllChoice()) {
        for (int type = 0; type < MotionPanel::AxisTypeCount; ++type) {
            const MotionPanel::AxisTypeLimits limits = panel->axisTypeLimits(type);
            displays[size_t(type)]->setValues(limits.manualSpeed, limits.manualAccel, limits.manualDecel);
        }
    } else {
        const int type = Axis::typeFromText(axisChoice());
        // The choice comes from text, so the type is checked before it is used as an index; one
        // outside 0 to AxisTypeCount - 1 hides the dials.
        if (type >= 0 && type < MotionPanel::AxisTypeCount) {
            const MotionPanel::AxisTypeLimits limits = panel->axisTypeLimits(type);
            ui->lcdNumberObj->show();
            configureDial(ui->acceldialObj, QStringLiteral("Accel"), accelUnit(type), limits.minAccel,
                          limits.maxAccel);
            ui->acceldialObj->setValue(limits.maxAccel);
            configureDial(ui->deceldialObj, QStringLiteral("Decel"), accelUnit(type), limits.minAccel,
                          limits.maxAccel);
            ui->deceldialObj->setValue(limits.maxAccel);
            configureDial(ui->speeddialObj, QStringLiteral("Speed"), speedUnit(type), limits.minSpeed,
                          limits.maxSpeed);
            ui->speeddialObj->setValue(limits.minSpeed);
        } else {
            hideDials(ui->speeddialObj, ui->acceldialObj, ui->deceldialObj, ui->lcdNumberObj);
        }
    }
    // Last, because visibility is decided from the dial ranges set above.
    updateAxisVisibility();
}

void ManualControlTiles::updateAxisVisibility()
{
    const std::array<AxisDialWidget *, MotionPanel::AxisTypeCount> displays{
        ui->xWidget, ui->yWidget, ui->zWidget, ui->pWidget, ui->tWidget, ui->rWidget, ui->cWidget};
    if (!isAllChoice()) {
        for (CustomDial *dial : {ui->speeddialObj, ui->acceldialObj, ui->deceldialObj}) {
            // A dial without a range stays hidden (configure hid it).
            dial->setVisible(dial->minimum() != 0 || dial->maximum() != 0);
        }
        for (AxisDialWidget *display : displays)
            display->hide();
        return;
    }
    // A display is shown if at least one construct has that axis active. The constructs are
    // searched whether selected or not, so the layout does not change with the selection.
    std::array<bool, MotionPanel::AxisTypeCount> active{};
    if (m_items) {
        for (Construct *construct : qAsConst(*m_items->constructs())) {
            for (int type = 0; type < MotionPanel::AxisTypeCount; ++type) {
                // A construct may lack an axis of this type, hence the null test before its
                // setting is read.
                Axis *axis = Construct::getAxis(construct, type);
                if (axis && axis->getSetting(Axis::Active).toBool())
                    active[size_t(type)] = true;
            }
        }
    }
    // The casts give the list one element type; the number display and the dials are different
    // classes.
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->lcdNumberObj), static_cast<QWidget *>(ui->speeddialObj),
          static_cast<QWidget *>(ui->acceldialObj), static_cast<QWidget *>(ui->deceldialObj)})
        widget->hide();
    for (int type = 0; type < MotionPanel::AxisTypeCount; ++type)
        displays[size_t(type)]->setVisible(active[size_t(type)]);
}

void ManualControlTiles::on_axisSelectComboBox_currentIndexChanged(const QString &)
{
    // Entries added by the constructor must not start a refill.
    if (m_fillingAxisList)
        return;
    updateAxisVisibility();
    updateData();
}

// --- desk input ------------------------------------------------------------------

void ManualControlTiles::consoleDataChanged()
{
    // A running timer is not restarted, so steady input cannot postpone the processing. Changes at
    // 0, 30 and 80 ms lead to one run at about 100 ms, which reads the values current by then.
    if (!m_consoleTimer.isActive())
        m_consoleTimer.start();
    const bool enable = m_mapping && m_mapping->enableButton();
    // A change of the enable button skips the timer: letting go has to stop the motion at once,
    // not at the next tick.
    if (enable != m_enableSeen) {
        m_enableSeen = enable;
        consoleProcessData();
    }
}

void ManualControlTiles::consoleProcessData()
{
    if (!m_items)
        return;
    const bool enable = m_mapping && m_mapping->enableButton();
    // True for the one run in which the button goes from held to released. The stop is tied to
    // this edge, so an idle desk does not keep stopping moves made from elsewhere.
    const bool fell = m_consoleActive && !enable;
    m_consoleActive = enable;
    const auto axisValue = [this](int axis) { return m_mapping ? m_mapping->axisValue(axis) : 0; };
    if (kind() != Constructs) {
        applyInput(axisValue(ConsoleMapping::SpeedControl), enable, fell);
        return;
    }
    if (!isAllChoice()) {
        const int commanded = tilesShare(axisValue(ConsoleMapping::SpeedControl), ui->speeddialObj->value());
        // The figure is shown even without the enable button, so the operator can see the speed
        // before releasing the motion.
        ui->lcdNumberObj->display(commanded);
        if (enable)
            moveAxes(commanded, ui->acceldialObj->value(), ui->deceldialObj->value(),
                     Axis::typeFromText(axisChoice()));
    } else {
        const std::array<AxisDialWidget *, MotionPanel::AxisTypeCount> displays{
            ui->xWidget, ui->yWidget, ui->zWidget, ui->pWidget, ui->tWidget, ui->rWidget, ui->cWidget};
        // The axis type doubles as the desk's axis number here, so the two numberings have to
        // agree.
        for (int type = 0; type < MotionPanel::AxisTypeCount; ++type) {
            const MotionPanel::AxisTypeLimits limits = ui->motionPanel->axisTypeLimits(type);
            // Worked out in floating point and cut toward zero: -35 percent of 250 is -87.5 and
            // becomes -87.
            const int commanded = int(std::trunc(axisValue(type) * double(limits.manualSpeed) / 100.0));
            if (enable)
                moveAxes(commanded, limits.manualAccel, limits.manualDecel, type);
            displays[size_t(type)]->display(commanded);
        }
    }
    // A fall means the enable button is up, so no move was sent in this run and none can follow
    // the stop.
    if (fell)
        m_items->stopAll(true);
}

void ManualControlTiles::setManualInput(int value, bool active)
{
    // An inactive call from here stops whether or not a push was running, unlike desk input, which
    // stops on the falling edge alone.
    applyInput(value, active, true);
}

void ManualControlTiles::applyInput(int value, bool active, bool stopWhenInactive)
{
    // A push counts as changed when it starts, ends or reverses; zero belongs to the positive
    // side. Going from 20 to 60 is no change, from 20 to -20 is one.
    const bool changed = (value < 0) != (m_lastInput < 0) || active != m_lastActive;
    m_lastInput = value;
    m_lastActive = active;
    const int commanded = tilesShare(value, ui->speeddial->value());
    ui->lcdNumber->display(commanded);
    if (!active) {
        // The targets belong to one push; the next one works them out afresh.
        m_groupTargets.clear();
        if (stopWhenInactive && m_items)
            m_items->stopAll(true);
        return;
    }
    // Targets stay fixed while only the speed varies, and the move below is repeated with the new
    // speed toward the same target.
    if (changed)
        computeGroupTargets(commanded);
    moveToLimit(commanded, ui->acceldial->value(), ui->deceldial->value());
}

void ManualControlTiles::deselectAll()
{
    ui->motionPanel->stopAndDeselect();
}

// --- moves ---------------------------------------------------------------------------

void ManualControlTiles::moveToLimit(int speed, int accel, int decel)
{
    // The sign has served its purpose once the direction is chosen; the moves take a speed without
    // one.
    const double absSpeed = std::abs(double(speed));
    const int mode = speed >= 0 ? JogUp : JogDown;
    for (MotionTile *tile : ui->motionPanel->selectedTiles()) {
        if (kind() == Devices) {
            Device *device = tile->device();
            if (!device)
                continue;
            const double position = device->position();
            // A device heads for the end of its travel in the chosen direction, and jogHolds()
            // decides whether that move may go out from where it stands.
            const double target = speed >= 0 ? device->getSetting(Device::MaxPosition).toDouble()
                                             : device->getSetting(Device::MinPosition).toDouble();
            if (ManualMoveRules::jogHolds(mode, target, position))
                device->move(QUuid(), target, absSpeed, accel, decel, 0, true, false);
        } else if (kind() == Groups) {
            Group *group = tile->group();
            if (!group)
                continue;
            // A group without stored targets gets them from the speed that started the push, so it
            // joins in the same direction as the others.
            if (!m_groupTargets.contains(group->uuid()))
                computeGroupTarget(group, m_pushSpeed); // a tile that joined the push
            // Taken after the call above, which may insert into the map. Nothing in the loop below
            // adds a group, so the reference stays valid.
            GroupTargets &targets = m_groupTargets[group->uuid()];
            for (Device *device : group->devices()) {
                if (!device)
                    continue;
                int target = 0;
                if (!groupTarget(group, device, target)) {
                    // A member that joined the push: the group's block
                    // target, or its own limit.
                    double limit = 0;
                    // The block target has priority. A device with neither that nor a limit of its
                    // own is skipped, and the others still move.
                    if (targets.block)
                        target = targets.blockTarget;
                    else if (ManualMoveRules::memberJogTarget(m_pushSpeed >= 0 ? JogUp : JogDown, device,
                                                              ManualMoveRules::OutOfRange::Saturate, limit))
                        target = int(limit);
                    else
                        continue;
                    // Stored so that the following runs of this push use the same target.
                    targets.members.insert(device->uuid(), target);
                }
                if (ManualMoveRules::jogHolds(mode, target, device->position()))
                    device->move(QUuid(), target, absSpeed, accel, decel, 0, true, false);
            }
        }
    }
}

void ManualControlTiles::computeGroupTargets(int speed)
{
    // Old targets and the starting speed are replaced together. For devices and constructs the map
    // simply stays empty.
    m_groupTargets.clear();
    m_pushSpeed = speed;
    if (kind() != Groups)
        return;
    // Covers the panel's tiles whether selected or not, so a group selected during the push
    // usually has its targets already.
    for (MotionTile *tile : ui->motionPanel->tiles()) {
        if (Group *group = tile->group())
            computeGroupTarget(group, speed);
    }
}

void ManualControlTiles::computeGroupTarget(Group *group, int speed)
{
    const int mode = speed >= 0 ? JogUp : JogDown;
    const auto range = ManualMoveRules::OutOfRange::Saturate;
    GroupTargets targets;
    double block = 0;
    // A group either has one target shared by its members or none, in which case members go to
    // their own limits. A member without a limit gets no entry, and groupTarget() reports it as
    // missing.
    targets.block = ManualMoveRules::blockTarget(mode, group, block, range);
    targets.blockTarget = int(block);
    for (Device *device : group->devices()) {
        if (!device)
            continue;
        double limit = 0;
        if (targets.block)
            targets.members.insert(device->uuid(), targets.blockTarget);
        else if (ManualMoveRules::memberJogTarget(mode, device, range, limit))
            targets.members.insert(device->uuid(), int(limit));
    }
    // Replaces an earlier entry of the same group.
    m_groupTargets.insert(group->uuid(), targets);
}

// Looks up a stored target without computing one. On false the caller's variable is left
// untouched.
bool ManualControlTiles::groupTarget(const Group *group, const Device *device, int &target) const
{
    if (!group || !device)
        return false;
    const auto found = m_groupTargets.constFind(group->uuid());
    if (found == m_groupTargets.constEnd())
        return false;
    const auto member = found->members.constFind(device->uuid());
    if (member == found->members.constEnd())
        return false;
    target = *member;
    return true;
}

void ManualControlTiles::moveAxes(double speed, double accel, double decel, int axisType)
{
    if (kind() != Constructs)
        return;
    for (MotionTile *tile : ui->motionPanel->selectedTiles()) {
        Construct *construct = tile->construct();
        // Tiles without a construct, and constructs without this axis, are passed over.
        Axis *axis = construct ? Construct::getAxis(construct, axisType) : nullptr;
        if (!axis)
            continue;
        const double max = axis->getSetting(Axis::MaxPosition).toDouble();
        const double min = axis->getSetting(Axis::MinPosition).toDouble();
        // An axis already beyond the limit it would head for is left alone: at 5200 with a maximum
        // of 5000, a positive speed sends nothing, while a negative one still drives it toward the
        // minimum.
        if (speed >= 0 && max >= axis->position())
            axis->move(max, std::abs(speed), accel, decel, 0, true, false);
        else if (speed < 0 && axis->position() >= min)
            axis->move(min, std::abs(speed), accel, decel, 0, true, false);
    }
}

// --- keys ----------------------------------------------------------------------------

QString ManualControlTiles::notice() const
{
    return m_notice->notice();
}

void ManualControlTiles::showNotice(const QString &text)
{
    m_notice->showNotice(text);
}

void ManualControlTiles::endHeldJog()
{
    if (!m_jogHeld)
        return;
    // Cleared first, so a second report during the stop finds nothing held.
    m_jogHeld = false;
    ui->motionPanel->stopAllTiles();
    ui->lcdNumber->display(0);
}

void ManualControlTiles::keyPressEvent(QKeyEvent *event)
{
    // Repeats of a held key would otherwise send the jog again and again.
    if (event->isAutoRepeat())
        return;
    const int key = event->key();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    int mode = -1;
    if (key == Qt::Key_F9 || (key == Qt::Key_Up && shift))
        mode = JogUp;
    else if (key == Qt::Key_F10 || (key == Qt::Key_Down && shift))
        mode = JogDown;
    if (mode >= 0) {
        if (ui->motionPanel->selectedTileCount() == 0) {
            showNotice(QStringLiteral("No tile selected"));
            return;
        }
        showNotice(QString());
        // The keys have no percent figure, so the full dial speed is used and the mode carries the
        // direction.
        const int speed = ui->speeddial->value();
        ui->lcdNumber->display(speed);
        if (kind() != Constructs)
            m_jogHeld = true;
        ui->motionPanel->jogSelected(mode, speed, ui->acceldial->value(), ui->deceldial->value(), 0);
    } else if (key == Qt::Key_Space) {
        // Space works without a selection and whether or not a jog is held.
        ui->motionPanel->stopAllTiles();
    }
    // Handed on to the parent even after it was acted on, so an enclosing widget can react to the
    // same key.
    event->ignore();
}

void ManualControlTiles::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    switch (event->key()) {
    // Any of these releases stops the tiles, with or without Shift and even if the jog was ended
    // before. Shift may be let go first, so it cannot be a condition.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_F9:
    case Qt::Key_F10:
        m_jogHeld = false;
        ui->motionPanel->stopAllTiles();
        ui->lcdNumber->display(0);
        break;
    default:
        break;
    }
    event->ignore();
}
