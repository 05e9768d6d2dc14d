#pragma once

#include "show/access.h"

#include <QPointer>
#include <QTableWidget>

class QComboBox;

// The user table of the "User Access" page: one row per user of the bound
// `Access` ("Username", "Password" shown as "***", "Type" combo box), the
// user's id in the vertical header item. Editing follows the level logged
// in on the page: only an administrator edits, and nobody edits their own
// row. Every edit writes through at once and the row then shows what the
// `Access` stored.
//
// Thread: GUI thread. The bound `Access` may live in the worker thread: the
// table never walks its list, it reads users as copies (userList,
// userSnapshot), so a user that the worker removed meanwhile is skipped.
class AccessTable : public QTableWidget
{
    Q_OBJECT
public:
    enum Column { UsernameColumn = 0, PasswordColumn = 1, TypeColumn = 2 };

    explicit AccessTable(QWidget *parent = nullptr);

    void setAccess(Access *access);
    void fillRows();
    int rowForUser(int id) const;
    QComboBox *typeBox(int row) const;

    void addNewUser();
    void deleteSelectedUsers();
    void revokeSelectedUsbKeys();

public slots:
    void setUserInformation(Access::UserAccess *user);
    void userAdded(Access::UserAccess *user);
    void permissionsChanged(Access::AccessType type);
    void itemTargetChanged(QTableWidgetItem *item);
    void userRemoved(int uuid);
    void itemComboBoxChanged(int index);

private:
    bool isAdministrator() const;
    void addRow(const Access::UserAccess &user);
    void showUser(const Access::UserAccess &user);
    void showStored(int id);
    // Ids of the rows holding a selected cell, each once, in selection order.
    QList<int> selectedUserIds() const;
    void forSelectedUsers(void (Access::*action)(int));

    QPointer<Access> m_access; // not owned
    bool m_updating = false;   // set while the table itself changes cells
};
