/*
 * Shows the datablocks and cells of one IO entry as editable tables and writes each edit straight
 * back into the entry. Work runs in two steps: a rebuild method lays out rows and widgets for the
 * entry's uuids, then a fill method reads the values into them, so a fill relies on the rows
 * already being there. Two flags steer this: m_busy keeps the table handlers from taking the
 * editor's own changes for edits, and m_deferring turns the rebuilds asked for during a removal
 * into marks that are worked off once at the end. Handlers take their uuids from the row or
 * widget, not from the row number.
 */
#include "iolibsettings.h"

#include "core/utils.h"
#include "io/iocommon.h"
#include "io/ui/iotablebuilder.h"
#include "motion/library/iolib.h"
#include "ui_iolibsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>

#include <climits>
#include <cmath>

namespace {

constexpr Qt::Alignment kCentred = Qt::AlignCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

// The protocols in the order of the chooser (2 stands before 1).
constexpr int kProtocols[] = {IOCommon::Modbus,
                              IOCommon::ModbusControlTechniques,
                              IOCommon::ModbusRegCorrection,
                              IOCommon::Mqtt,
                              IOCommon::Pozyx,
                              IOCommon::MprPsn,
                              IOCommon::MprDk,
                              IOCommon::MprK};

// Holds a busy flag set for a scope and puts the former state back, so
// that nested rebuilds do not clear it early.
class BusyScope
{
public:
    // The former state is copied in the initialiser list, before the body sets the flag. Copied
    // any later it would read true, and the destructor would leave the flag set for good.
    explicit BusyScope(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~BusyScope() { m_flag = m_was; }

private:
    bool &m_flag;
    bool m_was;
};

// Column 0 holds an item in all five tables, while other columns may hold a widget instead, so
// this item is the one to read a row's uuids from.
QTableWidgetItem *rowKey(QTableWidget *table, int row)
{
    return table->item(row, 0);
}

} // namespace

IOLibSettings::IOLibSettings(QWidget *parent) : LibEditorFrame(parent), ui(new Ui::IOLibSettings)
{
    // setupUi also connects the on_<object>_<signal> slots by name. A slot and its widget must
    // therefore be renamed together, or the control loses its handler without a compile error.
    ui->setupUi(this);
    IoTableBuilder::setColumns(ui->datablockTableWidget,
                               {{"Address", 75}, {"Register", 75}, {"Type", 225}, {"Write", 75}});
    IoTableBuilder::setColumns(ui->cellTableWidget, {{"Name", 250}, {"Unit", 100}, {"Format", 150}});
    IoTableBuilder::setColumns(ui->topicTableWidget, {{"Topic", 300}, {"Write", 75}});
    IoTableBuilder::setColumns(ui->variableTableWidget,
                               {{"Name", 250}, {"Unit", 100}, {"Filter", 250}, {"Format", 150}});
    IoTableBuilder::setColumns(ui->dataTrackingTableWidget, {{"Name", 250}, {"Id", 250}});
    // The label is only for display. The item data holds the protocol string, which
    // refreshOwnFields searches for and on_protocolComboBox_activated stores.
    for (const int protocol : kProtocols)
        ui->protocolComboBox->addItem(IOCommon::protocolLabel(protocol),
                                      IOCommon::protocolToString(protocol));

    // Both click handlers set the same m_selected, but each rebuilds only the table of cells that
    // belongs to its own group.
    connect(ui->datablockTableWidget, &QTableWidget::itemClicked, this, [this](QTableWidgetItem *item) {
        m_selected = IoTableBuilder::datablockOf(item);
        rebuildCellWidget();
    });
    connect(ui->topicTableWidget, &QTableWidget::itemClicked, this, [this](QTableWidgetItem *item) {
        m_selected = IoTableBuilder::datablockOf(item);
        rebuildVariableWidget();
    });
    // QTableWidget emits itemChanged for changes made by code as well as for those typed by the
    // operator. That is why the fills run under a BusyScope and the five handlers below return
    // while m_busy is set.
    connect(ui->datablockTableWidget, &QTableWidget::itemChanged, this, &IOLibSettings::datablockItemChanged);
    connect(ui->cellTableWidget, &QTableWidget::itemChanged, this, &IOLibSettings::cellItemChanged);
    connect(ui->topicTableWidget, &QTableWidget::itemChanged, this, &IOLibSettings::topicItemChanged);
    connect(ui->variableTableWidget, &QTableWidget::itemChanged, this, &IOLibSettings::variableItemChanged);
    connect(ui->dataTrackingTableWidget, &QTableWidget::itemChanged, this,
            &IOLibSettings::dataTrackingItemChanged);
}

IOLibSettings::~IOLibSettings()
{
    delete ui;
}

// Null when nothing is bound or the entry is of another kind. The slots and lambdas call this at
// the time of the event instead of capturing the entry, so they act on the entry bound then.
IOLib *IOLibSettings::io() const
{
    return qobject_cast<IOLib *>(entry());
}

void IOLibSettings::setLib(IOLib *entry)
{
    // The former entry's list signals must be cut first, otherwise its changes would go on
    // rebuilding tables that now show another entry, and binding the same entry twice would run
    // each rebuild twice.
    for (const QMetaObject::Connection &connection : qAsConst(m_listConnections))
        disconnect(connection);
    m_listConnections.clear();
    bindEntry(entry);
    if (!entry)
        return;
    // The datablock signals need no link to the cell and variable tables, because
    // rebuildDatablockWidget and rebuildTopicWidget end by rebuilding those. The cell signals go
    // to the three tables that list cells. Direct slots run in the order of connection, which
    // endDeferring follows too.
    m_listConnections
        << connect(entry, &IOLib::datablockAdded, this, &IOLibSettings::rebuildDatablockWidget)
        << connect(entry, &IOLib::datablockRemoved, this, &IOLibSettings::rebuildDatablockWidget)
        << connect(entry, &IOLib::datablockAdded, this, &IOLibSettings::rebuildTopicWidget)
        << connect(entry, &IOLib::datablockRemoved, this, &IOLibSettings::rebuildTopicWidget)
        << connect(entry, &IOLib::cellAdded, this, &IOLibSettings::rebuildCellWidget)
        << connect(entry, &IOLib::cellRemoved, this, &IOLibSettings::rebuildCellWidget)
        << connect(entry, &IOLib::cellAdded, this, &IOLibSettings::rebuildVariableWidget)
        << connect(entry, &IOLib::cellRemoved, this, &IOLibSettings::rebuildVariableWidget)
        << connect(entry, &IOLib::datablockAdded, this, &IOLibSettings::rebuildDataTrackingWidget)
        << connect(entry, &IOLib::datablockRemoved, this, &IOLibSettings::rebuildDataTrackingWidget)
        << connect(entry, &IOLib::cellAdded, this, &IOLibSettings::rebuildDataTrackingWidget)
        << connect(entry, &IOLib::cellRemoved, this, &IOLibSettings::rebuildDataTrackingWidget);
    // Three calls build all five tables, since the first brings the cell table with it and the
    // second the variable table.
    rebuildDatablockWidget();
    rebuildTopicWidget();
    rebuildDataTrackingWidget();
    refreshValues();
}

void IOLibSettings::refreshOwnFields(bool locked)
{
    IOLib *shown = io();
    if (!shown)
        return;
    showText(ui->deviceIP, shown->getSetting(0).toString(), locked);
    showText(ui->devicePort, QString::number(shown->getSetting(1).toInt()), locked);
    // findData gives -1 for a protocol string that is not in the list, and qMax turns that into
    // index 0, the first of kProtocols. This changes only the display: setCurrentIndex does not
    // emit activated, so the entry keeps its string.
    const int protocol = ui->protocolComboBox->findData(shown->getSetting(2).toString(), Qt::UserRole,
                                                        Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->protocolComboBox->setCurrentIndex(qMax(0, protocol));
    // Only the visibility follows the protocol. The tables of the hidden groups are rebuilt and
    // filled like the others, so nothing has to be built when a group appears.
    ui->modbusProtocolBox->setVisible(shown->isModbus());
    ui->mqttProtocolBox->setVisible(shown->isMqtt());
    ui->dataTrackingProtocolBox->setVisible(shown->isTracking());
}

// Repairs m_selected as well as returning it. With datablocks A, B and C and B selected, B stays
// for as long as it is listed; once B is gone the result is A, and with an empty list or no entry
// it is a null uuid. A uuid left from a formerly bound entry is replaced in the same way.
QUuid IOLibSettings::currentSelection()
{
    IOLib *shown = io();
    const QList<QUuid> datablocks = shown ? shown->datablockUuids() : QList<QUuid>();
    if (!datablocks.contains(m_selected))
        m_selected = datablocks.isEmpty() ? QUuid() : datablocks.first();
    return m_selected;
}

// Asked first by each rebuild method; true means that the caller must return without touching its
// table. The bits are combined, so a table asked for ten times is still marked once.
bool IOLibSettings::deferred(Table table)
{
    if (!m_deferring)
        return false;
    m_dirtyTables |= table;
    return true;
}

// Does not nest: a second call before endDeferring would drop the marks gathered so far.
void IOLibSettings::beginDeferring()
{
    m_deferring = true;
    m_dirtyTables = 0;
}

void IOLibSettings::endDeferring()
{
    // Must be cleared before the rebuilds below, which would otherwise only mark themselves again
    // and return.
    m_deferring = false;
    // Removing a datablock that has cells marks 8, 16 and 4 through the cell signals and 1, 2 and
    // 4 through the datablock signal, 31 in all. The else branches then skip the cell and variable
    // tables, which their parent tables rebuild, so each table is built once. Removing cells alone
    // gives 28, and the cell, variable and tracking tables are rebuilt directly.
    const int dirty = m_dirtyTables;
    m_dirtyTables = 0;
    // In the order the entry's signals run them; the datablock and topic
    // tables rebuild their cell and variable tables too.
    if (dirty & DatablockTable)
        rebuildDatablockWidget();
    else if (dirty & CellTable)
        rebuildCellWidget();
    if (dirty & TopicTable)
        rebuildTopicWidget();
    else if (dirty & VariableTable)
        rebuildVariableWidget();
    if (dirty & DataTrackingTable)
        rebuildDataTrackingWidget();
}

// --- Fields -----------------------------------------------------------------

void IOLibSettings::on_deviceIP_editingFinished()
{
    // The entry decides whether the text is acceptable. On false the field is set back to the
    // stored value, so a refused text does not stay on screen.
    if (io() && !io()->setSetting(0, ui->deviceIP->text()))
        showText(ui->deviceIP, io()->getSetting(0).toString(), io()->isLocked());
}

// The raw text is handed over without conversion here. Only the display goes through toInt, which
// shows 0 for a stored value that is no number.
void IOLibSettings::on_devicePort_editingFinished()
{
    if (io() && !io()->setSetting(1, ui->devicePort->text()))
        showText(ui->devicePort, QString::number(io()->getSetting(1).toInt()), io()->isLocked());
}

// The text argument is the label, so it is ignored in favour of the item data, the form in which
// the protocol is stored.
void IOLibSettings::on_protocolComboBox_activated(const QString &)
{
    if (!io() || m_busy || isRefreshing())
        return;
    io()->setSetting(2, ui->protocolComboBox->currentData().toString());
}

// --- Rebuilds ---------------------------------------------------------------

void IOLibSettings::rebuildDatablockWidget()
{
    if (deferred(DatablockTable))
        return;
    BusyScope busy(m_busy);
    QTableWidget *table = ui->datablockTableWidget;
    // Dropping the rows also disposes of their items and cell widgets, so the hashes must be
    // emptied in the same step or they would keep pointers to widgets that are gone.
    table->setRowCount(0);
    m_typeCombos.clear();
    m_datablockWrites.clear();
    const QList<QUuid> datablocks = io() ? io()->datablockUuids() : QList<QUuid>();
    for (const QUuid &datablock : datablocks) {
        const int row = IoTableBuilder::appendRow(table, datablock);
        table->setItem(row, 0, IoTableBuilder::item(datablock, QUuid(), kCentred, true));
        table->setItem(row, 1, IoTableBuilder::item(datablock, QUuid(), kCentred, true));
        QComboBox *type = IoTableBuilder::registerTypeCombo();
        IoTableBuilder::setUuidProperty(type, "datablock-uuid", datablock);
        // Set before the connection is made, so that this starting index is not written into the
        // entry as a type. The stored type is selected later by setDatablockInformation.
        type->setCurrentIndex(0);
        // An index of -1 means that the combo box has no current item, and there is then no type
        // to store.
        connect(type, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, type](int index) {
            if (io() && index >= 0)
                io()->setDatablockInformation(IOCommon::ColType, type->itemData(index),
                                              IoTableBuilder::uuidProperty(type, "datablock-uuid"));
        });
        table->setCellWidget(row, 2, type);
        auto *write = new QCheckBox;
        IoTableBuilder::setUuidProperty(write, "datablock-uuid", datablock);
        // clicked comes only from the operator, whereas toggled would also follow setChecked, and
        // filling the table would then write into the entry.
        connect(write, &QCheckBox::clicked, this, [this, write](bool checked) {
            if (io())
                io()->setDatablockInformation(IOCommon::ColDoWrite, checked,
                                              IoTableBuilder::uuidProperty(write, "datablock-uuid"));
        });
        table->setCellWidget(row, 3, IoTableBuilder::centred(write));
        // The fill step finds both widgets here by datablock, whatever widget centred() has put
        // into the table cell.
        m_typeCombos.insert(datablock, type);
        m_datablockWrites.insert(datablock, write);
    }
    // The values need the rows and hashes made above. The cell table comes last because the new
    // list of datablocks may have moved the selection.
    setDatablockInformation();
    rebuildCellWidget();
}

void IOLibSettings::rebuildTopicWidget()
{
    if (deferred(TopicTable))
        return;
    BusyScope busy(m_busy);
    QTableWidget *table = ui->topicTableWidget;
    table->setRowCount(0);
    m_topicWrites.clear();
    const QList<QUuid> datablocks = io() ? io()->datablockUuids() : QList<QUuid>();
    for (const QUuid &datablock : datablocks) {
        const int row = IoTableBuilder::appendRow(table, datablock);
        table->setItem(row, 0, IoTableBuilder::item(datablock, QUuid(), kCentred, true));
        auto *write = new QCheckBox;
        // The uuid under "topic-uuid" is that of a datablock: a topic row is another view of the
        // same datablocks, with ColTopic in place of address, register and type.
        IoTableBuilder::setUuidProperty(write, "topic-uuid", datablock);
        connect(write, &QCheckBox::clicked, this, [this, write](bool checked) {
            if (io())
                io()->setDatablockInformation(IOCommon::ColDoWrite, checked,
                                              IoTableBuilder::uuidProperty(write, "topic-uuid"));
        });
        table->setCellWidget(row, 1, IoTableBuilder::centred(write));
        m_topicWrites.insert(datablock, write);
    }
    setTopicInformation();
    rebuildVariableWidget();
}

// The combo box carries both uuids because setCellInformation needs the pair. As in the datablock
// table, the first index is set before connecting so that it is not stored.
QComboBox *IOLibSettings::formatCombo(const QUuid &datablock, const QUuid &cell)
{
    QComboBox *format = IoTableBuilder::cellFormatCombo();
    IoTableBuilder::setUuidProperty(format, "datablock-uuid", datablock);
    IoTableBuilder::setUuidProperty(format, "cell-uuid", cell);
    format->setCurrentIndex(0);
    connect(format, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, format](int index) {
        if (io() && index >= 0)
            io()->setCellInformation(IOCommon::ColFormat, format->itemData(index),
                                     IoTableBuilder::uuidProperty(format, "datablock-uuid"),
                                     IoTableBuilder::uuidProperty(format, "cell-uuid"));
    });
    return format;
}

