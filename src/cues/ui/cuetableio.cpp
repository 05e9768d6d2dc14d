/*
 * Lists the Bool cells of the IOs' datablocks, a row per cell, and edits the current cue's trigger
 * mode, pulse time and delay for them. Typed values and combo choices go to the cue, and rows are
 * redrawn from its targets, both after a typed edit and when the cue signals a change. The table's
 * own writes can fire the same signals as the user's edits, so they run inside a Writing scope,
 * whose counter makes the edit handlers return at once. Rows are recognised by the IO and cell
 * uuids they carry, since sorting moves them.
 */
#include "cuetableio.h"

#include "cuetreeview.h"

#include "core/prompt.h"
#include "core/ui/typedcelledit.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/target.h"
#include "io/io.h"
#include "io/iocommon.h"
#include "motion/items.h"

#include <QComboBox>
#include <QHeaderView>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
// Combo index to mode: "Not Used" first, then On … Pulse.
constexpr int kCueIoModeCount = 6;
} // namespace

// Scope of the table's own writes; bulk ones switch sorting off.
class CueTableIO::Writing
{
public:
    // Scopes nest: the counter adds up, and sorting is remembered only by the scope that found it
    // on. An inner bulk scope that ends therefore does not re-sort the rows under an outer loop.
    explicit Writing(CueTableIO *table, bool bulk = false) : m_table(table)
    {
        ++m_table->m_updating;
        if (bulk && m_table->isSortingEnabled()) {
            m_sorting = true;
            m_table->setSortingEnabled(false);
        }
    }
    ~Writing()
    {
        // Sorting comes back while the counter is still raised, so the re-sort too counts as the
        // table's own write.
        if (m_sorting)
            m_table->setSortingEnabled(true);
        --m_table->m_updating;
    }
    Writing(const Writing &) = delete;
    Writing &operator=(const Writing &) = delete;

private:
    CueTableIO *m_table;
    bool m_sorting = false;
};

CueTableIO::CueTableIO(QWidget *parent) : TableWidget(QStringLiteral("io-cue-table"), parent)
{
    const QStringList headers{tr("Name"), tr("Mode"), tr("Pulse Time"), tr("Delay")};
    const int widths[ColumnCount] = {120, 180, 130, 90};
    setColumnCount(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c) {
        setHorizontalHeaderItem(c, new QTableWidgetItem(headers.at(c)));
        setColumnWidth(c, widths[c]);
    }
    horizontalHeader()->setStretchLastSection(true);
    setSortingEnabled(true);
}

CueTableIO::~CueTableIO()
{
    // Cut before the base destructors run, so a signal sent during teardown cannot reach slots of
    // a part that is already destroyed.
    disconnect(m_addedConnection);
    disconnect(m_removedConnection);
    disconnect(m_editConnection);
    disconnect(m_cueConnection);
}

Cue *CueTableIO::cue() const
{
    return m_cue.data();
}

void CueTableIO::setItems(Items *items, CueTreeView *cueTree, WindowConfig *config)
{
    if (config)
        TableWidget::connectWindowConfig(this, config);
    m_items = items;
    // Needs m_items to be set first; with null items the table ends up empty.
    reloadIO();
    // The old connections go before new ones are made, so binding again neither doubles a slot nor
    // keeps it tied to the previous items or tree.
    disconnect(m_addedConnection);
    disconnect(m_removedConnection);
    disconnect(m_editConnection);
    disconnect(m_cueConnection);
    if (items) {
        m_addedConnection = connect(items, &Items::ioAdded, this, &CueTableIO::ioAdded);
        m_removedConnection = connect(items, &Items::ioRemoved, this, &CueTableIO::ioRemoved);
    }
    m_editConnection = connect(this, &QTableWidget::itemChanged, this, &CueTableIO::itemTargetChanged);
    if (cueTree)
        m_cueConnection = connect(cueTree, &CueTreeView::cueSelected, this, &CueTableIO::currentCue);
}

