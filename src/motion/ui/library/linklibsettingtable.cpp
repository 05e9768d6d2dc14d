/*
 * Mirrors the link templates of one ObjectLib as table rows and writes edits back to them.
 * setObjectLib builds the rows through linkAdded, and the entry's signals then add, remove or
 * rewrite single rows. Cell edits pass from itemChanged through applyValue to the template, and
 * type changes go through itemComboBoxChanged. Rows and combo boxes are tied to templates by uuid,
 * not by position, and m_updateGuard keeps the table's own writes from coming back as edits.
 */
#include "linklibsettingtable.h"

#include "core/ui/typedcelledit.h"
#include "core/utils.h"
#include "motion/library/linklib.h"
#include "motion/library/objectlib.h"

#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QScopedValueRollback>

namespace {
// Row numbers shift when a row is removed, so the header's uuid is the row's identity. A row
// without a header item gives a null uuid.
QUuid rowUuid(const QTableWidget *table, int row)
{
    const QTableWidgetItem *header = table->verticalHeaderItem(row);
    return header ? QUuid::fromRfc4122(header->data(Qt::UserRole).toByteArray()) : QUuid();
}
} // namespace

LinkLibSettingTable::LinkLibSettingTable(QWidget *parent) : QTableWidget(parent)
{
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({QStringLiteral("Link Type"), QStringLiteral("Anchor X"),
                               QStringLiteral("Anchor Y"), QStringLiteral("Anchor Z"),
                               QStringLiteral("EndPoint X"), QStringLiteral("EndPoint Y"),
                               QStringLiteral("EndPoint Z"), QStringLiteral("Offset")});
    setColumnWidth(TypeColumn, 260);
    for (int column = FirstValueColumn; column < ColumnCount; ++column)
        setColumnWidth(column, 130);
}

LinkLibSettingTable::~LinkLibSettingTable() = default;

ObjectLib *LinkLibSettingTable::objectLib() const
{
    return m_objectLib;
}

void LinkLibSettingTable::setObjectLib(ObjectLib *objectLib)
{
    m_objectLib = objectLib;
    {
        // The guard has its own scope so that it drops back once the old rows, with their items
        // and combo boxes, are gone.
        QScopedValueRollback<bool> guard(m_updateGuard, true);
        setRowCount(0);
    }
    // The itemChanged connection of the previous entry may still exist at this point; the guard
    // raised inside linkAdded keeps the new cells from being read as edits.
    addAllLinks();
    // On the first call the handles are empty, and disconnecting an empty handle has no effect.
    // Resetting them leaves no stale handle when the new entry is null.
    for (QMetaObject::Connection &connection : m_connections) {
        disconnect(connection);
        connection = QMetaObject::Connection();
    }
    if (!objectLib)
        return;
    m_connections[0] = connect(objectLib, &ObjectLib::linkAdded, this, &LinkLibSettingTable::linkAdded);
    m_connections[1] = connect(objectLib, &ObjectLib::linkRemoved, this, &LinkLibSettingTable::linkRemoved);
    // This connection is from the table to itself, yet it is renewed per entry. If the old one
    // were kept, each typed value would be handled once more after every switch.
    m_connections[2] = connect(this, &QTableWidget::itemChanged, this, &LinkLibSettingTable::itemChanged);
    m_connections[3] =
        connect(objectLib, &ObjectLib::linkModified, this, &LinkLibSettingTable::setLinkInformation);
}

void LinkLibSettingTable::addAllLinks()
{
    if (!m_objectLib)
        return;
    for (LinkLib *link : m_objectLib->linkLibs())
        linkAdded(m_objectLib, link);
}

LinkLib *LinkLibSettingTable::addNewLink()
{
    return m_objectLib ? m_objectLib->newLink() : nullptr;
}

QList<LinkLib *> LinkLibSettingTable::selectedLinks() const
{
    QList<LinkLib *> links;
    if (!m_objectLib || !selectionModel())
        return links;
    // There is one index per selected cell, so three selected cells in one row name the same
    // template three times; the contains test keeps it once.
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        LinkLib *link = m_objectLib->findLink(rowUuid(this, index.row()));
        if (link && !links.contains(link))
            links << link;
    }
    return links;
}

void LinkLibSettingTable::copySelected()
{
    if (!m_objectLib)
        return;
    for (LinkLib *link : selectedLinks())
        m_objectLib->copyLink(link);
}

void LinkLibSettingTable::removeSelected()
{
    if (!m_objectLib)
        return;
    // The list is complete before the first removal. Walking the live selection instead would go
    // wrong, since linkRemoved deletes rows and changes the selection.
    for (LinkLib *link : selectedLinks())
        m_objectLib->removeLink(link);
}

int LinkLibSettingTable::rowOfUuid(const QUuid &uuid) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (rowUuid(this, row) == uuid)
            return row;
    }
    return -1;
}

