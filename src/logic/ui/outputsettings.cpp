/*
 * Shows one Output in a form and writes edits back to it. refreshValues copies the model into the
 * widgets, and the slots turn user input into model calls. The model's settingsChanged signal
 * leads back to refreshValues, so the form follows the model.
 */
#include "logic/ui/outputsettings.h"

#include "logic/output.h"
#include "logic/ui/logicoptions.h"
#include "ui_outputsettings.h"

OutputSettings::OutputSettings(QWidget *parent) : QWidget(parent), ui(new Ui::OutputSettings)
{
    ui->setupUi(this);
    ui->outputValueLabel->hide();
    ui->outputValueLineEdit->hide();
}

OutputSettings::~OutputSettings()
{
    delete ui;
}

void OutputSettings::setOutput(Output *output)
{
    // Only the link to the previous output is cut. With a null output the form keeps its last
    // contents, and the slots ignore edits.
    disconnect(m_settingsConnection);
    m_output = output;
    if (output)
        m_settingsConnection =
            connect(output, &Output::settingsChanged, this, &OutputSettings::refreshValues);
    refreshValues();
}

void OutputSettings::refreshValues()
{
    if (!m_output)
        return;
    // Filling a combo box changes its index; without this flag the slots would send those changes
    // to the model as edits.
    m_refreshing = true;
    ui->outputValueLineEdit->setText(QString::number(m_output->getValue()));
    const bool cueLoad = m_output->isCueLoadAction();
    ui->outputValueLabel->setVisible(cueLoad);
    ui->outputValueLineEdit->setVisible(cueLoad);
    LogicOptions::fill(ui->outputTypeComboBox, m_output->getTypeOptions(),
                       Output::typeToString(m_output->getType()));
    // fill compares exactly, so the current target's text must equal an option's key to be
    // selected.
    LogicOptions::fill(ui->outputIdComboBox, m_output->getIdOptions(),
                       Logic::targetIdToText(m_output->getId()));
    LogicOptions::fill(ui->outputVariableComboBox, m_output->getVariableOptions(),
                       Output::actionToString(m_output->getVariable()));
    m_refreshing = false;
}

void OutputSettings::on_outputTypeComboBox_currentIndexChanged(int index)
{
    // An index of -1 means no selection, as after a fill that found no matching key.
    if (m_refreshing || !m_output || index < 0)
        return;
    m_output->setType(Output::typeFromString(LogicOptions::keyAt(ui->outputTypeComboBox, index)), true);
}

void OutputSettings::on_outputIdComboBox_currentIndexChanged(int index)
{
    if (m_refreshing || !m_output || index < 0)
        return;
    m_output->setId(LogicOptions::targetAt(ui->outputIdComboBox, index), true);
}

void OutputSettings::on_outputVariableComboBox_currentIndexChanged(int index)
{
    if (m_refreshing || !m_output || index < 0)
        return;
    m_output->setVariable(Output::actionFromString(LogicOptions::keyAt(ui->outputVariableComboBox, index)),
                          true);
}

void OutputSettings::on_outputValueLineEdit_editingFinished()
{
    if (m_refreshing || !m_output)
        return;
    int value = 0;
    // Leaving the field unchanged can also end editing, so an equal value sends nothing. With 5
    // stored, "7" calls setValue, while "abc" puts the 5 back.
    if (LogicOptions::readNumber(ui->outputValueLineEdit, &value) && value != m_output->getValue())
        m_output->setValue(value, true);
    else
        refreshValues();
}
