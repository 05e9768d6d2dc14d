/*
 * Binds a form of line edits, check boxes and combo boxes to one Device and keeps the two in step.
 * Values flow from the device to the widgets through settingsChanged and refreshValues, and from
 * the widgets back through commitField or a click slot into Device::setSetting. The table in
 * fields() ties each line edit to its setting and decimals, and both directions look it up there.
 * m_updating marks the editor's own changes to the combo boxes, so that their slots do not take
 * them for user input. The buttons that act on the device or leave it run commitEdits first, then
 * check m_device again.
 */
#include "motion/ui/devicesettings.h"

#include "core/prompt.h"
#include "core/utils.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "ui_devicesettings.h"

#include <QIcon>
#include <QTimer>

#include <cmath>

namespace {
// Delay between the commit of "Send to Drive" and its send command (ms):
// longer than the device's 250 ms settings delay, so that the committed
// values reach the show server first.
constexpr int kDeviceSettingsSendDelayMs = 500;
} // namespace

DeviceSettings::DeviceSettings(Library *library, QWidget *parent) : QWidget(parent), ui(new Ui_DeviceSettings)
{
    // Set before setupUi because that call connects the on_... slots by name: from then on,
    // filling a combo box can already run its currentIndexChanged slot.
    m_updating = true;
    ui->setupUi(this);
    // The form's own size is below what its pages need (the APC rows and the
    // Advanced Settings groups were squashed): the first size shows them.
    resize(size().expandedTo(sizeHint()));
    // The unit name is stored as the item's data as well as its text. refreshValues finds the item
    // by that data and the change slot sends it back, so the name is the key that the Units
    // setting holds.
    for (const int unit : {int(Utils::UnitMillimetres), int(Utils::UnitCentidegrees)})
        ui->unitsComboBox->addItem(QIcon(), Utils::unitName(unit), Utils::unitName(unit));
    m_updating = false;
    m_library = library;
    // Called once by hand, since libChanged reports only later changes. No device is bound yet, so
    // this only fills the combo box.
    reloadLibrary();
    if (m_library)
        connect(m_library, &Library::libChanged, this, &DeviceSettings::reloadLibrary);
}

DeviceSettings::~DeviceSettings()
{
    // A line edit that loses the focus while the widgets go emits
    // editingFinished: nothing may reach the slots of a half-destroyed editor.
    const QList<QLineEdit *> edits = findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits)
        disconnect(edit, nullptr, this, nullptr);
    // The device usually outlives the editor, so its signals are cut before the form they would
    // write to is deleted.
    for (const QMetaObject::Connection &connection : qAsConst(m_deviceConnections))
        disconnect(connection);
    delete ui;
}

// The row order is the order in which commitEdits sends the values, and a maximum comes before its
// minimum. A line edit added here also needs a place in refreshValues and its own editingFinished
// slot.
QList<DeviceSettings::Field> DeviceSettings::fields() const
{
    return {{ui->deviceName, Device::Name, -1},
            {ui->deviceIP, Device::Ip, -1},
            {ui->devicePort, Device::Port, 0},
            {ui->deviceMaxPosition, Device::MaxPosition, 0},
            {ui->deviceMaxSpeed, Device::MaxSpeed, 0},
            {ui->deviceMaxAccel, Device::MaxAccel, 0},
            {ui->deviceMaxLoad, Device::MaxWeight, 0},
            {ui->deviceMinPosition, Device::MinPosition, 0},
            {ui->deviceMinSpeed, Device::MinSpeed, 0},
            {ui->deviceMinAccel, Device::MinAccel, 0},
            {ui->deviceMinLoad, Device::MinWeight, 0},
            {ui->deviceEstopDecel, Device::EstopDecel, 0},
            {ui->deviceManualSpeed, Device::ManualSpeed, 0},
            {ui->deviceManualAccel, Device::ManualAccel, 0},
            {ui->deviceManualDecel, Device::ManualDecel, 0},
            {ui->devicePreMove, Device::PreMove, 0},
            {ui->DevicePostMove, Device::PostMove, 0},
            {ui->deviceEncoderScale, Device::EncoderScale, 0},
            {ui->deviceLoadScale, Device::LoadScale, 0},
            {ui->deviceLoadTare, Device::LoadTare, 0},
            {ui->deviceStatic, Device::StaticWindow, 0},
            {ui->DeviceDynamic, Device::DynamicWindow, 0},
            {ui->deviceDeadmanDecel, Device::DeadmanDecel, 0},
            {ui->deviceErrorDecel, Device::ErrorDecel, 0},
            {ui->deviceKp, Device::Kp, 2},
            {ui->deviceKi, Device::Ki, 2},
            {ui->deviceKd, Device::Kd, 2},
            {ui->artDMXSlot, Device::ArtDmxSlot, 0}};
}

