#pragma once

#include "show/access.h"

#include <QPointer>
#include <QWidget>

class ClientBRX;
class QLabel;
class QLineEdit;
class QPushButton;

// The "Log in" form: name and password, "Sign in" and "Log out", and the
// level the bound `Access` reports: every outcome of a login arrives as
// `Access::loggedInStatus`. With a client link bound it also says when no
// show server answers (a Sign in that cannot reach one, a lost link): the
// address and port tried and, in the client program, the setting that
// names the address.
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
    // The front end's link to its show server (not owned; may be null).
    void setLink(ClientBRX *link);

    // What the form says while no show server answers the link.
    static QString noServerText(const ClientBRX *link);

    // The status text of a level; empty outside 0..6.
    static QString statusText(int level);

public slots:
    void on_logInButton_clicked();
    void on_passwordEdit_returnPressed();
    void on_logOutButton_clicked();
    void loginStatus(Access::AccessType type);

private:
    // The level's text, or the no-server text while the link is down.
    void showStatus();

    QPointer<Access> m_access;  // not owned
    QPointer<ClientBRX> m_link; // not owned
    QLabel *m_resultLabel = nullptr;
    QLineEdit *m_usernameEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
};