// Takes no BusyScope itself, so the caller must hold one. With withFormat set, formats must not be
// null; the data tracking table passes null and has no format column. A null datablock gives an
// empty table.
void IOLibSettings::buildCellRows(QTableWidget *table, const QUuid &datablock, bool withFilter,
                                  bool withFormat, QHash<QUuid, QComboBox *> *formats)
{
    table->setRowCount(0);
    if (formats)
        formats->clear();
    const QList<QUuid> cells = io() && !datablock.isNull() ? io()->cellUuids(datablock) : QList<QUuid>();
    for (const QUuid &cell : cells) {
        const int row = IoTableBuilder::appendRow(table, datablock, cell);
        // Counts the columns because the filter is optional: with it the format lands in column 3
        // (variable table), without it in column 2 (cell table).
        int column = 0;
        table->setItem(row, column++, IoTableBuilder::item(datablock, cell, kLeft, true));
        table->setItem(row, column++, IoTableBuilder::item(datablock, cell, kLeft, true));
        if (withFilter)
            table->setItem(row, column++, IoTableBuilder::item(datablock, cell, kCentred, true));
        if (withFormat) {
            QComboBox *format = formatCombo(datablock, cell);
            table->setCellWidget(row, column, format);
            formats->insert(cell, format);
        }
    }
}

