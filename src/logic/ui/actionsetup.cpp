/*
 * Joins the form's table to the container and to this window. Button clicks are handed to the
 * table, which passes them to the container as requests. In the other direction, a uuid the table
 * wants opened is sent on as this window's own openUuid.
 */
#include "logic/ui/actionsetup.h"

#include "logic/rules.h"
#include "logic/ui/actiontable.h"
#include "ui_actionsetup.h"

#include <QHeaderView>

ActionSetup::ActionSetup(Rules *rules, QWidget *parent) : QWidget(parent), m_ui(new Ui::ActionSetup)
{
    m_ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ActionSetup"));
    // Needs the table, so it must come after setupUi.
    bind(rules);
    setWindowTitle(tr("Actions Setup"));
}

ActionSetup::~ActionSetup()
{
    delete m_ui;
}

ActionTable *ActionSetup::table() const
{
    return m_ui->actionTable;
}

void ActionSetup::bind(Rules *rules)
{
    m_container = rules;
    // The unique connection keeps a repeated bind from answering one double-click twice.
    connect(m_ui->actionTable->verticalHeader(), &QHeaderView::sectionDoubleClicked, m_ui->actionTable,
            &ActionTable::verticalActionHeaderDoubleClicked, Qt::UniqueConnection);
    m_ui->actionTable->setRules(rules);
    connect(m_ui->actionTable, &ActionTable::openUuid, this, &ActionSetup::receivedOpenUuid,
            Qt::UniqueConnection);
}

void ActionSetup::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

// Follows the on_object_signal pattern by which setupUi connects slots, so renaming it would cut
// off the click.
void ActionSetup::on_addAction_clicked()
{
    m_ui->actionTable->addAction();
}

void ActionSetup::on_copyAction_clicked()
{
    m_ui->actionTable->copySelected();
}

void ActionSetup::on_removeAction_clicked()
{
    m_ui->actionTable->removeSelected();
}