// Linear search through a freshly built table. An edit that is not in it gives a null edit and
// index -1: commitField tests for that, refreshField does not, so refresh only edits listed in
// fields().
DeviceSettings::Field DeviceSettings::fieldOf(const QLineEdit *edit) const
{
    const QList<Field> all = fields();
    for (const Field &field : all) {
        if (field.edit == edit)
            return field;
    }
    return {nullptr, -1, -1};
}

Device *DeviceSettings::device() const
{
    return m_device;
}

// Needs a bound device, which the callers check.
void DeviceSettings::refreshTitle()
{
    const QString title = QStringLiteral("Modify device ") + m_device->getSetting(Device::Name).toString();
    if (windowTitle() != title)
        setWindowTitle(title);
}

// With null the old title and values stay on show, but edits and buttons then do nothing because
// m_device is null. The pointer is set first, as the refresh methods read the device from it.
void DeviceSettings::setDevice(Device *device)
{
    m_device = device;
    if (device)
        refreshTitle();
    // Dropped even when the same device is bound again; otherwise each of its signals would run
    // the refresh slots twice.
    for (const QMetaObject::Connection &connection : qAsConst(m_deviceConnections))
        disconnect(connection);
    m_deviceConnections.clear();
    if (device) {
        m_deviceConnections << connect(device, &Device::settingsChanged, this, &DeviceSettings::refreshValues)
                            << connect(device, &Device::parameterUpdate, this,
                                       &DeviceSettings::refreshParameterValueField)
                            << connect(device, &Device::apcUpdate, this, &DeviceSettings::refreshAPCField)
                            << connect(device, &Device::deviceDiagnosticUpdate, this,
                                       &DeviceSettings::refreshDeviceDiagnostics)
                            << connect(device, &QObject::destroyed, this, &DeviceSettings::deviceDestroyed);
        // The form first shows what the device object holds now. The answer to the request sent
        // last arrives later through the device's update signals, which are already connected.
        refreshValues();
        refreshAPCField();
        refreshDeviceDiagnostics();
        refreshParameterValueField();
        device->receiveApc(true);
    }
    show();
    raise();
}

// Runs from QObject's destructor, when the Device part no longer exists, so nothing here may call
// the device.
void DeviceSettings::deviceDestroyed()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_deviceConnections))
        disconnect(connection);
    m_deviceConnections.clear();
    m_device = nullptr;
    // Emitted while the editor is still open and already unbound: a receiver that calls device()
    // gets null.
    emit deviceGone();
    close();
}

// Needs a bound device and a field with an edit. With 0 decimals a setting of 1234.6 shows as
// "1235", with 2 decimals 0.5 shows as "0.50".
void DeviceSettings::refreshField(const Field &field)
{
    const QVariant value = m_device->getSetting(field.index);
    const QString text =
        field.decimals < 0 ? value.toString() : QString::number(value.toDouble(), 'f', field.decimals);
    // setText also clears the modified flag, so a value written here is not taken for a user's
    // edit and sent back.
    if (field.edit->text() != text)
        field.edit->setText(text);
}

