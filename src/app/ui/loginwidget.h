#pragma once

#include "show/access.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The "Log in" form: name and password, "Sign in" and "Log out", and the
// level the bound `Access` reports. It shows no messages of its own: every
// outcome arrives as `Access::loggedInStatus`.
//
// Thread: GUI thread. The bound `Access` may live in the worker thread
// (back-end copy); it guards itself against the concurrent calls.
class LoginWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LoginWidget(QWidget *parent = nullptr);

    // Binds the form; call once. Fills in the last user name.
    void setAccess(Access *access);

    // The status text of a level; empty outside 0..6.
    static QString statusText(int level);

public slots:
    void on_logInButton_clicked();
    void on_passwordEdit_returnPressed();
    void on_logOutButton_clicked();
    void loginStatus(Access::AccessType type);

private:
    QPointer<Access> m_access; // not owned
    QLabel *m_resultLabel = nullptr;
    QLineEdit *m_usernameEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
};
