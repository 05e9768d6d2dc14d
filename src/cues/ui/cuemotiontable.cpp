/*
 * Shows and edits the motion values of the current cue's targets, one row per uuid and axis name.
 * A newly selected cue or a modified target leads to refreshRow(), which gets the row's target and
 * limits through targetOfRow() and boundsOfRow() and writes values, colours and the info text. A
 * typed edit goes the other way: itemTargetChanged() hands it to sendValue() or sendClear() and
 * then redraws the row from the target. Cell writes run under Writing, so that the itemChanged
 * they cause is not taken for an edit.
 */
#include "cuemotiontable.h"

#include "cuetreeview.h"

#include "core/prompt.h"
#include "core/ui/typedcelledit.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/target.h"

#include <QHeaderView>
#include <QSet>
#include <QtNumeric>

#include <algorithm>
#include <cmath>

namespace {
// Column offset (after the first value column) to Target parameter.
constexpr int kCueMotionParameterOfOffset[CueMotionTable::ValueColumnCount] = {
    Target::Position, Target::Accel, Target::Speed,     Target::Decel,
    Target::Delay,    Target::Phase, Target::Amplitude, Target::Period};
// Period bound: 24 h in ms.
constexpr double kCueMotionMaxPeriodMs = 8.64e7;
} // namespace

// A counter instead of a flag lets guards nest: itemTargetChanged() holds one while refreshRow()
// takes another. With bulk set, the guard that finds sorting on switches it off; inner ones find
// it off already and leave it, so only the outer one turns it back on.
CueMotionTable::Writing::Writing(CueMotionTable *table, bool bulk) : m_table(table)
{
    ++m_table->m_updating;
    if (bulk && m_table->isSortingEnabled()) {
        m_sorting = true;
        m_table->setSortingEnabled(false);
    }
}

CueMotionTable::Writing::~Writing()
{
    // Turning sorting on re-sorts the table at once, so it happens while the count is still
    // raised.
    if (m_sorting)
        m_table->setSortingEnabled(true);
    --m_table->m_updating;
}

CueMotionTable::CueMotionTable(const QString &tableName, int firstValueColumn, QWidget *parent)
    : TableWidget(tableName, parent), m_first(firstValueColumn)
{
}

CueMotionTable::~CueMotionTable()
{
    // QObject drops connections to this table only in its own destructor, after this class's
    // members are gone; a signal in between would reach a half-destroyed object.
    disconnect(m_addedConnection);
    disconnect(m_removedConnection);
    disconnect(m_editConnection);
    disconnect(m_cueConnection);
}

void CueMotionTable::setUpColumns(const QStringList &headers, const QList<int> &widths)
{
    setColumnCount(headers.size());
    for (int c = 0; c < headers.size(); ++c) {
        setHorizontalHeaderItem(c, new QTableWidgetItem(headers.at(c)));
        // A column without a listed width gets 90 px.
        setColumnWidth(c, widths.value(c, 90));
    }
    horizontalHeader()->setStretchLastSection(true);
    setSortingEnabled(true);
}

void CueMotionTable::bind(Items *items, CueTreeView *cueTree, int darkTheme, WindowConfig *config)
{
    if (config)
        TableWidget::connectWindowConfig(this, config);
    m_items = items;
    m_darkTheme = darkTheme;
    reloadRows();
    // Dropping the earlier connections keeps a second bind() from handling each edit or selection
    // twice. On the first call they are empty, and disconnecting them does nothing.
    disconnect(m_editConnection);
    disconnect(m_cueConnection);
    m_editConnection = connect(this, &QTableWidget::itemChanged, this, &CueMotionTable::itemTargetChanged);
    if (cueTree)
        m_cueConnection = connect(cueTree, &CueTreeView::cueSelected, this, &CueMotionTable::currentCue);
}

Cue *CueMotionTable::cue() const
{
    return m_cue.data();
}

void CueMotionTable::setItemConnections(const QMetaObject::Connection &added,
                                        const QMetaObject::Connection &removed)
{
    disconnect(m_addedConnection);
    disconnect(m_removedConnection);
    m_addedConnection = added;
    m_removedConnection = removed;
}

QString CueMotionTable::rowKey(const QByteArray &uuid, const QString &axisName)
{
    // Hex digits contain no slash, so the first slash ends the uuid part: bytes 0a 1b with axis X
    // give "0a1b/X".
    return QString::fromLatin1(uuid.toHex()) + QLatin1Char('/') + axisName;
}

int CueMotionTable::rowOfKey(const QByteArray &uuid, const QString &axisName) const
{
    // The hash holds the column 0 item instead of a row number, because the item still knows its
    // row after sorting or a removal has moved it.
    const QTableWidgetItem *name = m_rows.value(rowKey(uuid, axisName), nullptr);
    return name ? name->row() : -1;
}

void CueMotionTable::removeRowAt(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The key goes first: removeRow() deletes the item, and the hash would keep a dangling
    // pointer.
    if (const QTableWidgetItem *name = item(row, 0))
        m_rows.remove(
            rowKey(name->data(Qt::UserRole).toByteArray(), name->data(Qt::UserRole + 1).toString()));
    removeRow(row);
}

