/*
 * Keeps a two-column table in step with one kind of library entry and turns table actions into
 * library calls. Rows are tied to entries by the uuid bytes in their cells, not by row number,
 * since sorting moves rows. Adding, copying and removing only ask the library, whose signals then
 * change the rows. A drag runs the other way round: the rows move first, and m_movedHere keeps the
 * answering signal from rebuilding them. Cells are written with sorting switched off, and the
 * earlier sorting state is restored afterwards.
 */
#include "onelibtable.h"

#include "motion/library/library.h"
#include "motion/ui/statustablecells.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QHeaderView>
#include <QSet>
#include <QTableWidgetItem>

// Outside any namespace, as the resource's function is global.
static void initLibraryIconsResource()
{
    // Registers the icon resource explicitly, which Qt needs when a resource is linked in from a
    // static library.
    Q_INIT_RESOURCE(libraryicons);
}

namespace {

constexpr int LibNumberColumn = 0;
constexpr int LibNameColumn = 1;

QByteArray libUuidBytes(const QUuid &uuid)
{
    return uuid.toRfc4122();
}

} // namespace

const QIcon &OneLibTable::lockIcon()
{
    // Built once, on first use: the resource is registered before the image is loaded from it, and
    // all tables then share the icon.
    static const QIcon icon = [] {
        initLibraryIconsResource();
        return QIcon(QStringLiteral(":/images/lock.png"));
    }();
    return icon;
}

OneLibTable::OneLibTable(QWidget *parent) : QTableWidget(parent), m_settingsIcon(StatusTableCells::rowIcon())
{
    setColumnCount(2);
    setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Name")});
    setColumnWidth(LibNumberColumn, 40);
    setColumnWidth(LibNameColumn, 500);
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows start in list order: "#" ascending.
    horizontalHeader()->setSortIndicator(LibNumberColumn, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the indicator's column and order, so the indicator has
    // to be set before this.
    setSortingEnabled(true);
    // Fits the starting order set above; sortChanged() takes over from the next change of the
    // indicator.
    verticalHeader()->setSectionsMovable(true);
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, &OneLibTable::sectionMoved);
    connect(verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
            &OneLibTable::verticalHeaderDoubleClicked);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &OneLibTable::horitzontalHeaderClicked);
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &OneLibTable::sortChanged);
}

void OneLibTable::setLibrary(Library *library, OneLib::LibType kind)
{
    // Cuts the former library's signals to this table, which would otherwise go on adding and
    // removing rows here.
    if (m_library)
        disconnect(m_library, nullptr, this, nullptr);
    m_library = library;
    m_kind = kind;
    fill();
    if (!library)
        return;
    connect(library, &Library::oneLibAdded, this, &OneLibTable::added);
    connect(library, &Library::oneLibRemoved, this, &OneLibTable::removed);
    connect(library, &Library::oneLibReordered, this, &OneLibTable::reordered);
}

void OneLibTable::fill()
{
    // With sorting on, setting a cell can move its row, and the next setItem() by row number would
    // then hit another entry's row. Switching it back on sorts the finished rows by the current
    // indicator.
    const bool sorting = isSortingEnabled();
    setSortingEnabled(false);
    setRowCount(0);
    if (m_library) {
        const QList<OneLib *> entries = m_library->libsOfType(m_kind);
        for (int i = 0; i < entries.size(); ++i)
            addRow(entries.at(i), i + 1);
    }
    setSortingEnabled(sorting);
}

void OneLibTable::added(OneLib::LibType libType, OneLib *oneLib)
{
    if (libType != m_kind || !oneLib)
        return;
    const bool sorting = isSortingEnabled();
    setSortingEnabled(false);
    // indexOf() counts from 0 and gives -1 for an entry that is not listed, so the first entry
    // shows 1 and an unlisted one 0.
    addRow(oneLib, m_library ? m_library->libsOfType(m_kind).indexOf(oneLib) + 1 : 0);
    setSortingEnabled(sorting);
}

