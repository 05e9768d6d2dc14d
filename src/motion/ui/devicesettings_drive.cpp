// The device editor's configuration entries, APC ids, diagnostics and drive
// parameters (the rest of DeviceSettings is in devicesettings.cpp).
#include "motion/ui/devicesettings.h"

#include "core/prompt.h"
#include "core/utils.h"
#include "motion/device.h"
#include "motion/library/configlib.h"
#include "motion/library/library.h"
#include "ui_devicesettings.h"

#include <QComboBox>
#include <QStandardItemModel>

#include <cmath>
#include <limits>

namespace {
// The configuration copy: (entry value, device setting), in the order the
// values are written.
const int kDeviceConfigCopy[][2] = {{16, Device::EncoderScale},  {14, Device::LoadScale},
                                    {15, Device::LoadTare},      {5, Device::MinWeight},
                                    {2, Device::MaxWeight},      {12, Device::PreMove},
                                    {13, Device::PostMove},      {17, Device::StaticWindow},
                                    {18, Device::DynamicWindow}, {9, Device::ManualSpeed},
                                    {10, Device::ManualAccel},   {11, Device::ManualDecel},
                                    {0, Device::MaxSpeed},       {3, Device::MinSpeed},
                                    {1, Device::MaxAccel},       {4, Device::MinAccel},
                                    {6, Device::EstopDecel},     {8, Device::DeadmanDecel},
                                    {7, Device::ErrorDecel},     {ConfigLib::UnitsIndex, Device::Units}};

const char *const kDeviceParameterMessage = "One of the fields is not a number";

// A field's number truncated toward zero; false when the text is no finite
// number (C locale; an empty text included).
bool deviceParameterNumber(const QString &text, double *whole)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    *whole = std::trunc(number);
    return true;
}
} // namespace

void DeviceSettings::reloadLibrary()
{
    const QList<OneLib *> entries = m_library ? m_library->libsOfType(OneLib::ConfigLib) : QList<OneLib *>();
    const QList<QPair<QString, QString>> items = OneLib::nameUuidList(entries);
    QComboBox *combo = ui->librarySelect;
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    const QList<QPair<QString, QString>> &shown = m_libraryItems;
    m_updating = true;
    if (model && combo->count() == shown.size()) {
        // Only what differs is changed, which ends in the same list as a
        // refill at a fraction of its cost. The library keeps its order, so
        // a change is mostly a rename, or entries added or removed at one
        // place: the items before and after it stay. Items [first, shownEnd)
        // of the combo become items [first, itemsEnd) of the new list.
        const int shorter = qMin(shown.size(), items.size());
        int first = 0;
        while (first < shorter && shown.at(first) == items.at(first))
            ++first;
        int shownEnd = shown.size();
        int itemsEnd = items.size();
        while (shownEnd > first && itemsEnd > first && shown.at(shownEnd - 1) == items.at(itemsEnd - 1)) {
            --shownEnd;
            --itemsEnd;
        }
        for (int i = first; i < qMin(shownEnd, itemsEnd); ++i) {
            if (shown.at(i).first != items.at(i).first)
                combo->setItemText(i, items.at(i).first);
            if (shown.at(i).second != items.at(i).second)
                combo->setItemData(i, items.at(i).second);
        }
        if (shownEnd > itemsEnd) {
            model->removeRows(itemsEnd, shownEnd - itemsEnd);
        } else if (itemsEnd > shownEnd) {
            // One insertion for all new items, each made as a refill makes it.
            QList<QStandardItem *> added;
            added.reserve(itemsEnd - shownEnd);
            for (int i = shownEnd; i < itemsEnd; ++i) {
                auto *row = new QStandardItem(items.at(i).first);
                row->setData(items.at(i).second, Qt::UserRole);
                added.append(row);
            }
            model->invisibleRootItem()->insertRows(shownEnd, added);
        }
        // A refill leaves the first item current; with a device the
        // refresh below chooses the item anyway.
        if (!m_device && itemsEnd != shownEnd)
            combo->setCurrentIndex(0);
    } else {
        // A new model filled before it is attached: one reset of the combo
        // instead of one insertion per entry. The combo deletes its old
        // model, which it owns.
        auto *fresh = new QStandardItemModel(items.size(), 1, combo);
        for (int i = 0; i < items.size(); ++i) {
            auto *row = new QStandardItem(items.at(i).first);
            row->setData(items.at(i).second, Qt::UserRole);
            fresh->setItem(i, 0, row);
        }
        combo->setModel(fresh);
    }
    m_libraryItems = items;
    m_updating = false;
    if (m_device) {
        refreshValues();
        m_device->receiveApc(true);
    }
}

int DeviceSettings::libraryItemOf(const QString &uuidText) const
{
    for (int i = 0; i < m_libraryItems.size(); ++i) {
        if (m_libraryItems.at(i).second == uuidText)
            return i;
    }
    return 0;
}

void DeviceSettings::on_librarySelect_currentIndexChanged(int)
{
    if (m_updating)
        return;
    on_libraryReload_clicked();
}

