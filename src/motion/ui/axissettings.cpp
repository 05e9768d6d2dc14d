/*
 * Binds a form to one axis: setAxis remembers the axis and redraws the form, and later
 * settingsChanged signals bring refreshValues back to redraw it. Edits travel the other way, from
 * the editingFinished slots or commitEdits into commitField, which judges the typed number, may
 * ask the operator, and then hands the text to the axis. The modified flag of each line edit tells
 * a user's text from text written by a refresh. m_updating does the same job for the direct-drive
 * combo box, whose refill would otherwise look like a choice.
 */
#include "axissettings.h"

#include "core/prompt.h"
#include "motion/axis.h"
#include "motion/device.h"
#include "ui_axissettings.h"

#include <QByteArray>
#include <QLineEdit>
#include <QUuid>

#include <cmath>

AxisSettings::AxisSettings(QWidget *parent) : QWidget(parent), ui(new Ui::AxisSettings)
{
    // setupUi also connects the on_<widget>_<signal> slots by name, so renaming a widget in the
    // form or a slot here breaks that link without a compile error.
    ui->setupUi(this);
}

AxisSettings::~AxisSettings()
{
    delete ui;
}

// Pairs each line edit with its setting for commitEdits and refreshValues. The list order is the
// commit order: the maxima of position, speed, acceleration and load are judged and sent before
// their minima, so moving an entry changes which edit of a pair is judged first.
QList<AxisSettings::Field> AxisSettings::fields() const
{
    return {{ui->maxPosition, Axis::MaxPosition},   {ui->maxSpeed, Axis::MaxSpeed},
            {ui->maxAccel, Axis::MaxAccel},         {ui->maxLoad, Axis::MaxWeight},
            {ui->minPosition, Axis::MinPosition},   {ui->minSpeed, Axis::MinSpeed},
            {ui->minAccel, Axis::MinAccel},         {ui->minLoad, Axis::MinWeight},
            {ui->estopDecel, Axis::EstopDecel},     {ui->manualSpeed, Axis::ManualSpeed},
            {ui->manualAccel, Axis::ManualAccel},   {ui->manualDecel, Axis::ManualDecel},
            {ui->deadmanDecel, Axis::DeadmanDecel}, {ui->errorDecel, Axis::ErrorDecel},
            {ui->artDMXSlot, Axis::ArtDmxSlot}};
}

void AxisSettings::setAxis(Axis *axis, int unitKind, QList<Device *> *devices)
{
    // Must be set before refreshValues runs below, because that method reads m_axis and not its
    // argument.
    m_axis = axis;
    m_devices = devices;
    disconnect(m_settingsConnection);
    m_settingsConnection = QMetaObject::Connection();
    if (axis)
        m_settingsConnection = connect(axis, &Axis::settingsChanged, this, &AxisSettings::refreshValues);
    refreshValues(axis);
    setUnits(unitKind);
}

void AxisSettings::setUnits(int unitKind)
{
    QString position, speed, accel;
    if (unitKind == 0) {
        position = QStringLiteral("mm");
        speed = QStringLiteral("mm/s");
        accel = QStringLiteral("mm/s²");
    } else if (unitKind == 1) {
        position = QStringLiteral("cdeg");
        speed = QStringLiteral("cdeg/s");
        accel = QStringLiteral("cdeg/s²");
    }
    // Kept besides the labels because commitField names the unit in its widening question.
    m_unitTexts[0] = position;
    m_unitTexts[1] = speed;
    m_unitTexts[2] = accel;
    for (QLabel *label : {ui->unitMaxPosition, ui->unitMinPosition})
        label->setText(position);
    for (QLabel *label : {ui->unitMaxSpeed, ui->unitMinSpeed, ui->unitManualSpeed})
        label->setText(speed);
    for (QLabel *label : {ui->unitMaxAccel, ui->unitMinAccel, ui->unitManualAccel, ui->unitManualDecel,
                          ui->unitsDeadmanDecel, ui->unitEstopDecel, ui->unitErrorDecel})
        label->setText(accel);
}

void AxisSettings::commitEdits()
{
    // Clears the selections in a pass of its own, before the first commit can open a prompt.
    // Fields the user did not touch fall out at the top of commitField.
    const QList<Field> all = fields();
    for (const Field &field : all)
        field.edit->deselect();
    for (const Field &field : all)
        commitField(field.edit, field.setting);
}

