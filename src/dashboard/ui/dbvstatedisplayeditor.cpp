/*
 * Fills the state display's modal dialog from the element and writes the choices back through the
 * element's setters in writeOptions(). The base class receives the element and the number 2, the
 * same one the display gives setConfigKind().
 */
#include "dashboard/ui/dbvstatedisplayeditor.h"

#include "dashboard/ui/dbvstatedisplay.h"
#include "ui_dbvstatedisplayeditor.h"

DbvStateDisplayEditor::DbvStateDisplayEditor(DbvStateDisplay *element, QWidget *parent)
    : DbvSingleParameterEditor(element, 2, parent), ui(new Ui::DbvStateDisplayEditor), m_display(element)
{
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(0);
    ui->listWidget->setCurrentRow(0);
    ui->headerCheckBox->setChecked(element->headerVisible());
    ui->transparentCheckBox->setChecked(element->transparentBackground());
    // A stored value outside the items shows no current item.
    ui->orientationComboBox->setCurrentIndex(
        element->orientation() < ui->orientationComboBox->count() ? element->orientation() : -1);
    setupFrame(ui->tabWidget, ui->buttonBox);
}

DbvStateDisplayEditor::~DbvStateDisplayEditor()
{
    delete ui;
}

void DbvStateDisplayEditor::writeOptions()
{
    // The QPointer turns null if the element is deleted while the dialog is open; there is then
    // nothing to write to.
    if (!m_display)
        return;
    m_display->setOrientation(ui->orientationComboBox->currentIndex());
    m_display->setHeaderVisible(ui->headerCheckBox->isChecked());
    m_display->setTransparentBackground(ui->transparentCheckBox->isChecked());
}