void IOLibSettings::rebuildCellWidget()
{
    if (deferred(CellTable))
        return;
    BusyScope busy(m_busy);
    // currentSelection() is asked at each rebuild, so a selected datablock that has been removed
    // is replaced before its cells are listed.
    buildCellRows(ui->cellTableWidget, currentSelection(), false, true, &m_cellFormats);
    setCellInformation();
}

void IOLibSettings::rebuildVariableWidget()
{
    if (deferred(VariableTable))
        return;
    BusyScope busy(m_busy);
    buildCellRows(ui->variableTableWidget, currentSelection(), true, true, &m_variableFormats);
    setVariableInformation();
}

void IOLibSettings::rebuildDataTrackingWidget()
{
    if (deferred(DataTrackingTable))
        return;
    BusyScope busy(m_busy);
    const QList<QUuid> datablocks = io() ? io()->datablockUuids() : QList<QUuid>();
    // The first datablock, for this table only: the selection stays.
    buildCellRows(ui->dataTrackingTableWidget, datablocks.isEmpty() ? QUuid() : datablocks.first(), false,
                  false, nullptr);
    setDataTrackingInformation();
}

// --- Filling ----------------------------------------------------------------

void IOLibSettings::setDatablockInformation()
{
    IOLib *shown = io();
    if (!shown)
        return;
    BusyScope busy(m_busy);
    QTableWidget *table = ui->datablockTableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The uuid comes from the row itself, so a value reaches the right row whatever the order
        // of the entry's list is now.
        const QUuid datablock = IoTableBuilder::datablockOf(rowKey(table, row));
        IoTableBuilder::setText(
            table, row, 0,
            QString::number(shown->getDatablockInformation(IOCommon::ColAddress, datablock).toInt()));
        IoTableBuilder::setText(
            table, row, 1,
            QString::number(shown->getDatablockInformation(IOCommon::ColRegister, datablock).toInt()));
        // value() gives null for a datablock that has no check box in the hash, hence the test
        // before use.
        if (QCheckBox *write = m_datablockWrites.value(datablock))
            write->setChecked(shown->getDatablockInformation(IOCommon::ColDoWrite, datablock).toBool());
        IoTableBuilder::selectData(m_typeCombos.value(datablock),
                                   shown->getDatablockInformation(IOCommon::ColType, datablock).toString());
    }
}

