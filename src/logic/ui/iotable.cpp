/*
 * Shows the container's devices as rows keyed by UUID. User actions go out as requests to the
 * container, and its added, removed and reordered signals change the rows. A dragged row head is
 * the exception: the view has already moved, so sectionMoved records the move and ioReordered
 * compares the answer with it, with a single-shot timer as the fallback. Until a container is
 * bound, the requests do nothing.
 */
#include "logic/ui/iotable.h"

#include "core/utils.h"
#include "io/io.h"
#include "motion/items.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QHeaderView>

namespace {
enum IOTableColumn { IOTableName = 0, IOTableStatus = 1, IOTableIp = 2 };
} // namespace

IOTable::IOTable(QWidget *parent)
    : SetupTable({{tr("Name"), 240}, {tr("Status"), 140}, {tr("IP"), 140}}, parent)
{
    setObjectName(QStringLiteral("ioTable"));
    verticalHeader()->setSectionsMovable(true);
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, &IOTable::sectionMoved);
    m_echoTimer.setSingleShot(true);
    m_echoTimer.setInterval(EchoWait);
    connect(&m_echoTimer, &QTimer::timeout, this, [this] {
        // A reorder signal clears the flag, so a timeout with no move pending leaves the rows
        // alone.
        if (!m_movedHere)
            return;
        qCWarning(lcLogic) << "IO list: no echo of the reorder; showing the list's order";
        m_movedHere = false;
        rebuild();
    });
}

IOTable::~IOTable() = default;

void IOTable::setItems(Items *items, int dark)
{
    // Cutting the old links first keeps a former container from changing these rows, and keeps
    // binding the same container twice from handling each signal twice.
    if (m_items)
        disconnect(m_items, nullptr, this, nullptr);
    m_items = items;
    m_dark = dark;
    rebuild();
    if (!m_items)
        return;
    connect(m_items, &Items::ioAdded, this, &IOTable::ioAdded);
    connect(m_items, &Items::ioRemoved, this, &IOTable::ioRemoved);
    connect(m_items, &Items::ioReordered, this, &IOTable::ioReordered);
}

QList<QUuid> IOTable::ioOrder() const
{
    QList<QUuid> order;
    if (m_items)
        for (const IO *io : *m_items->ios())
            order << io->getUuid();
    return order;
}

void IOTable::rebuild()
{
    // While this is set, sectionMoved ignores moves, so a refill can't send reorder requests.
    m_rebuilding = true;
    removeAllRows();
    if (m_items)
        for (IO *io : *m_items->ios())
            ioAdded(io);
    m_rebuilding = false;
}

void IOTable::ioAdded(IO *io)
{
    // A device that already has a row is skipped, so a repeated signal adds no second row.
    if (!io || rowOf(io->getUuid()) >= 0)
        return;
    appendObjectRow(io->getUuid());
    setIOInformation(io);
    // The connections are unique because rebuild runs this again for devices that are connected
    // already.
    connect(io, &IO::settingsChanged, this, &IOTable::setIOInformation, Qt::UniqueConnection);
    connect(io, &IO::statusUpdate, this, &IOTable::setStatusInformation, Qt::UniqueConnection);
}

void IOTable::ioRemoved(QUuid uuid)
{
    removeObjectRow(uuid);
}

void IOTable::setIOInformation(IO *io)
{
    // A device without a row here, such as one from an earlier container, gives -1 and is ignored.
    const int row = io ? rowOf(io->getUuid()) : -1;
    if (row < 0)
        return;
    setCellText(row, IOTableName, io->getInformation(IO::ColName).toString());
    setStatusInformation(io);
    setCellText(row, IOTableIp, io->getInformation(IO::ColIp).toString());
}

void IOTable::setStatusInformation(IO *io)
{
    const int row = io ? rowOf(io->getUuid()) : -1;
    QTableWidgetItem *cell = row >= 0 ? item(row, IOTableStatus) : nullptr;
    if (!cell)
        return;
    const Utils::StatusLevel level = io->statusLevel();
    const int palette = m_dark == 1 ? 1 : 0;
    // Text and colours are compared before they are set, so an update that changes nothing leaves
    // the cell untouched.
    if (cell->text() != io->statusText())
        cell->setText(io->statusText());
    const QColor background = Utils::statusColour(level, palette);
    if (cell->background().color() != background)
        cell->setBackground(background);
    const QColor foreground = Utils::statusTextColour(level, palette);
    if (cell->foreground().color() != foreground)
        cell->setForeground(foreground);
}

void IOTable::openIo(IO *io)
{
    if (!io)
        return;
    // This is the starting point for step, so nextIO and previousIO carry on from the device
    // opened last, however it was opened.
    m_remembered = io->getUuid();
    emit openUuid(m_remembered);
}

void IOTable::verticalIOHeaderDoubleClicked(int row)
{
    if (row < 0 || !m_items)
        return;
    openIo(m_items->findIo(uuidOfRow(row)));
}

void IOTable::step(int offset)
{
    const QUuid next = steppedUuid(ioOrder(), m_remembered, offset);
    if (!next.isNull() && m_items)
        openIo(m_items->findIo(next));
}

void IOTable::nextIO()
{
    step(1);
}

void IOTable::previousIO()
{
    step(-1);
}

void IOTable::addIo()
{
    if (m_items)
        m_items->addIo(true);
}

void IOTable::copySelected()
{
    if (!m_items)
        return;
    // The selection is turned into devices before the first request, so rows that change during
    // the requests can't alter what is copied.
    QList<IO *> sources;
    for (const QUuid &uuid : selectedObjectUuids())
        if (IO *io = m_items->findIo(uuid))
            sources << io;
    for (IO *io : sources)
        m_items->copyIo(io, true);
}

void IOTable::removeSelected()
{
    if (!m_items)
        return;
    QList<IO *> doomed;
    for (const QUuid &uuid : selectedObjectUuids())
        if (IO *io = m_items->findIo(uuid))
            doomed << io;
    for (IO *io : doomed)
        m_items->removeIo(io, true);
}

void IOTable::sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    if (m_rebuilding || !m_items)
        return;
    // A drag changes a head's visual position, not its logical index, so the logical index still
    // finds the device. In a table with no earlier moves, dragging the third head to the top gives
    // logical 2, old 2 and new 0.
    IO *io = m_items->findIo(uuidOfRow(logicalIndex));
    if (!io)
        return;
    // The move is recorded before the request goes out, so an answer arriving during reorderIo
    // already has something to match. A second drag overwrites the record and restarts the wait.
    m_movedHere = true;
    m_movedIo = io->getUuid();
    m_movedFrom = oldVisualIndex;
    m_movedTo = newVisualIndex;
    m_echoTimer.start();
    m_items->reorderIo(io, oldVisualIndex, newVisualIndex, true);
}

void IOTable::ioReordered(IO *io, int from, int to)
{
    // With a move from 2 to 0 pending, an answer of 2 to 1 for the same device rebuilds the rows.
    // Any answer ends the wait, so if a different reorder comes first, the echo of the drag later
    // finds nothing pending and rebuilds too.
    const bool ownEcho =
        m_movedHere && io && io->getUuid() == m_movedIo && from == m_movedFrom && to == m_movedTo;
    m_movedHere = false;
    m_echoTimer.stop();
    if (!ownEcho)
        rebuild();
}