void CueMotionTable::clearRows()
{
    Writing writing(this, true);
    m_rows.clear();
    setRowCount(0);
}

int CueMotionTable::appendRow(const QByteArray &identity, const QString &axisName)
{
    // The returned index is the row's place before sorting resumes. A caller that goes on using it
    // needs its own bulk Writing around the call; otherwise this guard re-sorts on return and the
    // row may move.
    Writing writing(this, true);
    const int row = rowCount();
    insertRow(row);
    setVerticalHeaderItem(row, new QTableWidgetItem);
    for (int c = 0; c < columnCount(); ++c) {
        auto *item = new QTableWidgetItem;
        item->setData(Qt::UserRole, identity);
        // A null name leaves the role unset. It reads back as an empty string, which gives the
        // same key in removeRowAt().
        if (!axisName.isNull())
            item->setData(Qt::UserRole + 1, axisName);
        const bool value = c >= m_first && c < m_first + ValueColumnCount;
        if (!value)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        if (value || (c > 0 && c < m_first))
            item->setTextAlignment(Qt::AlignCenter);
        setItem(row, c, item);
    }
    m_rows.insert(rowKey(identity, axisName), item(row, 0));
    return row;
}

int CueMotionTable::parameterOfColumn(int column) const
{
    const int offset = column - m_first;
    if (offset < 0 || offset >= ValueColumnCount)
        return -1;
    // With the first value column at 3, column 5 has offset 2 and gives Target::Speed.
    return kCueMotionParameterOfOffset[offset];
}

QColor CueMotionTable::valueColour(double value, double upper, double lower, int darkTheme)
{
    // The limits themselves count as out of range, so a value equal to one turns red.
    if (value >= upper || value <= lower)
        return QColor(0xff, 0x41, 0x36);
    return darkTheme == NormalDark ? QColor(Qt::white) : QColor(Qt::black);
}

void CueMotionTable::setEffectsVisible(bool on)
{
    m_effectsVisible = on;
    applyColumnVisibility();
}

void CueMotionTable::applyColumnVisibility()
{
    const bool checkpoint = m_cue && m_cue->isCheckpoint();
    // A checkpoint hides all of these columns. For other cues the effects switch swaps two groups,
    // Accel to Delay against the ones after it up to Period, while the info column stays visible.
    for (int offset = AccelCol; offset <= InfoCol; ++offset) {
        bool hidden = checkpoint;
        if (!checkpoint && offset <= DelayCol)
            hidden = m_effectsVisible;
        else if (!checkpoint && offset <= PeriodCol)
            hidden = !m_effectsVisible;
        setColumnHidden(m_first + offset, hidden);
    }
}

void CueMotionTable::filterRows(const QString &text)
{
    QSet<int> candidates;
    if (text.isEmpty()) {
        for (int r = 0; r < rowCount(); ++r)
            candidates.insert(r);
    } else {
        const QList<QTableWidgetItem *> found = findItems(text, Qt::MatchContains);
        for (QTableWidgetItem *item : found)
            candidates.insert(item->row());
    }
    // A text match alone does not show a row; rowMayShow() must agree, also when the filter is
    // empty.
    for (int r = 0; r < rowCount(); ++r)
        setRowHidden(r, !(candidates.contains(r) && rowMayShow(r)));
}

void CueMotionTable::currentCue(Cue *cue)
{
    // Disconnecting first also covers the same cue being selected again, which would otherwise be
    // connected twice and refresh twice per signal.
    if (m_cue) {
        disconnect(m_cue.data(), &Cue::targetModified, this, &CueMotionTable::refreshTarget);
        disconnect(m_cue.data(), &Cue::targetCleared, this, &CueMotionTable::clearedTarget);
    }
    m_cue = cue;
    if (cue) {
        connect(cue, &Cue::targetModified, this, &CueMotionTable::refreshTarget);
        connect(cue, &Cue::targetCleared, this, &CueMotionTable::clearedTarget);
    }
    Writing writing(this, true);
    applyColumnVisibility();
    refreshAllRows();
}

void CueMotionTable::refreshAllRows()
{
    Writing writing(this, true);
    // Sorting is off during the loop, so a write to the sort column cannot move rows and make r
    // skip or repeat one.
    for (int r = 0; r < rowCount(); ++r)
        refreshRow(r);
}

void CueMotionTable::clearedTarget()
{
    if (!m_cue)
        return;
    // The slot is not told which target went, so each row looks its target up again.
    refreshAllRows();
}

void CueMotionTable::blankRow(int row)
{
    Writing writing(this);
    for (int c = m_first; c <= m_first + InfoCol; ++c) {
        if (QTableWidgetItem *cell = item(row, c))
            cell->setText(QString());
    }
}

