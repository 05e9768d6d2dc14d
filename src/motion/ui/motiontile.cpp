/*
 * Shows one device, group or construct as a clickable tile with its name, position, speed, load
 * and status. Settings changes throw away the child widgets and build a form anew, while status
 * changes only rewrite the labels of the existing form. Both paths end in refreshValues, which
 * writes the labels at once or, for a tile scrolled out of view, marks them stale until the next
 * paint. Selecting or deselecting restyles the tile and emits motionChanged, and deselecting also
 * stops the object. Form pointers are null between discardForm and buildForm, and stay null for a
 * construct without active axes.
 */
#include "motion/ui/motiontile.h"

#include "core/utils.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"

#include "ui_motiontilemulti.h"
#include "ui_motiontileoneaxis.h"
#include "ui_motiontilesingle.h"
#include "ui_motiontilethreeaxis.h"
#include "ui_motiontiletwoaxis.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPalette>

#include <cmath>
#include <limits>

namespace {
// The rules match the object names of the form's widgets, so renaming a label in the form silently
// loses its font size. This sheet serves device and group tiles.
const char *const kTileSingleSheet = "QLabel#name{ font-size: 12px;background-color:none;}"
                                     "QLabel#position{ font-size: 18px;background-color:none;}"
                                     "QLabel#speed{ font-size: 12px;background-color:none;}"
                                     "QLabel#load{ font-size: 12px;background-color:none;}"
                                     "QLabel#status{ font-size: 12px;background-color:none;}";

// For constructs with more than three active axes, whose labels are named by axis letter rather
// than by slot number.
const char *const kTileMultiSheet = "QLabel#name{ font-size: 12px;background-color:none;}"
                                    "QLabel#position_x{ font-size: 18px;background-color:none;}"
                                    "QLabel#position_y{ font-size: 18px;background-color:none;}"
                                    "QLabel#position_z{ font-size: 18px;background-color:none;}"
                                    "QLabel#position_p{ font-size: 18px;background-color:none;}"
                                    "QLabel#position_t{ font-size: 18px;background-color:none;}"
                                    "QLabel#position_r{ font-size: 18px;background-color:none;}"
                                    "QWidget#data_x{background-color:none;}"
                                    "QWidget#data_y{background-color:none;}"
                                    "QWidget#data_z{background-color:none;}"
                                    "QLabel#speed_x{ font-size: 12px;background-color:none;}"
                                    "QLabel#speed_y{ font-size: 12px;background-color:none;}"
                                    "QLabel#speed_z{ font-size: 12px;background-color:none;}"
                                    "QLabel#load_x{ font-size: 12px;background-color:none;}"
                                    "QLabel#load_y{ font-size: 12px;background-color:none;}"
                                    "QLabel#load_z{ font-size: 12px;background-color:none;}"
                                    "QLabel#status{ font-size: 12px;background-color:none;}";

// One sheet for the one, two and three axis forms: rules for slots that a smaller form lacks
// simply match nothing.
const char *const kTileSlotSheet = "QLabel#name{ font-size: 12px;background-color:none;}"
                                   "QLabel#position_1{ font-size: 18px;background-color:none;}"
                                   "QLabel#position_2{ font-size: 18px;background-color:none;}"
                                   "QLabel#position_3{ font-size: 18px;background-color:none;}"
                                   "QWidget#data_1{background-color:none;}"
                                   "QWidget#data_2{background-color:none;}"
                                   "QWidget#data_3{background-color:none;}"
                                   "QLabel#speed_1{ font-size: 12px;background-color:none;}"
                                   "QLabel#speed_2{ font-size: 12px;background-color:none;}"
                                   "QLabel#speed_3{ font-size: 12px;background-color:none;}"
                                   "QLabel#load_1{ font-size: 12px;background-color:none;}"
                                   "QLabel#load_2{ font-size: 12px;background-color:none;}"
                                   "QLabel#load_3{ font-size: 12px;background-color:none;}"
                                   "QLabel#status{ font-size: 12px;background-color:none;}";

// The frame's look is kept apart from the sheets above because it is set on the data widget alone,
// so a selection change swaps it without touching the label fonts. Both variants draw the same 1px
// border, so selecting does not shift the contents.
const char *const kTileDataSheet =
    "QWidget#data{background-color:none; border:1px solid rgba(25,25,25,127);}";
const char *const kTileSelectedDataSheet =
    "QWidget#data{background-color:rgba(42,130,218,127); border:1px solid rgba(25,25,25,127);}";

// A value as a whole number (halves away from zero) followed by its unit;
// "--" for a value that is not a finite number.
QString tileValueText(double value, const char *unit)
{
    // Rounding comes first so that the check covers the very number that is cast. For example 2.5
    // with " mm" gives "3 mm", -2.5 gives "-3 mm", and -0.4 rounds to minus zero, which the
    // integer turns into "0 mm".
    const double rounded = std::round(value);
    // Magnitudes above half the qint64 range also give "--", because converting a double that does
    // not fit the integer type is undefined behaviour.
    if (!std::isfinite(rounded) || std::fabs(rounded) > double(std::numeric_limits<qint64>::max() / 2))
        return QStringLiteral("--") + QLatin1String(unit);
    qint64 whole = qint64(rounded);
    return QString::number(whole) + QLatin1String(unit);
}

// Accepts a null label, and leaves a label that already shows the text untouched, so a status
// update costs little when few values changed.
void tileSetText(QLabel *label, const QString &text)
{
    if (label && label->text() != text)
        label->setText(text);
}
} // namespace

