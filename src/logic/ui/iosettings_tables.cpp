// The five datablock and cell tables of the IO editor: columns, rebuilds,
// information and value writers, in-cell widgets and their handlers, add
// and remove buttons.
#include "core/utils.h"
#include "io/io.h"
#include "io/iocommon.h"
#include "io/ui/iotablebuilder.h"
#include "logic/ui/iosettings.h"
#include "ui_iosettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSet>

namespace {

// Rows, uuid roles and in-cell widgets come from the builder that the IO
// entry editor of the library uses too.
constexpr int kIoTablesDatablockRole = IoTableBuilder::DatablockRole; // datablock uuid text
constexpr int kIoTablesCellRole = IoTableBuilder::CellRole;           // cell uuid text

using IoTablesColumn = IoTableBuilder::Column;

void ioTablesSetColumns(QTableWidget *table, std::initializer_list<IoTablesColumn> columns)
{
    IoTableBuilder::setColumns(table, columns);
}

// Items of the datablock and topic tables carry a null cell uuid, since such a row stands for a
// whole datablock.
QTableWidgetItem *ioTablesItem(const QUuid &datablock, const QUuid &cell, Qt::Alignment alignment,
                               bool editable)
{
    return IoTableBuilder::item(datablock, cell, alignment, editable);
}

int ioTablesAppendRow(QTableWidget *table, const QUuid &datablock, const QUuid &cell)
{
    return IoTableBuilder::appendRow(table, datablock, cell);
}

// Keeps the leading rows whose header items already carry the uuids of
// the rows to show (datablocks[i], with cells[i] when cells are given) and
// removes the others, whose uuids are handed to dropped() first. A kept row
// keeps its items, in-cell widgets, selection and an open editor; the
// caller appends the rows from the returned count on. Rows are matched by
// identity, never reused for another datablock or cell.
template <typename Dropped>
int ioTablesKeepRows(QTableWidget *table, const QList<QUuid> &datablocks, const QList<QUuid> &cells,
                     Dropped dropped)
{
    // A row without a header item reads as empty text, so the lookup works without a null check at
    // each use.
    const auto textOf = [](const QTableWidgetItem *header, int role) {
        return header ? header->data(role).toString() : QString();
    };
    // With rows A, B, C and the new list A, C, row 0 matches and row 1 does not: one row is kept,
    // B and C are dropped, and the caller appends C again. With A, B, C, D all three rows stay and
    // only D is appended.
    int kept = 0;
    while (kept < table->rowCount() && kept < datablocks.size()) {
        const QTableWidgetItem *header = table->verticalHeaderItem(kept);
        if (textOf(header, kIoTablesDatablockRole) != Utils::uuidToText(datablocks.at(kept)))
            break;
        // Both lists are read at the same index, so cells, when given, must be as long as
        // datablocks. If a cell table has nothing to show, both are empty, the loop does not run
        // and all rows go.
        if (!cells.isEmpty() && textOf(header, kIoTablesCellRole) != Utils::uuidToText(cells.at(kept)))
            break;
        ++kept;
    }
    // This has to run before the row count shrinks: the uuids are read from header items that are
    // deleted with their rows, and the callers must forget the in-cell widgets that go with them.
    for (int row = kept; row < table->rowCount(); ++row) {
        const QTableWidgetItem *header = table->verticalHeaderItem(row);
        dropped(Utils::textToUuid(textOf(header, kIoTablesDatablockRole)),
                Utils::textToUuid(textOf(header, kIoTablesCellRole)));
    }
    table->setRowCount(kept);
    return kept;
}

QUuid ioTablesDatablockOf(const QTableWidgetItem *item)
{
    return IoTableBuilder::datablockOf(item);
}

QUuid ioTablesCellOf(const QTableWidgetItem *item)
{
    return IoTableBuilder::cellOf(item);
}

void ioTablesSetText(QTableWidget *table, int row, int column, const QString &text)
{
    IoTableBuilder::setText(table, row, column, text);
}

QComboBox *ioTablesFormatCombo()
{
    return IoTableBuilder::cellFormatCombo();
}

void ioTablesSelectData(QComboBox *combo, const QString &data)
{
    IoTableBuilder::selectData(combo, data);
}

QWidget *ioTablesCentred(QCheckBox *box)
{
    return IoTableBuilder::centred(box);
}

// Only the Boolean and integer formats have a text here. A missing value and every other format,
// Array3 among them, show as "0"; the tracking table reads the single numbers of a value itself.
QString ioTablesValueText(const IO::CellValue *value)
{
    if (!value)
        return QStringLiteral("0");
    switch (value->format) {
    case IOCommon::Bool:
        return value->boolValue ? QStringLiteral("1") : QStringLiteral("0");
    case IOCommon::Int16:
    case IOCommon::Int32:
        return QString::number(value->intValue);
    default:
        return QStringLiteral("0");
    }
}

// Sets a flag for the lifetime of a scope, restoring its value after.
class IoTablesUpdating
{
public:
    // Restoring the old value makes the guard nestable: rebuildDatablockWidget holds one while
    // setDatablockInformation takes another, and the end of the inner one leaves the flag set for
    // the rest of the rebuild.
    explicit IoTablesUpdating(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~IoTablesUpdating() { m_flag = m_was; }

private:
    bool &m_flag;
    bool m_was;
};

// Holds a table's painting while its rows are rebuilt.
class IoTablesFrozen
{
public:
    // Unlike the flag guard, this one does not remember the earlier state and always switches
    // painting on at its end, so two of them must not be nested on the same table.
    explicit IoTablesFrozen(QTableWidget *table) : m_table(table) { m_table->setUpdatesEnabled(false); }
    ~IoTablesFrozen() { m_table->setUpdatesEnabled(true); }

private:
    QTableWidget *m_table;
};

} // namespace

void IOSettings::setUpTables()
{
    // The position of a column is its index, and the rebuilds, writers and item handlers use these
    // indexes as plain numbers. Moving or inserting a column here means changing them all.
    ioTablesSetColumns(m_ui->datablockTableWidget,
                       {{"Address", 75}, {"Register", 75}, {"Type", 225}, {"Write", 75}});
    ioTablesSetColumns(m_ui->cellTableWidget,
                       {{"Name", 250}, {"Unit", 100}, {"Format", 150}, {"Value", 150}});
    ioTablesSetColumns(m_ui->topicTableWidget, {{"Topic", 300}, {"Write", 75}});
    ioTablesSetColumns(m_ui->variableTableWidget,
                       {{"Name", 250}, {"Unit", 100}, {"Filter", 250}, {"Format", 150}, {"Value", 100}});
    ioTablesSetColumns(m_ui->dataTrackingTableWidget, {{"Name", 250},
                                                       {"Id", 250},
                                                       {"X", 100},
                                                       {"Y", 100},
                                                       {"Z", 100},
                                                       {"P [X]", 100},
                                                       {"T [Y]", 100},
                                                       {"R [Z]", 100}});
    // itemChanged is also emitted when code sets a text, not just when a user edits a cell. The
    // handlers tell the two apart by m_updating, so code that writes to a table must hold the
    // flag.
    connect(m_ui->datablockTableWidget, &QTableWidget::itemChanged, this,
            &IOSettings::onDatablockItemChanged);
    connect(m_ui->cellTableWidget, &QTableWidget::itemChanged, this, &IOSettings::onCellItemChanged);
    connect(m_ui->topicTableWidget, &QTableWidget::itemChanged, this, &IOSettings::onTopicItemChanged);
    connect(m_ui->variableTableWidget, &QTableWidget::itemChanged, this, &IOSettings::onVariableItemChanged);
    connect(m_ui->dataTrackingTableWidget, &QTableWidget::itemChanged, this,
            &IOSettings::onTrackingItemChanged);
    connect(m_ui->datablockTableWidget, &QTableWidget::itemClicked, this,
            &IOSettings::onDatablockItemClicked);
    connect(m_ui->topicTableWidget, &QTableWidget::itemClicked, this, &IOSettings::onTopicItemClicked);
}

// Gives a null uuid when there is no device or it has no datablocks. The tracking rebuild and its
// add button both ask here, so they work on the same datablock.
QUuid IOSettings::trackingDatablock() const
{
    const QList<QUuid> datablocks = m_io ? m_io->getDatablocks() : QList<QUuid>();
    return datablocks.isEmpty() ? QUuid() : datablocks.first();
}

// --- rebuilds ---

void IOSettings::rebuildDatablockWidget()
{
    {
        // The guards live in an inner block, so the flag is back and this table paints again
        // before the cell table is rebuilt.
        IoTablesUpdating updating(m_updating);
        QTableWidget *table = m_ui->datablockTableWidget;
        IoTablesFrozen frozen(table);
        const QList<QUuid> datablocks = m_io ? m_io->getDatablocks() : QList<QUuid>();
        // Dropped rows take their combo and check box with them. Without the removal from the two
        // hashes, setDatablockInformation could find a pointer to a deleted widget.
        const int kept =
            ioTablesKeepRows(table, datablocks, {}, [this](const QUuid &datablock, const QUuid &) {
                m_typeCombos.remove(datablock);
                m_writeChecks.remove(datablock);
            });
        // Only the rows that are missing get built: with three datablocks and two rows kept,
        // mid(2) leaves just the third.
        for (const QUuid &datablock : datablocks.mid(kept)) {
            const int row = ioTablesAppendRow(table, datablock, QUuid());
            table->setItem(row, 0, ioTablesItem(datablock, QUuid(), Qt::AlignCenter, true));
            table->setItem(row, 1, ioTablesItem(datablock, QUuid(), Qt::AlignCenter, true));
            QComboBox *type = IoTableBuilder::registerTypeCombo();
            type->setCurrentIndex(0);
            type->setProperty("datablock-uuid", Utils::uuidToText(datablock));
            // The table takes ownership of the widget, so the hash below holds a plain pointer
            // that is good only as long as the row exists.
            table->setCellWidget(row, 2, type);
            m_typeCombos.insert(datablock, type);
            // The lambda captures the datablock's uuid and not the row number, because rows move
            // up when one before them is removed.
            connect(type, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    [this, type, datablock](int) {
                        if (!m_updating && m_io)
                            m_io->setDatablockInformation(IOCommon::ColType, type->currentData(), datablock,
                                                          true);
                    });
            auto *write = new QCheckBox;
            write->setProperty("datablock-uuid", Utils::uuidToText(datablock));
            // The widget in the table cell is a wrapper that centres the check box, so the box
            // itself is kept in the hash for setDatablockInformation to reach.
            table->setCellWidget(row, 3, ioTablesCentred(write));
            m_writeChecks.insert(datablock, write);
            // The clicked signal does not fire on setChecked, so a redraw of the box sends
            // nothing.
            connect(write, &QCheckBox::clicked, this, [this, write, datablock] {
                if (!m_updating && m_io)
                    m_io->setDatablockInformation(IOCommon::ColDoWrite, write->isChecked(), datablock, true);
            });
        }
        // The new items are still blank; this fills them along with the kept rows, before painting
        // resumes.
        setDatablockInformation();
    }
    // The selected datablock may be among those that came or went, so its cells are looked up
    // again.
    rebuildCellWidget();
}

void IOSettings::rebuildCellWidget()
{
    IoTablesUpdating updating(m_updating);
    QTableWidget *table = m_ui->cellTableWidget;
    IoTablesFrozen frozen(table);
    // Without a device the list is empty, which clears the table; the information writers simply
    // return in that case.
    const QList<QUuid> cells = m_io ? m_io->getCells(m_selectedDatablock) : QList<QUuid>();
    // All cells shown belong to the selected datablock, so its uuid is repeated once per cell to
    // match the two lists. After another datablock is selected, row 0 already differs and the
    // whole table is built anew.
    const int kept =
        ioTablesKeepRows(table, QVector<QUuid>(cells.size(), m_selectedDatablock).toList(), cells,
                         [this](const QUuid &, const QUuid &cell) { m_cellFormatCombos.remove(cell); });
    for (const QUuid &cell : cells.mid(kept)) {
        // The handler below needs the datablock this row was made for. Reading m_selectedDatablock
        // when the signal arrives would give whichever one is selected by then.
        const QUuid datablock = m_selectedDatablock;
        const int row = ioTablesAppendRow(table, datablock, cell);
        table->setItem(row, 0, ioTablesItem(datablock, cell, Qt::AlignLeft | Qt::AlignVCenter, true));
        table->setItem(row, 1, ioTablesItem(datablock, cell, Qt::AlignLeft | Qt::AlignVCenter, true));
        QComboBox *format = ioTablesFormatCombo();
        format->setProperty("datablock-uuid", Utils::uuidToText(datablock));
        format->setProperty("cell-uuid", Utils::uuidToText(cell));
        table->setCellWidget(row, 2, format);
        // The same cell can also have a combo in the variable table; each table keeps its own hash
        // so that dropping a row in one leaves the other's entry alone.
        m_cellFormatCombos.insert(cell, format);
        connect(format, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this, format, datablock, cell](int) {
                    if (!m_updating && m_io)
                        m_io->setCellInformation(IOCommon::ColFormat, format->currentData(), datablock, cell,
                                                 true);
                });
        table->setItem(row, 3, ioTablesItem(datablock, cell, Qt::AlignCenter, true));
    }
    setCellInformation();
}

