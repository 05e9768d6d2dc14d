#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <Qt>

#include <initializer_list>

class QCheckBox;
class QComboBox;
class QObject;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

// Builds the rows of the datablock and cell tables of the IO editors (the
// IO settings editor of a show and the IO entry editor of the library), so
// that both carry a row's identity alike:
//
// - the row's header item (no text) and every item of the row hold the
//   datablock uuid in DatablockRole and, in tables of cells, the cell uuid
//   in CellRole, as Utils::uuidToText (Base64 of the 16 bytes);
// - a widget placed in a cell carries the same texts as the dynamic
//   properties "datablock-uuid", "cell-uuid" and "topic-uuid";
// - a register type combo box lists IOCommon's two types and a cell format
//   combo box all five formats (label as text, key as Qt::UserRole data), so
//   that a 3D or 6D cell shows its own label and is never rewritten as a
//   bit by the mere display;
// - a check box sits centred in a plain holder widget without margins; the
//   holder is the cell widget.
//
// Thread: GUI thread only.
class IoTableBuilder
{
public:
    static constexpr int DatablockRole = Qt::UserRole; // datablock uuid text
    static constexpr int CellRole = Qt::UserRole + 1;  // cell uuid text

    struct Column
    {
        const char *title;
        int width; // pixels
    };

    // Replaces the table's columns with these header texts and widths.
    static void setColumns(QTableWidget *table, std::initializer_list<Column> columns);

    // An item carrying the uuids (a null cell sets no CellRole).
    static QTableWidgetItem *item(const QUuid &datablock, const QUuid &cell, Qt::Alignment alignment,
                                  bool editable);
    // Appends a row with its header item; returns the row.
    static int appendRow(QTableWidget *table, const QUuid &datablock, const QUuid &cell = QUuid());

    static QUuid datablockOf(const QTableWidgetItem *item);
    static QUuid cellOf(const QTableWidgetItem *item);
    // The uuid a widget carries in one of the properties above.
    static QUuid uuidProperty(const QObject *widget, const char *property);
    static void setUuidProperty(QObject *widget, const char *property, const QUuid &uuid);

    // The two register types and the five cell formats, label and key.
    static QComboBox *registerTypeCombo();
    static QComboBox *cellFormatCombo();
    // Selects the item whose data is `data`, else the first item.
    static void selectData(QComboBox *combo, const QString &data);
    // The check box's cell widget: a holder centring it without margins.
    static QWidget *centred(QCheckBox *box);
    // Writes a text into an item only when it differs.
    static void setText(QTableWidget *table, int row, int column, const QString &text);
};
