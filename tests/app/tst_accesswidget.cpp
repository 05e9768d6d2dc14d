// test-labels: gui
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "app/ui/accesstable.h"
#include "app/ui/accesswidget.h"
#include "app/ui/commandlogtable.h"
#include "app/ui/loginwidget.h"
#include "app/ui/logswidget.h"
#include "app/ui/messageboxaccessnotifier.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "show/access.h"
#include "show/accessnotifier.h"
#include "show/logger.h"

// The user access page over the back end's `Access`.
namespace {

// The one refusal text these tests expect, both from a logged-out page and from an administrator
// touching their own row.
const QString kCannotChange =
    QStringLiteral("You cannot change current user data. Log in with another user.");

// Records messages instead of opening a box, and answers No to questions, so a test never blocks
// on a dialog and can compare exactly what was said.
class CountingNotifier final : public AccessNotifier
{
public:
    void showMessage(const QString &text) override { messages << text; }
    Answer askQuestion(const QString &, const QString &) override { return Answer::No; }
    QStringList messages;
};

// Empties the user-scope store under the application's own names, so anything kept there for the
// account running the test is lost. The sync() writes the emptied store out before an Access is
// built.
void clearSettings()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                       SystemConfig::applicationName());
    settings.clear();
    settings.sync();
}

// Gives the id of the first user with this name, or 0 when there is none. Callers use it to check
// that a name has reached the user list.
int userIdOf(const Access &access, const QString &name)
{
    for (const Access::UserAccess &user : access.userList()) {
        if (user.username == name)
            return user.uuid;
    }
    return 0;
}

} // namespace

