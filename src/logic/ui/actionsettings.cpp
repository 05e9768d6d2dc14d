/*
 * Binds one action at a time to a reusable window. setAction replaces the connections, hands the
 * action's input and output to the embedded widgets, fills in the name and brings the window to
 * the front. When the action is destroyed, objectGone unbinds the widgets and closes the window.
 */
#include "logic/ui/actionsettings.h"

#include "logic/action.h"
#include "ui_actionsettings.h"

ActionSettings::ActionSettings(QWidget *parent) : QWidget(parent), ui(new Ui::ActionSettings)
{
    ui->setupUi(this);
}

ActionSettings::~ActionSettings()
{
    delete ui;
}

void ActionSettings::setAction(Action *action)
{
    if (!action)
        return;
    // Disconnected by handle, which leaves other connections between the same objects alone.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_action = action;
    setWindowTitle(QStringLiteral("Modify Action ") + action->getName());
    m_connections << connect(action, &Action::settingsChanged, this, &ActionSettings::refreshValues);
    m_connections << connect(action, &QObject::destroyed, this, &ActionSettings::objectGone);
    ui->inputWidget->setInput(action->getInput());
    ui->outputWidget->setOutput(action->getOutput());
    refreshValues();
    show();
    raise();
}

void ActionSettings::refreshValues()
{
    // The guarded pointer turns null by itself when the action is destroyed.
    if (m_action)
        ui->actionName->setText(m_action->getName());
}

void ActionSettings::on_pushButtonPrevious_clicked()
{
    if (m_action)
        emit openSibling(m_action->getUuid(), -1);
}

void ActionSettings::on_pushButtonNext_clicked()
{
    if (m_action)
        emit openSibling(m_action->getUuid(), 1);
}

void ActionSettings::on_actionName_editingFinished()
{
    // Sent also when unchanged or empty.
    if (m_action)
        m_action->setName(ui->actionName->text(), true);
}

void ActionSettings::objectGone()
{
    // Qt drops the connections of a destroyed sender itself, so the handles only need forgetting.
    m_connections.clear();
    ui->inputWidget->setInput(nullptr);
    ui->outputWidget->setOutput(nullptr);
    emit objectDestroyed();
    close();
}
