/*
 * Exercises the user list of Access directly, without a network: level names, adding, renaming and
 * removing users, login by password or key, and what is written to the settings. Most of the
 * storage tests follow one path: they write through one Access or straight into the settings, then
 * build another Access and compare what it loaded. All of them share the real user-scope settings
 * store, which is why it is emptied before each test. The remaining tests cover the message guard,
 * copies of removed users, and key checks from a second thread while the list changes.
 */
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QThread>

#include "core/utils.h"
#include "show/access.h"
#include "show/accessnotifier.h"

namespace {

// Stands in for the dialogs: each message is kept in order so a test can count and compare them,
// and a question is answered with No at once, so nothing blocks.
class CountingNotifier final : public AccessNotifier
{
public:
    void showMessage(const QString &text) override { messages << text; }
    Answer askQuestion(const QString &, const QString &) override { return Answer::No; }
    QStringList messages;
};

// QSettings cannot be copied, so the object has to be built in the return statement itself. Each
// call gives a new object on the same store, and a temporary one writes its changes out when it is
// destroyed at the end of the statement.
QSettings appSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                     SystemConfig::applicationName());
}

// A record of the stored form, signed with the configured key.
QString storedRecord(const QJsonObject &object)
{
    // The text inside stays readable after Base64 decoding, since the message is signed and not
    // encrypted. Compact JSON keeps the record on one line.
    return QString::fromLatin1(Utils::signMessage(QJsonDocument(object).toJson(QJsonDocument::Compact),
                                                  SystemConfig::global().secretKeyHex())
                                   .toBase64());
}

// A record of the older stored form: signed Latin-1 text.
QString legacyRecord(const QString &text)
{
    return QString::fromLatin1(
        Utils::signMessage(text.toLatin1(), SystemConfig::global().secretKeyHex()).toBase64());
}

// Gives the names in list order, so a comparison checks the order of the users as well as their
// names.
QStringList names(const Access &access)
{
    QStringList list;
    for (const Access::UserAccess *user : access.users())
        list << user->username;
    return list;
}

} // namespace

class AccessTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. The sync brings the cleared
    // state to the store before a test opens it, so no user leaks from one test into the next.
    void init()
    {
        QSettings settings = appSettings();
        settings.clear();
        settings.sync();
    }

    void levelNames_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "administrator"
                           << "Administrator";
        QTest::newRow("1") << 1 << "designer"
                           << "Designer";
        QTest::newRow("2") << 2 << "programmer"
                           << "Programmer";
        QTest::newRow("3") << 3 << "rigger"
                           << "Rigger";
        QTest::newRow("4") << 4 << "operator"
                           << "Operator";
        QTest::newRow("5") << 5 << "viewer"
                           << "Viewer";
        QTest::newRow("6") << 6 << "none"
                           << "None";
        // Values outside 0 to 5 must fall back to "none" instead of indexing past the known
        // levels. Both sides of the range are tried, with 7 and -1.
        QTest::newRow("7") << 7 << "none"
                           << "None";
        QTest::newRow("-1") << -1 << "none"
                            << "None";
    }
    void levelNames()
    {
        QFETCH(int, level);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(Access::accessTypeName(Access::AccessType(level)), key);
        QCOMPARE(Access::accessTypeText(Access::AccessType(level)), text);
        // The way back is not a mirror image for bad levels: 7 and -1 both give the key "none",
        // and "none" reads back as 6.
        QCOMPARE(int(Access::accessTypeFromName(key)), level >= 0 && level <= 5 ? level : 6);
    }

    // Only the exact lower-case key counts. The display text "Designer" fails on its capital
    // letter, and " viewer" fails because the key is not trimmed.
    void levelFromUnknownKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("display text") << "Designer";
        QTest::newRow("empty") << "";
        QTest::newRow("none") << "none";
        QTest::newRow("padded") << " viewer";
    }
    void levelFromUnknownKeys()
    {
        QFETCH(QString, key);
        QCOMPARE(Access::accessTypeFromName(key), Access::NoAccess);
    }

    void firstRun()
    {
        // The back end completes its first-run setup in the constructor and stores the flag in the
        // settings.
        Access back(nullptr, false);
        QVERIFY(back.userInitDone());
        QCOMPARE(appSettings().value("access/init").toBool(), true);
        // The front end opens the same store, where the flag is already set, and still reports the
        // setup as not done. Asking it to complete the setup changes nothing and sends no signal.
        Access front(nullptr, true);
        QVERIFY(!front.userInitDone());
        QSignalSpy completed(&front, &Access::userInitCompleted);
        front.completeUserInit();
        QVERIFY(!front.userInitDone());
        QCOMPARE(completed.count(), 0);
    }

    void uniqueNamesAndIds()
    {
        Access access(nullptr, false);
        QSignalSpy added(&access, &Access::userAdded);
        access.addUser(QStringLiteral("Op"));
        access.addUser(QStringLiteral("Op"));
        access.addUser(QStringLiteral("Op"));
        access.addUser(QStringLiteral("op"));
        // A taken name gets the first free suffix, so three users "Op" become Op, Op_1 and Op_2.
        // Names differ by case, so "op" is free and stays as it is.
        QCOMPARE(names(access), (QStringList{"Op", "Op_1", "Op_2", "op"}));
        QCOMPARE(added.count(), 4);

        QSet<int> ids;
        for (const Access::UserAccess *user : access.users()) {
            // Ids run from 1 to 99999999. Zero is kept out because lookups return it for "no such
            // user".
            QVERIFY(user->uuid > 0 && user->uuid < 100000000);
            QCOMPARE(user->type, Access::NoAccess);
            QVERIFY(!user->key.isEmpty());
            QVERIFY(user->passwordHash.isEmpty());
            ids.insert(user->uuid);
        }
        // A set drops duplicates, so four entries prove four different ids.
        QCOMPARE(ids.size(), 4);
    }

    // One user record per user: names with "/" and outside Latin-1 and a
    // password with "***" come back; the settings hold a hash only.
    void storedUsersRoundTrip()
    {
        // The "/" matters because QSettings takes it as a group separator within a key. The name
        // therefore has to be part of the record's value.
        const QString name = QStringLiteral("Stage/Left Ülkü Жанна");
        const QString password = QStringLiteral("p***w-rd \u20ac-x");
        int id = 0;
        QString key;
        {
            // The block ends the first Access before anything is read back, so the second one can
            // only know what was stored.
            Access access(nullptr, false);
            Access::UserAccess *user = access.addUser(name);
            id = user->uuid;
            key = user->key;
            QVERIFY(access.setUserProperty(id, "password", password));
            access.setUserProperty(id, "type", "programmer");
            // There is one user, so the next id belongs to nobody. Setting a property on it must
            // return false and leave the list alone.
            QVERIFY(!access.setUserProperty(id + 1, "type", "designer"));
        }

        QSettings settings = appSettings();
        const QStringList records = settings.value("access/users").toStringList();
        QCOMPARE(records.size(), 1);
        const QByteArray opened = Utils::openSignedMessage(QByteArray::fromBase64(records.first().toLatin1()),
                                                           SystemConfig::global().publicKeyHex());
        const QJsonObject record = QJsonDocument::fromJson(opened).object();
        // This prefix starts the encoded text form of an Argon2id hash, which carries its own salt
        // and cost settings.
        QVERIFY(record.value("password-hash").toString().startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!opened.contains("p***w"));
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        QVERIFY(!raw.contains("p***w"));
        // The records are stored as Base64, so searching for the plain text alone would miss a
        // password that was only encoded.
        QVERIFY(!raw.contains(QString(password).toUtf8().toBase64()));

        Access reloaded(nullptr, false);
        QCOMPARE(reloaded.users().size(), 1);
        const Access::UserAccess *user = reloaded.users().first();
        QCOMPARE(user->username, name);
        QCOMPARE(user->uuid, id);
        QCOMPARE(user->key, key);
        QCOMPARE(user->type, Access::Programmer);
        // The password itself is not there after loading. The login below succeeds by checking the
        // given password against the stored hash.
        QVERIFY(user->password.isEmpty());
        QCOMPARE(reloaded.accessTypeFor(name, password), Access::Programmer);
        // This is the password cut off at its space. It must fail, which shows that the whole text
        // counts, including the part after the space and the "***".
        QCOMPARE(reloaded.accessTypeFor(name, QStringLiteral("p***w-rd")), Access::NoAccess);
        QCOMPARE(reloaded.userIdFor(name, password), id);
    }

    void renameRemoveAndRevoke()
    {
        Access access(nullptr, false);
        const int op = access.addUser(QStringLiteral("Op"))->uuid;
        const int other = access.addUser(QStringLiteral("Other"))->uuid;
        const QString oldKey = access.users().first()->key;

        // The expected warning has to be announced before the call that causes it. Qt Test fails
        // the test if it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Access: rename")));
        // Renaming to a taken name is refused and the old name stays. This differs from addUser,
        // which would have made it "Other_1".
        access.setUserProperty(op, "username", "Other");
        QCOMPARE(names(access), (QStringList{"Op", "Other"}));
        access.setUserProperty(op, "username", "Lead");
        access.setUserProperty(op, "colour", "red");
        // Revoking gives the user a new key and does not leave it empty. The old key must then
        // find nobody, which the lookup reports as 0.
        access.revokeUsbKey(op);
        QVERIFY(access.users().first()->key != oldKey);
        QCOMPARE(access.userIdForKey(oldKey), 0);

        QSignalSpy removed(&access, &Access::userRemoved);
        access.removeUser(other);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().first().toInt(), other);

        // A second Access shows that the rename, the removal and the new key were all stored,
        // without any explicit save call.
        Access reloaded(nullptr, false);
        QCOMPARE(names(reloaded), QStringList{"Lead"});
        QCOMPARE(reloaded.users().first()->key, access.users().first()->key);
    }

    // Records that do not verify are kept in the settings unread; records
    // with duplicate ids or names are repaired.
    void damagedStoredRecords()
    {
        QString tampered = storedRecord(
            {{"name", "Eve"}, {"password-hash", ""}, {"type", "viewer"}, {"uuid", 5}, {"key", "K1"}});
        // Character 100 starts the Base64 group for bytes 75 to 77, so the swap changes byte 75 of
        // the signed message. The text stays valid Base64 of the same length, and only the
        // signature check can notice.
        tampered[100] = tampered.at(100) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        // Each record tests one rule. The first keeps id 7. The second repeats id 7 and has no
        // key, so it needs a new id and a new key. The third repeats the name "A" and becomes
        // "A_1" but keeps its level. The last one does not verify and yields no user.
        const QStringList records{
            storedRecord(
                {{"name", "A"}, {"password-hash", ""}, {"type", "rigger"}, {"uuid", 7}, {"key", "KA"}}),
            storedRecord(
                {{"name", "B"}, {"password-hash", ""}, {"type", "viewer"}, {"uuid", 7}, {"key", ""}}),
            storedRecord(
                {{"name", "A"}, {"password-hash", ""}, {"type", "designer"}, {"uuid", 9}, {"key", "KC"}}),
            tampered};
        // The temporary settings object is gone after this statement, so the records are in the
        // store before Access reads them.
        appSettings().setValue("access/users", records);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not verify")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("had no id of its own")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("appears twice")));
        Access access(nullptr, false);
        QCOMPARE(names(access), (QStringList{"A", "B", "A_1"}));
        QCOMPARE(access.users().at(0)->uuid, 7);
        QVERIFY(access.users().at(1)->uuid != 7);
        QVERIFY(!access.users().at(1)->key.isEmpty());
        QCOMPARE(access.users().at(2)->type, Access::Designer);

        const QStringList saved = appSettings().value("access/users").toStringList();
        // Three repaired users and the unread record make four. The unread one goes last and is
        // unchanged to the letter, so saving the list loses nothing that could not be read.
        QCOMPARE(saved.size(), 4);
        QCOMPARE(saved.last(), tampered);
    }

    // Users stored in the older form (signed readable passwords under
    // "access/<name>/...") are converted once.
    void olderStoredFormIsConverted()
    {
        {
            QSettings settings = appSettings();
            settings.setValue("access/Op/password", legacyRecord("secret***Op"));
            // In this form the parts are joined by "***" and the user's name comes last: the type
            // record holds level, password and name. The name ties a record to the group it is
            // stored in.
            settings.setValue("access/Op/type", legacyRecord("designer***secret***Op"));
            // The id is the one value here that is stored as plain, unsigned text.
            settings.setValue("access/Op/uuid", "1234");
            settings.setValue("access/Op/key", legacyRecord("KEY-OP***Op"));
            // The signature is good, but the record ends in "Op" while it is stored under "Copy".
            // The mismatch must cost it the administrator level.
            settings.setValue("access/Copy/type", legacyRecord("administrator***x***Op"));
            settings.setValue("access/lastusername", "Op");
        }
        Access access(nullptr, false);
        QCOMPARE(names(access), (QStringList{"Copy", "Op"}));
        const Access::UserAccess *op = access.users().at(1);
        QCOMPARE(op->uuid, 1234);
        QCOMPARE(op->key, QStringLiteral("KEY-OP"));
        QCOMPARE(op->type, Access::Designer);
        // A record copied from another name is ignored.
        QCOMPARE(access.users().at(0)->type, Access::NoAccess);
        QCOMPARE(access.accessTypeFor("Op", "secret"), Access::Designer);

        QSettings settings = appSettings();
        // Conversion removes the old groups, including that of the user whose record was ignored.
        // The last user name sits directly under "access" without belonging to a user, so it has
        // to survive.
        QVERIFY(!settings.contains("access/Op/password"));
        QVERIFY(!settings.contains("access/Copy/type"));
        QCOMPARE(settings.value("access/lastusername").toString(), QStringLiteral("Op"));
        QCOMPARE(settings.value("access/users").toStringList().size(), 2);
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Looks at the file itself, because a signed text in Base64 can be decoded back to the
        // password and must not stay behind on disk.
        QVERIFY(!file.readAll().contains(legacyRecord("secret***Op").toLatin1()));
    }

    void lastUserName()
    {
        {
            Access front(nullptr, true);
            front.setLastUserName(QStringLiteral("Op"));
        }
        Access front(nullptr, true);
        QCOMPARE(front.lastUserName(), QStringLiteral("Op"));
    }

    void messageSpamGuard()
    {
        CountingNotifier notifier;
        Access access(nullptr, true);
        access.setNotifier(&notifier);
        // A short interval, in milliseconds, keeps the test quick. The two calls after the first
        // must fall within it.
        access.setMessageGuardInterval(50);
        access.showNoClearanceMessage();
        access.showNoClearanceMessage();
        // One guard covers all messages: this different text is swallowed too, because the first
        // message was shown just before.
        access.showCannotChangeCurrentUserMessage();
        QCOMPARE(notifier.messages,
                 QStringList{"User does not have enough level clearance for the operation."});
        // After the guard interval the next call shows again.
        QTRY_VERIFY_WITH_TIMEOUT((access.showCannotChangeCurrentUserMessage(), notifier.messages.size() == 2),
                                 5000);
        QCOMPARE(notifier.messages.last(),
                 QStringLiteral("You cannot change current user data. Log in with another user."));
    }

    // Copies by pointer are refused once the user is gone, so a queued
    // signal's pointer is never read after the user was removed.
    void snapshotsOfRemovedUsers()
    {
        Access access(nullptr, false);
        Access::UserAccess *user = access.addUser(QStringLiteral("Op"));
        const int id = user->uuid;
        // A plain value that belongs to the test, so it stays readable after the user it was
        // copied from is removed.
        Access::UserAccess copy;
        QVERIFY(access.userSnapshot(user, &copy));
        QCOMPARE(copy.username, QStringLiteral("Op"));
        access.removeUser(id);
        copy = Access::UserAccess();
        // From the removal on, only the id is used, since the pointer no longer refers to a user
        // in the list. A refused copy returns false and leaves the target untouched, which is why
        // it was reset before.
        QVERIFY(!access.userSnapshot(id, &copy));
        QVERIFY(copy.username.isEmpty());
        QVERIFY(access.userList().isEmpty());
    }

    // The list changes in one thread while another checks keys against it.
    void changesWhileAnotherThreadChecks()
    {
        Access access(nullptr, false);
        Access::UserAccess *rig = access.addUser(QStringLiteral("Rig"));
        access.setUserProperty(rig->uuid, QStringLiteral("type"), QStringLiteral("rigger"));
        const QString key = rig->key;
        // Both threads use these counters, so they are atomic. The checker only counts failures,
        // and the test thread compares them after the checker has ended.
        QAtomicInt stop(0), checks(0), wrong(0);
        // The lambda holds references to locals of this function, so the thread has to end before
        // they go out of scope. "Rig" is never changed during the run, so each lookup of its key
        // must succeed.
        QScopedPointer<QThread> checker(QThread::create([&] {
            while (!stop.loadAcquire()) {
                if (access.accessTypeForKey(key) != Access::Rigger || access.userIdForKey(key) == 0)
                    wrong.fetchAndAddOrdered(1);
                checks.fetchAndAddOrdered(1);
            }
        }));
        checker->start();
        QList<int> ids;
        for (int i = 0; i < 300; ++i) {
            // The name "Crew" is free again on each pass because the user is renamed to "Crew 0",
            // "Crew 1" and so on straight away.
            Access::UserAccess *user = access.addUser(QStringLiteral("Crew"));
            ids << user->uuid;
            access.setUserProperty(ids.last(), QStringLiteral("username"), QString("Crew %1").arg(i));
            access.setUserProperty(ids.last(), QStringLiteral("type"), QStringLiteral("operator"));
            // Removes the oldest remaining crew user on passes 0, 3, 6 up to 297, which is 100
            // times. 200 crew users stay, and with "Rig" the final list has 201.
            if (i % 3 == 0)
                access.removeUser(ids.takeFirst());
        }
        // Without this wait the loop could finish before the checker had looked even once, and a
        // count of zero failures would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(checks.loadAcquire() > 10, 30000);
        stop.storeRelease(1);
        // The thread must have ended before the result is read and before its object is deleted,
        // since destroying a running QThread aborts the program.
        QVERIFY(checker->wait(30000));
        QCOMPARE(wrong.loadAcquire(), 0);
        QCOMPARE(access.userList().size(), 1 + ids.size());
    }
};

// No GUI application is needed, because messages go to the notifier and not to a dialog.
QTEST_GUILESS_MAIN(AccessTest)
#include "tst_access.moc"