void CueTableIO::reloadIO()
{
    Writing writing(this, true);
    while (rowCount() > 0)
        removeRow(0);
    if (!m_items)
        return;
    for (IO *io : *m_items->ios())
        ioAdded(io);
}

int CueTableIO::rowOf(const QUuid &io, const QUuid &output) const
{
    for (int r = 0; r < rowCount(); ++r) {
        // Both uuids have to match, because one IO has as many rows as it has listed cells.
        const QTableWidgetItem *cell = item(r, NameColumn);
        if (cell && Utils::textToUuid(cell->data(Qt::UserRole).toString()) == io &&
            Utils::textToUuid(cell->data(Qt::UserRole + 1).toString()) == output)
            return r;
    }
    return -1;
}

IO *CueTableIO::ioOfRow(int row) const
{
    const QTableWidgetItem *cell = item(row, NameColumn);
    if (!cell || !m_items)
        return nullptr;
    return m_items->findIo(Utils::textToUuid(cell->data(Qt::UserRole).toString()));
}

QUuid CueTableIO::outputOfRow(int row) const
{
    const QTableWidgetItem *cell = item(row, NameColumn);
    return cell ? Utils::textToUuid(cell->data(Qt::UserRole + 1).toString()) : QUuid();
}

void CueTableIO::ioAdded(IO *io)
{
    if (!io)
        return;
    Writing writing(this);
    updateIO(io);
    // A reload passes the same IO through here again; the unique connection keeps one settings
    // change from rebuilding its rows twice.
    connect(io, &IO::settingsChanged, this, &CueTableIO::updateIO, Qt::UniqueConnection);
}

void CueTableIO::ioRemoved(QUuid uuid)
{
    Writing writing(this, true);
    // Counts down, since removing a row shifts the ones below it.
    for (int r = rowCount() - 1; r >= 0; --r) {
        const QTableWidgetItem *cell = item(r, NameColumn);
        if (cell && Utils::textToUuid(cell->data(Qt::UserRole).toString()) == uuid)
            removeRow(r);
    }
}

void CueTableIO::updateIO(IO *io)
{
    if (!io)
        return;
    Writing writing(this, true);
    // The IO's rows are rebuilt rather than patched, as a settings change may add, drop or retype
    // cells. For an IO not yet listed this removes nothing.
    ioRemoved(io->getUuid());
    const QString ioText = Utils::uuidToText(io->getUuid());
    for (const QUuid &block : io->getDatablocks()) {
        if (!io->getDatablockInformation(0, block).toBool())
            continue;
        for (const QUuid &cellUuid : io->getCells(block)) {
            if (IOCommon::cellFormatFromString(io->getCellInformation(0, block, cellUuid).toString()) !=
                IOCommon::Bool)
                continue;
            const QString cellText = Utils::uuidToText(cellUuid);
            // Filling the new row by this number relies on the bulk scope: with sorting on,
            // setting an item could move the half-built row.
            const int row = rowCount();
            insertRow(row);
            // An empty header item leaves the row label blank; without one the table would show
            // the row number.
            setVerticalHeaderItem(row, new QTableWidgetItem);
            auto *combo = new QComboBox;
            for (int i = 0; i < kCueIoModeCount; ++i)
                combo->addItem(QIcon(), IO::digitalOutputModeLabel(IO::digitalOutputModeFromIndex(i)),
                               QString());
            // The combo carries the identity itself, because itemComboBoxChanged() starts from the
            // sending widget and not from a row.
            combo->setProperty("uuid", ioText);
            combo->setProperty("cell-uuid", cellText);
            combo->setCurrentIndex(0);
            connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    &CueTableIO::itemComboBoxChanged);
            setCellWidget(row, ModeColumn, combo);
            // The Mode column gets no item, only the widget, so the text search in filterRows()
            // does not see the mode labels.
            for (int c : {int(NameColumn), int(PulseColumn), int(DelayColumn)}) {
                auto *cell = new QTableWidgetItem;
                cell->setData(Qt::UserRole, ioText);
                cell->setData(Qt::UserRole + 1, cellText);
                setItem(row, c, cell);
            }
            QTableWidgetItem *name = item(row, NameColumn);
            name->setFlags(name->flags() & ~Qt::ItemIsEditable);
            name->setText(io->getCellInformation(1, block, cellUuid).toString());
            // Rows built while a cue is current show its targets at once.
            refreshRow(row);
        }
    }
}

