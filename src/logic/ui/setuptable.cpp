/*
 * Ties table rows to objects by uuid instead of row number: appendObjectRow stores the uuid's
 * bytes in the vertical header item, and lookup, removal and selection read them back through
 * rowOf and uuidOfRow. A caller can keep a uuid while rows come and go, whereas a row number holds
 * only until the next insertion or removal. The static helpers need no table and work on their
 * arguments alone.
 */
#include "logic/ui/setuptable.h"

#include <QHeaderView>
#include <QItemSelectionModel>

// Outside any namespace, as the resource's function is global.
static void initLogicSetupResource()
{
    Q_INIT_RESOURCE(logicsetup);
}

SetupTable::SetupTable(const QList<Column> &columns, QWidget *parent) : QTableWidget(parent)
{
    setColumnCount(columns.size());
    for (int c = 0; c < columns.size(); ++c) {
        setHorizontalHeaderItem(c, new QTableWidgetItem(columns.at(c).title));
        setColumnWidth(c, columns.at(c).width);
    }
}

SetupTable::~SetupTable() = default;

QIcon SetupTable::settingsIcon()
{
    // The function-local static registers the resource once, before the first icon is loaded; a
    // resource linked in from a static library is not found without this.
    static const bool registered = [] {
        initLogicSetupResource();
        return true;
    }();
    Q_UNUSED(registered)
    return QIcon(QStringLiteral(":/images/settings.png"));
}

int SetupTable::rowOf(const QUuid &uuid) const
{
    const QByteArray bytes = uuid.toRfc4122();
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem *head = verticalHeaderItem(row);
        if (head && head->data(Qt::UserRole).toByteArray() == bytes)
            return row;
    }
    return -1;
}

QUuid SetupTable::uuidOfRow(int row) const
{
    const QTableWidgetItem *head = row >= 0 && row < rowCount() ? verticalHeaderItem(row) : nullptr;
    return head ? QUuid::fromRfc4122(head->data(Qt::UserRole).toByteArray()) : QUuid();
}

int SetupTable::appendObjectRow(const QUuid &uuid, int extraSelectable)
{
    const int row = rowCount();
    insertRow(row);
    auto *head = new QTableWidgetItem;
    head->setData(Qt::DecorationRole, settingsIcon());
    head->setData(Qt::UserRole, uuid.toRfc4122());
    setVerticalHeaderItem(row, head);
    for (int c = 0; c < columnCount(); ++c) {
        auto *cell = new QTableWidgetItem;
        Qt::ItemFlags flags = cell->flags() & ~Qt::ItemIsEditable;
        // With extraSelectable 2, for example, column 1 loses its selectable flag and column 2
        // keeps it.
        if ((c == m_statusColumn || c == m_statusColumn + 1) && c != extraSelectable)
            flags &= ~Qt::ItemIsSelectable;
        cell->setFlags(flags);
        if (c == NameColumn)
            cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setItem(row, c, cell);
    }
    return row;
}

void SetupTable::removeObjectRow(const QUuid &uuid)
{
    const int row = rowOf(uuid);
    if (row >= 0)
        removeRow(row);
}

void SetupTable::removeAllRows()
{
    while (rowCount() > 0)
        removeRow(0);
}

QList<QUuid> SetupTable::selectedObjectUuids() const
{
    QList<QUuid> uuids;
    if (!selectionModel())
        return uuids;
    // Several selected cells of one row give several indexes, so repeated uuids are dropped here.
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        const QUuid uuid = uuidOfRow(index.row());
        if (!uuid.isNull() && !uuids.contains(uuid))
            uuids.append(uuid);
    }
    return uuids;
}

void SetupTable::setCellText(int row, int column, const QString &text)
{
    if (QTableWidgetItem *cell = row >= 0 ? item(row, column) : nullptr)
        cell->setText(text);
}

QUuid SetupTable::steppedUuid(const QList<QUuid> &order, const QUuid &remembered, int offset)
{
    if (remembered.isNull() || order.isEmpty())
        return QUuid();
    // indexOf gives -1 for a uuid that has left the list; qMax turns that into 0, so +1 then opens
    // the second entry.
    const int position = qMax(0, order.indexOf(remembered));
    const int count = order.size();
    // The remainder of a negative number is negative in C++, hence the added count: position 0,
    // offset -1 and count 3 give -1, then 2, the last entry.
    return order.at(((position + offset) % count + count) % count);
}

QString SetupTable::switchStatusText(bool active, bool activeTriggered, const QTime &activeTime,
                                     bool deactiveTriggered, const QTime &deactiveTime)
{
    QString text = active ? QStringLiteral("ON ") : QStringLiteral("OFF ");
    const bool triggered = active ? activeTriggered : deactiveTriggered;
    const QTime &time = active ? activeTime : deactiveTime;
    // Without a recorded, valid time the text keeps its trailing space.
    if (triggered && time.isValid())
        text += QStringLiteral("at ") + time.toString(QStringLiteral("HH:mm:ss"));
    return text;
}
