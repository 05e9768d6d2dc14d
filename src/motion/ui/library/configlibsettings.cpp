/*
 * Edits one config library entry through number fields, a unit list and three equipment lists.
 * refreshOwnFields() copies the entry into the widgets, and the editingFinished and
 * currentIndexChanged slots write single settings back. Two guards keep a refresh from being taken
 * for input: the modified flag of each line edit, and m_comboMute for the lists. The number slots
 * go through commitNumber() and the equipment slots through chooseEquipment(), and both check that
 * an entry is bound before writing.
 */
#include "configlibsettings.h"

#include "core/utils.h"
#include "motion/library/configlib.h"
#include "motion/library/library.h"
#include "motion/library/libraryvalue.h"
#include "ui_configlibsettings.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// The settings of the three links and the tag kinds they name.
constexpr int kMachineSetting = 24;
constexpr int kControllerSetting = 25;
constexpr int kSafetySetting = 26;

} // namespace

ConfigLibSettings::ConfigLibSettings(QWidget *parent, Library *library)
    : LibEditorFrame(parent), ui(new Ui::ConfigLibSettings), m_library(library)
{
    ui->setupUi(this);
    // The second argument is the stored unit name. refreshOwnFields() finds the row by it and the
    // unit slot writes it, so the visible text can differ from what the entry holds.
    ui->unitsComboBox->addItem(QStringLiteral("mm"), Utils::unitName(Utils::UnitMillimetres));
    ui->unitsComboBox->addItem(QStringLiteral("cdeg"), Utils::unitName(Utils::UnitCentidegrees));
    // Each row is field, setting index, decimals. deviceKp, deviceKd and deviceKi show two
    // decimals, the others none. An index changed here must also change in the field's
    // editingFinished slot, which repeats it.
    m_numbers = {
        {ui->deviceMaxSpeed, 0, 0},    {ui->deviceMaxAccel, 1, 0},      {ui->deviceMaxLoad, 2, 0},
        {ui->deviceMinSpeed, 3, 0},    {ui->deviceMinAccel, 4, 0},      {ui->deviceMinLoad, 5, 0},
        {ui->deviceEstopDecel, 6, 0},  {ui->deviceErrorDecel, 7, 0},    {ui->deviceDeadmanDecel, 8, 0},
        {ui->deviceManualSpeed, 9, 0}, {ui->deviceManualAccel, 10, 0},  {ui->deviceManualDecel, 11, 0},
        {ui->devicePreMove, 12, 0},    {ui->DevicePostMove, 13, 0},     {ui->deviceLoadScale, 14, 0},
        {ui->deviceLoadTare, 15, 0},   {ui->deviceEncoderScale, 16, 0}, {ui->deviceStatic, 17, 0},
        {ui->DeviceDynamic, 18, 0},    {ui->deviceKp, 19, 2},           {ui->deviceKd, 20, 2},
        {ui->deviceKi, 21, 2}};
}

ConfigLibSettings::~ConfigLibSettings()
{
    delete ui;
}

QString ConfigLibSettings::titlePrefix() const
{
    return QStringLiteral("Modify config library ");
}

void ConfigLibSettings::setLib(ConfigLib *entry)
{
    bindEntry(entry);
}

ConfigLib *ConfigLibSettings::config() const
{
    // Null when nothing is bound or the entry is of another type.
    return qobject_cast<ConfigLib *>(entry());
}

bool ConfigLibSettings::writable() const
{
    return config() && !config()->isLocked();
}

// Needs a bound entry. The text is rounded for display: with 0 decimals a stored 2.7 reads 3, with
// 2 decimals 1.256 reads 1.26. A setting that is not in m_numbers gets 0 decimals.
QString ConfigLibSettings::numberText(int setting) const
{
    int decimals = 0;
    for (const NumberField &number : m_numbers) {
        if (number.setting == setting)
            decimals = number.decimals;
    }
    return QString::number(config()->getSetting(setting).toDouble(), 'f', decimals);
}

void ConfigLibSettings::refreshOwnFields(bool locked)
{
    ConfigLib *shown = config();
    if (!shown)
        return;
    showText(ui->deviceID, QString::number(shown->id(), 10), locked);
    ui->deviceID->setModified(false);
    for (const NumberField &number : qAsConst(m_numbers)) {
        showText(number.field, numberText(number.setting), locked);
        number.field->setModified(false);
    }
    // The frame's name field: what the user typed before this refresh no
    // longer counts as an edit either.
    ui->deviceName->setModified(false);

    // Emptying, filling and selecting in a combo box can emit currentIndexChanged. Without the
    // mute, the rows passed through on the way would be handled as user choices and could be
    // written to the entry.
    m_comboMute = true;
    // An unknown unit name gives -1, which leaves the list with no selection.
    ui->unitsComboBox->setCurrentIndex(
        ui->unitsComboBox->findData(shown->getSetting(ConfigLib::UnitsIndex).toString(), Qt::UserRole,
                                    Qt::MatchExactly | Qt::MatchCaseSensitive));
    ui->unitsComboBox->setEnabled(!locked);
    fillEquipment(ui->machineComboBox, OneLib::MachineLib, kMachineSetting, locked);
    fillEquipment(ui->controllerComboBox, OneLib::ControllerLib, kControllerSetting, locked);
    fillEquipment(ui->safetyComboBox, OneLib::SafetyLib, kSafetySetting, locked);
    m_comboMute = false;

    relabelUnits();
}