void CueTableIO::currentCue(Cue *cue)
{
    // Disconnecting first also keeps a cue that is selected twice in a row from being connected
    // twice.
    if (m_cue) {
        disconnect(m_cue.data(), &Cue::targetModified, this, &CueTableIO::refreshTarget);
        disconnect(m_cue.data(), &Cue::targetCleared, this, &CueTableIO::clearedTarget);
    }
    m_cue = cue;
    if (cue) {
        connect(cue, &Cue::targetModified, this, &CueTableIO::refreshTarget);
        connect(cue, &Cue::targetCleared, this, &CueTableIO::clearedTarget);
    }
    Writing writing(this, true);
    const bool checkpoint = cue && cue->isCheckpoint();
    // A checkpoint cue hides every column; the next cue of another kind, or none, shows them
    // again.
    for (int c = 0; c < ColumnCount; ++c)
        setColumnHidden(c, checkpoint);
    refreshAllRows();
}

void CueTableIO::refreshAllRows()
{
    Writing writing(this, true);
    for (int r = 0; r < rowCount(); ++r)
        refreshRow(r);
}

void CueTableIO::clearedTarget()
{
    // The slot is not told which target went, so all rows are redrawn.
    if (m_cue)
        refreshAllRows();
}

void CueTableIO::resetRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    Writing writing(this);
    // The cells are fetched, and the combo set, before any text is written: with sorting on,
    // setText() may move the row and make its number stale.
    QTableWidgetItem *pulse = item(row, PulseColumn);
    QTableWidgetItem *delay = item(row, DelayColumn);
    if (auto *combo = qobject_cast<QComboBox *>(cellWidget(row, ModeColumn)))
        combo->setCurrentIndex(IO::indexFromDigitalOutputMode(IO::NotUsed));
    if (pulse)
        pulse->setText(QString());
    if (delay)
        delay->setText(QString());
}

void CueTableIO::refreshRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    IO *io = ioOfRow(row);
    // No cue, an unknown IO and a missing target all end in the same blank row.
    Target *target = m_cue && io ? m_cue->targetAt(m_cue->ioTargetIndex(io, outputOfRow(row))) : nullptr;
    if (!target) {
        resetRow(row);
        return;
    }
    Writing writing(this);
    QTableWidgetItem *pulse = item(row, PulseColumn);
    QTableWidgetItem *delay = item(row, DelayColumn);
    // This may fire currentIndexChanged, which itemComboBoxChanged() ignores while the scope is
    // open; without it, showing a cue would send commands.
    if (auto *combo = qobject_cast<QComboBox *>(cellWidget(row, ModeColumn)))
        combo->setCurrentIndex(IO::indexFromDigitalOutputMode(target->triggerMode()));
    // Six significant digits, trailing zeros dropped: 0.1234567 shows as 0.123457 and 2.50 as 2.5.
    if (pulse)
        pulse->setText(QString::number(target->parameter(Target::PulseTimer), 'g', 6));
    if (delay)
        delay->setText(QString::number(target->parameter(Target::Delay), 'g', 6));
}

void CueTableIO::refreshTarget(Target *target)
{
    if (!target || !target->isIo() || !target->io())
        return;
    const int row = rowOf(target->io()->getUuid(), target->output());
    if (row >= 0)
        refreshRow(row);
}