void DeviceSettings::on_libraryReload_clicked()
{
    if (!m_device || !m_library)
        return;
    const QUuid uuid = Utils::textToUuid(ui->librarySelect->currentData().toString());
    auto *entry = qobject_cast<ConfigLib *>(m_library->findOneLib(OneLib::ConfigLib, uuid));
    if (!entry)
        return;
    Device *device = m_device;
    device->setSetting(Device::Type, Utils::uuidToText(entry->uuid()), true);
    device->setSetting(Device::LibraryId, entry->id(), true);
    for (const auto &step : kDeviceConfigCopy)
        device->setSetting(step[1], entry->getSetting(step[0]), true);
}

void DeviceSettings::requestNewAPC()
{
    if (m_device)
        m_device->receiveApc(true);
}

void DeviceSettings::on_apcRefreshButton_clicked()
{
    requestNewAPC();
}

void DeviceSettings::on_refreshMachineDataButton_clicked()
{
    requestNewAPC();
}

void DeviceSettings::refreshAPCField()
{
    if (!m_device)
        return;
    struct Row
    {
        int id;
        int kind;
        QLabel *idLabel;
        QLabel *nameLabel;
        const char *notFound;
    };
    const Row rows[] = {{m_device->apcConfig(), OneLib::ConfigLib, ui->config_id_label,
                         ui->config_id_name_label, "Configuration ID not found in Library"},
                        {m_device->apcMachine(), OneLib::MachineLib, ui->machine_id_label,
                         ui->machine_id_name_label, "Machine ID not found in Library"},
                        {m_device->apcController(), OneLib::ControllerLib, ui->controller_id_label,
                         ui->controller_id_name_label, "Controller ID not found in Library"},
                        {m_device->apcSafety(), OneLib::SafetyLib, ui->safety_id_label,
                         ui->safety_id_name_label, "Safety ID not found in Library"}};
    for (const Row &row : rows) {
        row.idLabel->setText(QString::number(row.id));
        const OneLib *entry = m_library ? m_library->findOneLibById(row.kind, row.id) : nullptr;
        row.nameLabel->setText(entry ? entry->name() : QString::fromLatin1(row.notFound));
    }
}

void DeviceSettings::refreshDeviceDiagnostics()
{
    if (!m_device)
        return;
    const Device *d = m_device;
    const std::pair<QLabel *, int> labels[] = {{ui->serialNumberLabel, d->serialNumber()},
                                               {ui->runtimeLabel, d->runningTime()},
                                               {ui->brake1cyclesLabel, d->brake1Cycles()},
                                               {ui->brake2cyclesLabel, d->brake2Cycles()},
                                               {ui->maintenanceLabel, d->lastMaintenanceDay()},
                                               {ui->inspectionLabel, d->lastInspectionDay()},
                                               {ui->travelDistanceLabel, d->travelledDistance()},
                                               {ui->ptrResistanceLabel, d->ptcResistance()},
                                               {ui->loadKgLabel, d->loadKg()},
                                               {ui->loaduALabel, d->loadMicroAmps()}};
    for (const auto &label : labels)
        label.first->setText(QString::number(label.second, 10));
}

void DeviceSettings::refreshParameterValueField()
{
    if (m_device)
        ui->valueLineEdit->setText(QString::number(m_device->parameterValue()));
}

bool DeviceSettings::parameterFields(bool withValue, int *menu, int *parameter, qint64 *value)
{
    double wholeMenu = 0;
    double wholeParameter = 0;
    double wholeValue = 0;
    // A value outside the 32-bit range is refused like a text, never
    // clamped or wrapped.
    const bool ok = deviceParameterNumber(ui->menuLineEdit->text(), &wholeMenu) &&
                    deviceParameterNumber(ui->parameterLineEdit->text(), &wholeParameter) &&
                    (!withValue || (deviceParameterNumber(ui->valueLineEdit->text(), &wholeValue) &&
                                    wholeValue >= double(std::numeric_limits<qint32>::min()) &&
                                    wholeValue <= double(std::numeric_limits<qint32>::max())));
    if (!ok) {
        Prompt::instance()->message(nullptr, Prompt::Icon::None, QString(),
                                    QString::fromLatin1(kDeviceParameterMessage));
        return false;
    }
    // Menu and parameter are 0 to 99 each; anything else sends nothing,
    // without a message.
    if (wholeMenu < 0 || wholeMenu > 99 || wholeParameter < 0 || wholeParameter > 99)
        return false;
    *menu = int(wholeMenu);
    *parameter = int(wholeParameter);
    if (withValue)
        *value = qint64(wholeValue);
    return true;
}

void DeviceSettings::on_readPushButton_clicked()
{
    int menu = 0;
    int parameter = 0;
    if (!parameterFields(false, &menu, &parameter, nullptr))
        return;
    if (!m_device)
        return;
    m_device->receiveParameter(menu * 100 + parameter, true);
    ui->valueLineEdit->setText(QStringLiteral("Reading Value"));
}

void DeviceSettings::on_writePushButton_clicked()
{
    int menu = 0;
    int parameter = 0;
    qint64 value = 0;
    if (!parameterFields(true, &menu, &parameter, &value))
        return;
    if (!m_device)
        return;
    m_device->sendParameter(menu * 100 + parameter, int(value), true);
    ui->valueLineEdit->setText(QStringLiteral("Writting Value"));
}