void ConfigLibSettings::fillEquipment(QComboBox *combo, int kind, int setting, bool locked)
{
    // Goes from the last row down, so the indexes still to be removed do not shift.
    for (int item = combo->count() - 1; item >= 0; --item)
        combo->removeItem(item);
    const QList<OneLib *> entries = m_library ? m_library->libsOfType(kind) : QList<OneLib *>();
    for (const auto &pair : OneLib::nameUuidList(entries))
        combo->addItem(pair.first, pair.second);
    const OneLib *linked =
        m_library ? m_library->findOneLib(kind, config()->getSetting(setting).toUuid()) : nullptr;
    // findData() returns -1 for a missing row and qMax() turns that into 0, so a broken or empty
    // link shows the first row; a link found in row 3 selects row 3.
    combo->setCurrentIndex(linked ? qMax(0, combo->findData(Utils::uuidToText(linked->uuid()))) : 0);
    combo->setEnabled(!locked);
}

void ConfigLibSettings::relabelUnits()
{
    const Utils::MotionUnit unit =
        Utils::unitFromName(config()->getSetting(ConfigLib::UnitsIndex).toString());
    const QString position = Utils::positionUnitText(unit);
    const QString speed = Utils::speedUnitText(unit);
    const QString accel = Utils::accelUnitText(unit);
    for (QLabel *label : {ui->unitStaticWindowLabel, ui->unitDynamicWindowLabel})
        label->setText(position);
    for (QLabel *label : {ui->unitManualSpeedLabel, ui->unitMaxSpeedLabel, ui->unitMinSpeedLabel})
        label->setText(speed);
    for (QLabel *label :
         {ui->unitMaxAccelLabel, ui->unitMinAccelLabel, ui->unitManualAccelLabel, ui->unitManualDecelLabel,
          ui->unitDeadmanDecelLabel, ui->unitEstopDecelLabel, ui->unitErrorDecelLabel})
        label->setText(accel);
}

void ConfigLibSettings::commitNumber(QLineEdit *field, int setting)
{
    if (!writable() || !field->isModified())
        return;
    field->setModified(false);
    double number = 0;
    const bool wellFormed = LibraryValue::toNumber(field->text(), &number);
    // The old value comes back only if the entry refused the text and it is no number. When
    // setSetting() returns false for a well-formed number, the typed text stays.
    if (!config()->setSetting(setting, field->text()) && !wellFormed)
        field->setText(numberText(setting)); // refused: the stored value again
}

void ConfigLibSettings::commitOwnFields()
{
    const QList<QLineEdit *> fields = findChildren<QLineEdit *>();
    for (QLineEdit *field : fields)
        field->deselect();
    // Fields without an edit return at once in their slot. A new number field needs its call here
    // too, or an edit still in progress is missed by this commit.
    on_deviceID_editingFinished();
    on_deviceMaxSpeed_editingFinished();
    on_deviceMaxAccel_editingFinished();
    on_deviceMaxLoad_editingFinished();
    on_deviceMinSpeed_editingFinished();
    on_deviceMinAccel_editingFinished();
    on_deviceMinLoad_editingFinished();
    on_deviceEstopDecel_editingFinished();
    on_deviceManualSpeed_editingFinished();
    on_deviceManualAccel_editingFinished();
    on_deviceManualDecel_editingFinished();
    on_devicePreMove_editingFinished();
    on_DevicePostMove_editingFinished();
    on_deviceEncoderScale_editingFinished();
    on_deviceLoadScale_editingFinished();
    on_deviceLoadTare_editingFinished();
    on_deviceStatic_editingFinished();
    on_DeviceDynamic_editingFinished();
    on_deviceDeadmanDecel_editingFinished();
    on_deviceErrorDecel_editingFinished();
    on_deviceKp_editingFinished();
    on_deviceKi_editingFinished();
    on_deviceKd_editingFinished();
}

void ConfigLibSettings::on_deviceID_editingFinished()
{
    if (!writable() || !ui->deviceID->isModified())
        return;
    ui->deviceID->setModified(false);
    bool ok = false;
    // Text that is no decimal integer, or one too large for int, sets ok to false and the id
    // becomes 0: "12a" gives 0, "12" gives 12.
    const int id = ui->deviceID->text().toInt(&ok, 10);
    config()->setId(ok ? id : 0);
}

