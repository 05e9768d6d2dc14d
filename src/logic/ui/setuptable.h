#pragma once

#include <QIcon>
#include <QList>
#include <QPair>
#include <QString>
#include <QTableWidget>
#include <QTime>
#include <QUuid>

// The common part of the object list tables of the setup windows (IO
// devices, actions, indicators, buttons): one row per object, found only by
// the object's uuid that the row's vertical header item carries (16-byte
// RFC 4122 form under Qt::UserRole, with the settings icon and no text).
// Cells are read-only; the Name cell is left-aligned and selectable, the
// Status cell and the cell after it are not selectable.
//
// Column widths are fixed at construction and never stored.
//
// Thread: the GUI thread.
class SetupTable : public QTableWidget
{
    Q_OBJECT
public:
    struct Column
    {
        QString title;
        int width;
    };

    SetupTable(const QList<Column> &columns, QWidget *parent);
    ~SetupTable() override;

    static constexpr int NameColumn = 0;
    static constexpr int StatusColumn = 1;

    // The row whose header carries uuid (the first from the top), or -1.
    int rowOf(const QUuid &uuid) const;
    // The uuid a row's header carries; null for a row out of range.
    QUuid uuidOfRow(int row) const;
    // Appends the row of an object; extraSelectable: a column past the
    // Status one whose cells stay selectable (-1 for none). Returns its row.
    int appendObjectRow(const QUuid &uuid, int extraSelectable = -1);
    // Removes the row that carries uuid; nothing when there is none.
    void removeObjectRow(const QUuid &uuid);
    // Removes every row (the header's moved sections go with them).
    void removeAllRows();
    // The uuids of the rows of the selected indexes, in the order the
    // selection model gives them, each once.
    QList<QUuid> selectedObjectUuids() const;
    // Writes a cell's text; nothing for a row or cell that does not exist.
    void setCellText(int row, int column, const QString &text);

    // The object to open from `remembered` by offset (+1 next, -1 previous)
    // in `order`, wrapping at both ends. A remembered uuid no longer in the
    // list counts as position 0. Null when nothing is remembered or the
    // list is empty.
    static QUuid steppedUuid(const QList<QUuid> &order, const QUuid &remembered, int offset);
    // "ON " or "OFF ", followed by "at " and the time of the switch that
    // gave the present state when that switch was recorded ("HH:mm:ss").
    static QString switchStatusText(bool active, bool activeTriggered, const QTime &activeTime,
                                    bool deactiveTriggered, const QTime &deactiveTime);
    // The icon at the head of every row.
    static QIcon settingsIcon();

    // Writes the Status cell of an object with the switch accessors of
    // actions, indicators and buttons, when its text changed; nothing for
    // an object without a row.
    template <typename T> void writeSwitchStatus(const T *object)
    {
        const int row = object ? rowOf(object->getUuid()) : -1;
        if (row < 0)
            return;
        const QString text =
            switchStatusText(object->isActive(), object->isActiveTriggered(), object->getActiveTime(),
                             object->isDeactiveTriggered(), object->getDeactiveTime());
        if (item(row, StatusColumn) && item(row, StatusColumn)->text() != text)
            setCellText(row, StatusColumn, text);
    }
    // steppedUuid over the uuids of objects, in their container's order.
    template <typename T>
    static QUuid steppedObjectUuid(const QList<T *> &objects, const QUuid &remembered, int offset)
    {
        QList<QUuid> order;
        for (const T *object : objects)
            order << object->getUuid();
        return steppedUuid(order, remembered, offset);
    }
    // The objects of the selected rows that find (uuid -> T*, null when
    // unknown) knows, each once, in selection order.
    template <typename T, typename Find> QList<T *> selectedOf(Find find) const
    {
        QList<T *> objects;
        for (const QUuid &uuid : selectedObjectUuids())
            if (T *object = find(uuid))
                objects << object;
        return objects;
    }

private:
    int m_statusColumn = StatusColumn;
};