// Lists the same datablocks as the datablock table, but shows each as a topic with a write box.
// The boxes have their own hash because one datablock has a row in both tables.
void IOSettings::rebuildTopicWidget()
{
    {
        IoTablesUpdating updating(m_updating);
        QTableWidget *table = m_ui->topicTableWidget;
        IoTablesFrozen frozen(table);
        const QList<QUuid> datablocks = m_io ? m_io->getDatablocks() : QList<QUuid>();
        const int kept =
            ioTablesKeepRows(table, datablocks, {}, [this](const QUuid &datablock, const QUuid &) {
                m_topicChecks.remove(datablock);
            });
        for (const QUuid &datablock : datablocks.mid(kept)) {
            const int row = ioTablesAppendRow(table, datablock, QUuid());
            table->setItem(row, 0, ioTablesItem(datablock, QUuid(), Qt::AlignCenter, true));
            auto *write = new QCheckBox;
            write->setProperty("topic-uuid", Utils::uuidToText(datablock));
            table->setCellWidget(row, 1, ioTablesCentred(write));
            m_topicChecks.insert(datablock, write);
            connect(write, &QCheckBox::clicked, this, [this, write, datablock] {
                if (!m_updating && m_io)
                    m_io->setDatablockInformation(IOCommon::ColDoWrite, write->isChecked(), datablock, true);
            });
        }
        setTopicInformation();
    }
    // Called outside the block for the same reason as in rebuildDatablockWidget: the variable
    // table takes its own guards.
    rebuildVariableWidget();
}