// Runs on every settingsChanged, so also after the editor's own commits: a value that the device
// adjusted shows up in its field this way.
void DeviceSettings::refreshValues()
{
    if (!m_device)
        return;
    refreshField(fieldOf(ui->deviceName));
    refreshTitle();

    // Without the flag, selecting the item would run on_librarySelect_currentIndexChanged, which
    // copies the whole library entry over the device's settings.
    m_updating = true;
    // The first item whose data is the setting's text, exactly; else item 0.
    ui->librarySelect->setCurrentIndex(libraryItemOf(m_device->getSetting(Device::Type).toString()));
    m_updating = false;

    for (QLineEdit *edit :
         {ui->deviceIP,           ui->devicePort,       ui->deviceEncoderScale, ui->deviceMaxPosition,
          ui->deviceMaxSpeed,     ui->deviceMaxAccel,   ui->deviceMaxLoad,      ui->deviceMinPosition,
          ui->deviceMinSpeed,     ui->deviceMinAccel,   ui->deviceMinLoad,      ui->deviceEstopDecel,
          ui->deviceDeadmanDecel, ui->deviceErrorDecel, ui->deviceManualSpeed,  ui->deviceManualAccel,
          ui->deviceManualDecel,  ui->devicePreMove,    ui->DevicePostMove,     ui->deviceLoadScale,
          ui->deviceLoadTare})
        refreshField(fieldOf(edit));

    // setChecked does not emit clicked, the signal the check box slots use, so no m_updating guard
    // is needed here.
    const bool simulation = m_device->getSetting(Device::Simulation).toBool();
    if (ui->simulationCheckBox->isChecked() != simulation)
        ui->simulationCheckBox->setChecked(simulation);
    const bool mediaOutput = m_device->getSetting(Device::MediaOutput).toBool();
    if (ui->mediaOutputCheckBox->isChecked() != mediaOutput)
        ui->mediaOutputCheckBox->setChecked(mediaOutput);
    refreshMediaCaption();

    for (QLineEdit *edit :
         {ui->deviceStatic, ui->DeviceDynamic, ui->deviceKp, ui->deviceKi, ui->deviceKd, ui->artDMXSlot})
        refreshField(fieldOf(edit));

    const QString unitKey = m_device->getSetting(Device::Units).toString();
    m_updating = true;
    // findData gives -1 for a name that is not in the list, which leaves the combo box without a
    // selection.
    ui->unitsComboBox->setCurrentIndex(ui->unitsComboBox->findData(unitKey));
    m_updating = false;
    // Takes the unit from the setting, not from the combo box, so the labels follow the device
    // even when no item matches.
    refreshUnitLabels(Utils::unitFromName(unitKey));
}

// The number is the device's place in its parent's list, counted from 1: index 2 gives "Enable ID:
// 3". A parent that is no Items, or a list without the device, gives plain "Enable".
void DeviceSettings::refreshMediaCaption()
{
    auto *items = qobject_cast<Items *>(m_device->parent());
    const int position = items ? items->devices()->indexOf(m_device.data()) : -1;
    const QString caption = position < 0 ? QStringLiteral("Enable")
                                         : QStringLiteral("Enable ID: ") + QString::number(position + 1);
    if (ui->mediaOutputCheckBox->text() != caption)
        ui->mediaOutputCheckBox->setText(caption);
}

// Changes only the unit labels; the numbers beside them come from the device through refreshField.
void DeviceSettings::refreshUnitLabels(int unit)
{
    const QString position = Utils::positionUnitText(unit);
    for (QLabel *label : {ui->unitsStaticWindowLabel, ui->unitsDynamicWindowLabel, ui->unitsMaxPositionLabel,
                          ui->unitsMinPositionLabel})
        label->setText(position);
    const QString speed = Utils::speedUnitText(unit);
    for (QLabel *label : {ui->unitsManualSpeedLabel, ui->unitsMaxSpeedLabel, ui->unitsMinSpeedLabel})
        label->setText(speed);
    const QString accel = Utils::accelUnitText(unit);
    for (QLabel *label : {ui->unitsMaxAccelLabel, ui->unitsMinAccelLabel, ui->unitsManualAccelLabel,
                          ui->unitsManualDecelLabel, ui->unitsDeadmanDecelLabel, ui->unitsEstopDecelLabel,
                          ui->unitsErrorDecelLabel})
        label->setText(accel);
}