void IOLibSettings::setTopicInformation()
{
    IOLib *shown = io();
    if (!shown)
        return;
    BusyScope busy(m_busy);
    QTableWidget *table = ui->topicTableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QUuid datablock = IoTableBuilder::datablockOf(rowKey(table, row));
        IoTableBuilder::setText(table, row, 0,
                                shown->getDatablockInformation(IOCommon::ColTopic, datablock).toString());
        if (QCheckBox *write = m_topicWrites.value(datablock))
            write->setChecked(shown->getDatablockInformation(IOCommon::ColDoWrite, datablock).toBool());
    }
}

// Serves the cell and the variable table, which differ only in the filter column. The format combo
// box is found by cell uuid, so its column, 2 or 3, does not matter here.
void IOLibSettings::fillCells(QTableWidget *table, const QHash<QUuid, QComboBox *> &formats, bool withFilter)
{
    IOLib *shown = io();
    if (!shown)
        return;
    BusyScope busy(m_busy);
    for (int row = 0; row < table->rowCount(); ++row) {
        const QUuid datablock = IoTableBuilder::datablockOf(rowKey(table, row));
        const QUuid cell = IoTableBuilder::cellOf(rowKey(table, row));
        const auto value = [&](int column) {
            return shown->getCellInformation(column, datablock, cell).toString();
        };
        IoTableBuilder::setText(table, row, 0, value(IOCommon::ColName));
        IoTableBuilder::setText(table, row, 1, value(IOCommon::ColUnit));
        if (withFilter)
            IoTableBuilder::setText(table, row, 2, value(IOCommon::ColFilter));
        IoTableBuilder::selectData(formats.value(cell), value(IOCommon::ColFormat));
    }
}

