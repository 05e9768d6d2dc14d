/*
 * Lists the keypad's buttons, one row per uuid, and keeps the rows in step with them. setKeypad
 * loads the present buttons and then listens for added and removed ones; each button's own signals
 * refresh its cells. User commands go to the keypad as requests and leave the rows alone until its
 * signals arrive. The uuid of the button opened last is the starting point for next and previous.
 */
#include "logic/ui/buttontable.h"

#include "logic/button.h"
#include "logic/keypad.h"

ButtonTable::ButtonTable(QWidget *parent)
    : SetupTable({{tr("Name"), 240}, {tr("Status"), 150}, {tr("HotKey"), 150}, {tr("Description"), 600}},
                 parent)
{
    setObjectName(QStringLiteral("buttonTable"));
}

ButtonTable::~ButtonTable() = default;

void ButtonTable::setKeypad(Keypad *container)
{
    // Stops the old keypad from adding or removing rows in a list that no longer shows it.
    if (m_container)
        disconnect(m_container, nullptr, this, nullptr);
    m_container = container;
    // Rows go even when the new keypad is null, which leaves an empty table.
    removeAllRows();
    if (!m_container)
        return;
    for (Button *button : m_container->getButtons())
        buttonAdded(button);
    connect(m_container, &Keypad::buttonAdded, this, &ButtonTable::buttonAdded);
    connect(m_container, &Keypad::buttonRemoved, this, &ButtonTable::buttonRemoved);
}

void ButtonTable::buttonAdded(Button *button)
{
    // Keeps the table at one row per uuid, which the lookups by uuid rely on.
    if (!button || rowOf(button->getUuid()) >= 0)
        return;
    appendObjectRow(button->getUuid());
    setButtonInformation(button);
    connect(button, &Button::settingsChanged, this, &ButtonTable::setButtonInformation, Qt::UniqueConnection);
    connect(button, &Button::statusUpdate, this, &ButtonTable::setStatusInformation, Qt::UniqueConnection);
}

void ButtonTable::buttonRemoved(QUuid uuid)
{
    removeObjectRow(uuid);
}

void ButtonTable::setButtonInformation(Button *button)
{
    // Covers a late signal from a button whose row is already gone.
    const int row = button ? rowOf(button->getUuid()) : -1;
    if (row < 0)
        return;
    setCellText(row, NameColumn, button->getNameText());
    // Decided by the stored hotkey, not by its display text, so the cell stays empty without one.
    setCellText(row, 2, button->getHotkey().isEmpty() ? QString() : button->getHotkeyText());
    setCellText(row, 3, button->getDescription());
    setStatusInformation(button);
}

void ButtonTable::setStatusInformation(Button *button)
{
    writeSwitchStatus(button);
}

void ButtonTable::openButton(Button *button)
{
    if (!button)
        return;
    // Every opening moves the starting point, whether it came from a double-click or from a step.
    m_remembered = button->getUuid();
    emit openUuid(m_remembered);
}

void ButtonTable::verticalButtonHeaderDoubleClicked(int row)
{
    if (row < 0 || !m_container)
        return;
    // The row number is turned into a uuid first, so the button does not depend on rows and keypad
    // having the same order.
    openButton(m_container->getButton(uuidOfRow(row)));
}

void ButtonTable::step(int offset)
{
    if (!m_container)
        return;
    // The offset is 1 or -1 here; a null uuid leaves the current button open.
    const QUuid next = steppedObjectUuid(m_container->getButtons(), m_remembered, offset);
    if (!next.isNull())
        openButton(m_container->getButton(next));
}

void ButtonTable::nextButton()
{
    step(1);
}

void ButtonTable::previousButton()
{
    step(-1);
}

void ButtonTable::addButton()
{
    if (m_container)
        m_container->newButton(true);
}

QList<Button *> ButtonTable::selectedObjects() const
{
    if (!m_container)
        return {};
    // Asks the keypad for each selected uuid, so the result reflects the buttons it holds now.
    return selectedOf<Button>([this](const QUuid &uuid) { return m_container->getButton(uuid); });
}

void ButtonTable::copySelected()
{
    for (Button *button : selectedObjects())
        m_container->copyButton(button, true);
}

void ButtonTable::removeSelected()
{
    // Works on a list collected beforehand; the selection is not read again between requests.
    for (Button *button : selectedObjects())
        m_container->removeButton(button, true);
}
