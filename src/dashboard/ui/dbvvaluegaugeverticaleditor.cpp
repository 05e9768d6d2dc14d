/*
 * Shows a vertical gauge's settings in a form and writes them back through the helpers in
 * DbvLinearGaugeEditorOptions. The write is skipped if the gauge was deleted while the dialog was
 * open.
 */
#include "dashboard/ui/dbvvaluegaugeverticaleditor.h"

#include "dashboard/ui/dbvlineargaugeeditoroptions.h"
#include "dashboard/ui/dbvvaluegaugevertical.h"
#include "ui_dbvvaluegaugeverticaleditor.h"

DbvValueGaugeVerticalEditor::DbvValueGaugeVerticalEditor(DbvValueGaugeVertical *element, QWidget *parent)
    : DbvSingleParameterEditor(element, 1, parent), ui(new Ui::DbvValueGaugeVerticalEditor), m_gauge(element)
{
    // Must come first: it creates the widgets that the lines below fill and connects the named
    // slots.
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(0);
    ui->listWidget->setCurrentRow(0);
    DbvLinearGaugeEditorOptions::show(ui, element);
    setupFrame(ui->tabWidget, ui->buttonBox);
}

DbvValueGaugeVerticalEditor::~DbvValueGaugeVerticalEditor()
{
    delete ui;
}

void DbvValueGaugeVerticalEditor::writeOptions()
{
    if (!m_gauge)
        return;
    DbvLinearGaugeEditorOptions::write(ui, m_gauge.data());
}

void DbvValueGaugeVerticalEditor::on_rangeComboBox_currentIndexChanged(int index)
{
    ui->scaleWidget->setEnabled(index == 2);
}

void DbvValueGaugeVerticalEditor::on_listWidget_currentRowChanged(int currentRow)
{
    // Row -1 means no current item and keeps the page.
    if (currentRow >= 0)
        ui->stackedWidget->setCurrentIndex(currentRow);
}
