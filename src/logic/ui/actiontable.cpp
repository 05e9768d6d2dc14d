/*
 * Shows the container's actions, one row per uuid. setRules fills the table and subscribes to the
 * container; from then on its signals add and remove rows, while each listed action's own signals
 * rewrite the cells. Add, copy and remove just send requests, so the rows change when the
 * container reports back. Opening an action remembers its uuid, from which next and previous step.
 */
#include "logic/ui/actiontable.h"

#include "logic/action.h"
#include "logic/rules.h"

ActionTable::ActionTable(QWidget *parent)
    : SetupTable({{tr("Name"), 240}, {tr("Status"), 150}, {tr("Description"), 600}}, parent)
{
    setObjectName(QStringLiteral("actionTable"));
}

ActionTable::~ActionTable() = default;

void ActionTable::setRules(Rules *container)
{
    // Without this, additions to the previous container would still show up in the new list.
    if (m_container)
        disconnect(m_container, nullptr, this, nullptr);
    m_container = container;
    removeAllRows();
    if (!m_container)
        return;
    // Existing actions take the same path as later ones, so they get their connections too.
    for (Action *action : m_container->getActions())
        actionAdded(action);
    connect(m_container, &Rules::actionAdded, this, &ActionTable::actionAdded);
    connect(m_container, &Rules::actionRemoved, this, &ActionTable::actionRemoved);
}

void ActionTable::actionAdded(Action *action)
{
    // An action announced again gets no second row.
    if (!action || rowOf(action->getUuid()) >= 0)
        return;
    appendObjectRow(action->getUuid());
    setActionInformation(action);
    connect(action, &Action::settingsChanged, this, &ActionTable::setActionInformation, Qt::UniqueConnection);
    connect(action, &Action::statusUpdate, this, &ActionTable::setStatusInformation, Qt::UniqueConnection);
}

void ActionTable::actionRemoved(QUuid uuid)
{
    removeObjectRow(uuid);
}

void ActionTable::setActionInformation(Action *action)
{
    // A null action and one without a row both end up as -1 and are ignored.
    const int row = action ? rowOf(action->getUuid()) : -1;
    if (row < 0)
        return;
    setCellText(row, NameColumn, action->getName());
    // Column 2 is Description; column 1, Status, is left to setStatusInformation.
    setCellText(row, 2, action->getDescription());
    setStatusInformation(action);
}

void ActionTable::setStatusInformation(Action *action)
{
    writeSwitchStatus(action);
}

void ActionTable::openAction(Action *action)
{
    if (!action)
        return;
    // Stored before the signal, so a receiver that steps at once starts from this action.
    m_remembered = action->getUuid();
    emit openUuid(m_remembered);
}

void ActionTable::verticalActionHeaderDoubleClicked(int row)
{
    if (row < 0 || !m_container)
        return;
    openAction(m_container->getAction(uuidOfRow(row)));
}

void ActionTable::step(int offset)
{
    if (!m_container)
        return;
    // Steps from the action opened last, not from the selected row; a null uuid means there is
    // nothing to open.
    const QUuid next = steppedObjectUuid(m_container->getActions(), m_remembered, offset);
    if (!next.isNull())
        openAction(m_container->getAction(next));
}

void ActionTable::nextAction()
{
    step(1);
}

void ActionTable::previousAction()
{
    step(-1);
}

void ActionTable::addAction()
{
    if (m_container)
        m_container->newAction(true);
}

QList<Action *> ActionTable::selectedObjects() const
{
    if (!m_container)
        return {};
    // Pointers are looked up afresh from the row uuids at each call, so the table stores none.
    return selectedOf<Action>([this](const QUuid &uuid) { return m_container->getAction(uuid); });
}

void ActionTable::copySelected()
{
    for (Action *action : selectedObjects())
        m_container->copyAction(action, true);
}

void ActionTable::removeSelected()
{
    // The list is gathered once before the loop, so row changes meanwhile do not alter which
    // actions are requested.
    for (Action *action : selectedObjects())
        m_container->removeAction(action, true);
}
