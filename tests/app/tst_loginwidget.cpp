// test-labels: gui
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "app/ui/loginwidget.h"
#include "framework/screenshot.h"
#include "show/access.h"

// The log-in form bound to a back-end and a front-end `Access`.
class LoginWidgetTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Wipes the stored settings before the first Access is built, so nothing left by an
        // earlier run can show up in the form or in the log-in results.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                  SystemConfig::applicationName())
            .clear();
        m_back = new Access(nullptr, false, this);
        // The id returned for the new user is the key for the two properties below; together they
        // give the account that the cases log in with and expect to reach the rigger level.
        const int id = m_back->addUser(QStringLiteral("Rig"))->uuid;
        m_back->setUserProperty(id, QStringLiteral("password"), QStringLiteral("rig-pass"));
        m_back->setUserProperty(id, QStringLiteral("type"), QStringLiteral("rigger"));
    }

    // Runs before each case. The back-end Access is shared by all of them, so an empty log-in
    // resets it first; the form is built anew, and the three field pointers must be looked up
    // again because the old widgets die with the old form.
    void init()
    {
        m_back->logIn(QString(), QString());
        m_form.reset(new LoginWidget);
        m_form->setAccess(m_back);
        m_name = m_form->findChild<QLineEdit *>("usernameEdit");
        m_password = m_form->findChild<QLineEdit *>("passwordEdit");
        m_result = m_form->findChild<QLabel *>("resultLabel");
        // When a check fails in init(), Qt Test skips the case, so the cases can use these
        // pointers without testing them.
        QVERIFY(m_name && m_password && m_result);
    }

    void formAsBuilt()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Log in"));
        QCOMPARE(m_form->size(), QSize(436, 353));
        QCOMPARE(m_password->echoMode(), QLineEdit::Password);
        QVERIFY(m_form->findChild<QLabel *>("label_3")->text().startsWith("Get your credentials at "));
        QCOMPARE(m_form->findChild<QPushButton *>("logInButton")->text(), QStringLiteral("Sign in"));
        // Tab order: name, password, sign in, log out.
        QStringList order;
        // The walk starts on the name field itself, so the first entry is usernameEdit. The focus
        // chain is a ring, so it never runs into a null pointer.
        QWidget *widget = m_name;
        for (int i = 0; i < 4; ++i, widget = widget->nextInFocusChain()) {
            // Labels and other widgets that Tab passes over are part of the chain too; they are
            // skipped so that only real Tab stops are recorded.
            while (!(widget->focusPolicy() & Qt::TabFocus))
                widget = widget->nextInFocusChain();
            order << widget->objectName();
        }
        QCOMPARE(order, (QStringList{"usernameEdit", "passwordEdit", "logInButton", "logOutButton"}));
        QVERIFY(saveScreenshot(m_form.data(), "login_form"));
    }

    void returnLogsInOnlyFromThePassword()
    {
        QSignalSpy status(m_back, &Access::loggedInStatus);
        QVERIFY(m_result->text().isEmpty());
        m_name->setText(QStringLiteral("Rig"));
        m_password->setText(QStringLiteral("rig-pass"));
        // Both fields are already filled in, so it is the focus on the name field, not missing
        // input, that keeps Return from logging in.
        QTest::keyClick(m_name, Qt::Key_Return);
        QCOMPARE(status.count(), 0);
        QVERIFY(m_result->text().isEmpty());

        QTest::keyClick(m_password, Qt::Key_Return);
        // Checked without waiting: the key press, the log-in, the signal and the label update all
        // run within the one keyClick() call.
        QCOMPARE(status.count(), 1);
        QCOMPARE(m_back->accessType(), Access::Rigger);
        QCOMPARE(m_result->text(), QStringLiteral("Rigger logged in"));
        QCOMPARE(m_name->text(), QStringLiteral("Rig")); // both fields keep their text
        QCOMPARE(m_password->text(), QStringLiteral("rig-pass"));

        QTest::mouseClick(m_form->findChild<QPushButton *>("logOutButton"), Qt::LeftButton);
        QCOMPARE(m_back->accessType(), Access::NoAccess);
        QCOMPARE(m_result->text(), QStringLiteral("Not logged in"));
        QVERIFY(m_name->text().isEmpty());
        QVERIFY(m_password->text().isEmpty());
    }

    void wrongPasswordShowsTheLevel()
    {
        m_name->setText(QStringLiteral("Rig"));
        m_password->setText(QStringLiteral("nope"));
        // The label of a new form is empty, so this text has to come from the refused log-in.
        QTest::mouseClick(m_form->findChild<QPushButton *>("logInButton"), Qt::LeftButton);
        QCOMPARE(m_result->text(), QStringLiteral("Not logged in"));
    }

    void statusTextPerLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("administrator") << 0 << "Admin logged in";
        QTest::newRow("designer") << 1 << "Designer logged in";
        QTest::newRow("programmer") << 2 << "Programmer logged in";
        QTest::newRow("rigger") << 3 << "Rigger logged in";
        QTest::newRow("operator") << 4 << "Operator logged in";
        QTest::newRow("viewer") << 5 << "Viewer logged in";
        QTest::newRow("none") << 6 << "Not logged in";
    }

    // The front-end copy reports the server's level; values outside the
    // range leave the text as it was.
    void statusTextPerLevel()
    {
        QFETCH(int, level);
        QFETCH(QString, text);
        Access front(nullptr, true);
        // Set before the form is bound, since setAccess() is expected to fill the name field from
        // it.
        front.setLastUserName(QStringLiteral("last"));
        LoginWidget form;
        form.setAccess(&front);
        QCOMPARE(form.findChild<QLineEdit *>("usernameEdit")->text(), QStringLiteral("last"));
        auto *result = form.findChild<QLabel *>("resultLabel");
        // Moves to a different level first, so that the next call is a real change for every row:
        // level 6 goes through Viewer, and level 0, for example, goes through NoAccess.
        front.setAccessType(level == 6 ? Access::Viewer : Access::NoAccess); // a change first
        front.setAccessType(Access::AccessType(level));
        QCOMPARE(result->text(), text);
        // Calls the slot directly, so the out-of-range value reaches the form without passing
        // through the Access.
        form.loginStatus(Access::AccessType(42));
        QCOMPARE(result->text(), text);
    }

private:
    // A child of the test object. Members are destroyed before QObject deletes its children, so at
    // the end the form goes before the Access it is bound to.
    Access *m_back = nullptr;
    QScopedPointer<LoginWidget> m_form;
    // This and the two pointers below are borrowed from the current form and are valid only until
    // m_form is reset.
    QLineEdit *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_result = nullptr;
};

QTEST_MAIN(LoginWidgetTest)
#include "tst_loginwidget.moc"
