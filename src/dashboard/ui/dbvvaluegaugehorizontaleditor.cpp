/*
 * Connects the horizontal gauge with its modal dialog; DbvLinearGaugeEditorOptions fills the
 * widgets at construction and writes them back in writeOptions(). The two slots are connected by
 * name in setupUi(), so their names must match the object names in the form.
 */
#include "dashboard/ui/dbvvaluegaugehorizontaleditor.h"

#include "dashboard/ui/dbvlineargaugeeditoroptions.h"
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
    DbvLinearGaugeEditorOptions::show(ui, element);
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
    DbvLinearGaugeEditorOptions::write(ui, m_gauge.data());
}

void DbvValueGaugeHorizontalEditor::on_rangeComboBox_currentIndexChanged(int index)
{
    // The scale limits can be edited only with the third range entry chosen.
    ui->scaleWidget->setEnabled(index == 2);
}

void DbvValueGaugeHorizontalEditor::on_listWidget_currentRowChanged(int currentRow)
{
    // A row of -1 means no current row; the shown page then stays.
    if (currentRow >= 0)
        ui->stackedWidget->setCurrentIndex(currentRow);
}