void DeviceSettings::commitField(QLineEdit *edit)
{
    // The modified test also protects precision: a stored 1234.6 shown as "1235" is not
    // overwritten with the rounded number when the user merely tabs through the field.
    if (!m_device || !edit->isModified())
        return;
    const Field field = fieldOf(edit);
    if (field.index < 0)
        return;
    // Cleared before any prompt opens. QLineEdit emits editingFinished on Enter and again on
    // losing the focus, and the second signal must not commit the same text or ask again.
    edit->setModified(false);
    const QString text = edit->text();
    // Declared outside the numeric branch because the message after the send needs it. Text fields
    // leave it as constructed.
    SoftLimits::Judgement judgement;
    if (field.decimals >= 0) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok || !std::isfinite(number)) {
            // Not a number: nothing is sent, the field shows the device's value.
            refreshField(field);
            return;
        }
        // An edit whose repaired result would invert a pair of limits, or
        // that the repair would not keep as typed, is refused (decelerations
        // included: the repair caps the maximum acceleration by the dead-man
        // deceleration).
        const QString owner = m_device->getSetting(Device::Name).toString();
        // Judged before anything is sent, so a refused edit leaves the device untouched.
        judgement = m_device->judgeLimits({{field.index, number}});
        if (judgement.isRefused()) {
            refreshField(field);
            Prompt::instance()->message(this, Prompt::Icon::Warning, tr("Limits Not Changed"),
                                        SoftLimits::refusedEditText(owner, judgement));
            return;
        }
        // One that widens a limit is sent only when the operator says so.
        const int limit = field.index - Device::MaxPosition;
        // For a stored maximum of 100, typing 150 asks first and typing 80 does not; for a minimum
        // it is the other way round. The index test comes first because a setting numbered below
        // MaxPosition gives a negative limit number.
        const double stored = m_device->getSetting(field.index).toDouble();
        if (field.index >= Device::MaxPosition && SoftLimits::widens(limit, stored, number) &&
            Prompt::instance()->question(
                this, tr("Widen Limit"),
                SoftLimits::wideningQuestion(owner, limit, stored, number, limitUnit(field.index)),
                Prompt::Yes | Prompt::No, Prompt::No) != Prompt::Yes) {
            refreshField(field);
            return;
        }
    }
    // Kept to tell afterwards whether the device took the edit. The typed text is sent, not the
    // parsed number, so it is not rounded to the field's decimals.
    const QVariant before = m_device->getSetting(field.index);
    m_device->setSetting(field.index, text, true);
    // Refused or unchanged: the device signals nothing, so the field is
    // brought back to the device's value here.
    if (m_device && m_device->getSetting(field.index) == before)
        refreshField(field);
    // Sent: the values the repair narrows with it are named.
    if (m_device && !judgement.narrowed.isEmpty())
        Prompt::instance()->message(
            this, Prompt::Icon::Information, tr("Limits Narrowed"),
            SoftLimits::narrowedEditText(m_device->getSetting(Device::Name).toString(), judgement));
}

// Counts limits from MaxPosition, as commitField does. A maximum and its minimum belong to one
// pair and share a unit; load is in kg whatever unit the device uses.
QString DeviceSettings::limitUnit(int index) const
{
    const Utils::MotionUnit unit = Utils::unitFromName(m_device->getSetting(Device::Units).toString());
    switch (SoftLimits::pairOf(index - Device::MaxPosition)) {
    case LimitPairs::Position:
        return Utils::positionUnitText(unit);
    case LimitPairs::Speed:
        return Utils::speedUnitText(unit);
    case LimitPairs::Acceleration:
        return Utils::accelUnitText(unit);
    case LimitPairs::Load:
        return QStringLiteral("kg");
    default:
        return QString();
    }
}

// Needed because a button pressed by shortcut, or one that takes no focus, leaves the current edit
// without an editingFinished. Fields already committed are skipped by their cleared modified flag.
void DeviceSettings::commitEdits()
{
    const QList<Field> all = fields();
    for (const Field &field : all)
        field.edit->deselect();
    for (const Field &field : all)
        commitField(field.edit);
}

