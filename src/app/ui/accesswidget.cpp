/*
 * Builds a page with the login form on top, the user table below it and three buttons in the last
 * row, and binds one Access to both parts. The button slots only forward to the table, which
 * checks the permissions itself.
 */
#include "app/ui/accesswidget.h"

#include "app/ui/accesstable.h"
#include "app/ui/loginwidget.h"

#include <QGridLayout>
#include <QPushButton>

AccessWidget::AccessWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AccessWidget"));
    setWindowTitle(tr("User Access Setup"));
    resize(663, 502);

    auto *grid = new QGridLayout(this);
    m_login = new LoginWidget(this);
    m_login->setObjectName(QStringLiteral("loginWidget"));
    m_login->setFixedHeight(175);
    grid->addWidget(m_login, 0, 0, 1, 3);
    m_table = new AccessTable(this);
    m_table->setObjectName(QStringLiteral("tableAccess"));
    grid->addWidget(m_table, 1, 0, 1, 3);

    const QList<QPair<QString, QString>> buttons{
        {QStringLiteral("AddNewUserButton"), tr("Add new")},
        {QStringLiteral("DeleteSelectedUserButton"), tr("Delete Selected")},
        {QStringLiteral("revokeUsbAccessSelected"), tr("Revoke USB Keys (selected users)")}};
    for (int i = 0; i < buttons.size(); ++i) {
        auto *button = new QPushButton(buttons.at(i).second, this);
        button->setObjectName(buttons.at(i).first);
        button->setAutoDefault(false);
        grid->addWidget(button, 2, i);
    }

    // Links each button to its clicked slot by object name. It searches the existing children, so
    // it must run after the buttons are created and named; a button renamed without its slot would
    // do nothing.
    QMetaObject::connectSlotsByName(this);
}

void AccessWidget::setAccess(Access *access)
{
    m_access = access;
    m_table->setAccess(access);
    m_login->setAccess(access);
}

void AccessWidget::on_AddNewUserButton_clicked()
{
    m_table->addNewUser();
}

void AccessWidget::on_DeleteSelectedUserButton_clicked()
{
    m_table->deleteSelectedUsers();
}

void AccessWidget::on_revokeUsbAccessSelected_clicked()
{
    m_table->revokeSelectedUsbKeys();
}
