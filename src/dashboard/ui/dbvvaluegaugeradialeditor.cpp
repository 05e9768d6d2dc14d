/*
 * Copies a radial gauge's settings into the form when the dialog is built and back to the gauge in
 * writeOptions. The gauge is held through a QPointer, so if it is deleted while the dialog is open
 * the write does nothing. Two small slots keep the visible page and the scale limits in step with
 * the controls.
 */
#include "dashboard/ui/dbvvaluegaugeradialeditor.h"

#include "dashboard/ui/dbvvaluegaugeradial.h"
#include "ui_dbvvaluegaugeradialeditor.h"

DbvValueGaugeRadialEditor::DbvValueGaugeRadialEditor(DbvValueGaugeRadial *element, QWidget *parent)
    : DbvSingleParameterEditor(element, 1, parent), ui(new Ui::DbvValueGaugeRadialEditor), m_gauge(element)
{
    // Creates the widgets and connects the on_..._... slots by their names, so it must come before
    // any use of a widget.
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(0);
    ui->listWidget->setCurrentRow(0);
    ui->headerCheckBox->setChecked(element->headerVisible());
    ui->valueCheckBox->setChecked(element->valueVisible());
    ui->transparentCheckBox->setChecked(element->transparentBackground());
    ui->ticksCheckBox->setChecked(element->ticksVisible());
    ui->labelsCheckBox->setChecked(element->labelsVisible());
    ui->rangeComboBox->setCurrentIndex(itemIndex(element->scaleMode(), ui->rangeComboBox->count()));
    ui->rangeMinDoubleSpinBox->setValue(element->scaleMin());
    ui->rangeMaxDoubleSpinBox->setValue(element->scaleMax());
    ui->styleComboBox->setCurrentIndex(itemIndex(element->style(), ui->styleComboBox->count()));
    setupFrame(ui->tabWidget, ui->buttonBox);
}

DbvValueGaugeRadialEditor::~DbvValueGaugeRadialEditor()
{
    delete ui;
}

void DbvValueGaugeRadialEditor::writeOptions()
{
    if (!m_gauge)
        return;
    m_gauge->setHeaderVisible(ui->headerCheckBox->isChecked());
    m_gauge->setValueVisible(ui->valueCheckBox->isChecked());
    m_gauge->setTransparentBackground(ui->transparentCheckBox->isChecked());
    m_gauge->setTicksVisible(ui->ticksCheckBox->isChecked());
    m_gauge->setLabelsVisible(ui->labelsCheckBox->isChecked());
    // The combo index is stored as the style or mode number itself, so reordering the form's
    // entries would change what stored numbers mean.
    m_gauge->setStyle(ui->styleComboBox->currentIndex());
    m_gauge->setScaleMode(ui->rangeComboBox->currentIndex());
    m_gauge->setScaleMin(ui->rangeMinDoubleSpinBox->value());
    m_gauge->setScaleMax(ui->rangeMaxDoubleSpinBox->value());
}

void DbvValueGaugeRadialEditor::on_rangeComboBox_currentIndexChanged(int index)
{
    // Entry 2 is the custom scale; for the others the limits are greyed out but keep their values.
    ui->scaleWidget->setEnabled(index == 2);
}

void DbvValueGaugeRadialEditor::on_listWidget_currentRowChanged(int currentRow)
{
    // The row is -1 when the list has no current item; the page shown then stays.
    if (currentRow >= 0)
        ui->stackedWidget->setCurrentIndex(currentRow);
}
