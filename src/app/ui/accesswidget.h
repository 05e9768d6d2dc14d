#pragma once

#include <QPointer>
#include <QWidget>

class Access;
class AccessTable;
class LoginWidget;

// The "User Access" page: a login form and the user table of the back
// end's `Access`, with "Add new", "Delete Selected" and "Revoke USB Keys
// (selected users)". Only an administrator logged in on the page edits.
//
// Thread: GUI thread.
class AccessWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AccessWidget(QWidget *parent = nullptr);

    // Binds the table and the login form; call once.
    void setAccess(Access *access);

    AccessTable *table() const { return m_table; }
    LoginWidget *loginWidget() const { return m_login; }

public slots:
    void on_AddNewUserButton_clicked();
    void on_DeleteSelectedUserButton_clicked();
    void on_revokeUsbAccessSelected_clicked();

private:
    QPointer<Access> m_access; // not owned
    LoginWidget *m_login = nullptr;
    AccessTable *m_table = nullptr;
};
