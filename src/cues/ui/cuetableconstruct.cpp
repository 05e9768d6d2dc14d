/*
 * Shows and edits the current cue's targets for construct axes, seven rows per construct, on top
 * of the shared cue table. The base class hands in row numbers, and the overrides turn them back
 * into a construct and an axis type before they read a target, bounds or a position, or send a
 * command to the cue. Signals from constructs and axes run the other way, from object to row
 * through rowOf(). Both directions rest on the cells: uuid and axis name in the Name cell's data,
 * and the axis name as text in column 1.
 */
#include "cuetableconstruct.h"

#include "cues/cue.h"
#include "cues/target.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/items.h"

namespace {
constexpr int kCueConstructAxisTypes = 7;
constexpr int kCueConstructActiveRole = Qt::UserRole + 2;
} // namespace

CueTableConstruct::CueTableConstruct(QWidget *parent)
    : CueMotionTable(QStringLiteral("construct-cue-table"), 2, parent)
{
    // Name and Axis precede the values, which is the 2 handed to the base class: Target is column
    // 2 and Cue information column 2 + 8 = 10, the last of eleven.
    setUpColumns({tr("Name"), tr("Axis"), tr("Target"), tr("Accel"), tr("Speed"), tr("Decel"), tr("Delay"),
                  QStringLiteral("φ(%)"), QStringLiteral("Δ(mm)"), QStringLiteral("ƒ(ms)"),
                  tr("Cue information")},
                 {120, 60, 90, 90, 90, 90, 90, 90, 90, 90, 330});
    setEffectsVisible(false);
}

QString CueTableConstruct::axisName(int axisType)
{
    // The names are keys as well as labels: rowOf() compares them with the item data and
    // axisTypeOfRow() reads them back from the cell, so they stay untranslated.
    static const char *const names[kCueConstructAxisTypes] = {"X",    "Y",      "Z",      "Pitch",
                                                              "Tilt", "Rotate", "Circuit"};
    if (axisType < 0 || axisType >= kCueConstructAxisTypes)
        return QStringLiteral("--");
    return QString::fromLatin1(names[axisType]);
}

int CueTableConstruct::axisTypeOfName(const QString &name)
{
    // Searching through axisName() keeps both directions on one table: Pitch gives 3, while --
    // matches no type and gives -1.
    for (int type = 0; type < kCueConstructAxisTypes; ++type) {
        if (axisName(type) == name)
            return type;
    }
    return -1;
}

void CueTableConstruct::setItems(Items *items, CueTreeView *cueTree, int darkTheme, WindowConfig *config)
{
    bind(items, cueTree, darkTheme, config);
    if (items) {
        setItemConnections(
            connect(items, &Items::constructAdded, this, &CueTableConstruct::constructAdded),
            connect(items, &Items::constructRemoved, this, &CueTableConstruct::constructRemoved));
    }
}

void CueTableConstruct::reloadRows()
{
    Writing writing(this, true);
    // Cleared before the null check, so null items leave an empty table.
    clearRows();
    if (!items())
        return;
    for (Construct *construct : *items()->constructs())
        constructAdded(construct);
}

int CueTableConstruct::rowOf(const QUuid &construct, const QString &name) const
{
    const QByteArray bytes = construct.toRfc4122();
    for (int r = 0; r < rowCount(); ++r) {
        const QTableWidgetItem *cell = item(r, 0);
        if (cell && cell->data(Qt::UserRole).toByteArray() == bytes &&
            cell->data(Qt::UserRole + 1).toString() == name)
            return r;
    }
    return -1;
}

Construct *CueTableConstruct::constructOfRow(int row) const
{
    const QTableWidgetItem *cell = item(row, 0);
    if (!cell || !items())
        return nullptr;
    return items()->findConstruct(QUuid::fromRfc4122(cell->data(Qt::UserRole).toByteArray()));
}

int CueTableConstruct::axisTypeOfRow(int row) const
{
    // Depends on the text that setRow() writes; anything that is not an axis name gives -1, and
    // the row then counts as having no axis.
    const QTableWidgetItem *cell = item(row, 1);
    return cell ? axisTypeOfName(cell->text()) : -1;
}

Axis *CueTableConstruct::axisOfRow(int row) const
{
    Construct *construct = constructOfRow(row);
    const int type = axisTypeOfRow(row);
    return construct && type >= 0 ? construct->getAxis(type) : nullptr;
}

void CueTableConstruct::constructAdded(Construct *construct)
{
    if (!construct)
        return;
    Writing writing(this, true);
    const QByteArray uuid = construct->uuid().toRfc4122();
    // A type without an axis gets a row too; setRow() finds it inactive and hides it.
    for (int type = 0; type < kCueConstructAxisTypes; ++type) {
        appendRow(uuid, axisName(type));
        if (Axis *axis = construct->getAxis(type))
            connect(axis, &Axis::statusUpdate, this, &CueTableConstruct::updateProfile, Qt::UniqueConnection);
    }
    // Must precede refreshRow(): it writes the axis text from which targetOfRow() derives the
    // type.
    updateName(construct);
    connect(construct, &Construct::settingsChanged, this, &CueTableConstruct::updateName,
            Qt::UniqueConnection);
    // Rows built while a cue is current show that cue's targets at once.
    for (int type = 0; type < kCueConstructAxisTypes; ++type)
        refreshRow(rowOf(construct->uuid(), axisName(type)));
}

