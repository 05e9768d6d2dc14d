/*
 * Edits one group through its remote setters and redraws from what the group reports. setGroup
 * replaces the signal connections and fills the widgets; from then on settingsChanged leads to
 * refreshValues. Edits take the opposite way: the line edit handlers check the modified flag,
 * clear it and call a setter, the numeric ones through the shared commitNumber. Two pieces of
 * state keep the directions apart: m_updating silences the handlers during a redraw, and the
 * modified flag tells typed text from text that a redraw wrote.
 */
#include "groupsettings.h"

#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "ui_groupsettings.h"

namespace {

QString groupNumberText(double value)
{
    // Six significant digits: 1234.5678 shows as 1234.57 and 1234567 as 1.23457e+06. The text is
    // therefore not exact enough to send back unless the user typed it.
    return QString::number(value, 'g', 6);
}

void groupFillDeviceList(QListWidget *list, const QList<Device *> &devices)
{
    list->setUpdatesEnabled(false);
    list->clear();
    for (Device *device : devices) {
        if (!device)
            continue;
        auto *item = new QListWidgetItem(device->getSetting(0).toString());
        // The item carries the uuid as raw bytes, which deviceOfItem reads back; the name is for
        // display only, so two devices of the same name stay distinct.
        item->setData(Qt::UserRole, device->uuid().toRfc4122());
        list->addItem(item);
    }
    list->setUpdatesEnabled(true);
}

} // namespace

GroupSettings::GroupSettings(QWidget *parent) : QWidget(parent), ui(new Ui::GroupSettings)
{
    // setupUi also connects the slots named after a widget and its signal. Renaming such a slot
    // cuts the link without a compile error; only the two lists are connected by hand.
    ui->setupUi(this);
    connect(ui->allDevicesList, &QListWidget::itemDoubleClicked, this, &GroupSettings::addItemToGroup);
    connect(ui->groupDeviceList, &QListWidget::itemDoubleClicked, this, &GroupSettings::removeItemFromGroup);
}

GroupSettings::~GroupSettings()
{
    delete ui;
}

void GroupSettings::setGroup(Group *group, Items *items)
{
    // Without this the previous group would go on triggering redraws, and its destruction would
    // close an editor that already shows another group.
    for (const QMetaObject::Connection &connection : qAsConst(m_groupConnections))
        disconnect(connection);
    m_groupConnections.clear();
    m_group = group;
    m_items = items;
    if (group) {
        setWindowTitle(QStringLiteral("Modify Group ") + group->name());
        m_groupConnections << connect(group, &Group::settingsChanged, this, &GroupSettings::refreshValues)
                           << connect(group, &QObject::destroyed, this, &GroupSettings::groupGone);
    }
    refreshValues();
    show();
    raise();
}

Group *GroupSettings::group() const
{
    return m_group.data();
}

void GroupSettings::groupGone()
{
    m_groupConnections.clear();
    // The group is dropped before close and the signal, so whoever reacts to either finds group()
    // null.
    m_group = nullptr;
    ui->groupDeviceList->clear();
    close();
    emit groupDestroyed();
}

void GroupSettings::refreshValues()
{
    if (!m_group)
        return;
    // Edit handlers return without sending while this is set, so values written here cannot go
    // back as commands.
    m_updating = true;
    // setText also clears the modified flag of a line edit. A refresh thus discards typed text
    // that was not yet committed, in all six fields.
    ui->nameEdit->setText(m_group->name());
    ui->windowEdit->setText(groupNumberText(m_group->tolerance()));
    ui->overloadEdit->setText(groupNumberText(m_group->overload()));
    ui->underloadEdit->setText(groupNumberText(m_group->underload()));
    ui->restrictModeToBlocksLineEdit->setText(groupNumberText(m_group->blockValue()));
    ui->restrictModeToBlocksOffsetLineEdit->setText(groupNumberText(m_group->blockOffset()));
    ui->groupActiveCheckbox->setChecked(m_group->isActive());
    ui->restrictModeToBlocksGroupBox->setChecked(m_group->isBlockActive());
    ui->groupAllowMovementCheckbox->setChecked(m_group->allowMovement());
    groupFillDeviceList(ui->allDevicesList, m_items ? *m_items->devices() : QList<Device *>());
    groupFillDeviceList(ui->groupDeviceList, m_group->devices());
    m_updating = false;
}

Device *GroupSettings::deviceOfItem(QListWidgetItem *item) const
{
    if (!item || !m_items)
        return nullptr;
    const QVariant data = item->data(Qt::UserRole);
    if (!data.isValid())
        return nullptr;
    const QByteArray bytes = data.toByteArray();
    // An RFC 4122 uuid is exactly 16 bytes; data of another length names no device.
    if (bytes.size() != 16)
        return nullptr;
    return m_items->findDevice(QUuid::fromRfc4122(bytes));
}