void IOSettings::rebuildVariableWidget()
{
    IoTablesUpdating updating(m_updating);
    QTableWidget *table = m_ui->variableTableWidget;
    IoTablesFrozen frozen(table);
    const QList<QUuid> cells = m_io ? m_io->getCells(m_selectedDatablock) : QList<QUuid>();
    const int kept =
        ioTablesKeepRows(table, QVector<QUuid>(cells.size(), m_selectedDatablock).toList(), cells,
                         [this](const QUuid &, const QUuid &cell) { m_variableFormatCombos.remove(cell); });
    for (const QUuid &cell : cells.mid(kept)) {
        const QUuid datablock = m_selectedDatablock;
        const int row = ioTablesAppendRow(table, datablock, cell);
        // Name and unit are aligned left, the filter in column 2 is centred.
        for (int c = 0; c < 3; ++c)
            table->setItem(row, c,
                           ioTablesItem(datablock, cell,
                                        c == 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter, true));
        QComboBox *format = ioTablesFormatCombo();
        format->setProperty("datablock-uuid", Utils::uuidToText(datablock));
        format->setProperty("cell-uuid", Utils::uuidToText(cell));
        // The filter column pushes format and value one place to the right of where the cell table
        // has them: 3 and 4 instead of 2 and 3.
        table->setCellWidget(row, 3, format);
        m_variableFormatCombos.insert(cell, format);
        connect(format, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this, format, datablock, cell](int) {
                    if (!m_updating && m_io)
                        m_io->setCellInformation(IOCommon::ColFormat, format->currentData(), datablock, cell,
                                                 true);
                });
        table->setItem(row, 4, ioTablesItem(datablock, cell, Qt::AlignCenter, true));
    }
    setVariableInformation();
}