void CueTableIO::itemTargetChanged(QTableWidgetItem *item)
{
    if (m_updating || !item)
        return;
    Writing writing(this);
    const TypedCellEdit edit(this, item);
    if (!m_cue) {
        if (edit.kind() == TypedCellEdit::Kind::Number)
            Prompt::instance()->message(this, Prompt::Icon::None, QString(), tr("Select a Cue first."));
        // With no cue to hold the value, the typed text is taken out again.
        if (item->column() >= ModeColumn)
            item->setText(QString());
        return;
    }
    if (edit.kind() == TypedCellEdit::Kind::Number) {
        // Works on item pointers, which stay valid if refreshing one row makes sorting move the
        // others.
        for (QTableWidgetItem *cell : edit.cells())
            addValueToItem(cell, edit.number());
        return;
    }
    // Starts with the edited row, so text that is neither a number nor empty is replaced by what
    // the cue holds.
    QSet<int> rows{item->row()};
    if (edit.kind() == TypedCellEdit::Kind::Empty) {
        for (QTableWidgetItem *cell : edit.cells()) {
            if (IO *io = ioOfRow(cell->row())) {
                // The call names no parameter: emptying Pulse Time or Delay clears the output's
                // target as a whole, not just that value.
                m_cue->clearTarget(Target::IoTarget, io, -1, outputOfRow(cell->row()), true);
                rows.insert(cell->row());
            }
        }
    }
    for (int row : rows)
        refreshRow(row);
}

void CueTableIO::addValueToItem(QTableWidgetItem *item, double value)
{
    if (!item)
        return;
    const int row = item->row();
    IO *io = ioOfRow(row);
    // Any other column gives -1: nothing is sent, and the refresh at the end still restores the
    // row.
    const int parameter = item->column() == PulseColumn   ? int(Target::PulseTimer)
                          : item->column() == DelayColumn ? int(Target::Delay)
                                                          : -1;
    // Finiteness is tested first because NaN would pass through std::clamp unchanged. A typed -3
    // is sent as 0, and a value above MaxValue as MaxValue.
    if (m_cue && io && parameter >= 0 && std::isfinite(value))
        m_cue->setIoTargetValue(io, outputOfRow(row), parameter, std::clamp(value, 0.0, MaxValue), true);
    refreshRow(row);
}

void CueTableIO::itemComboBoxChanged(int index)
{
    if (m_updating)
        return;
    auto *combo = qobject_cast<QComboBox *>(sender());
    if (!combo || !m_items)
        return;
    Writing writing(this);
    IO *io = m_items->findIo(Utils::textToUuid(combo->property("uuid").toString()));
    const QUuid output = Utils::textToUuid(combo->property("cell-uuid").toString());
    if (!io)
        return;
    if (!m_cue) {
        Prompt::instance()->message(this, Prompt::Icon::None, QString(), tr("Select a Cue first."));
        return;
    }
    const int mode = IO::digitalOutputModeFromIndex(index);
    // Not Used is held as the absence of a target, which refreshRow() shows as Not Used in turn.
    if (mode == IO::NotUsed)
        m_cue->clearTarget(Target::IoTarget, io, -1, output, true);
    else
        m_cue->setIoTriggerMode(io, output, mode, true);
}

void CueTableIO::filterRows(const QString &text)
{
    QSet<int> shown;
    if (text.isEmpty()) {
        for (int r = 0; r < rowCount(); ++r)
            shown.insert(r);
    } else {
        // Matches any part of a cell's text, ignoring case, in the Name, Pulse Time and Delay
        // columns alike: 5 also finds a row with a delay of 0.5. The set folds several hits in one
        // row together.
        const QList<QTableWidgetItem *> found = findItems(text, Qt::MatchContains);
        for (QTableWidgetItem *cell : found)
            shown.insert(cell->row());
    }
    for (int r = 0; r < rowCount(); ++r)
        setRowHidden(r, !shown.contains(r));
}
