/*
 * Connects the button list in the form with its keypad and with the outside. Clicks on Add, Copy
 * and Remove go through the table to the keypad, and requests to open a button come back from the
 * table and leave as this window's openUuid.
 */
#include "logic/ui/buttonsetup.h"

#include "logic/keypad.h"
#include "logic/ui/buttontable.h"
#include "ui_buttonsetup.h"

#include <QHeaderView>

ButtonSetup::ButtonSetup(Keypad *keypad, QWidget *parent) : QWidget(parent), m_ui(new Ui::ButtonSetup)
{
    m_ui->setupUi(this);
    // Applies only when setupUi has left the name empty.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ButtonSetup"));
    bind(keypad);
    setWindowTitle(tr("Buttons Setup"));
}

ButtonSetup::~ButtonSetup()
{
    delete m_ui;
}

ButtonTable *ButtonSetup::table() const
{
    return m_ui->buttonTable;
}

void ButtonSetup::bind(Keypad *keypad)
{
    m_container = keypad;
    // The row head belongs to the table's header view, so the table itself turns the row number
    // into a button.
    connect(m_ui->buttonTable->verticalHeader(), &QHeaderView::sectionDoubleClicked, m_ui->buttonTable,
            &ButtonTable::verticalButtonHeaderDoubleClicked, Qt::UniqueConnection);
    // Fills the rows at once, and clears them for a null keypad.
    m_ui->buttonTable->setKeypad(keypad);
    connect(m_ui->buttonTable, &ButtonTable::openUuid, this, &ButtonSetup::receivedOpenUuid,
            Qt::UniqueConnection);
}

void ButtonSetup::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

// Found by setupUi through its name, as are the two slots below.
void ButtonSetup::on_addButton_clicked()
{
    m_ui->buttonTable->addButton();
}

void ButtonSetup::on_copyButton_clicked()
{
    m_ui->buttonTable->copySelected();
}

void ButtonSetup::on_removeButton_clicked()
{
    m_ui->buttonTable->removeSelected();
}
