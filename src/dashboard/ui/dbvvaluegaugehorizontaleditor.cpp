#include "dashboard/ui/dbvvaluegaugehorizontaleditor.h"

#include "dashboard/ui/dbvvaluegaugehorizontal.h"
#include "ui_dbvvaluegaugehorizontaleditor.h"

DbvValueGaugeHorizontalEditor::DbvValueGaugeHorizontalEditor(DbvValueGaugeHorizontal *element,
                                                             QWidget *parent)
    : DbvSingleParameterEditor(element, 1, parent), ui(new Ui::DbvValueGaugeHorizontalEditor),
      m_gauge(element)
{
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(0);
    ui->listWidget->setCurrentRow(0);
    ui->headerCheckBox->setChecked(element->headerVisible());
    ui->valueCheckBox->setChecked(element->valueVisible());
    ui->transparentCheckBox->setChecked(element->transparentBackground());
    ui->tankCheckBox->setChecked(element->tankMode());
    ui->ticksCheckBox->setChecked(element->ticksVisible());
    ui->labelsCheckBox->setChecked(element->labelsVisible());
    ui->gridCheckBox->setChecked(element->gridVisible());
    ui->rangeComboBox->setCurrentIndex(itemIndex(element->scaleMode(), ui->rangeComboBox->count()));
    ui->rangeMinDoubleSpinBox->setValue(element->scaleMin());
    ui->rangeMaxDoubleSpinBox->setValue(element->scaleMax());
    setupFrame(ui->tabWidget, ui->buttonBox);
}

DbvValueGaugeHorizontalEditor::~DbvValueGaugeHorizontalEditor()
{
    delete ui;
}

void DbvValueGaugeHorizontalEditor::writeOptions()
{
    if (!m_gauge)
        return;
    m_gauge->setHeaderVisible(ui->headerCheckBox->isChecked());
    m_gauge->setValueVisible(ui->valueCheckBox->isChecked());
    m_gauge->setTransparentBackground(ui->transparentCheckBox->isChecked());
    m_gauge->setTankMode(ui->tankCheckBox->isChecked());
    m_gauge->setGridVisible(ui->gridCheckBox->isChecked());
    m_gauge->setTicksVisible(ui->ticksCheckBox->isChecked());
    m_gauge->setLabelsVisible(ui->labelsCheckBox->isChecked());
    m_gauge->setScaleMode(ui->rangeComboBox->currentIndex());
    m_gauge->setScaleMin(ui->rangeMinDoubleSpinBox->value());
    m_gauge->setScaleMax(ui->rangeMaxDoubleSpinBox->value());
}

void DbvValueGaugeHorizontalEditor::on_rangeComboBox_currentIndexChanged(int index)
{
    ui->scaleWidget->setEnabled(index == 2);
}

void DbvValueGaugeHorizontalEditor::on_listWidget_currentRowChanged(int currentRow)
{
    if (currentRow >= 0)
        ui->stackedWidget->setCurrentIndex(currentRow);
}