void CueMotionTable::refreshRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    Target *target = m_cue ? targetOfRow(row) : nullptr;
    Bounds b;
    if (!target || !boundsOfRow(row, &b)) {
        blankRow(row);
        return;
    }
    Writing writing(this);
    // Item pointers first: a write may re-sort the rows.
    QTableWidgetItem *cells[ValueColumnCount] = {};
    for (int i = 0; i < ValueColumnCount; ++i)
        cells[i] = item(row, m_first + i);
    const double position = target->parameter(Target::Position);
    struct Limits
    {
        double upper, lower;
    };
    // Listed in value column order. Position 30 in a range of 0 to 100 leaves min(70, 30) = 30 for
    // the amplitude, so an amplitude of 30 shows red. The phase limits lie just outside 0 and 100
    // because valueColour() treats an equal value as out; a phase of exactly 0 or 100 keeps the
    // normal colour.
    const Limits limits[ValueColumnCount] = {
        {b.maxPosition, b.minPosition},
        {b.maxAccel, b.minAccel},
        {b.maxSpeed, b.minSpeed},
        {b.maxAccel, b.minAccel},
        {0, 0}, // delay: colour unchanged
        {100.001, -0.001},
        // Δ reaching the room above or below the target.
        {std::min(b.maxPosition - position, position - b.minPosition), -qInf()},
        {kCueMotionMaxPeriodMs, 0},
    };
    for (int i = 0; i < ValueColumnCount; ++i) {
        QTableWidgetItem *cell = cells[i];
        if (!cell)
            continue;
        const double value = target->parameter(kCueMotionParameterOfOffset[i]);
        // Six significant digits: 12.3456789 shows as 12.3457, and 86400000 as 8.64e+07.
        cell->setText(QString::number(value, 'g', 6));
        if (i != DelayCol)
            cell->setForeground(valueColour(value, limits[i].upper, limits[i].lower, m_darkTheme));
    }
    writeInfo(row);
}

void CueMotionTable::writeInfo(int row)
{
    const Target *target = m_cue ? targetOfRow(row) : nullptr;
    if (target)
        writeInfo(row, target, positionOfRow(row));
}

void CueMotionTable::writeInfo(int row, const Target *target, double position)
{
    QTableWidgetItem *cell = item(row, infoColumn());
    if (!cell || !target)
        return;
    const double amplitude = target->parameter(Target::Amplitude);
    const double period = target->parameter(Target::Period);
    QString text;
    // An effect needs both a period and an amplitude above zero; otherwise the text is the time of
    // the move from the row's position to the target.
    if (period > 0 && amplitude > 0) {
        text = Utils::effectText(amplitude, period, target->parameter(Target::Phase));
    } else {
        text = Utils::moveTimeText(Utils::moveTime(
            positionOfRow(row), target->parameter(Target::Position), target->parameter(Target::Speed),
            target->parameter(Target::Accel), target->parameter(Target::Decel)));
    }
    // Skipping equal text avoids a needless itemChanged and, when this column is the sort column,
    // a re-sort.
    if (cell->text() != text) {
        Writing writing(this);
        cell->setText(text);
    }
}

void CueMotionTable::refreshTarget(Target *target)
{
    const int row = target ? rowOfTarget(target) : -1;
    if (row < 0)
        return;
    Writing writing(this);
    refreshRow(row);
}

void CueMotionTable::itemTargetChanged(QTableWidgetItem *item)
{
    // Without this test the cell writes of refreshRow() would come back here and be sent as new
    // values.
    if (updatingNow() || !item)
        return;
    Writing writing(this);
    const TypedCellEdit edit(this, item);
    if (!m_cue) {
        if (edit.kind() == TypedCellEdit::Kind::Number)
            Prompt::instance()->message(this, Prompt::Icon::None, QString(), tr("Select a Cue first."));
        if (item->column() >= m_first)
            item->setText(QString());
        return;
    }
    if (edit.kind() == TypedCellEdit::Kind::Number) {
        for (QTableWidgetItem *cell : edit.cells())
            addValueToItem(cell, edit.number());
        return;
    }
    // An edit that is neither a number nor empty sends nothing; redrawing its row puts the
    // target's value back over the typed text.
    QSet<int> rows{item->row()};
    if (edit.kind() == TypedCellEdit::Kind::Empty) {
        for (QTableWidgetItem *cell : edit.cells()) {
            if (parameterOfColumn(cell->column()) < 0)
                continue;
            sendClear(cell->row());
            rows.insert(cell->row());
        }
    }
    for (int row : rows)
        refreshRow(row);
}

void CueMotionTable::addValueToItem(QTableWidgetItem *item, double value)
{
    if (!item)
        return;
    const int row = item->row();
    const int parameter = parameterOfColumn(item->column());
    // NaN and infinity are not sent, but the refresh below still runs and replaces the typed text.
    // A delay of -2 goes out as 0.
    if (m_cue && parameter >= 0 && std::isfinite(value)) {
        if (parameter == Target::Delay)
            value = std::clamp(value, 0.0, MaxDelaySeconds);
        sendValue(row, parameter, value);
    }
    Writing writing(this);
    refreshRow(row);
}
