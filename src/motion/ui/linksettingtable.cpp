/*
 * Edits the links of one construct in a table, with a device and a type combo box in each row and
 * numbers in the cells after them. Row headers and combo boxes carry the link's uuid, and the link
 * is looked up in the construct again at each use. User edits become calls on the construct, whose
 * signals come back to write the row. Such writes make the widgets signal as well, so
 * m_updateGuard is held during them and the edit slots return while it is set. Until
 * setConstruct() has supplied a construct, adding, copying and removing do nothing.
 */
#include "linksettingtable.h"

#include "core/ui/typedcelledit.h"
#include "core/utils.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/link.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStandardItemModel>

#include <cmath>

namespace {
// The dynamic property in which both combo boxes of a row keep their link's uuid text;
// linkOfSender() reads it back.
const char *const kLinkUuidProperty = "uuid";
const int kLinkTypeCount = 8;
} // namespace

LinkSettingTable::LinkSettingTable(QWidget *parent) : QTableWidget(parent)
{
    const QStringList headers{
        QStringLiteral("Device"),     QStringLiteral("Link Type"),  QStringLiteral("Anchor X"),
        QStringLiteral("Anchor Y"),   QStringLiteral("Anchor Z"),   QStringLiteral("EndPoint X"),
        QStringLiteral("EndPoint Y"), QStringLiteral("EndPoint Z"), QStringLiteral("Offset")};
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels(headers);
    for (int column = 0; column < ColumnCount; ++column)
        setColumnWidth(column, column == TypeColumn ? 260 : 130);
}

LinkSettingTable::~LinkSettingTable() = default;

void LinkSettingTable::setConstruct(Construct *construct)
{
    // The same construct with the same links in the same order keeps its rows and combo boxes and
    // only has their values refreshed; anything else rebuilds the table.
    if (construct && construct == m_construct && rowsMatch(construct)) {
        refreshRows();
    } else {
        m_construct = construct;
        setRowCount(0);
        // The combo boxes of the removed rows go by deferred deletion; their
        // models go after them.
        for (QStandardItemModel *model : qAsConst(m_replacedModels))
            model->deleteLater();
        m_replacedModels.clear();
        if (construct) {
            // Filled without repainting in between.
            const bool updates = updatesEnabled();
            setUpdatesEnabled(false);
            // linkAdded() returns early without m_construct, which is why that is set before this
            // loop.
            for (Link *link : construct->links())
                linkAdded(construct, link);
            setUpdatesEnabled(updates);
        }
    }
    // The old connections go first, even for the same construct; otherwise one new link would add
    // two rows.
    for (QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
    if (construct) {
        m_connections[0] = connect(construct, &Construct::newLink, this, &LinkSettingTable::linkAdded);
        m_connections[1] = connect(construct, &Construct::linkRemoved, this, &LinkSettingTable::linkRemoved);
        m_connections[3] =
            connect(construct, &Construct::linkModified, this, &LinkSettingTable::setLinkInformation);
    }
    m_connections[2] = connect(this, &QTableWidget::itemChanged, this, &LinkSettingTable::itemChanged);
}

bool LinkSettingTable::rowsMatch(const Construct *construct) const
{
    const QList<Link *> links = construct->links();
    if (links.size() != rowCount())
        return false;
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem *header = verticalHeaderItem(row);
        // linkAdded() creates the last column's cell last, so its presence shows a complete row.
        // Comparing uuids position by position makes a changed order a mismatch too.
        if (!links.at(row) || !header || !item(row, ColumnCount - 1) ||
            header->data(Qt::UserRole).toByteArray() != links.at(row)->uuid().toRfc4122())
            return false;
    }
    return true;
}

void LinkSettingTable::refreshRows()
{
    const bool guard = m_updateGuard;
    m_updateGuard = true;
    // A changed device list or name makes a new model: every row moves to
    // it, and the model the rows leave goes once nothing shows it.
    QStandardItemModel *model = deviceModel();
    const QList<Link *> links = m_construct->links();
    // Row numbers and list indexes agree here, because setConstruct() calls this only after
    // rowsMatch() has compared them.
    for (int row = 0; row < links.size(); ++row) {
        if (auto *devices = qobject_cast<QComboBox *>(cellWidget(row, DeviceColumn))) {
            // Taking a new model makes the combo box choose a current item of its own; writeRow()
            // then selects the link's device again.
            if (devices->model() != model)
                devices->setModel(model);
        }
        writeRow(row, links.at(row));
    }
    for (QStandardItemModel *replaced : qAsConst(m_replacedModels))
        replaced->deleteLater();
    m_replacedModels.clear();
    m_updateGuard = guard;
}

Link *LinkSettingTable::linkOfRow(int row) const
{
    const QTableWidgetItem *header = verticalHeaderItem(row);
    if (!header || !m_construct)
        return nullptr;
    const QByteArray bytes = header->data(Qt::UserRole).toByteArray();
    // A uuid takes 16 bytes in this form, so a header holding anything else names no link.
    if (bytes.size() != 16)
        return nullptr;
    return m_construct->findLink(QUuid::fromRfc4122(bytes));
}