// This slot and those below are connected by name, on_<object name>_<signal>, in setupUi. Renaming
// a widget in the form without its slot compiles but silently cuts the connection.
void DeviceSettings::on_deviceName_editingFinished()
{
    commitField(ui->deviceName);
}
void DeviceSettings::on_deviceIP_editingFinished()
{
    commitField(ui->deviceIP);
}
void DeviceSettings::on_devicePort_editingFinished()
{
    commitField(ui->devicePort);
}
void DeviceSettings::on_deviceMaxPosition_editingFinished()
{
    commitField(ui->deviceMaxPosition);
}
void DeviceSettings::on_deviceMaxSpeed_editingFinished()
{
    commitField(ui->deviceMaxSpeed);
}
void DeviceSettings::on_deviceMaxAccel_editingFinished()
{
    commitField(ui->deviceMaxAccel);
}
void DeviceSettings::on_deviceMaxLoad_editingFinished()
{
    commitField(ui->deviceMaxLoad);
}
void DeviceSettings::on_deviceMinPosition_editingFinished()
{
    commitField(ui->deviceMinPosition);
}
void DeviceSettings::on_deviceMinSpeed_editingFinished()
{
    commitField(ui->deviceMinSpeed);
}
void DeviceSettings::on_deviceMinAccel_editingFinished()
{
    commitField(ui->deviceMinAccel);
}
void DeviceSettings::on_deviceMinLoad_editingFinished()
{
    commitField(ui->deviceMinLoad);
}
void DeviceSettings::on_deviceEstopDecel_editingFinished()
{
    commitField(ui->deviceEstopDecel);
}
void DeviceSettings::on_deviceManualSpeed_editingFinished()
{
    commitField(ui->deviceManualSpeed);
}
void DeviceSettings::on_deviceManualAccel_editingFinished()
{
    commitField(ui->deviceManualAccel);
}
void DeviceSettings::on_deviceManualDecel_editingFinished()
{
    commitField(ui->deviceManualDecel);
}
void DeviceSettings::on_devicePreMove_editingFinished()
{
    commitField(ui->devicePreMove);
}
// The capital D matches the widget's object name; the lookup by name is case-sensitive. The same
// holds for DeviceDynamic.
void DeviceSettings::on_DevicePostMove_editingFinished()
{
    commitField(ui->DevicePostMove);
}
void DeviceSettings::on_deviceEncoderScale_editingFinished()
{
    commitField(ui->deviceEncoderScale);
}
void DeviceSettings::on_deviceLoadScale_editingFinished()
{
    commitField(ui->deviceLoadScale);
}
void DeviceSettings::on_deviceLoadTare_editingFinished()
{
    commitField(ui->deviceLoadTare);
}
void DeviceSettings::on_deviceStatic_editingFinished()
{
    commitField(ui->deviceStatic);
}
void DeviceSettings::on_DeviceDynamic_editingFinished()
{
    commitField(ui->DeviceDynamic);
}
void DeviceSettings::on_deviceDeadmanDecel_editingFinished()
{
    commitField(ui->deviceDeadmanDecel);
}
void DeviceSettings::on_deviceErrorDecel_editingFinished()
{
    commitField(ui->deviceErrorDecel);
}
void DeviceSettings::on_deviceKp_editingFinished()
{
    commitField(ui->deviceKp);
}
void DeviceSettings::on_deviceKi_editingFinished()
{
    commitField(ui->deviceKi);
}
void DeviceSettings::on_deviceKd_editingFinished()
{
    commitField(ui->deviceKd);
}
void DeviceSettings::on_artDMXSlot_editingFinished()
{
    commitField(ui->artDMXSlot);
}

// clicked comes only from the user, and the box already has its new state when it arrives.
void DeviceSettings::on_simulationCheckBox_clicked()
{
    if (m_device)
        m_device->setSetting(Device::Simulation, ui->simulationCheckBox->isChecked(), true);
}

void DeviceSettings::on_mediaOutputCheckBox_clicked()
{
    if (m_device)
        m_device->setSetting(Device::MediaOutput, ui->mediaOutputCheckBox->isChecked(), true);
}

void DeviceSettings::on_unitsComboBox_currentIndexChanged(int)
{
    // currentIndexChanged also fires for changes made by code, so the flag is what keeps
    // refreshValues from sending the unit back to the device.
    if (m_updating || !m_device)
        return;
    m_device->setSetting(Device::Units, ui->unitsComboBox->currentData().toString(), true);
}

// Edits are committed while this device is still bound; after openSibling the editor may show
// another one, and they would be lost or go to the wrong device.
void DeviceSettings::on_pushButtonPrevious_clicked()
{
    commitEdits();
    if (m_device)
        emit openSibling(m_device->uuid(), -1);
}

void DeviceSettings::on_pushButtonNext_clicked()
{
    commitEdits();
    if (m_device)
        emit openSibling(m_device->uuid(), +1);
}

void DeviceSettings::on_getFromDriveButton_clicked()
{
    commitEdits();
    if (m_device)
        m_device->receiveSettings(true);
}

void DeviceSettings::on_sendtoDriveButton_clicked()
{
    commitEdits();
    // Tested after commitEdits, which may have waited on a prompt.
    if (!m_device)
        return;
    // The send goes to the device it was pressed for, also when the editor
    // shows another one or is closed by then; the device is the timer's
    // context, so the send is dropped when the device is gone.
    Device *target = m_device;
    QTimer::singleShot(kDeviceSettingsSendDelayMs, target, [target] { target->sendSettings(true); });
}

// Sends at once what the device holds: unlike the button, it neither commits open edits nor waits
// for the settings delay.
void DeviceSettings::sendSettingsCommand()
{
    if (m_device)
        m_device->sendSettings(true);
}

// Open edits are sent before the reset, in the same order as for the other buttons.
void DeviceSettings::on_resetButton_clicked()
{
    commitEdits();
    if (m_device)
        m_device->reset(true);
}