void ConfigLibSettings::on_deviceMaxSpeed_editingFinished()
{
    commitNumber(ui->deviceMaxSpeed, 0);
}

void ConfigLibSettings::on_deviceMaxAccel_editingFinished()
{
    commitNumber(ui->deviceMaxAccel, 1);
}

void ConfigLibSettings::on_deviceMaxLoad_editingFinished()
{
    commitNumber(ui->deviceMaxLoad, 2);
}

void ConfigLibSettings::on_deviceMinSpeed_editingFinished()
{
    commitNumber(ui->deviceMinSpeed, 3);
}

void ConfigLibSettings::on_deviceMinAccel_editingFinished()
{
    commitNumber(ui->deviceMinAccel, 4);
}

void ConfigLibSettings::on_deviceMinLoad_editingFinished()
{
    commitNumber(ui->deviceMinLoad, 5);
}

void ConfigLibSettings::on_deviceEstopDecel_editingFinished()
{
    commitNumber(ui->deviceEstopDecel, 6);
}

void ConfigLibSettings::on_deviceManualSpeed_editingFinished()
{
    commitNumber(ui->deviceManualSpeed, 9);
}

void ConfigLibSettings::on_deviceManualAccel_editingFinished()
{
    commitNumber(ui->deviceManualAccel, 10);
}

void ConfigLibSettings::on_deviceManualDecel_editingFinished()
{
    commitNumber(ui->deviceManualDecel, 11);
}

void ConfigLibSettings::on_devicePreMove_editingFinished()
{
    commitNumber(ui->devicePreMove, 12);
}

// The capital D belongs to the widget's object name. setupUi() connects the slots by that name, so
// the two must match exactly.
void ConfigLibSettings::on_DevicePostMove_editingFinished()
{
    commitNumber(ui->DevicePostMove, 13);
}

void ConfigLibSettings::on_deviceEncoderScale_editingFinished()
{
    commitNumber(ui->deviceEncoderScale, 16);
}

void ConfigLibSettings::on_deviceLoadScale_editingFinished()
{
    commitNumber(ui->deviceLoadScale, 14);
}

void ConfigLibSettings::on_deviceLoadTare_editingFinished()
{
    commitNumber(ui->deviceLoadTare, 15);
}

void ConfigLibSettings::on_deviceStatic_editingFinished()
{
    commitNumber(ui->deviceStatic, 17);
}

void ConfigLibSettings::on_DeviceDynamic_editingFinished()
{
    commitNumber(ui->DeviceDynamic, 18);
}

void ConfigLibSettings::on_deviceDeadmanDecel_editingFinished()
{
    commitNumber(ui->deviceDeadmanDecel, 8);
}

void ConfigLibSettings::on_deviceErrorDecel_editingFinished()
{
    commitNumber(ui->deviceErrorDecel, 7);
}

void ConfigLibSettings::on_deviceKp_editingFinished()
{
    commitNumber(ui->deviceKp, 19);
}

// Index 21 follows 20 for deviceKd, so the stored order is Kp, Kd, Ki, as in m_numbers.
void ConfigLibSettings::on_deviceKi_editingFinished()
{
    commitNumber(ui->deviceKi, 21);
}

void ConfigLibSettings::on_deviceKd_editingFinished()
{
    commitNumber(ui->deviceKd, 20);
}

void ConfigLibSettings::on_unitsComboBox_currentIndexChanged(int index)
{
    // The index is -1 when the list has no selection; there is no unit to store then.
    if (m_comboMute || !config() || index < 0)
        return;
    config()->setSetting(ConfigLib::UnitsIndex, ui->unitsComboBox->itemData(index));
}

// Shared by the three lists. The kind and setting must be the same pair as in the fillEquipment()
// call for that list, or the choice is stored where the refresh does not look for it.
void ConfigLibSettings::chooseEquipment(QComboBox *combo, int kind, int setting)
{
    if (m_comboMute || !config() || !m_library)
        return;
    const QUuid chosen = Utils::textToUuid(combo->currentData().toString());
    // "Not Set - No match" or an entry gone meanwhile: the link stays.
    if (const OneLib *found = chosen.isNull() ? nullptr : m_library->findOneLib(kind, chosen))
        config()->setSetting(setting, found->uuid());
}

// The index argument is not needed, as chooseEquipment() reads the data of the combo box's current
// row.
void ConfigLibSettings::on_machineComboBox_currentIndexChanged(int)
{
    chooseEquipment(ui->machineComboBox, OneLib::MachineLib, kMachineSetting);
}

void ConfigLibSettings::on_controllerComboBox_currentIndexChanged(int)
{
    chooseEquipment(ui->controllerComboBox, OneLib::ControllerLib, kControllerSetting);
}

void ConfigLibSettings::on_safetyComboBox_currentIndexChanged(int)
{
    chooseEquipment(ui->safetyComboBox, OneLib::SafetyLib, kSafetySetting);
}