// Each test gets a fresh Access with two users and a page over it: Boss, an administrator, in row
// 0 and Rig, a rigger, in row 1. Users added by a test follow from row 2. Nobody is logged in
// until the test does it, mostly through logInAsBoss().
class AccessWidgetTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The store is emptied before Access is built, so that users left by an earlier test
        // cannot disturb the row numbers. The notifier outlives the individual tests, hence its
        // list is cleared here as well.
        clearSettings();
        m_access.reset(new Access(nullptr, false));
        m_notifier.messages.clear();
        m_access->setNotifier(&m_notifier);
        // The administrator and one rigger, hashed once per test.
        const int boss = m_access->addUser(QStringLiteral("Boss"))->uuid;
        m_access->setUserProperty(boss, QStringLiteral("password"), QStringLiteral("boss-pass"));
        m_access->setUserProperty(boss, QStringLiteral("type"), QStringLiteral("administrator"));
        // Rig gets no password. The password test relies on this: it waits for Rig's hash to
        // become non-empty as the sign that its edit was stored.
        m_rig = m_access->addUser(QStringLiteral("Rig"))->uuid;
        m_access->setUserProperty(m_rig, QStringLiteral("type"), QStringLiteral("rigger"));
        // Built after both users exist, so the table is filled from the list at setAccess() and
        // not by later additions.
        m_page.reset(new AccessWidget);
        m_page->setAccess(m_access.data());
        m_table = m_page->table();
    }

    void cleanup()
    {
        // The page goes first because it works on the Access it was given by plain pointer; the
        // other order would leave it with a dangling one.
        m_page.reset();
        m_access.reset();
    }

    void loggedOutIsReadOnly()
    {
        QCOMPARE(m_page->windowTitle(), QStringLiteral("User Access Setup"));
        QCOMPARE(m_table->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            QVERIFY(!(m_table->item(row, AccessTable::UsernameColumn)->flags() & Qt::ItemIsEditable));
            // Both rows show the same mask although only Boss has a password, so the cell does not
            // tell whether one is set.
            QCOMPARE(m_table->item(row, AccessTable::PasswordColumn)->text(), QStringLiteral("***"));
            QVERIFY(!m_table->typeBox(row)->isEnabled());
            QCOMPARE(m_table->typeBox(row)->count(), 7);
        }
        // The box shows a display text and carries the stored key as item data; the two differ in
        // case here, so both are checked.
        QCOMPARE(m_table->typeBox(1)->currentText(), QStringLiteral("Rigger"));
        QCOMPARE(m_table->typeBox(1)->currentData().toString(), QStringLiteral("rigger"));
        QVERIFY(saveScreenshot(m_page.data(), "user_access_logged_out"));

        // Every button shows the message, once within the guard interval.
        for (const char *name : {"AddNewUserButton", "DeleteSelectedUserButton", "revokeUsbAccessSelected"})
            QTest::mouseClick(m_page->findChild<QPushButton *>(name), Qt::LeftButton);
        QCOMPARE(m_notifier.messages, QStringList{kCannotChange});
        QCOMPARE(m_access->userList().size(), 2);
    }

    void administratorEditsAndAddsUsers()
    {
        logInAsBoss();
        QVERIFY(m_table->item(1, AccessTable::UsernameColumn)->flags() & Qt::ItemIsEditable);
        QVERIFY(m_table->typeBox(1)->isEnabled());
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(m_page->findChild<QPushButton *>("AddNewUserButton"), Qt::LeftButton);
        // Two users from init() and three clicks make five rows. The default name is made unique
        // with a counted suffix, so rows 2, 3 and 4 hold "Username", "Username_1" and
        // "Username_2".
        QCOMPARE(m_table->rowCount(), 5);
        const QStringList expected{"Username", "Username_1", "Username_2"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_table->item(2 + i, AccessTable::UsernameColumn)->text(), expected.at(i));
            QCOMPARE(m_table->typeBox(2 + i)->currentText(), QStringLiteral("None"));
            QVERIFY(m_table->typeBox(2 + i)->isEnabled());
        }
        QVERIFY(saveScreenshot(m_page.data(), "user_access_administrator"));

        // Rename and level through the cells; both stored at once.
        m_table->item(2, AccessTable::UsernameColumn)->setText(QStringLiteral("Fly"));
        // The entry is found by its key, which keeps the test independent of the order of the
        // levels. Changing the index from code emits the same change signal as a choice by the
        // user.
        m_table->typeBox(2)->setCurrentIndex(m_table->typeBox(2)->findData("operator"));
        Access::UserAccess stored;
        // The lookup uses the new name, so it finds the user only if the rename has already
        // reached Access.
        QVERIFY(m_access->userSnapshot(userIdOf(*m_access, "Fly"), &stored));
        QCOMPARE(stored.type, Access::Operator);

        // A page built again starts with the login in force, status text empty.
        {
            // Scoped, so this second page is gone before the next login changes the rights.
            AccessWidget again;
            again.setAccess(m_access.data());
            QVERIFY(again.table()->typeBox(1)->isEnabled());
            QVERIFY(again.findChild<QLabel *>("resultLabel")->text().isEmpty());
        }

        // A lower login takes the rights away again.
        m_access->logIn(QStringLiteral("Rig"), QString());
        QVERIFY(!(m_table->item(1, AccessTable::UsernameColumn)->flags() & Qt::ItemIsEditable));
        QVERIFY(!m_table->typeBox(1)->isEnabled());
    }

    void ownRowRefusedAndRestored()
    {
        logInAsBoss();
        const int row = m_table->rowForUser(m_access->currentUserId());
        QCOMPARE(row, 0);
        // setText() on an item emits the table's itemChanged signal just as a typed edit does, so
        // the refusal runs on the real path and has to put the old text back.
        m_table->item(row, AccessTable::UsernameColumn)->setText(QStringLiteral("Renamed"));
        QCOMPARE(m_notifier.messages, QStringList{kCannotChange});
        QCOMPARE(m_table->item(row, AccessTable::UsernameColumn)->text(), QStringLiteral("Boss"));
        // Lifts the guard that swallows repeated messages. Without it the refusal of the type
        // change below would stay silent and the count would remain 1 instead of 2.
        m_access->clearMessageSpam();
        m_table->typeBox(row)->setCurrentIndex(0);
        QCOMPARE(m_notifier.messages.size(), 2);
        QCOMPARE(m_table->typeBox(row)->currentText(), QStringLiteral("Administrator"));
        // The refused change must not have lowered the rights of the login in force either.
        QCOMPARE(m_access->accessType(), Access::Administrator);
    }

    void passwordEditIsMaskedAndLogsIn()
    {
        logInAsBoss();
        QTableWidgetItem *cell = m_table->item(1, AccessTable::PasswordColumn);
        m_page->show();
        // The cell editor needs a window on screen to take focus and keys.
        QVERIFY(QTest::qWaitForWindowExposed(m_page.data()));
        m_table->editItem(cell);
        // The item delegate creates its editor as a child of the viewport, so it can be found
        // there once editItem() has opened it.
        auto *editor = m_table->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QCOMPARE(editor->echoMode(), QLineEdit::Password);
        // The "***" of the cell must not be carried into the editor, or the typed keys would be
        // joined to it and stored as part of the password.
        QVERIFY(editor->text().isEmpty());
        QTest::keyClicks(editor, QStringLiteral("new-pass"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits a confirmed editor from its event loop.
        Access::UserAccess stored;
        // The macro keeps the event loop running while it polls, which lets the commit happen; the
        // ten seconds are a limit, not a fixed delay.
        QTRY_VERIFY_WITH_TIMEOUT(m_access->userSnapshot(m_rig, &stored) && !stored.passwordHash.isEmpty(),
                                 10000);
        QCOMPARE(cell->text(), QStringLiteral("***"));
        QVERIFY(m_notifier.messages.isEmpty());
        // Checks the stored hash by using it: the typed password must now open Rig's level.
        QCOMPARE(m_access->accessTypeFor(QStringLiteral("Rig"), QStringLiteral("new-pass")), Access::Rigger);
    }

    void deleteOnceAndRevokeKeepsRow()
    {
        logInAsBoss();
        m_access->addUser(QStringLiteral("Temp"));
        QSignalSpy removed(m_access.data(), &Access::userRemoved);
        m_table->clearSelection();
        // Two cells of the same row are selected. A deletion that went by cells rather than by
        // users would handle Temp twice, which the single userRemoved signal rules out.
        m_table->setCurrentCell(2, AccessTable::UsernameColumn, QItemSelectionModel::Select);
        m_table->setCurrentCell(2, AccessTable::PasswordColumn, QItemSelectionModel::Select);
        QTest::mouseClick(m_page->findChild<QPushButton *>("DeleteSelectedUserButton"), Qt::LeftButton);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(m_table->rowCount(), 2);
        QCOMPARE(m_access->userList().size(), 2);

        Access::UserAccess rig;
        // The snapshot keeps the key as it was before the revocation. It is shown to work first,
        // so the later NoAccess for the same key can only come from the button.
        QVERIFY(m_access->userSnapshot(m_rig, &rig));
        QCOMPARE(m_access->accessTypeForKey(rig.key), Access::Rigger);
        m_table->clearSelection();
        m_table->setCurrentCell(1, AccessTable::UsernameColumn, QItemSelectionModel::Select);
        QTest::mouseClick(m_page->findChild<QPushButton *>("revokeUsbAccessSelected"), Qt::LeftButton);
        QCOMPARE(m_table->rowCount(), 2);
        QCOMPARE(m_table->item(1, AccessTable::UsernameColumn)->text(), QStringLiteral("Rig"));
        QCOMPARE(m_access->accessTypeForKey(rig.key), Access::NoAccess);

        // Deleting or revoking oneself is refused.
        m_table->clearSelection();
        m_table->setCurrentCell(0, AccessTable::UsernameColumn, QItemSelectionModel::Select);
        QTest::mouseClick(m_page->findChild<QPushButton *>("DeleteSelectedUserButton"), Qt::LeftButton);
        // This is the only message of the whole test, so the permitted deletion and revocation
        // above went through without one.
        QCOMPARE(m_notifier.messages, QStringList{kCannotChange});
        QCOMPARE(m_table->rowCount(), 2);
    }

    void typeShown_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("designer") << "designer"
                                  << "Designer";
        QTest::newRow("viewer") << "viewer"
                                << "Viewer";
        // A key that matches no level must show as None and not leave the box blank or on another
        // level.
        QTest::newRow("unknown key") << "superuser"
                                     << "None";
    }

    void typeShown()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        // The type is stored before this page is built, so the box is filled from the user list
        // and not by a change signal to an open page.
        m_access->setUserProperty(m_rig, QStringLiteral("type"), key);
        AccessWidget page;
        page.setAccess(m_access.data());
        QCOMPARE(page.table()->typeBox(page.table()->rowForUser(m_rig))->currentText(), text);
    }

    // The real notifier: the text goes to the prompt; a second request
    // within the guard interval asks nothing.
    void messageBoxNotifier()
    {
        ScriptedPrompt prompt;
        MessageBoxAccessNotifier boxes;
        m_access->setNotifier(&boxes);
        QTest::mouseClick(m_page->findChild<QPushButton *>("AddNewUserButton"), Qt::LeftButton);
        QTest::mouseClick(m_page->findChild<QPushButton *>("AddNewUserButton"), Qt::LeftButton);
        // The counting notifier is put back before the comparisons, because a failing QCOMPARE
        // leaves the function at once. Access would otherwise keep a pointer to `boxes`, a local
        // that ends with this test.
        m_access->setNotifier(&m_notifier);
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.first().kind, ScriptedPrompt::Kind::Message);
        QCOMPARE(prompt.calls.first().title, QString("TARVEL"));
        QCOMPARE(prompt.calls.first().text, kCannotChange);
    }

    // The page edits while the worker thread checks credentials against the
    // same user list and appends log records.
    void editsWhileTheWorkerUsesTheList()
    {
        QTemporaryDir logs;
        QVERIFY(logs.isValid());
        Logger::Options options;
        options.dataFolder = logs.path();
        options.startTimers = false;
        auto *logger = new Logger(nullptr, nullptr, nullptr, options);
        logInAsBoss();
        Access::UserAccess rig;
        // Taken before the worker starts. The worker's lambda reads this copy by reference and
        // nothing changes it afterwards, so it needs no lock.
        QVERIFY(m_access->userSnapshot(m_rig, &rig));

        QThread worker;
        Access *access = m_access.data();
        // An object can be pushed to another thread only from the thread it lives in, so both
        // moves are made here, while that is still this one.
        access->moveToThread(&worker);
        logger->moveToThread(&worker);
        // These counters are shared by the two threads without a lock, hence atomic: `stop` ends
        // the worker's loop, `checks` shows its progress and `wrong` collects failures that cannot
        // be asserted over there.
        QAtomicInt stop(0), checks(0), wrong(0);
        worker.start();
        // The call is queued, since `access` now lives in the worker. Its loop occupies that
        // thread until `stop` is set, while the page goes on calling the same object directly from
        // this thread.
        QMetaObject::invokeMethod(access, [&] {
            const QJsonObject login{{"usbkey", access->signText(rig.key)}};
            while (!stop.loadAcquire()) {
                const Access::UserAccess result = access->checkCredentials(login);
                // The edits below touch only users added by this test, never Rig, so each check
                // must find Rig whatever state the list is in.
                if (result.username != QLatin1String("Rig"))
                    wrong.fetchAndAddOrdered(1);
                logger->addCommandLog("Rig", "rigger", "cue", "go", QString());
                logger->processLog("Worker", "Access", QString::number(checks.fetchAndAddOrdered(1)));
            }
        });

        LogsWidget logsPage;
        logsPage.setLogger(logger);
        // Ids of the added users that still exist, oldest first: edits go to the last one,
        // deletions take the first.
        QList<int> added;
        // Five kinds of step take turns. Over 1000 rounds there are 200 additions and 100
        // deletions (i = 3, 13, ... 993), which leaves 100 added users, plus 10 password edits (i
        // = 2, 102, ... 902) and 20 refreshes of the logs page (i = 4, 54, ... 954).
        for (int i = 0; i < 1000; ++i) {
            switch (i % 5) {
            case 0:
                m_table->addNewUser();
                added << m_access->userList().last().uuid;
                break;
            case 1: {
                const int row = m_table->rowForUser(added.last());
                m_table->item(row, AccessTable::UsernameColumn)->setText(QString("Crew %1").arg(i));
                break;
            }
            case 2: {
                const int row = m_table->rowForUser(added.last());
                // Hashing is slow by design: only a few password edits.
                if (i % 100 == 2)
                    m_table->item(row, AccessTable::PasswordColumn)->setText(QString("pw%1").arg(i));
                QComboBox *box = m_table->typeBox(row);
                // The modulo wraps from the last entry to the first, so the index differs from the
                // current one and a change is sent each time.
                box->setCurrentIndex((box->currentIndex() + 1) % box->count());
                break;
            }
            case 3:
                if (i % 10 == 3) {
                    m_table->clearSelection();
                    m_table->setCurrentCell(m_table->rowForUser(added.takeFirst()), 0,
                                            QItemSelectionModel::Select);
                    m_table->deleteSelectedUsers();
                }
                break;
            default:
                if (i % 50 == 4) {
                    logsPage.on_pushButton_clicked();
                    // The worker keeps adding command records all the while, yet the table must
                    // not grow past this bound.
                    QVERIFY(logsPage.commandTable()->rowCount() <= 101);
                }
            }
        }
        // Demands real progress from the worker; without it the test could pass although hardly a
        // check had run.
        QTRY_VERIFY_WITH_TIMEOUT(checks.loadAcquire() > 10, 60000);
        stop.storeRelease(1);
        // The move back must be made in the thread that owns the object, so it is queued there.
        // The blocking call returns only after the worker's loop has ended, which is why `stop` is
        // set first, and it needs the worker's event loop, which is why quit() comes after.
        QMetaObject::invokeMethod(
            access, [access] { access->moveToThread(qApp->thread()); }, Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(
            logger, [logger] { logger->moveToThread(qApp->thread()); }, Qt::BlockingQueuedConnection);
        worker.quit();
        QVERIFY(worker.wait(60000));
        delete logger;

        QCOMPARE(wrong.loadAcquire(), 0);
        const QList<Access::UserAccess> users = access->userList();
        // Two users from init() and the survivors in `added`: 2 + 100 = 102.
        QCOMPARE(users.size(), 2 + added.size());
        QCOMPARE(m_table->rowCount(), users.size());
        QSet<int> ids;
        for (int row = 0; row < users.size(); ++row) {
            const Access::UserAccess &user = users.at(row);
            ids << user.uuid;
            // Ties table and list together: the same order, the same names, and the id lookup
            // leading to the same row.
            QCOMPARE(m_table->rowForUser(user.uuid), row);
            QCOMPARE(m_table->item(row, AccessTable::UsernameColumn)->text(), user.username);
        }
        // A set drops duplicates, so equal sizes prove that no id was given twice.
        QCOMPARE(ids.size(), users.size());
        for (int id : qAsConst(added))
            QVERIFY(ids.contains(id));
    }

private:
    // Logs in through the page's own fields and button, so the login widget is part of what is
    // tested. A failed comparison here leaves only this helper; the calling test is marked as
    // failed but runs on.
    void logInAsBoss()
    {
        m_page->findChild<QLineEdit *>("usernameEdit")->setText(QStringLiteral("Boss"));
        m_page->findChild<QLineEdit *>("passwordEdit")->setText(QStringLiteral("boss-pass"));
        QTest::mouseClick(m_page->findChild<QPushButton *>("logInButton"), Qt::LeftButton);
        QCOMPARE(m_access->accessType(), Access::Administrator);
    }

    CountingNotifier m_notifier;
    // Members are destroyed in reverse order, so the page goes before the Access and the Access
    // before the notifier it points to.
    QScopedPointer<Access> m_access;
    QScopedPointer<AccessWidget> m_page;
    // Borrowed from m_page: set in init() and not to be used after cleanup() has deleted the page.
    AccessTable *m_table = nullptr;
    int m_rig = 0;
};

QTEST_MAIN(AccessWidgetTest)
#include "tst_accesswidget.moc"
