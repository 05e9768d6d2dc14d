#pragma once

#include "core/ui/tablewidget.h"
#include "rowindex.h"
#include "statustablecells.h"

#include <QIcon>
#include <QItemSelectionModel>
#include <QList>
#include <QUuid>

class Items;
class QLineEdit;
class WindowConfig;

// The base of the status tables: one row per object of a front-end mirror,
// its row header naming the object (StatusTableCells), an index from object
// to row, and what every such table does the same way: binding, rebuilding
// after a reorder, reordering by a drag of a row header, the header clicks,
// row removal, key events and reading typed numbers.
//
// A reorder this table asked for (a header drag) already shows in the view,
// so the container's echo of it leaves the rows alone; any other reorder
// rebuilds every row in the container's order.
//
// Thread: GUI thread only.
class StatusTable : public TableWidget
{
    Q_OBJECT
public:
    // Who handles key events: the window that holds the table (left
    // unaccepted) or the view itself.
    enum class Keys { ToWindow, Own };

    // movableRows: a drag of a row header asks the container to reorder
    // (requestReorder).
    StatusTable(const QString &tableName, bool movableRows, Keys keys, QWidget *parent);

    // Appends one row per object of the container, in its order.
    virtual void fillRows() = 0;

    int selectedCellCount() const;
    bool readNumber(QLineEdit *edit, double &out, const QString &fieldName);

    bool isRebuilding() const { return rebuilding; }
    // Full rebuilds of the rows since construction (benchmarks).
    int rebuildCount() const { return m_rebuilds; }
    const RowIndex &rowIndex() const { return m_index; }

signals:
    void openUuid(QUuid uuid);
    // Why an operation on the selection did not go out (the window shows
    // it in itself).
    void notice(QString text);

public slots:
    void sectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    // A click on a column header (the row argument is the section): clears
    // the selection.
    void headerClicked(int row);
    // A double-click on a row header: openRow for a real row.
    void headerDoubleClicked(int row);

protected:
    // Binds once: window configuration (saved widths, when given),
    // container, theme, rows. False without a container.
    bool bindItems(Items *newItems, bool dark, WindowConfig *windowConfig);
    // The container reordered its list.
    void rebuildAfterReorder();
    // Asks the container to move the object of a logical row (header drag).
    virtual void requestReorder(int row, int from, int to);
    // What a double-click on the header of an existing row opens.
    virtual void openRow(int row);

    // The header of a row, or null (no container, no such row, no header).
    const QTableWidgetItem *rowHeader(int row) const;
    template <class T> T *objectAtRow(int row, T *(Items::*find)(const QUuid &) const) const
    {
        const QTableWidgetItem *header = rowHeader(row);
        return header ? (items->*find)(StatusTableCells::uuidOf(header->data(StatusTableCells::UuidRole)))
                      : nullptr;
    }
    // The reorder of a header drag, for requestReorder.
    template <class T>
    void reorderRow(int row, int from, int to, T *(Items::*find)(const QUuid &) const,
                    void (Items::*reorder)(T *, int, int, bool))
    {
        T *object = objectAtRow(row, find);
        if (!object)
            return;
        (items->*reorder)(object, from, to, true);
        reorderedHere = true;
    }
    // The objects of the selected cells, in selection order: one per cell,
    // or each once when distinct.
    template <class T, class AtRow> QList<T *> selectedObjects(AtRow atRow, bool distinct) const
    {
        QList<T *> objects;
        for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
            T *object = atRow(index.row());
            if (object && (!distinct || !objects.contains(object)))
                objects.append(object);
        }
        return objects;
    }

    // Appends a row for the object (and link) and indexes it.
    int appendObjectRow(const QUuid &uuid, const QUuid &linkUuid, const StatusTableCells::Column *columns,
                        int count);
    int rowOfKey(const QByteArray &key) { return m_index.find(key); }
    // Removes the row of the object (of the link, on link rows), if any.
    void removeRowOf(const QUuid &uuid, const QUuid &linkUuid = QUuid());
    // Rows were removed behind the index's back.
    void reindex() { m_index.rebuild(); }

    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    // A click (or drag) over cells none of which can be selected (a
    // device's position or status) selects the first selectable cell of
    // each of those rows (the name), so any cell of a row selects its
    // object; anything else as the view does.
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;

    Items *items = nullptr;
    bool darkTheme = false;

private:
    const Keys m_keys;
    QIcon rowIcon;
    bool rebuilding = false;
    bool reorderedHere = false;
    RowIndex m_index;
    int m_rebuilds = 0;
};
