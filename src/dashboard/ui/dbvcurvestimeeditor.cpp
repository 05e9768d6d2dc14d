/*
 * Copies a time plot's options into form controls when the dialog opens and back into the plot on
 * Apply or OK, so the controls act as a buffer between the two. Adding and removing parameters
 * bypass that buffer and go straight to the plot, after which updateTabs rebuilds the parameter
 * tabs. Entry i of m_properties belongs to the plot's parameter i and sits on tab i + 1.
 * updateElement and removeParameter both count on that offset, so tabs, list and plot have to
 * change together.
 */
#include "dashboard/ui/dbvcurvestimeeditor.h"

#include "dashboard/ui/dbvplottime.h"
#include "dashboard/ui/dbvsingleparametereditor.h"
#include "dashboard/ui/propertieswidget.h"
#include "ui_dbvcurvestimeeditor.h"

#include <QPushButton>
#include <QToolButton>

DbvCurvesTimeEditor::DbvCurvesTimeEditor(DbvPlotTime *element, QWidget *parent)
    : QDialog(parent), ui(new Ui::DbvCurvesTimeEditor), m_element(element)
{
    // setupUi also connects the slots named on_object_signal, so it has to run first: the row
    // selected below and the range mode loaded later then reach their slots.
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(0);
    ui->listWidget->setCurrentRow(0);
    connect(ui->buttonBox->button(QDialogButtonBox::Apply), &QAbstractButton::clicked, this,
            &DbvCurvesTimeEditor::updateElement);
    // buildCorner fills in both button pointers, which is why the connections to them come after
    // it.
    DbvSingleParameterEditor::buildCorner(this, ui->tabWidget, &m_addButton, &m_removeButton);
    connect(m_addButton, &QToolButton::clicked, this, &DbvCurvesTimeEditor::newParameter);
    connect(m_removeButton, &QToolButton::clicked, this, &DbvCurvesTimeEditor::removeParameter);

    // Guards a combo box against a stored number it has no entry for: with 3 entries, 2 stays 2,
    // while 3 or -5 becomes -1, which selects nothing.
    auto itemIndex = [](int value, int count) { return value >= 0 && value < count ? value : -1; };
    ui->transparentCheckBox->setChecked(element->transparentBackground());
    ui->legendPositionComboBox->setCurrentIndex(
        itemIndex(element->legendPosition(), ui->legendPositionComboBox->count()));
    ui->yticksCheckBox->setChecked(element->valueTicksVisible());
    ui->ylabelsCheckBox->setChecked(element->valueLabelsVisible());
    ui->ygridCheckBox->setChecked(element->valueGridVisible());
    ui->xticksCheckBox->setChecked(element->timeTicksVisible());
    ui->xlabelsCheckBox->setChecked(element->timeLabelsVisible());
    ui->xgridCheckBox->setChecked(element->timeGridVisible());
    ui->rangeComboBox->setCurrentIndex(itemIndex(element->scaleMode(), ui->rangeComboBox->count()));
    ui->rangeMinDoubleSpinBox->setValue(element->scaleMin());
    ui->rangeMaxDoubleSpinBox->setValue(element->scaleMax());
    ui->legendVisibleCheckBox->setChecked(element->legendVisible());
    ui->historySpinBox->setValue(element->history());
    ui->directionComboBox->setCurrentIndex(itemIndex(element->direction(), ui->directionComboBox->count()));
    ui->ythresholdsCheckBox->setChecked(element->thresholdsVisible());

    updateTabs();
    setMinimumSize(600, 400);
}

DbvCurvesTimeEditor::~DbvCurvesTimeEditor()
{
    // Frees only the generated struct of pointers; the widgets are children of the dialog and go
    // with it.
    delete ui;
}

void DbvCurvesTimeEditor::accept()
{
    updateElement();
    QDialog::accept();
}