// Writes the field only when its text differs, so a field that already
// shows the value keeps its cursor, selection and modified flag.
void AxisSettings::showSetting(QLineEdit *edit, int setting)
{
    // Six significant digits: a stored 1234567 shows as 1.23457e+06. QLineEdit::setText resets the
    // modified flag, so this shortened text is not taken for an edit and sent back.
    const QString text = QString::number(m_axis->getSetting(setting).toDouble(), 'g', 6);
    if (edit->text() != text)
        edit->setText(text);
}

void AxisSettings::commitField(QLineEdit *edit, int setting)
{
    if (!m_axis || !edit->isModified())
        return;
    const QString text = edit->text();
    bool ok = false;
    // Uses the C locale, so "1,5" fails while "1.5" parses. "inf" and "nan" also parse, which is
    // why the finite check accompanies ok in the tests below.
    const double number = text.toDouble(&ok);
    // An edit whose repaired result would invert a pair of limits, or that
    // the repair would not keep as typed, is refused (decelerations
    // included: the repair caps the maximum acceleration by the dead-man
    // deceleration).
    const QString owner = QStringLiteral("Axis ") + m_axis->typeText();
    const SoftLimits::Judgement judgement =
        ok && std::isfinite(number) ? m_axis->judgeLimits({{setting, number}}) : SoftLimits::Judgement();
    const auto showStored = [&] {
        edit->setText(QString::number(m_axis->getSetting(setting).toDouble(), 'g', 6));
        edit->setModified(false);
    };
    if (judgement.isRefused()) {
        // Restores the field before the message opens. The box takes the focus, which makes the
        // line edit emit editingFinished again, and the cleared flag lets that second call return
        // at once.
        showStored();
        Prompt::instance()->message(this, Prompt::Icon::Warning, tr("Limits Not Changed"),
                                    SoftLimits::refusedEditText(owner, judgement));
        return;
    }
    // One that widens a limit is sent only when the operator says so.
    const int limit = setting - Axis::MaxPosition;
    const int pair = SoftLimits::pairOf(limit);
    const double stored = m_axis->getSetting(setting).toDouble();
    if (ok && std::isfinite(number) && setting >= Axis::MaxPosition &&
        SoftLimits::widens(limit, stored, number)) {
        // Pair 0 takes the position unit, pair 1 the speed unit, and pair 2 or higher the
        // acceleration unit; qMin keeps the index inside the three stored texts. Load has no entry
        // there, hence the fixed kg.
        const QString unit = pair == LimitPairs::Load ? QStringLiteral("kg") : m_unitTexts[qMin(pair, 2)];
        // The box takes the focus: the field's second editingFinished then
        // finds nothing to commit.
        edit->setModified(false);
        if (Prompt::instance()->question(this, tr("Widen Limit"),
                                         SoftLimits::wideningQuestion(owner, limit, stored, number, unit),
                                         Prompt::Yes | Prompt::No, Prompt::No) != Prompt::Yes) {
            showStored();
            return;
        }
    }
    m_axis->setSetting(setting, text, true); // the axis refuses a text that is no number
    if (!ok || !std::isfinite(number)) {
        // setText clears the modified flag too, so this early return leaves nothing to commit
        // again.
        edit->setText(QString::number(m_axis->getSetting(setting).toDouble(), 'g', 6));
        return;
    }
    // Cleared before the message below can take the focus and trigger another commit of the same
    // text.
    edit->setModified(false);
    // Sent: the values the repair narrows with it are named.
    if (!judgement.narrowed.isEmpty())
        Prompt::instance()->message(this, Prompt::Icon::Information, tr("Limits Narrowed"),
                                    SoftLimits::narrowedEditText(owner, judgement));
}

// Serves both as the settingsChanged slot and as a direct call from setAxis; the argument is
// ignored and the values come from m_axis.
void AxisSettings::refreshValues(Axis *)
{
    if (!m_axis)
        return;
    const bool active = m_axis->getSetting(Axis::Active).toBool();
    // setChecked does not emit clicked(), so showing the stored state never runs
    // on_activeCheckBox_clicked and sends nothing.
    if (ui->activeCheckBox->isChecked() != active)
        ui->activeCheckBox->setChecked(active);
    for (const Field &field : fields())
        showSetting(field.edit, field.setting);

    refillDirectDrive();

    Device *drive = m_axis->directDrive();
    ui->comboDirectDrive->setEnabled(active);
    // The axis values can be edited only while the axis is active and has no direct drive. The
    // combo box needs just the active flag, so a driven axis can still be released from its
    // device.
    for (const Field &field : fields()) {
        if (field.edit != ui->artDMXSlot)
            field.edit->setEnabled(active && !drive);
    }
}