void CueTableConstruct::constructRemoved(QUuid uuid)
{
    Writing writing(this, true);
    const QByteArray bytes = uuid.toRfc4122();
    // Counts down because a removal shifts the rows below: going up, removing row 3 would skip the
    // old row 4.
    for (int r = rowCount() - 1; r >= 0; --r) {
        const QTableWidgetItem *cell = item(r, 0);
        if (cell && cell->data(Qt::UserRole).toByteArray() == bytes)
            removeRowAt(r);
    }
}

void CueTableConstruct::setRow(int row, Construct *construct, int axisType)
{
    if (row < 0 || row >= rowCount() || !construct)
        return;
    Writing writing(this);
    // Fetched before any write: this scope leaves sorting on, so setText() may move the row, while
    // the item pointers stay valid.
    QTableWidgetItem *name = item(row, 0);
    QTableWidgetItem *axisCell = item(row, 1);
    Axis *axis = construct->getAxis(axisType);
    const bool active = axis && axis->getSetting(Axis::Active).toBool();
    if (name) {
        name->setText(construct->getSetting(Construct::Name).toString());
        name->setData(kCueConstructActiveRole, active);
    }
    if (axisCell)
        axisCell->setText(axisName(axisType));
    // Asks the item for its present row, as the number passed in may belong to another axis after
    // a re-sort.
    setRowHidden(name ? name->row() : row, !active);
}

void CueTableConstruct::updateName(Construct *construct)
{
    if (!construct)
        return;
    for (int type = 0; type < kCueConstructAxisTypes; ++type)
        setRow(rowOf(construct->uuid(), axisName(type)), construct, type);
}

void CueTableConstruct::updateProfile(Axis *axis)
{
    if (!cue() || !axis || !items())
        return;
    // The axis' uuid is looked up as its construct's, so the type is needed too to single out
    // target and row.
    Construct *construct = items()->findConstruct(axis->uuid());
    const Target *target =
        construct ? cue()->targetAt(cue()->constructTargetIndex(construct, axis->type())) : nullptr;
    if (!target || !target->axisObject())
        return;
    const int row = rowOf(construct->uuid(), axisName(axis->type()));
    if (row >= 0)
        writeInfo(row, target, axis->positionWithoutOffset());
}

Target *CueTableConstruct::targetOfRow(int row) const
{
    Construct *construct = constructOfRow(row);
    const int type = axisTypeOfRow(row);
    if (!cue() || !construct || type < 0)
        return nullptr;
    Target *target = cue()->targetAt(cue()->constructTargetIndex(construct, type));
    return target && target->axisObject() ? target : nullptr;
}

int CueTableConstruct::rowOfTarget(const Target *target) const
{
    if (!target->isConstruct() || !target->construct())
        return -1;
    return rowOf(target->construct()->uuid(), axisName(target->axis()));
}

bool CueTableConstruct::boundsOfRow(int row, Bounds *bounds) const
{
    Axis *axis = axisOfRow(row);
    if (!axis)
        return false;
    const auto s = [axis](int index) { return axis->getSetting(index).toDouble(); };
    bounds->maxPosition = s(Axis::MaxPosition);
    bounds->minPosition = s(Axis::MinPosition);
    bounds->maxSpeed = s(Axis::MaxSpeed);
    bounds->minSpeed = s(Axis::MinSpeed);
    bounds->maxAccel = s(Axis::MaxAccel);
    bounds->minAccel = s(Axis::MinAccel);
    return true;
}

double CueTableConstruct::positionOfRow(int row) const
{
    Axis *axis = axisOfRow(row);
    return axis ? axis->positionWithoutOffset() : 0;
}

void CueTableConstruct::sendValue(int row, int parameter, double value)
{
    Construct *construct = constructOfRow(row);
    const int type = axisTypeOfRow(row);
    // Resolved at the moment of sending, so with the construct or the cue gone nothing is sent.
    if (!construct || type < 0 || !cue())
        return;
    cue()->setAxisTargetValue(construct, type, parameter,
                              Cue::limitAxisValue(construct, type, parameter, value), true);
}

void CueTableConstruct::sendClear(int row)
{
    Construct *construct = constructOfRow(row);
    const int type = axisTypeOfRow(row);
    // The type names the one axis to clear; the null uuid fills the place where the IO table
    // passes an output.
    if (construct && type >= 0 && cue())
        cue()->clearTarget(Target::ConstructTarget, construct, type, QUuid(), true);
}

bool CueTableConstruct::rowMayShow(int row) const
{
    const QTableWidgetItem *name = item(row, 0);
    // Reads the flag cached by setRow(), so the answer is as recent as the last setRow() for this
    // row.
    return name && name->data(kCueConstructActiveRole).toBool();
}