int LinkLibSettingTable::rowOfLink(const LinkLib *link) const
{
    return link ? rowOfUuid(link->uuid()) : -1;
}

LinkLib *LinkLibSettingTable::linkAtRow(int row) const
{
    return m_objectLib && row >= 0 && row < rowCount() ? m_objectLib->findLink(rowUuid(this, row)) : nullptr;
}

void LinkLibSettingTable::verticalConstructHeaderDoubleClicked(int) {}

void LinkLibSettingTable::setLinkInformation(LinkLib *linklib)
{
    // The rollback restores the earlier value instead of false, so a call nested in itemChanged or
    // linkAdded does not lower the caller's guard.
    QScopedValueRollback<bool> guard(m_updateGuard, true);
    const int row = rowOfLink(linklib);
    // The last column is filled last in linkAdded, so a missing item there means the row is not
    // complete yet. A null template gives row -1 and ends here too.
    if (row < 0 || !item(row, ColumnCount - 1))
        return;
    if (auto *combo = qobject_cast<QComboBox *>(cellWidget(row, TypeColumn)))
        combo->setCurrentIndex(linklib->linkType());
    for (int column = FirstValueColumn; column < ColumnCount; ++column) {
        // Column 1 shows setting 0 and column 7 setting 6. Six significant digits turn 1234.5678
        // into "1234.57"; only the display is shortened, the template keeps its value.
        const QString text = QString::number(linklib->getSetting(column - FirstValueColumn), 'g', 6);
        if (item(row, column)->text() != text)
            item(row, column)->setText(text);
    }
}

void LinkLibSettingTable::linkAdded(ObjectLib *, LinkLib *linklib)
{
    if (!linklib)
        return;
    QScopedValueRollback<bool> guard(m_updateGuard, true);
    const int row = rowCount();
    insertRow(row);
    auto *header = new QTableWidgetItem;
    // The header must be set before setLinkInformation runs below, which finds the row through it.
    header->setData(Qt::UserRole, linklib->uuid().toRfc4122());
    setVerticalHeaderItem(row, header);
    auto *combo = new QComboBox;
    for (int type = 0; type < LinkLib::LinkTypeCount; ++type)
        combo->addItem(QIcon(), LinkLib::linkTypeLabel(type), QString());
    // The combo box carries the uuid itself, so its slot needs no row lookup and stays right when
    // rows above are removed.
    combo->setProperty("uuid", Utils::uuidToText(linklib->uuid()));
    combo->setCurrentIndex(0);
    setCellWidget(row, TypeColumn, combo);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LinkLibSettingTable::itemComboBoxChanged);
    for (int column = FirstValueColumn; column < ColumnCount; ++column)
        setItem(row, column, new QTableWidgetItem);
    setLinkInformation(linklib);
}

void LinkLibSettingTable::linkRemoved(ObjectLib *, QUuid uuid)
{
    const int row = rowOfUuid(uuid);
    if (row >= 0) {
        QScopedValueRollback<bool> guard(m_updateGuard, true);
        removeRow(row);
    }
}

void LinkLibSettingTable::itemChanged(QTableWidgetItem *item)
{
    if (m_updateGuard || !item)
        return;
    // Stays raised for the whole edit: writing a setting can lead back to setLinkInformation,
    // whose setText calls emit itemChanged again.
    QScopedValueRollback<bool> guard(m_updateGuard, true);
    // The construct's link table reads typed text the same way.
    const TypedCellEdit edit(this, item);
    if (edit.kind() != TypedCellEdit::Kind::Number) {
        setLinkInformation(linkAtRow(item->row())); // the stored value again
        return;
    }
    // With Anchor X of one row and Offset of another selected, typing 5 sets setting 0 of the
    // first template and setting 6 of the second.
    for (QTableWidgetItem *cell : edit.cells())
        applyValue(cell, edit.number());
}

void LinkLibSettingTable::applyValue(QTableWidgetItem *item, double value)
{
    if (!item)
        return;
    LinkLib *link = linkAtRow(item->row());
    if (!link)
        return;
    const int column = item->column();
    if (column >= FirstValueColumn && column < ColumnCount)
        link->setSetting(column - FirstValueColumn, value);
    // Written back from the template, so the cell shows what was stored and in the table's number
    // format, not the text as typed.
    setLinkInformation(link);
}

void LinkLibSettingTable::itemComboBoxChanged(int index)
{
    if (m_updateGuard || !m_objectLib)
        return;
    QScopedValueRollback<bool> guard(m_updateGuard, true);
    // sender() is set only while a signal is being delivered; a plain call of this slot finds null
    // and changes nothing.
    const QObject *combo = sender();
    if (!combo)
        return;
    if (LinkLib *link = m_objectLib->findLink(Utils::textToUuid(combo->property("uuid").toString())))
        link->setLinkType(LinkLib::linkTypeFromIndex(index));
}