void AxisSettings::refillDirectDrive()
{
    // Adding the first item to an empty combo box selects it and emits currentIndexChanged.
    // Without this flag a plain refresh would send "Not Active" to the axis as if the user had
    // picked it.
    m_updating = true;
    QComboBox *combo = ui->comboDirectDrive;
    for (int i = combo->count() - 1; i >= 0; --i)
        combo->removeItem(i);
    Device *drive = m_axis->directDrive();
    combo->addItem(tr("Not Active"), QString());
    int current = 0;
    if (m_devices) {
        for (Device *device : *m_devices) {
            if (!device)
                continue;
            combo->addItem(device->getSetting(Device::Name).toString(), device->uuid().toRfc4122());
            // Counts combo entries, not list positions, because null devices are skipped. For the
            // list A, null, B with B as the drive, the entries are "Not Active", A, B, and current
            // becomes 2.
            if (device == drive)
                current = combo->count() - 1;
        }
    }
    combo->setCurrentIndex(current);
    m_updating = false;
}

void AxisSettings::on_comboDirectDrive_currentIndexChanged(int index)
{
    if (m_updating || !m_axis || index < 0)
        return;
    const QByteArray bytes = ui->comboDirectDrive->itemData(index).toByteArray();
    // Device entries carry the 16 bytes of a uuid; data of any other size, as in the "Not Active"
    // entry, becomes a null uuid.
    const QUuid uuid = bytes.size() == 16 ? QUuid::fromRfc4122(bytes) : QUuid();
    Device *device = m_devices ? Device::findByUuid(uuid, *m_devices) : nullptr;
    m_axis->setDirectDrive(device, true);
}

void AxisSettings::on_activeCheckBox_clicked()
{
    if (m_axis)
        m_axis->setSetting(Axis::Active, ui->activeCheckBox->isChecked(), true);
}

// editingFinished comes on Return and again when the focus leaves, so one edit can reach
// commitField twice; the modified flag lets only the first through. The other line edit slots work
// the same way.
void AxisSettings::on_maxPosition_editingFinished()
{
    commitField(ui->maxPosition, Axis::MaxPosition);
}

void AxisSettings::on_maxSpeed_editingFinished()
{
    commitField(ui->maxSpeed, Axis::MaxSpeed);
}

void AxisSettings::on_maxAccel_editingFinished()
{
    commitField(ui->maxAccel, Axis::MaxAccel);
}

void AxisSettings::on_maxLoad_editingFinished()
{
    commitField(ui->maxLoad, Axis::MaxWeight);
}

void AxisSettings::on_minPosition_editingFinished()
{
    commitField(ui->minPosition, Axis::MinPosition);
}

void AxisSettings::on_minSpeed_editingFinished()
{
    commitField(ui->minSpeed, Axis::MinSpeed);
}

void AxisSettings::on_minAccel_editingFinished()
{
    commitField(ui->minAccel, Axis::MinAccel);
}

void AxisSettings::on_minLoad_editingFinished()
{
    commitField(ui->minLoad, Axis::MinWeight);
}

void AxisSettings::on_estopDecel_editingFinished()
{
    commitField(ui->estopDecel, Axis::EstopDecel);
}

void AxisSettings::on_manualSpeed_editingFinished()
{
    commitField(ui->manualSpeed, Axis::ManualSpeed);
}

void AxisSettings::on_manualAccel_editingFinished()
{
    commitField(ui->manualAccel, Axis::ManualAccel);
}

void AxisSettings::on_manualDecel_editingFinished()
{
    commitField(ui->manualDecel, Axis::ManualDecel);
}

void AxisSettings::on_deadmanDecel_editingFinished()
{
    commitField(ui->deadmanDecel, Axis::DeadmanDecel);
}

void AxisSettings::on_errorDecel_editingFinished()
{
    commitField(ui->errorDecel, Axis::ErrorDecel);
}

// This field stays enabled in refreshValues even when the axis is inactive or driven directly, so
// it can be edited while the others are locked.
void AxisSettings::on_artDMXSlot_editingFinished()
{
    commitField(ui->artDMXSlot, Axis::ArtDmxSlot);
}