// The three constructors differ only in the object they follow: its settings signal rebuilds the
// form, its status signal only refreshes the values. The connections end by themselves when either
// side is destroyed.
MotionTile::MotionTile(Device *device, bool darkTheme, QWidget *parent)
    : QWidget(parent), m_device(device), m_kind(DeviceTile), m_darkTheme(darkTheme)
{
    if (device) {
        connect(device, &Device::settingsChanged, this, &MotionTile::settingsChanged);
        connect(device, &Device::statusUpdate, this, &MotionTile::refreshValues);
    }
    init();
}

MotionTile::MotionTile(Group *group, bool darkTheme, QWidget *parent)
    : QWidget(parent), m_group(group), m_kind(GroupTile), m_darkTheme(darkTheme)
{
    if (group) {
        connect(group, &Group::settingsChanged, this, &MotionTile::settingsChanged);
        connect(group, &Group::statusChanged, this, &MotionTile::refreshValues);
    }
    init();
}

MotionTile::MotionTile(Construct *construct, bool darkTheme, QWidget *parent)
    : QWidget(parent), m_construct(construct), m_kind(ConstructTile), m_darkTheme(darkTheme)
{
    if (construct) {
        connect(construct, &Construct::settingsChanged, this, &MotionTile::settingsChanged);
        connect(construct, &Construct::statusChanged, this, &MotionTile::refreshValues);
    }
    init();
}

// Defined here because deleting the form records needs their complete types, which come from the
// ui_ headers included above.
MotionTile::~MotionTile() = default;

Device *MotionTile::device() const
{
    return m_device;
}

Group *MotionTile::group() const
{
    return m_group;
}

Construct *MotionTile::construct() const
{
    return m_construct;
}

// The first build takes the same path as a later rebuild. The motionChanged it emits fires during
// construction, before an owner can connect to the tile, so an owner that needs the limits at that
// point must compute them itself.
void MotionTile::init()
{
    settingsChanged();
}

// The early return matters: without it, deselecting a tile that is not selected would stop its
// object again.
void MotionTile::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    applySelection();
}

// Rebuilds everything because a settings change can alter the number of active axes and with it
// the form needed. The selection flag survives and buildForm applies its look again. The values
// are written last, since the new labels still hold the form's placeholder texts.
void MotionTile::settingsChanged()
{
    discardForm();
    buildForm();
    emit motionChanged();
    refreshValues();
}

// Returns the tile to the state without a form. Each pointer to a child widget must be cleared
// here, since the widgets are deleted at once and the refresh methods use null to recognise a
// missing form.
void MotionTile::discardForm()
{
    // The form's widgets are the tile's children; its records own none.
    delete layout();
    // Only direct children are listed, because each deletes its own children; a recursive list
    // would delete the nested ones twice.
    const QList<QWidget *> children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
    m_single.reset();
    m_oneAxis.reset();
    m_twoAxis.reset();
    m_threeAxis.reset();
    m_multi.reset();
    m_data = nullptr;
    m_name = nullptr;
    m_status = nullptr;
    for (int i = 0; i < 3; ++i) {
        m_slots[i] = Slot();
        m_slotAxes[i] = -1;
        m_multiSlots[i] = Slot();
        m_rotation[i] = nullptr;
    }
    m_activeAxes = 0;
    // Forgetting the level makes the next setStatus colour the new status label even when the
    // object's level has not changed.
    m_statusLevel = -1;
}