void IOSettings::rebuildDataTrackingWidget()
{
    IoTablesUpdating updating(m_updating);
    QTableWidget *table = m_ui->dataTrackingTableWidget;
    IoTablesFrozen frozen(table);
    // The tracking table always shows the first datablock; the selection of
    // the Modbus and MQTT groups stays.
    const QUuid datablock = trackingDatablock();
    const QList<QUuid> cells = m_io ? m_io->getCells(datablock) : QList<QUuid>();
    // This table has no in-cell widgets, so there is nothing to forget when a row is dropped.
    const int kept = ioTablesKeepRows(table, QVector<QUuid>(cells.size(), datablock).toList(), cells,
                                      [](const QUuid &, const QUuid &) {});
    for (const QUuid &cell : cells.mid(kept)) {
        const int row = ioTablesAppendRow(table, datablock, cell);
        for (int c = 0; c < 8; ++c)
            table->setItem(row, c,
                           ioTablesItem(datablock, cell,
                                        c < 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter, true));
    }
    // Fills the name, the id and the six numbers, since the items made above are blank.
    setDataTrackingInformation();
}

// --- information writers ---

void IOSettings::setDatablockInformation()
{
    if (!m_io)
        return;
    IoTablesUpdating updating(m_updating);
    QTableWidget *table = m_ui->datablockTableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The uuid stored in the item says which datablock the row stands for. Each rebuild puts
        // an item in column 0, so that one is there to be asked.
        const QUuid datablock = ioTablesDatablockOf(table->item(row, 0));
        ioTablesSetText(
            table, row, 0,
            QString::number(m_io->getDatablockInformation(IOCommon::ColAddress, datablock).toInt()));
        ioTablesSetText(
            table, row, 1,
            QString::number(m_io->getDatablockInformation(IOCommon::ColRegister, datablock).toInt()));
        // The hash gives null for a uuid it does not know, in which case the row has no box to
        // set.
        if (QCheckBox *write = m_writeChecks.value(datablock))
            write->setChecked(m_io->getDatablockInformation(IOCommon::ColDoWrite, datablock).toBool());
        ioTablesSelectData(m_typeCombos.value(datablock),
                           m_io->getDatablockInformation(IOCommon::ColType, datablock).toString());
    }
}