void GroupSettings::addItemToGroup(QListWidgetItem *item)
{
    if (m_updating || !m_group)
        return;
    m_group->addDevice(deviceOfItem(item), true);
}

void GroupSettings::removeItemFromGroup(QListWidgetItem *item)
{
    if (m_updating || !m_group)
        return;
    m_group->removeDevice(deviceOfItem(item), true);
}

void GroupSettings::on_nameEdit_editingFinished()
{
    if (!ui->nameEdit->isModified())
        return;
    // Cleared before sending, because editingFinished can come twice for one edit, on Return and
    // again on loss of focus. The second call finds an unmodified field and sends nothing.
    ui->nameEdit->setModified(false);
    if (m_updating || !m_group)
        return;
    m_group->setName(ui->nameEdit->text(), true);
}

void GroupSettings::commitNumber(QLineEdit *field, NumberSetter setter)
{
    if (!field->isModified())
        return;
    field->setModified(false);
    if (m_updating || !m_group)
        return;
    bool ok = false;
    const double value = field->text().toDouble(&ok); // C locale
    if (ok && qIsFinite(value))
        (m_group.data()->*setter)(value, true);
    else
        refreshValues();
}

void GroupSettings::on_windowEdit_editingFinished()
{
    commitNumber(ui->windowEdit, &Group::setTolerance);
}

void GroupSettings::on_overloadEdit_editingFinished()
{
    commitNumber(ui->overloadEdit, &Group::setOverload);
}

void GroupSettings::on_underloadEdit_editingFinished()
{
    commitNumber(ui->underloadEdit, &Group::setUnderload);
}

void GroupSettings::on_restrictModeToBlocksLineEdit_editingFinished()
{
    commitNumber(ui->restrictModeToBlocksLineEdit, &Group::setBlockValue);
}

void GroupSettings::on_restrictModeToBlocksOffsetLineEdit_editingFinished()
{
    commitNumber(ui->restrictModeToBlocksOffsetLineEdit, &Group::setBlockOffset);
}

// clicked comes from the user's click and not from setChecked, so the redraw in refreshValues does
// not trigger this handler. The same holds for the two handlers below.
void GroupSettings::on_groupActiveCheckbox_clicked(bool checked)
{
    if (!m_updating && m_group)
        m_group->setActive(checked, true);
}

void GroupSettings::on_restrictModeToBlocksGroupBox_clicked()
{
    if (!m_updating && m_group)
        m_group->setBlockActive(ui->restrictModeToBlocksGroupBox->isChecked(), true);
}

void GroupSettings::on_groupAllowMovementCheckbox_clicked()
{
    if (!m_updating && m_group)
        m_group->setAllowMovement(ui->groupAllowMovementCheckbox->isChecked(), true);
}

void GroupSettings::commitEdits()
{
    using Handler = void (GroupSettings::*)();
    const struct
    {
        QLineEdit *field;
        Handler handler;
    } fields[] = {
        {ui->nameEdit, &GroupSettings::on_nameEdit_editingFinished},
        {ui->windowEdit, &GroupSettings::on_windowEdit_editingFinished},
        {ui->overloadEdit, &GroupSettings::on_overloadEdit_editingFinished},
        {ui->underloadEdit, &GroupSettings::on_underloadEdit_editingFinished},
        {ui->restrictModeToBlocksLineEdit, &GroupSettings::on_restrictModeToBlocksLineEdit_editingFinished},
        {ui->restrictModeToBlocksOffsetLineEdit,
         &GroupSettings::on_restrictModeToBlocksOffsetLineEdit_editingFinished}};
    // A field that is no number redraws every field: it goes after the
    // others, so that their edits are committed first.
    QList<Handler> valid;
    // With "abc" typed as tolerance and "5" as overload, the overload is sent first. In field
    // order the redraw for "abc" would clear the modified flag of the overload field, and the 5
    // would be lost.
    QList<Handler> invalid;
    for (const auto &entry : fields) {
        entry.field->deselect();
        if (!entry.field->isModified())
            continue;
        bool number = true;
        // A name may be any text, so it skips the number test and counts as valid.
        if (entry.field != ui->nameEdit)
            entry.field->text().toDouble(&number);
        (number ? valid : invalid) << entry.handler;
    }
    for (Handler handler : qAsConst(valid) + invalid)
        (this->*handler)();
}

void GroupSettings::on_pushButtonPrevious_clicked()
{
    if (!m_group)
        return;
    commitEdits();
    // Checked again because the commits call out to the group and its listeners, and the guarded
    // pointer turns null if the group is destroyed meanwhile.
    if (m_group)
        emit openSibling(m_group->uuid(), -1);
}

void GroupSettings::on_pushButtonNext_clicked()
{
    if (!m_group)
        return;
    commitEdits();
    if (m_group)
        emit openSibling(m_group->uuid(), +1);
}
