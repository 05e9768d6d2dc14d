/*
 * Shows one condition in a set of widgets and turns user edits into setter calls on it. Options
 * travel as keys: refreshValues fills each list from the input and selects by key, and a handler
 * maps the picked index back to a key or target. Filling a list changes its current index, which
 * also fires the handlers, so m_refreshing is up for the whole redraw and the handlers return
 * while it is.
 */
#include "logic/ui/inputsettings.h"

#include "logic/input.h"
#include "logic/ui/logicoptions.h"
#include "ui_inputsettings.h"

InputSettings::InputSettings(QWidget *parent) : QWidget(parent), ui(new Ui::InputSettings)
{
    ui->setupUi(this);
}

InputSettings::~InputSettings()
{
    delete ui;
}

void InputSettings::setInput(Input *input)
{
    // On the first call the connection is still empty, and disconnecting an empty connection does
    // nothing.
    disconnect(m_settingsConnection);
    m_input = input;
    if (input)
        m_settingsConnection = connect(input, &Input::settingsChanged, this, &InputSettings::refreshValues);
    refreshValues();
}

void InputSettings::refreshValues()
{
    // m_input turns null by itself when the input is destroyed; the widgets then keep what they
    // last showed.
    if (!m_input)
        return;
    m_refreshing = true;
    ui->inputValueLineEdit->setText(QString::number(m_input->getValue()));
    LogicOptions::fill(ui->activeWhenComboBox, m_input->getActiveWhenOptions(),
                       Input::activeWhenToString(m_input->getActiveWhen()));
    LogicOptions::fill(ui->inputTypeComboBox, m_input->getTypeOptions(),
                       Input::typeToString(m_input->getType()));
    LogicOptions::fill(ui->inputIdComboBox, m_input->getIdOptions(), Logic::targetIdToText(m_input->getId()));
    LogicOptions::fill(ui->inputVariableComboBox, m_input->getVariableOptions(),
                       Input::variableToString(m_input->getVariable()));
    // The number of options picks the widget: one option shows the line edit, three options show
    // the combo box.
    const Input::Options values = m_input->getValueOptions();
    LogicOptions::fill(ui->inputValueComboBox, values, Input::stateToString(m_input->getStateValue()));
    // A state or status is chosen from the list, any other value typed.
    const bool typed = values.size() == 1;
    ui->inputValueComboBox->setVisible(!typed);
    ui->inputValueLineEdit->setVisible(typed);
    m_refreshing = false;
}

void InputSettings::on_inputTypeComboBox_currentIndexChanged(int index)
{
    // A combo box reports index -1 when it has no current item, so there is no key to look up.
    if (m_refreshing || !m_input || index < 0)
        return;
    m_input->setType(Input::typeFromString(LogicOptions::keyAt(ui->inputTypeComboBox, index)), true);
}

void InputSettings::on_inputVariableComboBox_currentIndexChanged(int index)
{
    if (m_refreshing || !m_input || index < 0)
        return;
    m_input->setVariable(Input::variableFromString(LogicOptions::keyAt(ui->inputVariableComboBox, index)),
                         true);
}

void InputSettings::on_inputValueLineEdit_editingFinished()
{
    if (m_refreshing || !m_input)
        return;
    int value = 0;
    // Pressing Enter and then leaving the field finishes the edit twice; the comparison stops the
    // second, equal value from being sent. Unreadable text also ends in a redraw, which brings the
    // stored number back.
    if (LogicOptions::readNumber(ui->inputValueLineEdit, &value) && value != m_input->getValue())
        m_input->setValue(value, true);
    else
        refreshValues();
}

void InputSettings::on_inputIdComboBox_currentIndexChanged(int index)
{
    if (m_refreshing || !m_input || index < 0)
        return;
    m_input->setId(LogicOptions::targetAt(ui->inputIdComboBox, index), true);
}

void InputSettings::on_activeWhenComboBox_currentIndexChanged(int index)
{
    if (m_refreshing || !m_input || index < 0)
        return;
    m_input->setActiveWhen(Input::activeWhenFromString(LogicOptions::keyAt(ui->activeWhenComboBox, index)),
                           true);
}

void InputSettings::on_inputValueComboBox_currentIndexChanged(int index)
{
    if (m_refreshing || !m_input || index < 0)
        return;
    // "not-set" and any key that is no state read as -1.
    m_input->setValue(Input::stateFromString(LogicOptions::keyAt(ui->inputValueComboBox, index)), true);
}