// Expects discardForm to have run, since a widget takes no second layout. Devices and groups use
// the single form; a construct's form depends on how many of its axes are active.
void MotionTile::buildForm()
{
    if (m_kind != ConstructTile) {
        m_single.reset(new Ui::MotionTileSingle);
        m_single->setupUi(this);
        m_data = m_single->data;
        m_name = m_single->name;
        m_status = m_single->status;
        m_slots[0] = {m_single->position, m_single->speed, m_single->load};
        setStyleSheet(QLatin1String(kTileSingleSheet));
    } else {
        int count = 0;
        if (m_construct) {
            for (Axis *axis : m_construct->axes()) {
                // Counting goes on past three so that larger constructs can be told apart, but
                // only the first three types are recorded. With X, Z and Pitch active, in that
                // order, the count is 3 and slots 0 to 2 hold those types; a fourth active axis
                // selects the multi form, which does not use the recorded types.
                if (axis && axis->getSetting(Axis::Active).toBool()) {
                    if (count < 3)
                        m_slotAxes[count] = axis->type();
                    ++count;
                }
            }
        }
        m_activeAxes = count;
        // Returns before m_status is used below, as it is null here. With m_name null too,
        // shouldShow keeps the tile hidden until a settings change brings an active axis.
        if (count == 0) {
            setStyleSheet(QString());
            return;
        }
        if (count == 1) {
            m_oneAxis.reset(new Ui::MotionTileOneAxis);
            m_oneAxis->setupUi(this);
            m_data = m_oneAxis->data;
            m_name = m_oneAxis->name;
            m_status = m_oneAxis->status;
            m_slots[0] = {m_oneAxis->position_1, m_oneAxis->speed_1, m_oneAxis->load_1};
        } else if (count == 2) {
            m_twoAxis.reset(new Ui::MotionTileTwoAxis);
            m_twoAxis->setupUi(this);
            m_data = m_twoAxis->data;
            m_name = m_twoAxis->name;
            m_status = m_twoAxis->status;
            m_slots[0] = {m_twoAxis->position_1, m_twoAxis->speed_1, m_twoAxis->load_1};
            m_slots[1] = {m_twoAxis->position_2, m_twoAxis->speed_2, m_twoAxis->load_2};
        } else if (count == 3) {
            m_threeAxis.reset(new Ui::MotionTileThreeAxis);
            m_threeAxis->setupUi(this);
            m_data = m_threeAxis->data;
            m_name = m_threeAxis->name;
            m_status = m_threeAxis->status;
            m_slots[0] = {m_threeAxis->position_1, m_threeAxis->speed_1, m_threeAxis->load_1};
            m_slots[1] = {m_threeAxis->position_2, m_threeAxis->speed_2, m_threeAxis->load_2};
            m_slots[2] = {m_threeAxis->position_3, m_threeAxis->speed_3, m_threeAxis->load_3};
        } else {
            m_multi.reset(new Ui::MotionTileMulti);
            m_multi->setupUi(this);
            m_data = m_multi->data;
            m_name = m_multi->name;
            m_status = m_multi->status;
            // These places are fixed by axis type, not by order of activity: refreshConstruct
            // fills index i from axis X + i and rotation i from Pitch + i.
            m_multiSlots[0] = {m_multi->position_x, m_multi->speed_x, m_multi->load_x};
            m_multiSlots[1] = {m_multi->position_y, m_multi->speed_y, m_multi->load_y};
            m_multiSlots[2] = {m_multi->position_z, m_multi->speed_z, m_multi->load_z};
            m_rotation[0] = m_multi->position_p;
            m_rotation[1] = m_multi->position_t;
            m_rotation[2] = m_multi->position_r;
        }
        // Set before the labels are measured below, because the font sizes in the sheet affect the
        // layout.
        setStyleSheet(QLatin1String(count > 3 ? kTileMultiSheet : kTileSlotSheet));
    }
    // The status label fills its own background with its palette's colour.
    m_status->setAutoFillBackground(true);
    applySelectionLook();
    // The containers have fixed sizes, so the labels' places never change:
    // laid out once, each label keeps its size, and a new text repaints the
    // label without laying the form out again.
    // A tile not yet shown gets no resize events, so the form is placed here
    // from the outside in: data, then its value containers.
    // The speed and load labels of a line share its width by the widths of
    // typical texts rather than by those of the placeholders.
    ensurePolished();
    // The placeholder texts are saved, replaced by typical ones for the measuring, and put back
    // once the sizes are fixed.
    const QList<QLabel *> labels = findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *label : labels) {
        texts.append(label->text());
        if (label->objectName().startsWith(QLatin1String("speed")))
            label->setText(QStringLiteral("-1000 mm/s"));
        else if (label->objectName().startsWith(QLatin1String("load")))
            label->setText(QStringLiteral("100 kg"));
    }
    m_data->resize(m_data->minimumSize());
    // The data widget must stay first: laying it out gives its child containers their sizes, which
    // their own layouts then divide among the labels. Children without a layout are skipped.
    QList<QWidget *> boxes{m_data};
    boxes += m_data->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *box : qAsConst(boxes)) {
        if (box->layout())
            box->layout()->setGeometry(box->rect());
    }
    for (int i = 0; i < labels.size(); ++i) {
        labels.at(i)->setFixedSize(labels.at(i)->size());
        labels.at(i)->setText(texts.at(i));
    }
}