void IOLibSettings::setCellInformation()
{
    fillCells(ui->cellTableWidget, m_cellFormats, false);
}

void IOLibSettings::setVariableInformation()
{
    fillCells(ui->variableTableWidget, m_variableFormats, true);
}

void IOLibSettings::setDataTrackingInformation()
{
    IOLib *shown = io();
    if (!shown)
        return;
    BusyScope busy(m_busy);
    QTableWidget *table = ui->dataTrackingTableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QUuid datablock = IoTableBuilder::datablockOf(rowKey(table, row));
        const QUuid cell = IoTableBuilder::cellOf(rowKey(table, row));
        IoTableBuilder::setText(table, row, 0,
                                shown->getCellInformation(IOCommon::ColName, datablock, cell).toString());
        // The Id column shows the cell's ColFilter value, the same one that the variable table
        // shows as Filter, and dataTrackingItemChanged writes it back there.
        IoTableBuilder::setText(table, row, 1,
                                shown->getCellInformation(IOCommon::ColFilter, datablock, cell).toString());
    }
}

// --- Edits in the tables ----------------------------------------------------

void IOLibSettings::datablockItemChanged(QTableWidgetItem *item)
{
    // Columns 2 and 3 hold the type combo box and the write check box, which store their values
    // through their own connections.
    if (m_busy || !io() || item->column() > 1)
        return;
    BusyScope busy(m_busy);
    bool ok = false;
    const double number = item->text().toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::fabs(number) > double(INT_MAX)) {
        setDatablockInformation(); // the stored number again
        return;
    }
    // A fractional number is kept as the nearest whole one.
    io()->setDatablockInformation(item->column() == 0 ? IOCommon::ColAddress : IOCommon::ColRegister,
                                  qRound(number), IoTableBuilder::datablockOf(item));
}