int LinkSettingTable::rowOfUuid(const QUuid &uuid) const
{
    const QByteArray key = uuid.toRfc4122();
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem *header = verticalHeaderItem(row);
        if (header && header->data(Qt::UserRole).toByteArray() == key)
            return row;
    }
    return -1;
}

void LinkSettingTable::linkAdded(Construct *, Link *link)
{
    if (!link || !m_construct)
        return;
    const int row = rowCount();
    insertRow(row);
    auto *header = new QTableWidgetItem(QString());
    // Has to be in place before setLinkInformation() is called below, as that finds the row by
    // this uuid.
    header->setData(Qt::UserRole, link->uuid().toRfc4122());
    setVerticalHeaderItem(row, header);

    const bool guard = m_updateGuard;
    // Filling the row raises index and cell changes, which must not be taken for user edits and
    // written into the link.
    m_updateGuard = true;
    const QString uuidText = Utils::uuidToText(link->uuid());

    auto *devices = new QComboBox;
    // The width follows the minimum length of 8 characters instead of the longest device name.
    devices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    devices->setMinimumContentsLength(8);
    // The rows share one model, so a hundred links do not hold a hundred copies of the device
    // list.
    devices->setModel(deviceModel());
    devices->setProperty(kLinkUuidProperty, uuidText);
    devices->setCurrentIndex(0);
    setCellWidget(row, DeviceColumn, devices);
    connect(devices, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &LinkSettingTable::deviceComboBoxChanged);

    auto *types = new QComboBox;
    // Items are added in type order, so that writeRow() can use the link type as the item index.
    for (int type = 0; type < kLinkTypeCount; ++type)
        types->addItem(Link::typeToLabel(type), QString());
    types->setProperty(kLinkUuidProperty, uuidText);
    types->setCurrentIndex(0);
    setCellWidget(row, TypeColumn, types);
    connect(types, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &LinkSettingTable::itemComboBoxChanged);

    for (int column = FirstParameterColumn; column < ColumnCount; ++column)
        setItem(row, column, new QTableWidgetItem);
    setLinkInformation(link);
    m_updateGuard = guard;
}

QStandardItemModel *LinkSettingTable::deviceModel()
{
    QList<Device *> devices;
    QStringList names;
    if (const QList<Device *> *list = m_construct ? m_construct->devices() : nullptr) {
        for (Device *device : *list) {
            if (device) {
                devices.append(device);
                names.append(device->getSetting(Device::Name).toString());
            }
        }
    }
    // Devices are compared by pointer and order, and by name: one added, removed, moved or renamed
    // leads to a new model, and otherwise the current one is reused.
    if (m_deviceModel && devices == m_modelDevices && names == m_modelNames)
        return m_deviceModel;

    // Combo boxes may still show the old model, so it is only put aside here; refreshRows() and
    // setConstruct() delete it once the rows have left it.
    if (m_deviceModel)
        m_replacedModels.append(m_deviceModel);
    m_deviceModel = new QStandardItemModel(this);
    m_modelDevices = devices;
    m_modelNames = names;
    m_modelRows.clear();
    QList<QStandardItem *> items;
    items.reserve(devices.size() + 1);
    // Item 0 stands for no device, which shifts the devices by one.
    auto *none = new QStandardItem(QStringLiteral(" - - "));
    none->setData(QString(), Qt::UserRole);
    items.append(none);
    for (int i = 0; i < devices.size(); ++i) {
        const QString uuidText = Utils::uuidToText(devices.at(i)->uuid());
        auto *item = new QStandardItem(names.at(i));
        item->setData(uuidText, Qt::UserRole);
        items.append(item);
        // A repeated uuid keeps its first item, as a search from the top would find. The device at
        // list index 2 is stored as item 3.
        if (!m_modelRows.contains(uuidText))
            m_modelRows.insert(uuidText, i + 1);
    }
    m_deviceModel->appendColumn(items);
    return m_deviceModel;
}