void DbvCurvesTimeEditor::updateElement()
{
    DbvPlotTime *plot = m_element;
    if (!plot)
        return;
    plot->setTransparentBackground(ui->transparentCheckBox->isChecked());
    plot->setLegendPosition(ui->legendPositionComboBox->currentIndex());
    plot->setValueGridVisible(ui->ygridCheckBox->isChecked());
    plot->setValueTicksVisible(ui->yticksCheckBox->isChecked());
    plot->setValueLabelsVisible(ui->ylabelsCheckBox->isChecked());
    plot->setTimeGridVisible(ui->xgridCheckBox->isChecked());
    plot->setTimeTicksVisible(ui->xticksCheckBox->isChecked());
    plot->setTimeLabelsVisible(ui->xlabelsCheckBox->isChecked());
    plot->setLegendVisible(ui->legendVisibleCheckBox->isChecked());
    plot->setHistory(ui->historySpinBox->value());
    plot->setScaleMode(ui->rangeComboBox->currentIndex());
    plot->setScaleMin(ui->rangeMinDoubleSpinBox->value());
    plot->setScaleMax(ui->rangeMaxDoubleSpinBox->value());
    plot->setDirection(ui->directionComboBox->currentIndex());
    plot->setThresholdsVisible(ui->ythresholdsCheckBox->isChecked());
    for (int i = 0; i < plot->parameterCount(); ++i) {
        const DbvDashboardElement::ParameterPtr parameter = plot->parameter(i);
        PropertiesWidget *widget = m_properties.value(i);
        // A tab still in the connected state is skipped, so applying does not alter the project's
        // shared configuration. Otherwise the edits go into the slot's exclusive configuration,
        // and disconnectConfig makes that one active, so the plot shows what was just written.
        if (parameter && widget && !widget->isConnected()) {
            widget->applyConfig(parameter->exclusiveConfig());
            parameter->disconnectConfig();
        }
    }
    plot->updateLabels();
}

void DbvCurvesTimeEditor::updateTabs()
{
    // Tab 0 holds the plot's own options and stays. removeTab only takes a page out without
    // deleting it, so the old widgets are deleted separately below.
    while (ui->tabWidget->count() > 1)
        ui->tabWidget->removeTab(ui->tabWidget->count() - 1);
    qDeleteAll(m_properties);
    m_properties.clear();
    DbvPlotTime *plot = m_element;
    if (!plot)
        return;
    for (int i = 0; i < plot->parameterCount(); ++i) {
        const DbvDashboardElement::ParameterPtr parameter = plot->parameter(i);
        if (!parameter)
            continue;
        auto *widget = new PropertiesWidget(this);
        widget->hide();
        if (parameter->isConnected()) {
            widget->setConnectionMode(2);
            widget->loadConfig(parameter->connectedConfig());
        } else {
            // Mode 3 is used while the slot still has a connected configuration to return to, 4
            // when it has none.
            widget->setConnectionMode(parameter->connectedConfig() ? 3 : 4);
            widget->loadConfig(parameter->exclusiveConfig());
        }
        widget->setPageSet(6);
        widget->show();
        ui->tabWidget->addTab(widget, parameter->displayLabel());
        // Switching only reloads the tab from the other configuration; the slot itself changes on
        // Apply. With the widget as context, the connection and the slot reference it captures end
        // when updateTabs deletes the widget.
        connect(widget, &PropertiesWidget::connectProperties, widget, [widget, parameter](bool connected) {
            if (connected) {
                widget->setConnectionMode(2);
                widget->loadConfig(parameter->connectedConfig());
            } else {
                widget->setConnectionMode(3);
                widget->loadConfig(parameter->exclusiveConfig());
            }
        });
        m_properties << widget;
    }
}

void DbvCurvesTimeEditor::newParameter()
{
    // A false result from bindAskedParameter leaves the tabs, and any edits in them, as they are.
    if (!m_element || !DbvSingleParameterEditor::bindAskedParameter(this, m_element))
        return;
    updateTabs();
}

void DbvCurvesTimeEditor::removeParameter()
{
    const int index = ui->tabWidget->currentIndex();
    // Tab 0 is no parameter, hence the offset: with tab 3 current, parameter 2 is removed.
    if (m_element && index > 0)
        m_element->removeParameter(index - 1);
    updateTabs();
}

void DbvCurvesTimeEditor::on_listWidget_currentRowChanged(int currentRow)
{
    // The row is -1 when the list has no current item; the page shown then stays.
    if (currentRow >= 0)
        ui->stackedWidget->setCurrentIndex(currentRow);
}

void DbvCurvesTimeEditor::on_rangeComboBox_currentIndexChanged(int index)
{
    // The minimum and maximum can be edited in range mode 2 only.
    ui->scaleWidget->setEnabled(index == 2);
}