void IOSettings::setTopicInformation()
{
    if (!m_io)
        return;
    IoTablesUpdating updating(m_updating);
    QTableWidget *table = m_ui->topicTableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QUuid datablock = ioTablesDatablockOf(table->item(row, 0));
        ioTablesSetText(table, row, 0,
                        m_io->getDatablockInformation(IOCommon::ColTopic, datablock).toString());
        // Shows the same write setting as the box in the datablock table, so a change made in
        // either one appears in both after a refresh.
        if (QCheckBox *write = m_topicChecks.value(datablock))
            write->setChecked(m_io->getDatablockInformation(IOCommon::ColDoWrite, datablock).toBool());
    }
}

// Uses m_io without a check, so callers must make sure that it is set. Given name, unit and filter
// as cellColumns, table column 2 receives the filter; the format goes to the combo and the value
// is left to the value writers.
void IOSettings::writeCellRows(QTableWidget *table, const QList<int> &cellColumns,
                               const QHash<QUuid, QComboBox *> &formatCombos)
{
    IoTablesUpdating updating(m_updating);
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        const QUuid datablock = ioTablesDatablockOf(item);
        const QUuid cell = ioTablesCellOf(item);
        for (int column = 0; column < cellColumns.size(); ++column)
            ioTablesSetText(table, row, column,
                            m_io->getCellInformation(cellColumns.at(column), datablock, cell).toString());
        ioTablesSelectData(formatCombos.value(cell),
                           m_io->getCellInformation(IOCommon::ColFormat, datablock, cell).toString());
    }
}