// Does nothing without a form; buildForm calls it again once there is a frame to style.
void MotionTile::applySelectionLook()
{
    if (m_data)
        m_data->setStyleSheet(QLatin1String(m_selected ? kTileSelectedDataSheet : kTileDataSheet));
}

// Runs after m_selected has been changed. Selecting a tile sends its object nothing; deselecting
// stops it, whether by a click or through setSelected.
void MotionTile::applySelection()
{
    applySelectionLook();
    if (!m_selected)
        stopTile();
    refreshValues();
    emit motionChanged();
}

// Intersects the tile's rectangle with each ancestor in turn, moving it into that ancestor's
// coordinates first. A tile 100 high at y 500, in a tall container at y 0 inside a view 400 high,
// covers 500 to 599 and is out; with the container scrolled to y -200 it covers 300 to 399 and
// counts as in view.
bool MotionTile::isScrolledOut() const
{
    // A hidden tile does not count as scrolled out, so it gets the full refresh.
    if (!isVisible())
        return false;
    QRect visible = rect();
    const QWidget *widget = this;
    while (!widget->isWindow()) {
        visible.translate(widget->pos());
        widget = widget->parentWidget();
        if (!widget)
            break;
        visible &= widget->rect();
        if (visible.isEmpty())
            return true;
    }
    return false;
}

// Used by both refresh paths, so a tile out of view appears and disappears by the same rules as
// one in view. For a construct, m_name stands for having a form at all.
bool MotionTile::shouldShow() const
{
    switch (m_kind) {
    case DeviceTile:
        return m_device && m_device->isInZone();
    case GroupTile:
        return m_group && m_group->isInZone() && m_group->allowMovement();
    default:
        return m_construct && m_construct->isInZone() && m_name;
    }
}

void MotionTile::refreshValues()
{
    // A tile scrolled out of its panel's view writes its labels when it is
    // painted again (the texts and their layout are most of the cost of a
    // status delta); only its visibility follows at once.
    if (isScrolledOut()) {
        // Any number of updates while out of view thus collapse into one write of the latest
        // values.
        m_stale = true;
        setShown(shouldShow());
        return;
    }
    m_stale = false;
    switch (m_kind) {
    case DeviceTile:
        refreshDevice();
        break;
    case GroupTile:
        refreshGroup();
        break;
    default:
        refreshConstruct();
        break;
    }
}

void MotionTile::refreshDevice()
{
    if (!m_device || !m_name)
        return;
    tileSetText(m_name, m_device->getSetting(Device::Name).toString());
    tileSetText(m_slots[0].position, tileValueText(m_device->position(), " mm"));
    tileSetText(m_slots[0].speed, tileValueText(m_device->speed(), " mm/s"));
    tileSetText(m_slots[0].load, tileValueText(m_device->weight(), " kg"));
    QString info = m_device->info();
    // The status label shows the lines of the info side by side: "A\nB" becomes "A | B". The
    // replacement works on the local string.
    info.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    setStatus(info, m_device->status());
    setShown(shouldShow());
}

void MotionTile::refreshGroup()
{
    if (!m_group || !m_name)
        return;
    tileSetText(m_name, m_group->name());
    tileSetText(m_slots[0].position, tileValueText(m_group->position(), " mm"));
    // A group's speed label is fed from delta(), not from a speed of its members.
    tileSetText(m_slots[0].speed, tileValueText(m_group->delta(), " mm/s"));
    tileSetText(m_slots[0].load, tileValueText(m_group->load(), " kg"));
    QString info = m_group->info();
    info.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    setStatus(info, m_group->statusLevel());
    setShown(shouldShow());
}