void OneLibTable::addRow(OneLib *oneLib, int position)
{
    const int row = rowCount();
    insertRow(row);
    auto *header = new QTableWidgetItem(m_settingsIcon, QString());
    setVerticalHeaderItem(row, header);
    const QByteArray bytes = libUuidBytes(oneLib->uuid());
    for (int column = 0; column < columnCount(); ++column) {
        auto *item = new QTableWidgetItem;
        item->setData(Qt::UserRole, bytes);
        item->setTextAlignment(column == LibNumberColumn ? int(Qt::AlignCenter)
                                                         : int(Qt::AlignLeft | Qt::AlignVCenter));
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        setItem(row, column, item);
    }
    writeRow(row, oneLib, position);
    // fill() adds rows again for entries that are already connected; without the unique
    // connection, every rebuild would make setInformation() run once more per change.
    connect(oneLib, &OneLib::settingsChanged, this, &OneLibTable::setInformation, Qt::UniqueConnection);
}

void OneLibTable::writeRow(int row, OneLib *oneLib, int position)
{
    // Stored as a number, so that 2 sorts before 10; as text, 10 would come first.
    item(row, LibNumberColumn)->setData(Qt::DisplayRole, position);
    QTableWidgetItem *name = item(row, LibNameColumn);
    // The empty icon is needed to take the lock away again once an entry is unlocked.
    name->setIcon(oneLib->isLocked() ? lockIcon() : QIcon());
    name->setText(oneLib->name());
}

void OneLibTable::setInformation(OneLib *oneLib)
{
    if (!oneLib)
        return;
    // removed() does not disconnect the entry, so a late signal can arrive for an entry without a
    // row; it is ignored.
    const int row = rowOfUuid(oneLib->uuid());
    if (row < 0)
        return;
    const int position = m_library ? m_library->libsOfType(m_kind).indexOf(oneLib) + 1 : 0;
    // Both cells are written before the table re-sorts: with sorting on, a
    // changed cell moves its row at once.
    const bool sorting = isSortingEnabled();
    setSortingEnabled(false);
    writeRow(row, oneLib, position);
    setSortingEnabled(sorting);
}

void OneLibTable::removed(OneLib::LibType libType, QUuid uuid)
{
    if (libType != m_kind)
        return;
    const int row = rowOfUuid(uuid);
    if (row >= 0)
        removeRow(row);
}

void OneLibTable::reordered(OneLib::LibType libType, OneLib *, int, int)
{
    // A move dragged in this table needs no rebuild. For any other move of this kind the table is
    // refilled, with m_rebuilding set so that header moves raised meanwhile are not taken for
    // drags.
    if (libType == m_kind && !m_movedHere) {
        m_rebuilding = true;
        fill();
        m_rebuilding = false;
    }
    m_movedHere = false;
}

void OneLibTable::sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    if (m_rebuilding || !m_library)
        return;
    // A header move changes only visual positions, so the logical index still finds the dragged
    // row's cells.
    OneLib *entry = entryOfRow(logicalIndex);
    if (!entry)
        return;
    // The rows already stand in the new order: the reorder the move raises
    // (synchronously) must not rebuild them.
    m_movedHere = true;
    // The visual positions serve directly as list positions: dragging the fifth row to second
    // place passes 4 and 1.
    m_library->moveOneLib(m_kind, entry, oldVisualIndex, newVisualIndex);
    // Cleared here as well as in reordered(), for a move that raises no signal; a flag left set
    // would swallow the next reorder made elsewhere.
    m_movedHere = false;
}

// The number is that of a column, as it comes from the horizontal header. A click there also
// empties the selection, so a copy or remove after it needs a fresh choice of rows.
void OneLibTable::horitzontalHeaderClicked(int row)
{
    qCDebug(lcLibrary, "header row %d", row);
    if (row >= 0)
        clearSelection();
}