void IOSettings::setCellInformation()
{
    if (!m_io)
        return;
    writeCellRows(m_ui->cellTableWidget, {IOCommon::ColName, IOCommon::ColUnit}, m_cellFormatCombos);
    // Writing the values as well means that a newly added row does not stay blank until the next
    // statusUpdate.
    setCellValue();
}

void IOSettings::setVariableInformation()
{
    if (!m_io)
        return;
    writeCellRows(m_ui->variableTableWidget, {IOCommon::ColName, IOCommon::ColUnit, IOCommon::ColFilter},
                  m_variableFormatCombos);
    // As for the cell table, the value column is brought up to date together with the texts.
    setVariableValue();
}

void IOSettings::setDataTrackingInformation()
{
    if (!m_io)
        return;
    {
        IoTablesUpdating updating(m_updating);
        QTableWidget *table = m_ui->dataTrackingTableWidget;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem *item = table->item(row, 0);
            const QUuid datablock = ioTablesDatablockOf(item);
            const QUuid cell = ioTablesCellOf(item);
            ioTablesSetText(table, row, 0,
                            m_io->getCellInformation(IOCommon::ColName, datablock, cell).toString());
            ioTablesSetText(table, row, 1,
                            m_io->getCellInformation(IOCommon::ColFilter, datablock, cell).toString());
            // The format is compared as text because that is how the mirror's value is read here.
            // An Array3 cell hides columns 5 to 7, leaving X, Y and Z of the six numbers.
            const bool array3 = m_io->getCellInformation(IOCommon::ColFormat, datablock, cell).toString() ==
                                IOCommon::cellFormatToString(IOCommon::Array3);
            for (int c = 5; c < 8; ++c)
                table->setColumnHidden(c, array3);
        }
    }
    setDataTrackingValues();
}

// --- value writers ---

void IOSettings::setCellValue()
{
    if (!m_io)
        return;
    IoTablesUpdating updating(m_updating);
    QTableWidget *table = m_ui->cellTableWidget;
    // The value is looked up by the cell's uuid alone, and a cell without a value shows "0".
    for (int row = 0; row < table->rowCount(); ++row)
        ioTablesSetText(table, row, 3,
                        ioTablesValueText(m_io->cellValue(ioTablesCellOf(table->item(row, 0)))));
}

void IOSettings::setVariableValue()
{
    if (!m_io)
        return;
    IoTablesUpdating updating(m_updating);
    // Runs on each statusUpdate next to setCellValue; the value sits in column 4 here.
    QTableWidget *table = m_ui->variableTableWidget;
    for (int row = 0; row < table->rowCount(); ++row)
        ioTablesSetText(table, row, 4,
                        ioTablesValueText(m_io->cellValue(ioTablesCellOf(table->item(row, 0)))));
}

