/*
 * Shows the values of one bound axis template and writes back what the user edits. Both directions
 * run through numbered settings: refreshValues() reads the indexes listed by fields(), and each
 * editingFinished slot passes its own index to commitField(). A write makes the template emit
 * settingsChanged, which comes back through the one subscription and refreshes the whole form. The
 * indexes stand both in fields() and in the slots, so the two must be changed together.
 */
#include "axislibsettings.h"

#include "motion/library/axislib.h"
#include "ui_axislibsettings.h"

AxisLibSettings::AxisLibSettings(QWidget *parent) : QWidget(parent), ui(new Ui::AxisLibSettings)
{
    ui->setupUi(this);
}

AxisLibSettings::~AxisLibSettings()
{
    delete ui;
}

AxisLib *AxisLibSettings::axisLib() const
{
    return m_axisLib;
}

// The fields in refresh order: indexes 1 to 9, 11, 10, 12 to 14.
QList<AxisLibSettings::Field> AxisLibSettings::fields() const
{
    return {{ui->maxPosition, 1},  {ui->maxSpeed, 2},      {ui->maxAccel, 3},    {ui->maxLoad, 4},
            {ui->minPosition, 5},  {ui->minSpeed, 6},      {ui->minAccel, 7},    {ui->minLoad, 8},
            {ui->estopDecel, 9},   {ui->deadmanDecel, 11}, {ui->errorDecel, 10}, {ui->manualSpeed, 12},
            {ui->manualAccel, 13}, {ui->manualDecel, 14}};
}

void AxisLibSettings::setAxisLib(AxisLib *axisLib, int unitKind, bool locked)
{
    // Stored first, because refreshValues() below uses it to enable or disable the fields.
    m_locked = locked;
    // Binding the same template again keeps its connection; a second one would run refreshValues()
    // twice for each change.
    if (axisLib != m_axisLib || !m_subscription) {
        disconnect(m_subscription);
        m_subscription = QMetaObject::Connection();
        m_axisLib = axisLib;
        if (axisLib)
            m_subscription =
                connect(axisLib, &AxisLib::settingsChanged, this, &AxisLibSettings::refreshValues);
    }
    refreshValues();
    setUnitKind(unitKind);
}

void AxisLibSettings::refreshValues(AxisLib *)
{
    // With no template the fields keep their earlier text and enabled state.
    if (!m_axisLib)
        return;
    const bool active = m_axisLib->getSetting(0).toBool();
    // setChecked() does not emit clicked, so this refresh does not write the setting back.
    if (ui->activeCheckBox->isChecked() != active)
        ui->activeCheckBox->setChecked(active);
    for (const Field &field : fields()) {
        // Six significant digits: 1234.567 shows as 1234.57 and 1234567 as 1.23457e+06. setText()
        // clears the modified flag, so such a shortened text is not committed until the user edits
        // it.
        const QString text = QString::number(m_axisLib->getSetting(field.index).toDouble(), 'g', 6);
        if (field.edit->text() != text)
            field.edit->setText(text);
        // An inactive axis keeps its values visible but not editable; the check box stays usable
        // unless the entry is locked.
        field.edit->setEnabled(active && !m_locked);
    }
    ui->activeCheckBox->setEnabled(!m_locked);
}

void AxisLibSettings::setUnitKind(int unitKind)
{
    // These stay empty for a kind other than 0 and 1, which clears the labels below.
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
    for (QLabel *label : {ui->unitMaxPosition, ui->unitMinPosition})
        label->setText(position);
    for (QLabel *label : {ui->unitMaxSpeed, ui->unitMinSpeed, ui->unitManualSpeed})
        label->setText(speed);
    for (QLabel *label : {ui->unitMaxAccel, ui->unitMinAccel, ui->unitManualAccel, ui->unitManualDecel,
                          ui->unitsDeadmanDecel, ui->unitEstopDecel, ui->unitErrorDecel})
        label->setText(accel);
}

void AxisLibSettings::commitField(QLineEdit *edit, int index)
{
    if (!edit->isModified())
        return;
    // Cleared before the checks, so Enter followed by the loss of focus commits once, and an edit
    // on a locked entry is dropped.
    edit->setModified(false);
    if (!m_axisLib || m_locked)
        return;
    // The template emits in every case, so a refused text shows the stored
    // value again.
    m_axisLib->setSetting(index, edit->text());
}

void AxisLibSettings::commitEdits()
{
    for (const Field &field : fields())
        field.edit->deselect();
    // A slot whose field has no user edit returns at once, so all fourteen can be called here.
    on_maxPosition_editingFinished();
    on_maxSpeed_editingFinished();
    on_maxAccel_editingFinished();
    on_maxLoad_editingFinished();
    on_minPosition_editingFinished();
    on_minSpeed_editingFinished();
    on_minAccel_editingFinished();
    on_minLoad_editingFinished();
    on_estopDecel_editingFinished();
    on_manualSpeed_editingFinished();
    on_manualAccel_editingFinished();
    on_manualDecel_editingFinished();
    on_deadmanDecel_editingFinished();
    on_errorDecel_editingFinished();
}

void AxisLibSettings::on_maxPosition_editingFinished()
{
    commitField(ui->maxPosition, 1);
}

void AxisLibSettings::on_maxSpeed_editingFinished()
{
    commitField(ui->maxSpeed, 2);
}

void AxisLibSettings::on_maxAccel_editingFinished()
{
    commitField(ui->maxAccel, 3);
}

void AxisLibSettings::on_maxLoad_editingFinished()
{
    commitField(ui->maxLoad, 4);
}

void AxisLibSettings::on_minPosition_editingFinished()
{
    commitField(ui->minPosition, 5);
}

void AxisLibSettings::on_minSpeed_editingFinished()
{
    commitField(ui->minSpeed, 6);
}

void AxisLibSettings::on_minAccel_editingFinished()
{
    commitField(ui->minAccel, 7);
}

void AxisLibSettings::on_minLoad_editingFinished()
{
    commitField(ui->minLoad, 8);
}

void AxisLibSettings::on_estopDecel_editingFinished()
{
    commitField(ui->estopDecel, 9);
}

void AxisLibSettings::on_manualSpeed_editingFinished()
{
    commitField(ui->manualSpeed, 12);
}

void AxisLibSettings::on_manualAccel_editingFinished()
{
    commitField(ui->manualAccel, 13);
}

void AxisLibSettings::on_manualDecel_editingFinished()
{
    commitField(ui->manualDecel, 14);
}

void AxisLibSettings::on_deadmanDecel_editingFinished()
{
    commitField(ui->deadmanDecel, 11);
}

void AxisLibSettings::on_errorDecel_editingFinished()
{
    commitField(ui->errorDecel, 10);
}

void AxisLibSettings::on_activeCheckBox_clicked()
{
    if (m_axisLib && !m_locked)
        m_axisLib->setSetting(0, ui->activeCheckBox->isChecked());
}