void OneLibTable::verticalHeaderDoubleClicked(int row)
{
    qCDebug(lcLibrary, "header row %d", row);
    if (row < 0)
        return;
    if (OneLib *entry = entryOfRow(row))
        openEntry(entry);
}

void OneLibTable::sortChanged(int column, Qt::SortOrder order)
{
    // Visual row positions are list positions only in "#" ascending order;
    // under any other a drag would move other entries than those shown.
    verticalHeader()->setSectionsMovable(column == LibNumberColumn && order == Qt::AscendingOrder);
}

bool OneLibTable::rowsMovable() const
{
    return verticalHeader()->sectionsMovable();
}

void OneLibTable::addNew()
{
    if (m_library)
        m_library->createOneLib(m_kind, QString());
}

QList<OneLib *> OneLibTable::selectedEntries() const
{
    QList<OneLib *> entries;
    // A fully selected row yields two cells of the same entry; the set drops the repeat while the
    // list keeps the order.
    QSet<OneLib *> seen;
    for (QTableWidgetItem *cell : selectedItems()) {
        OneLib *entry = entryOfRow(cell->row());
        if (entry && !seen.contains(entry)) {
            seen.insert(entry);
            entries.append(entry);
        }
    }
    return entries;
}

void OneLibTable::copySelected()
{
    if (!m_library)
        return;
    for (OneLib *entry : selectedEntries())
        m_library->copyOneLib(m_kind, entry);
}

void OneLibTable::removeSelected()
{
    if (!m_library)
        return;
    // The entries are collected before the first removal, because each removal takes a row out
    // through removed() and so changes the selection.
    const QList<OneLib *> entries = selectedEntries();
    for (OneLib *entry : entries)
        m_library->removeOneLib(m_kind, entry);
}

void OneLibTable::filter(const QString &text)
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        bool match = text.isEmpty();
        // The number column is searched too: the text 1 keeps rows 1, 10 and 21 visible.
        for (int column = 0; !match && column < columnCount(); ++column) {
            const QTableWidgetItem *cell = item(row, column);
            match = cell && cell->text().contains(text, Qt::CaseInsensitive);
        }
        // The two being equal means the row is hidden though it matches, or shown though it does
        // not; only then is it switched.
        if (isRowHidden(row) == match)
            setRowHidden(row, !match);
    }
}

void OneLibTable::openEntry(OneLib *entry)
{
    if (!entry)
        return;
    // The starting point for next() and previous(). The QPointer turns null when the entry is
    // destroyed, and step() then does nothing.
    m_currentEntry = entry;
    emit openUuid(entry->uuid());
}

OneLib *OneLibTable::entryOfRow(int row) const
{
    const QTableWidgetItem *cell = item(row, LibNumberColumn);
    if (!cell || !m_library)
        return nullptr;
    return m_library->findOneLib(m_kind, QUuid::fromRfc4122(cell->data(Qt::UserRole).toByteArray()));
}

int OneLibTable::rowOfUuid(const QUuid &uuid) const
{
    const QByteArray bytes = libUuidBytes(uuid);
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem *cell = item(row, LibNumberColumn);
        if (cell && cell->data(Qt::UserRole).toByteArray() == bytes)
            return row;
    }
    return -1;
}

void OneLibTable::step(int offset)
{
    if (!m_currentEntry || !m_library)
        return;
    const QList<OneLib *> list = m_library->libsOfType(m_kind);
    if (list.isEmpty())
        return;
    // A current entry that has left the list counts as index 0, so next() opens the second entry
    // of a longer list.
    const int position = qMax(0, list.indexOf(m_currentEntry.data()));
    // With three entries, stepping on from index 2 gives 3 and wraps to 0, and stepping back from
    // 0 gives -1 and wraps to 2. A single entry is opened again.
    int target = position + offset;
    if (target >= list.size())
        target = 0;
    else if (target < 0)
        target = list.size() - 1;
    openEntry(list.at(target));
}

void OneLibTable::next()
{
    step(1);
}

void OneLibTable::previous()
{
    step(-1);
}