void IOSettings::setDataTrackingValues()
{
    if (!m_io)
        return;
    IoTablesUpdating updating(m_updating);
    QTableWidget *table = m_ui->dataTrackingTableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const IO::CellValue *value = m_io->cellValue(ioTablesCellOf(table->item(row, 0)));
        // Number i goes to column 2 + i: 0 to 2 fill X, Y and Z, and 3 to 5 fill columns 5 to 7,
        // which are written even while hidden. A cell without a value shows six zeros.
        for (int i = 0; i < 6; ++i)
            ioTablesSetText(table, row, 2 + i, QString::number(value ? value->values[size_t(i)] : 0));
    }
}

// --- item handlers ---

void IOSettings::onDatablockItemChanged(QTableWidgetItem *item)
{
    // Columns 2 and 3 hold widgets with handlers of their own, so only address and register are
    // taken here.
    if (m_updating || !m_io || !item || item->column() > 1)
        return;
    // The device may answer the setter with a signal that redraws the tables straight away; the
    // flag keeps those writes from coming back as further edits.
    IoTablesUpdating updating(m_updating);
    bool isNumber = false;
    // The text is read as a floating-point number and then cut to an integer, so "12.7" is sent as
    // 12. Text that is no number, such as "abc", makes the table show the stored values again.
    const double number = item->text().trimmed().toDouble(&isNumber);
    if (!isNumber) {
        setDatablockInformation();
        return;
    }
    const int column = item->column() == 0 ? IOCommon::ColAddress : IOCommon::ColRegister;
    m_io->setDatablockInformation(column, int(number), ioTablesDatablockOf(item), true);
}

void IOSettings::onCellItemChanged(QTableWidgetItem *item)
{
    // Format has its own combo handler and the value in column 3 is not an editable setting, so
    // just name and unit are sent.
    if (m_updating || !m_io || !item || item->column() > 1)
        return;
    IoTablesUpdating updating(m_updating);
    const int column = item->column() == 0 ? IOCommon::ColName : IOCommon::ColUnit;
    m_io->setCellInformation(column, item->text(), ioTablesDatablockOf(item), ioTablesCellOf(item), true);
}

void IOSettings::onTopicItemChanged(QTableWidgetItem *item)
{
    // Column 1 is the write box, which sends its state through its own lambda.
    if (m_updating || !m_io || !item || item->column() != 0)
        return;
    IoTablesUpdating updating(m_updating);
    m_io->setDatablockInformation(IOCommon::ColTopic, item->text(), ioTablesDatablockOf(item), true);
}

void IOSettings::onVariableItemChanged(QTableWidgetItem *item)
{
    if (m_updating || !m_io || !item || item->column() > 2)
        return;
    IoTablesUpdating updating(m_updating);
    // Indexed by table column, in the same order as the list in setVariableInformation. The column
    // test above keeps the index within these three entries.
    static const int columns[] = {IOCommon::ColName, IOCommon::ColUnit, IOCommon::ColFilter};
    m_io->setCellInformation(columns[item->column()], item->text(), ioTablesDatablockOf(item),
                             ioTablesCellOf(item), true);
}

void IOSettings::onTrackingItemChanged(QTableWidgetItem *item)
{
    // The column headed "Id" stores its text as the cell's filter, matching what
    // setDataTrackingInformation reads into it. The columns from X on show live numbers and send
    // nothing.
    if (m_updating || !m_io || !item || item->column() > 1)
        return;
    IoTablesUpdating updating(m_updating);
    const int column = item->column() == 0 ? IOCommon::ColName : IOCommon::ColFilter;
    m_io->setCellInformation(column, item->text(), ioTablesDatablockOf(item), ioTablesCellOf(item), true);
}

void IOSettings::onDatablockItemClicked(QTableWidgetItem *item)
{
    if (!item)
        return;
    // The topic table sets the same selection, and addCell puts new cells into whichever datablock
    // was clicked last.
    m_selectedDatablock = ioTablesDatablockOf(item);
    rebuildCellWidget();
}