// Exact, case-sensitive; -1 when no item holds the uuid text.
int LinkSettingTable::deviceIndex(const QComboBox *combo, const QString &uuidText) const
{
    // The lookup in m_modelRows fits only the current model; a combo box still on an older one has
    // its own items searched.
    if (combo->model() == m_deviceModel)
        return m_modelRows.value(uuidText, -1);
    return combo->findData(uuidText, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void LinkSettingTable::setLinkInformation(Link *link)
{
    if (!link)
        return;
    // The earlier value is restored at the end instead of false, because itemChanged() and
    // linkAdded() call this with the guard already set and still need it afterwards.
    const bool guard = m_updateGuard;
    m_updateGuard = true;
    const int row = rowOfUuid(link->uuid());
    if (row >= 0 && item(row, ColumnCount - 1))
        writeRow(row, link);
    m_updateGuard = guard;
}

void LinkSettingTable::writeRow(int row, Link *link)
{
    if (auto *devices = qobject_cast<QComboBox *>(cellWidget(row, DeviceColumn))) {
        int index = 0;
        // A device that is not in the model gives -1, which becomes item 0.
        if (Device *device = link->motionDevice())
            index = qMax(0, deviceIndex(devices, Utils::uuidToText(device->uuid())));
        if (devices->currentIndex() != index)
            devices->setCurrentIndex(index);
    }
    if (auto *types = qobject_cast<QComboBox *>(cellWidget(row, TypeColumn))) {
        if (types->currentIndex() != link->linkType())
            types->setCurrentIndex(link->linkType());
    }
    for (int column = FirstParameterColumn; column < ColumnCount; ++column) {
        // Six significant digits are shown: 1234.5678 reads 1234.57, and 1234567 reads
        // 1.23457e+06. The link keeps its full value, since the callers hold the guard and this
        // text is not written back.
        const QString text = QString::number(link->parameter(column - FirstParameterColumn), 'g', 6);
        if (item(row, column)->text() != text)
            item(row, column)->setText(text);
    }
}

void LinkSettingTable::linkRemoved(Construct *, QUuid uuid)
{
    const int row = rowOfUuid(uuid);
    if (row >= 0)
        removeRow(row);
}

void LinkSettingTable::addNewLink()
{
    if (m_construct)
        m_construct->addNewLink(true);
}

QList<Link *> LinkSettingTable::selectedLinks() const
{
    QList<Link *> links;
    // Several selected cells of one row lead to the same link, which is taken once. Copying and
    // removing walk the finished list, so rows that come or go meanwhile do not disturb them.
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        Link *link = linkOfRow(index.row());
        if (link && !links.contains(link))
            links.append(link);
    }
    return links;
}

void LinkSettingTable::copySelected()
{
    if (!m_construct)
        return;
    for (Link *link : selectedLinks())
        m_construct->copyLink(link, true);
}

void LinkSettingTable::removeSelected()
{
    if (!m_construct)
        return;
    for (Link *link : selectedLinks())
        m_construct->removeLink(link, true);
}

Link *LinkSettingTable::linkOfSender() const
{
    // sender() names the emitting object only inside a slot called by a signal, so this works from
    // the two combo box slots but not from a plain call.
    const QObject *combo = sender();
    if (!combo || !m_construct)
        return nullptr;
    return m_construct->findLink(Utils::textToUuid(combo->property(kLinkUuidProperty).toString()));
}

void LinkSettingTable::deviceComboBoxChanged(int index)
{
    if (m_updateGuard)
        return;
    // If the construct answers with linkModified before the call below returns, the row is
    // rewritten; the guard keeps that from coming back as another edit.
    m_updateGuard = true;
    auto *combo = qobject_cast<QComboBox *>(sender());
    Link *link = linkOfSender();
    if (link && combo && m_construct->devices()) {
        // The device is named by the item's uuid text and not by its index, so the choice holds
        // even if the device list has changed since the model was built.
        const QUuid uuid = Utils::textToUuid(combo->itemData(index, Qt::UserRole).toString());
        Device *device = Device::findByUuid(uuid, *m_construct->devices());
        m_construct->setLinkMotion(link, device, true);
    }
    m_updateGuard = false;
}

void LinkSettingTable::itemComboBoxChanged(int index)
{
    if (m_updateGuard)
        return;
    m_updateGuard = true;
    if (Link *link = linkOfSender())
        m_construct->setLinkType(link, Link::typeFromIndex(index), true);
    m_updateGuard = false;
}

void LinkSettingTable::itemChanged(QTableWidgetItem *item)
{
    if (m_updateGuard || !item)
        return;
    m_updateGuard = true;
    const TypedCellEdit edit(this, item);
    // A number goes to all the cells that TypedCellEdit lists, so one entry can set several links;
    // any other text concerns the edited cell alone.
    const QList<QTableWidgetItem *> cells =
        edit.kind() == TypedCellEdit::Kind::Number ? edit.cells() : QList<QTableWidgetItem *>{item};
    for (QTableWidgetItem *cell : cells) {
        Link *link = linkOfRow(cell->row());
        if (!link)
            continue;
        // Parameters are numbered from the first numeric column, so a cell in FirstParameterColumn
        // sets parameter 0. Cells to its left are left out.
        if (edit.kind() == TypedCellEdit::Kind::Number && cell->column() >= FirstParameterColumn)
            m_construct->setLinkParameter(link, cell->column() - FirstParameterColumn, edit.number(), true);
        // Runs whether or not a number was stored: the row is written from the link again, so a
        // text that is no number gives way to the stored value.
        setLinkInformation(link);
    }
    m_updateGuard = false;
}