void MotionTile::refreshConstruct()
{
    if (!m_construct)
        return;
    // The construct has no active axis and therefore no labels to write, so the tile is only
    // hidden.
    if (!m_name) {
        setShown(false);
        return;
    }
    tileSetText(m_name, m_construct->getSetting(Construct::Name).toString());
    if (m_multi) {
        for (int i = 0; i < 3; ++i) {
            // Relies on X, Y and Z having consecutive type numbers, and likewise the three
            // rotations from Pitch on. An axis that is missing leaves its labels as they are.
            Axis *linear = m_construct->getAxis(Axis::X + i);
            if (linear) {
                tileSetText(m_multiSlots[i].position, tileValueText(linear->position(), " mm"));
                tileSetText(m_multiSlots[i].speed, tileValueText(linear->speed(), " mm/s"));
                tileSetText(m_multiSlots[i].load, tileValueText(linear->weight(), " kg"));
            }
            Axis *rotation = m_construct->getAxis(Axis::Pitch + i);
            if (rotation)
                tileSetText(m_rotation[i], tileValueText(rotation->position(), " cdeg"));
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            const Slot &slot = m_slots[i];
            // Unused slots hold -1 and are skipped, so the same loop serves the one, two and three
            // axis forms.
            Axis *axis = m_slotAxes[i] >= 0 ? m_construct->getAxis(m_slotAxes[i]) : nullptr;
            if (!slot.position || !axis)
                continue;
            const int type = axis->type();
            if (type == Axis::X || type == Axis::Y || type == Axis::Z) {
                tileSetText(slot.position, tileValueText(axis->position(), " mm"));
                tileSetText(slot.speed, tileValueText(axis->speed(), " mm/s"));
                tileSetText(slot.load, tileValueText(axis->weight(), " kg"));
                slot.load->setVisible(true);
            } else {
                // Axes that are not linear show no load. Their unit depends on the type: a circuit
                // position of 12 reads "12 u", a rotation of 12 reads "12 cdeg".
                const bool circuit = type == Axis::Circuit;
                tileSetText(slot.position, tileValueText(axis->position(), circuit ? " u" : " cdeg"));
                tileSetText(slot.speed, tileValueText(axis->speed(), circuit ? " u/s" : " cd/s"));
                tileSetText(slot.load, QString());
                if (!slot.load->isHidden())
                    slot.load->setVisible(false);
            }
        }
    }
    setStatus(m_construct->statusText(), m_construct->statusLevel());
    setShown(shouldShow());
}

// The text is compared on each call, but the palette is rebuilt only when the level differs from
// the one last applied to this label.
void MotionTile::setStatus(const QString &text, int level)
{
    tileSetText(m_status, text);
    if (!m_status || level == m_statusLevel)
        return;
    m_statusLevel = level;
    QPalette palette = m_status->palette();
    const QColor background = Utils::statusColour(level, m_darkTheme ? 1 : 0);
    const QColor foreground = Utils::statusTextColour(level, m_darkTheme ? 1 : 0);
    // Setting all colour groups keeps the status colours the same when the window is inactive or
    // the label disabled.
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        palette.setBrush(QPalette::ColorGroup(group), QPalette::Window, background);
        palette.setBrush(QPalette::ColorGroup(group), QPalette::WindowText, foreground);
    }
    m_status->setPalette(palette);
}

void MotionTile::setShown(bool shown)
{
    // isHidden reads the tile's own flag, whereas isVisible is also false while the panel is off
    // screen, which would make a needed hide be skipped.
    if (!shown) {
        if (!isHidden())
            hide();
    } else if (isHidden() && (parentWidget() || testAttribute(Qt::WA_WState_ExplicitShowHide))) {
        show();
    }
}

// Stops the object whatever the selection state. A group tile stops its member devices even when
// the group does not allow movement, and a construct tile stops its axes whether active or not.
void MotionTile::stopTile()
{
    switch (m_kind) {
    case DeviceTile:
        if (m_device)
            m_device->stop(QUuid(), true);
        break;
    case GroupTile:
        if (m_group) {
            for (Device *member : m_group->devices()) {
                if (member)
                    member->stop(QUuid(), true);
            }
        }
        break;
    default:
        if (m_construct) {
            for (Axis *axis : m_construct->axes()) {
                if (axis)
                    axis->stop(true);
            }
        }
        break;
    }
}

void MotionTile::paintEvent(QPaintEvent *event)
{
    // Catches up on the updates skipped while out of view. refreshValues clears the mark when the
    // tile is in view, so the repaints caused by the new texts do not start another refresh.
    if (m_stale)
        refreshValues();
    QWidget::paintEvent(event);
}

// Any mouse button toggles the selection, so a second press on a selected tile stops its object.
// Accepting the event keeps it from going on to the parent widget.
void MotionTile::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_selected = !m_selected;
    applySelection();
}

// An ignored key event passes to the parent widget, which lets keys reach the panel and, through
// it, the window even when a tile has the focus.
void MotionTile::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

void MotionTile::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}
