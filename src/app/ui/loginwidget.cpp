/*
 * Builds the login form and turns its buttons into calls on the bound Access. The outcome is not
 * read from the call: it comes back as a signal to loginStatus(), which writes the result label. A
 * bound link that is down takes precedence over any level, in the signal handlers as well as after
 * a click on the login button. Both bound objects are held as guarded pointers, so the form keeps
 * working when one is missing or destroyed.
 */
#include "app/ui/loginwidget.h"

#include "comms/clientbrx.h"
#include "core/systemconfig.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

namespace {
QLabel *smallLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSize(10);
    label->setFont(font);
    return label;
}

// The account service's address as an operator would type it.
QString accountServiceAddress()
{
    const QUrl url = SystemConfig::global().accountServiceUrl();
    // An unusable address gives an empty string, and the label then ends after its fixed text.
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    // Scheme, host and port remain; user name and password are cut as well, so none can show up in
    // the label.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString();
}
} // namespace

LoginWidget::LoginWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginWidget"));
    setWindowTitle(tr("Log in"));
    resize(436, 353);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto *column = new QVBoxLayout;

    column->addWidget(smallLabel(tr("Get your credentials at ") + accountServiceAddress(),
                                 QStringLiteral("label_3"), this));
    auto *nameLabel = new QLabel(tr("Username or email"), this);
    nameLabel->setObjectName(QStringLiteral("label"));
    column->addWidget(nameLabel);
    m_usernameEdit = new QLineEdit(this);
    m_usernameEdit->setObjectName(QStringLiteral("usernameEdit"));
    m_usernameEdit->setMinimumWidth(200);
    column->addWidget(m_usernameEdit);
    auto *passwordLabel = new QLabel(tr("Password"), this);
    passwordLabel->setObjectName(QStringLiteral("label_2"));
    column->addWidget(passwordLabel);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    column->addWidget(m_passwordEdit);
    m_resultLabel = new QLabel(this);
    m_resultLabel->setObjectName(QStringLiteral("resultLabel"));
    m_resultLabel->setWordWrap(true);
    column->addWidget(m_resultLabel);

    auto *buttons = new QHBoxLayout;
    auto *logIn = new QPushButton(tr("Sign in"), this);
    logIn->setObjectName(QStringLiteral("logInButton"));
    auto *logOut = new QPushButton(tr("Log out"), this);
    logOut->setObjectName(QStringLiteral("logOutButton"));
    for (QPushButton *button : {logIn, logOut}) {
        QFont font = button->font();
        font.setPointSize(10);
        button->setFont(font);
        // In a dialog, Return would otherwise also click an auto-default button, on top of the
        // login that on_passwordEdit_returnPressed() already starts.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    // Expanding spacers on all four sides of the middle cell keep the column centred when the
    // window grows.
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    grid->addLayout(column, 1, 1);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);

    setTabOrder(m_usernameEdit, m_passwordEdit);
    setTabOrder(m_passwordEdit, logIn);
    setTabOrder(logIn, logOut);

    // Connects the on_<object name>_<signal> slots, so it must run after the children exist and
    // carry their names. Renaming "logInButton", "logOutButton" or "passwordEdit" without its slot
    // silently breaks the connection.
    QMetaObject::connectSlotsByName(this);
}

void LoginWidget::setAccess(Access *access)
{
    // Drops the former object's signals, so that a rebound form does not show the levels of two
    // objects.
    if (m_access)
        disconnect(m_access, nullptr, this, nullptr);
    m_access = access;
    if (!access)
        return;
    // Only the name is filled in here; the result label stays as it is until the next status
    // signal.
    m_usernameEdit->setText(access->lastUserName());
    connect(access, &Access::loggedInStatus, this, &LoginWidget::loginStatus);
}

void LoginWidget::setLink(ClientBRX *link)
{
    // As in setAccess(), the former link must not go on changing the label.
    if (m_link)
        disconnect(m_link, nullptr, this, nullptr);
    m_link = link;
    if (!link)
        return;
    // A lost link is said at once; a link back shows the level again.
    connect(link, &ClientBRX::connectionStatusChanged, this, &LoginWidget::showStatus);
}

QString LoginWidget::noServerText(const ClientBRX *link)
{
    if (!link)
        return QString();
    const QString where = link->connectAddress() + QLatin1Char(':') + QString::number(link->port());
    // The setting is named only when the link takes its address from it; otherwise changing it
    // would not help the operator.
    if (!link->followsAddressSetting())
        return tr("No show server answers at %1 (the back end of this program).").arg(where);
    return tr("No show server answers at %1. Its address is \"TARVEL Connect IP\" on \"App Properties\" "
              "(appsettings/link-ip).")
        .arg(where);
}

void LoginWidget::showStatus()
{
    // With no link bound there is nothing to report as lost, and the level is shown directly.
    if (m_link && !m_link->isConnected()) {
        m_resultLabel->setText(noServerText(m_link));
        return;
    }
    // Without an Access the text is empty and the label keeps what it said, even a no-server
    // message from before.
    const QString text = m_access ? statusText(int(m_access->accessType())) : QString();
    if (!text.isEmpty())
        m_resultLabel->setText(text);
}

QString LoginWidget::statusText(int level)
{
    switch (level) {
    case Access::Administrator:
        return tr("Admin logged in");
    case Access::Designer:
        return tr("Designer logged in");
    case Access::Programmer:
        return tr("Programmer logged in");
    case Access::Rigger:
        return tr("Rigger logged in");
    case Access::Operator:
        return tr("Operator logged in");
    case Access::Viewer:
        return tr("Viewer logged in");
    case Access::NoAccess:
        return tr("Not logged in");
    // A value outside the listed levels gives an empty text, which the callers take as "leave the
    // label alone".
    default:
        return QString();
    }
}

void LoginWidget::on_logInButton_clicked()
{
    // The call comes first and the link check after it, so the no-server text has the last word
    // over a status that logIn() may report at once.
    if (m_access)
        m_access->logIn(m_usernameEdit->text(), m_passwordEdit->text());
    // Without a server the login goes nowhere: say why.
    if (m_link && !m_link->isConnected())
        m_resultLabel->setText(noServerText(m_link));
}

void LoginWidget::on_passwordEdit_returnPressed()
{
    on_logInButton_clicked();
}

void LoginWidget::on_logOutButton_clicked()
{
    // Logging out is a login with null name and password; the new level arrives through
    // loginStatus() like any other.
    if (m_access)
        m_access->logIn(QString(), QString());
    // Both fields are cleared even without an Access, so the next operator finds no name or
    // password left in the form.
    m_usernameEdit->clear();
    m_passwordEdit->clear();
}

void LoginWidget::loginStatus(Access::AccessType type)
{
    // A status can arrive while the link is down; showing its level would hide the reason why
    // nothing works.
    if (m_link && !m_link->isConnected()) {
        m_resultLabel->setText(noServerText(m_link));
        return;
    }
    const QString text = statusText(int(type));
    if (!text.isEmpty())
        m_resultLabel->setText(text);
}
