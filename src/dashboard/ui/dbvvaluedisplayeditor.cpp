/*
 * Shows a value display's options in a modal dialog and hands them back to the element's setters
 * in writeOptions(). Construction copies the element's state into the widgets before setupFrame()
 * receives the tabs and buttons.
 */
#include "dashboard/ui/dbvvaluedisplayeditor.h"

#include "dashboard/ui/dbvvaluedisplay.h"
#include "ui_dbvvaluedisplayeditor.h"

// The 1 passed to the base is the number the value display gives setConfigKind(); the state
// display and its editor use 2 in both places.
DbvValueDisplayEditor::DbvValueDisplayEditor(DbvValueDisplay *element, QWidget *parent)
    : DbvSingleParameterEditor(element, 1, parent), ui(new Ui::DbvValueDisplayEditor), m_display(element)
{
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(0);
    ui->listWidget->setCurrentRow(0);
    ui->headerCheckBox->setChecked(element->headerVisible());
    ui->transparentCheckBox->setChecked(element->transparentBackground());
    // A stored value outside the items shows no current item.
    ui->formatComboBox->setCurrentIndex(element->format() < ui->formatComboBox->count() ? element->format()
                                                                                        : -1);
    ui->orientationComboBox->setCurrentIndex(
        element->orientation() < ui->orientationComboBox->count() ? element->orientation() : -1);
    setupFrame(ui->tabWidget, ui->buttonBox);
}

DbvValueDisplayEditor::~DbvValueDisplayEditor()
{
    delete ui;
}

void DbvValueDisplayEditor::writeOptions()
{
    // Null once the element has been deleted under the open dialog.
    if (!m_display)
        return;
    m_display->setOrientation(ui->orientationComboBox->currentIndex());
    m_display->setFormat(ui->formatComboBox->currentIndex());
    m_display->setHeaderVisible(ui->headerCheckBox->isChecked());
    m_display->setTransparentBackground(ui->transparentCheckBox->isChecked());
}
