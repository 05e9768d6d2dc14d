/*
 * Creates the items, combo boxes and check box holders of IO tables and stores the uuids that tie
 * them to a datablock and a cell. The uuids travel as text: item() and setUuidProperty() write
 * them; datablockOf(), cellOf() and uuidProperty() turn them back, giving a null uuid for a null
 * pointer. Nothing is kept between calls, and the widgets returned have no parent until the caller
 * places them.
 */
#include "io/ui/iotablebuilder.h"

#include "core/utils.h"
#include "io/iocommon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QTableWidget>
#include <QVariant>

namespace {

// The order here is the order in the combo box, so the first entry is what selectData() falls back
// to: Bool here, HoldingRegister below.
constexpr int kCellFormats[] = {IOCommon::Bool, IOCommon::Int16, IOCommon::Int32, IOCommon::Array3,
                                IOCommon::Array6};
constexpr int kRegisterTypes[] = {IOCommon::HoldingRegister, IOCommon::InputRegister};

} // namespace

void IoTableBuilder::setColumns(QTableWidget *table, std::initializer_list<Column> columns)
{
    table->setColumnCount(int(columns.size()));
    int c = 0;
    for (const Column &column : columns) {
        table->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(column.title)));
        table->setColumnWidth(c, column.width);
        ++c;
    }
}

QTableWidgetItem *IoTableBuilder::item(const QUuid &datablock, const QUuid &cell, Qt::Alignment alignment,
                                       bool editable)
{
    auto *made = new QTableWidgetItem;
    made->setData(DatablockRole, Utils::uuidToText(datablock));
    if (!cell.isNull())
        made->setData(CellRole, Utils::uuidToText(cell));
    made->setTextAlignment(int(alignment));
    if (!editable)
        made->setFlags(made->flags() & ~Qt::ItemIsEditable);
    return made;
}

int IoTableBuilder::appendRow(QTableWidget *table, const QUuid &datablock, const QUuid &cell)
{
    // The count before the insert is the new row's index: with 3 rows, the new one is row 3.
    const int row = table->rowCount();
    table->insertRow(row);
    table->setVerticalHeaderItem(row, item(datablock, cell, Qt::AlignCenter, false));
    return row;
}

QUuid IoTableBuilder::datablockOf(const QTableWidgetItem *item)
{
    return item ? Utils::textToUuid(item->data(DatablockRole).toString()) : QUuid();
}

QUuid IoTableBuilder::cellOf(const QTableWidgetItem *item)
{
    return item ? Utils::textToUuid(item->data(CellRole).toString()) : QUuid();
}

QUuid IoTableBuilder::uuidProperty(const QObject *widget, const char *property)
{
    return widget ? Utils::textToUuid(widget->property(property).toString()) : QUuid();
}

void IoTableBuilder::setUuidProperty(QObject *widget, const char *property, const QUuid &uuid)
{
    widget->setProperty(property, Utils::uuidToText(uuid));
}

QComboBox *IoTableBuilder::registerTypeCombo()
{
    auto *combo = new QComboBox;
    for (const int type : kRegisterTypes)
        combo->addItem(IOCommon::registerTypeLabel(type), IOCommon::registerTypeToString(type));
    return combo;
}

QComboBox *IoTableBuilder::cellFormatCombo()
{
    auto *combo = new QComboBox;
    for (const int format : kCellFormats)
        combo->addItem(IOCommon::cellFormatLabel(format), IOCommon::cellFormatToString(format));
    return combo;
}

void IoTableBuilder::selectData(QComboBox *combo, const QString &data)
{
    // findData() gives -1 for unknown data, which would clear the selection; qMax turns it into 0.
    if (combo)
        combo->setCurrentIndex(qMax(0, combo->findData(data)));
}

QWidget *IoTableBuilder::centred(QCheckBox *box)
{
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    // addWidget() makes the holder the box's parent, so the box is deleted with it.
    layout->addWidget(box);
    return holder;
}

void IoTableBuilder::setText(QTableWidget *table, int row, int column, const QString &text)
{
    // item() is null where no item was ever set, for example under a cell widget; such a cell is
    // left alone.
    QTableWidgetItem *cell = table->item(row, column);
    if (cell && cell->text() != text)
        cell->setText(text);
}