void IOLibSettings::cellItemChanged(QTableWidgetItem *item)
{
    if (m_busy || !io() || item->column() > 1)
        return;
    // Held while the entry takes the value, so that a table change made in answer to it is not
    // handled as a further edit. The uuids come from the item and not from m_selected, so the edit
    // goes to the cell shown in that row.
    BusyScope busy(m_busy);
    io()->setCellInformation(item->column() == 0 ? IOCommon::ColName : IOCommon::ColUnit, item->text(),
                             IoTableBuilder::datablockOf(item), IoTableBuilder::cellOf(item));
}

void IOLibSettings::topicItemChanged(QTableWidgetItem *item)
{
    if (m_busy || !io() || item->column() != 0)
        return;
    BusyScope busy(m_busy);
    io()->setDatablockInformation(IOCommon::ColTopic, item->text(), IoTableBuilder::datablockOf(item));
}

void IOLibSettings::variableItemChanged(QTableWidgetItem *item)
{
    if (m_busy || !io() || item->column() > 2)
        return;
    // Indexed by table column, so the order must match the variable table's columns and the check
    // above must keep the index at 2 or below. Column 3 is the format combo box, which stores its
    // own value.
    static constexpr int kColumns[] = {IOCommon::ColName, IOCommon::ColUnit, IOCommon::ColFilter};
    BusyScope busy(m_busy);
    io()->setCellInformation(kColumns[item->column()], item->text(), IoTableBuilder::datablockOf(item),
                             IoTableBuilder::cellOf(item));
}