void IOSettings::onTopicItemClicked(QTableWidgetItem *item)
{
    if (!item || item->column() != 0)
        return;
    // The variables listed are the cells of the clicked topic's datablock, so the table has to be
    // rebuilt for the new selection.
    m_selectedDatablock = ioTablesDatablockOf(item);
    rebuildVariableWidget();
}

// --- add and remove ---

void IOSettings::addDatablock()
{
    // No row is added here; it appears when the device emits datablockAdded and the tables are
    // rebuilt.
    if (m_io)
        m_io->newDatablock(true);
}

void IOSettings::addCell()
{
    // The new cell goes into the selected datablock, and its row comes with the cellAdded signal.
    if (m_io)
        m_io->newCell(m_selectedDatablock, true);
}

void IOSettings::removeDatablocksOf(QTableWidget *table)
{
    if (!m_io)
        return;
    // The uuids are collected before anything is removed, because a removal may lead to a rebuild
    // that deletes the very items being read.
    QList<QUuid> datablocks;
    for (const QTableWidgetItem *item : table->selectedItems()) {
        const QUuid datablock = ioTablesDatablockOf(item);
        // The selection lists single items, so a row with address and register selected yields its
        // datablock twice; the test keeps it from being removed twice.
        if (!datablock.isNull() && !datablocks.contains(datablock))
            datablocks << datablock;
    }
    for (const QUuid &datablock : datablocks) {
        IoTablesUpdating updating(m_updating);
        m_io->removeDatablock(datablock, true);
    }
}

void IOSettings::removeCellsOf(QTableWidget *table)
{
    if (!m_io)
        return;
    // A cell is removed by datablock and cell uuid together, so the pair is collected, again
    // before the first removal.
    QList<QPair<QUuid, QUuid>> cells;
    for (const QTableWidgetItem *item : table->selectedItems()) {
        const QPair<QUuid, QUuid> cell(ioTablesDatablockOf(item), ioTablesCellOf(item));
        // An item without a cell uuid names no cell and is passed over; several selected items of
        // one row count once.
        if (!cell.second.isNull() && !cells.contains(cell))
            cells << cell;
    }
    for (const auto &cell : cells) {
        IoTablesUpdating updating(m_updating);
        m_io->removeCell(cell.first, cell.second, true);
    }
}

void IOSettings::removeDatablock()
{
    removeDatablocksOf(m_ui->datablockTableWidget);
}

void IOSettings::removeCell()
{
    removeCellsOf(m_ui->cellTableWidget);
}

void IOSettings::on_addDatablockButton_clicked()
{
    addDatablock();
}

void IOSettings::on_removeDatablockButton_clicked()
{
    removeDatablock();
}

void IOSettings::on_addCellButton_clicked()
{
    addCell();
}

void IOSettings::on_removeCellButton_clicked()
{
    removeCell();
}

void IOSettings::on_addTopicFilterButton_clicked()
{
    // A topic is a datablock as far as the device is concerned, so both groups share the same
    // request.
    addDatablock();
}

void IOSettings::on_removeTopicFilterButton_clicked()
{
    removeDatablocksOf(m_ui->topicTableWidget);
}

void IOSettings::on_addVariableButton_clicked()
{
    // A variable is a cell of the selected datablock, so the cell table's request serves here too.
    addCell();
}

void IOSettings::on_removeVariableButton_clicked()
{
    removeCellsOf(m_ui->variableTableWidget);
}

void IOSettings::on_addDataTrackingButton_clicked()
{
    // New tracking cells go into the first datablock, the one this table shows, and not into the
    // one selected in the other groups.
    if (m_io)
        m_io->newCell(trackingDatablock(), true);
}

void IOSettings::on_removeDataTrckingButton_clicked()
{
    // The uuids come from the selected items themselves, so the selected datablock plays no part
    // in this removal.
    removeCellsOf(m_ui->dataTrackingTableWidget);
}