void IOLibSettings::dataTrackingItemChanged(QTableWidgetItem *item)
{
    if (m_busy || !io() || item->column() > 1)
        return;
    BusyScope busy(m_busy);
    io()->setCellInformation(item->column() == 0 ? IOCommon::ColName : IOCommon::ColFilter, item->text(),
                             IoTableBuilder::datablockOf(item), IoTableBuilder::cellOf(item));
}

// --- Adding and removing ----------------------------------------------------

void IOLibSettings::addDatablock()
{
    // No rebuild is called here: the entry's datablockAdded signal runs the three rebuilds
    // connected in setLib.
    if (io())
        io()->addDatablock();
}

void IOLibSettings::addCell()
{
    // The call to currentSelection() must come before the use of m_selected, because it replaces a
    // selection that the entry no longer holds. Without any datablock the uuid is null and no cell
    // is added.
    if (io() && !currentSelection().isNull())
        io()->addCell(m_selected);
}

void IOLibSettings::removeDatablocksOf(QTableWidget *table)
{
    if (!io())
        return;
    // The uuids are copied out before the first removal, because the items do not outlive a
    // rebuild. selectedItems() lists items and not rows, so a row with two selected items puts its
    // uuid in the list twice.
    QList<QUuid> datablocks;
    {
        BusyScope busy(m_busy);
        const QList<QTableWidgetItem *> items = table->selectedItems();
        for (const QTableWidgetItem *item : items)
            datablocks << IoTableBuilder::datablockOf(item);
    }
    // From here to endDeferring the entry's signals only set marks. Removing three datablocks thus
    // leads to one rebuild of each table instead of one for each signal.
    beginDeferring();
    for (const QUuid &datablock : qAsConst(datablocks)) {
        BusyScope busy(m_busy);
        // The entry is asked for again in each turn, since a removal emits signals to which other
        // code may react.
        if (io())
            io()->removeDatablock(datablock);
    }
    endDeferring();
}

void IOLibSettings::removeCellsOf(QTableWidget *table)
{
    if (!io())
        return;
    QList<QUuid> cells;
    QUuid datablock;
    {
        BusyScope busy(m_busy);
        const QList<QTableWidgetItem *> items = table->selectedItems();
        for (const QTableWidgetItem *item : items) {
            cells << IoTableBuilder::cellOf(item);
            // One datablock is enough for all the cells, because buildCellRows fills a table from
            // a single datablock. With nothing selected it stays null, but the loop below then has
            // no cell to remove.
            datablock = IoTableBuilder::datablockOf(item);
        }
    }
    beginDeferring();
    for (const QUuid &cell : qAsConst(cells)) {
        BusyScope busy(m_busy);
        if (io())
            io()->removeCell(datablock, cell);
    }
    // Called after the loop's BusyScope has ended; the rebuilds set the flag for themselves.
    endDeferring();
}

void IOLibSettings::removeDatablock()
{
    removeDatablocksOf(ui->datablockTableWidget);
}

void IOLibSettings::removeCell()
{
    removeCellsOf(ui->cellTableWidget);
}

void IOLibSettings::on_addDatablockButton_clicked()
{
    addDatablock();
}

void IOLibSettings::on_removeDatablockButton_clicked()
{
    removeDatablock();
}

void IOLibSettings::on_addCellButton_clicked()
{
    addCell();
}

void IOLibSettings::on_removeCellButton_clicked()
{
    removeCell();
}

void IOLibSettings::on_addTopicFilterButton_clicked()
{
    // Adding a topic is adding a datablock, so both groups show the new row, each in its own form.
    addDatablock();
}

void IOLibSettings::on_removeTopicFilterButton_clicked()
{
    // The table is passed on because the selection is read from the one the operator works in; the
    // datablock table has a selection of its own.
    removeDatablocksOf(ui->topicTableWidget);
}

void IOLibSettings::on_addVariableButton_clicked()
{
    addCell();
}

void IOLibSettings::on_removeVariableButton_clicked()
{
    removeCellsOf(ui->variableTableWidget);
}

void IOLibSettings::on_addDataTrackingButton_clicked()
{
    addCell();
}

void IOLibSettings::on_removeDataTrckingButton_clicked()
{
    // The tracking rows carry the first datablock's uuid, so the removal goes there even when
    // m_selected is another datablock.
    removeCellsOf(ui->dataTrackingTableWidget);
}
