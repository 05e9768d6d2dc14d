// test-labels: integration
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QThread>

#include "core/appproperties.h"
#include "core/utils.h"
#include "framework/httpstub.h"
#include "show/access.h"

namespace {

// Built directly in the return statement because QSettings cannot be copied. It names the same
// store that Access uses.
QSettings appSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                     SystemConfig::applicationName());
}

// Sends the address through the normal JSON reader, so the test configuration passes the same
// checks as a real one. A refused configuration ends the program, because a function that returns
// a value cannot use QVERIFY.
SystemConfig configWithService(const QUrl &url)
{
    SystemConfig config;
    const QByteArray json =
        QJsonDocument(QJsonObject{{"account-service-url", url.toString()}}).toJson(QJsonDocument::Compact);
    if (!config.applyJson(json, QStringLiteral("test")))
        qFatal("test configuration refused");
    return config;
}

// Builds the object a client sends: the name in plain text, the password signed. The signer can be
// a different Access from the one that checks it, as long as both use the same configured key.
QJsonObject passwordLogin(const Access &signer, const QString &name, const QString &password)
{
    return {{"username", name}, {"password", signer.signText(password)}};
}

} // namespace

// The tests share one back end, one stub and one user list, and they run in the order they are
// declared. A test that changes "Op" or adds a user to the shared list has to put things back,
// because later tests rely on "Op" being a rigger with the password "op-pass". The earlier tests
// also rely on the stub having received no request yet.
class AccessLoginTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QSettings settings = appSettings();
        settings.clear();
        // The stub has to listen before its address is put into the configuration on the next
        // line.
        QVERIFY(m_stub.listen());
        m_back = new Access(&m_properties, false, configWithService(m_stub.url()), this);
        // One user with a password, hashed once for the whole test.
        Access::UserAccess *op = m_back->addUser(QStringLiteral("Op"));
        m_back->setUserProperty(op->uuid, "password", "op-pass");
        m_back->setUserProperty(op->uuid, "type", "rigger");
        // The id and key are generated anew on each run, so they are remembered here for the tests
        // and data rows that compare them.
        m_opId = op->uuid;
        m_opKey = op->key;
        m_viewerKey = m_back->addUser(QStringLiteral("Watcher"))->key;
        // New users go to the end of the list, so the last one is "Watcher".
        m_back->setUserProperty(m_back->users().last()->uuid, "type", "viewer");
    }

    void loginObject()
    {
        Access front(nullptr, true);
        QSignalSpy details(&front, &Access::loginDetailsChanged);

        // Key login, also with no key at all.
        QJsonObject login = front.credentialsToJson();
        QCOMPARE(login.keys(), QStringList{"usbkey"});
        // The missing key is still sent as a signed text, one that opens to nothing. The empty
        // result alone would not tell it from a text that failed to open, so the object's keys are
        // checked as well.
        QCOMPARE(front.openSignedText(login.value("usbkey").toString()), QString());

        front.logIn(QStringLiteral("KEY-1"));
        login = front.credentialsToJson();
        QCOMPARE(login.keys(), QStringList{"usbkey"});
        QCOMPARE(front.openSignedText(login.value("usbkey").toString()), QStringLiteral("KEY-1"));

        // A password login wins while it lasts.
        front.logIn(QStringLiteral("Op@site.test"), QStringLiteral("op-pass"));
        login = front.credentialsToJson();
        // QJsonObject lists its keys alphabetically, so "password" comes before "username"
        // whatever the order of insertion. The "usbkey" of the earlier login is left out.
        QCOMPARE(login.keys(), (QStringList{"password", "username"}));
        QCOMPARE(login.value("username").toString(), QStringLiteral("Op@site.test"));
        const QString signedPassword = login.value("password").toString();
        QVERIFY(!signedPassword.contains(QStringLiteral("op-pass")));
        QCOMPARE(front.openSignedText(signedPassword), QStringLiteral("op-pass"));
        // The remembered name is cut at the "@", while the login object above carries the full
        // name.
        QCOMPARE(front.lastUserName(), QStringLiteral("Op"));
        // One signal for the key login and one for the password login. Reading the credentials
        // sends none.
        QCOMPARE(details.count(), 2);

        front.setForceView(true);
        QCOMPARE(details.count(), 3);
        // An empty name with an empty password ends the password login, and the object falls back
        // to the key form.
        front.logIn(QString(), QString());
        QCOMPARE(front.credentialsToJson().keys(), QStringList{"usbkey"});
    }

    void openSignedTextRejects_data()
    {
        QTest::addColumn<QString>("text");
        Access front(nullptr, true);
        QString tampered = front.signText(QStringLiteral("secret"));
        // Character 10 belongs to bytes 7 and 8 of the decoded message. They lie in the signature,
        // which stands in front of the text, so the text itself is intact and must still be
        // refused.
        tampered[10] = tampered.at(10) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QTest::newRow("tampered") << tampered;
        QTest::newRow("plain") << "secret";
        QTest::newRow("short") << QString::fromLatin1(QByteArray(63, 'x').toBase64());
    }
    void openSignedTextRejects()
    {
        QFETCH(QString, text);
        // Each refused text gives an empty string and no error, so callers treat it like a missing
        // password or key.
        QCOMPARE(m_back->openSignedText(text), QString());
    }

    // The columns give the login, the expected level as a number (0 administrator, 3 rigger, 5
    // viewer, 6 none), and the name and key of the result. Qt Test calls this after initTestCase,
    // so the generated keys are already known.
    void checkCredentials_data()
    {
        QTest::addColumn<QJsonObject>("login");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");

        Access signer(nullptr, true);
        const QString adminPassword = SystemConfig().adminPassword();
        QTest::newRow("name") << passwordLogin(signer, "Op", "op-pass") << 3 << "Op" << m_opKey;
        QTest::newRow("name at site")
            << passwordLogin(signer, "Op@site.test", "op-pass") << 3 << "Op" << m_opKey;
        // A failed password login still reports the name that was tried, but no key.
        QTest::newRow("wrong password") << passwordLogin(signer, "Op", "op-pas") << 6 << "Op"
                                        << "";
        QTest::newRow("name case") << passwordLogin(signer, "op", "op-pass") << 6 << "op"
                                   << "";
        // The administrator is checked against the configured password and not against the user
        // list, so there is no key to hand over.
        QTest::newRow("admin") << passwordLogin(signer, "admin", adminPassword) << 0 << "admin"
                               << "";
        QTest::newRow("admin wrong") << passwordLogin(signer, "admin", adminPassword + "0") << 6 << "admin"
                                     << "";
        QTest::newRow("key") << QJsonObject{{"usbkey", signer.signText(m_opKey)}} << 3 << "Op" << m_opKey;
        // An empty key must not match anybody, even though its signature is good.
        QTest::newRow("empty key") << QJsonObject{{"usbkey", signer.signText("")}} << 6 << ""
                                   << "";
        // The right key without a signature does not open, so it counts as no key at all, and the
        // name stays empty.
        QTest::newRow("unsigned key") << QJsonObject{{"usbkey", m_opKey}} << 6 << ""
                                      << "";
        // A name of the wrong JSON type reads as empty, so the correct password of "Op" finds no
        // user.
        QTest::newRow("name not string")
            << QJsonObject{{"username", 5}, {"password", signer.signText("op-pass")}} << 6 << ""
            << "";
        // Password of Op, key of Watcher: Op comes first in the list and
        // its match hands over its own key.
        QJsonObject both = passwordLogin(signer, "Op", "op-pass");
        both.insert("usbkey", signer.signText(m_viewerKey));
        QTest::newRow("both") << both << 3 << "Op" << m_opKey;
        QJsonObject bothWrong = passwordLogin(signer, "Op", "nope");
        bothWrong.insert("usbkey", signer.signText(m_viewerKey));
        // The password fails for "Op", but the key in the same object is still tried and matches
        // "Watcher", so the result is the viewer.
        QTest::newRow("wrong password, key") << bothWrong << 5 << "Watcher" << m_viewerKey;
    }
    void checkCredentials()
    {
        QFETCH(QJsonObject, login);
        QFETCH(int, level);
        QFETCH(QString, name);
        QFETCH(QString, key);
        const Access::UserAccess result = m_back->checkCredentials(login);
        QCOMPARE(int(result.type), level);
        QCOMPARE(result.username, name);
        QCOMPARE(result.key, key);
        // The result does not carry the user's id, not even for a match. The id has to be looked
        // up separately.
        QCOMPARE(result.uuid, 0);
        QCOMPARE(m_stub.requestCount(), 0);
    }

    // A login object is verified once and then remembered by its exact
    // bytes: the same object keeps its level, a changed signature or text
    // never opens (before or after the original did), and a changed account
    // is checked again.
    void credentialsCheckedAgainWhenChanged()
    {
        Access signer(nullptr, true);
        const QJsonObject login = passwordLogin(signer, "Op", "op-pass");
        const QByteArray bytes = QByteArray::fromBase64(login.value("password").toString().toLatin1());
        // Flips the lowest bit of one byte in the decoded message and encodes it again. Byte 0
        // belongs to the signature and the last byte to the text, where "s" (0x73) becomes "r"
        // (0x72).
        const auto changedAt = [&bytes](int at) {
            QByteArray copy = bytes;
            copy[at] = char(copy.at(at) ^ 0x01);
            return QString::fromLatin1(copy.toBase64());
        };
        const QString otherSignature = changedAt(0);
        const QString otherText = changedAt(bytes.size() - 1); // "op-pasr"
        // Tried before the original has been opened, so the refusal cannot depend on anything
        // remembered.
        QCOMPARE(m_back->openSignedText(otherText), QString());
        // The first round opens the original for the first time, and the second meets it already
        // remembered. The changed copies must be refused in both.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(m_back->checkCredentials(login).type, Access::Rigger);
            QCOMPARE(m_back->openSignedText(otherSignature), QString());
            QCOMPARE(m_back->openSignedText(otherText), QString());
            QCOMPARE(m_back->checkCredentials({{"username", "Op"}, {"password", otherSignature}}).type,
                     Access::NoAccess);
        }
        // More objects than are remembered: each opens to its own text.
        for (int i = 0; i < 40; ++i)
            QCOMPARE(m_back->openSignedText(signer.signText(QString::number(i))), QString::number(i));

        // The same object after the account's password changed, and back.
        m_back->setUserProperty(m_opId, "password", "new-pass");
        // The login object is the same and its signature still opens, but the account now has
        // another password. What is remembered must not stand in for the check against the
        // account.
        QCOMPARE(m_back->checkCredentials(login).type, Access::NoAccess);
        m_back->setUserProperty(m_opId, "password", "op-pass");
        QCOMPARE(m_back->checkCredentials(login).type, Access::Rigger);
        m_back->setUserProperty(m_opId, "type", "viewer");
        QCOMPARE(m_back->checkCredentials(login).type, Access::Viewer);
        // Puts the level back, since later tests expect "Op" to be a rigger.
        m_back->setUserProperty(m_opId, "type", "rigger");
        QCOMPARE(m_back->checkCredentials(login).type, Access::Rigger);
        QCOMPARE(m_stub.requestCount(), 0);
    }

    // Here the back end logs in for itself, so it decides the level at once and no server reply is
    // needed.
    void backEndOwnLogin()
    {
        QSignalSpy status(m_back, &Access::loggedInStatus);
        m_back->logIn(QStringLiteral("Op@site.test"), QStringLiteral("op-pass"));
        QCOMPARE(m_back->accessType(), Access::Rigger);
        QCOMPARE(m_back->currentUserId(), 0); // the id lookup compares whole names
        m_back->logIn(QStringLiteral("Op"), QStringLiteral("op-pass"));
        QCOMPARE(m_back->currentUserId(), m_opId);
        // Both logins gave the same level, yet each sent the status signal. Listeners can count on
        // one signal per login here, not one per change.
        QCOMPARE(status.count(), 2); // also when unchanged
        m_back->logIn(m_opKey);
        QCOMPARE(m_back->accessType(), Access::Rigger);
        // An empty login is how a user is logged out: the level drops to none and the id to 0.
        m_back->logIn(QString(), QString());
        QCOMPARE(m_back->accessType(), Access::NoAccess);
        QCOMPARE(m_back->currentUserId(), 0);
    }

    void serverRepliesOnFrontEnd()
    {
        Access front(nullptr, true);
        QSignalSpy status(&front, &Access::loggedInStatus);
        QSignalSpy changed(&front, &Access::loggedInStatusChanged);
        // On a front end the level is set from outside. Setting the same level twice sends each
        // signal once, unlike logIn on the back end, which reports every time.
        front.setAccessType(Access::Designer);
        front.setAccessType(Access::Designer);
        QCOMPARE(status.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(status.first().first().value<Access::AccessType>(), Access::Designer);
        // 9 is not a known level and must end as no access, so a number out of range never counts
        // as a right.
        front.setAccessType(Access::AccessType(9));
        QCOMPARE(front.accessType(), Access::NoAccess);
        front.setUserName(QStringLiteral("Op"));
        front.setServerName(QStringLiteral("Main"));
        QCOMPARE(front.userName(), QStringLiteral("Op"));
        QCOMPARE(front.serverName(), QStringLiteral("Main"));
        // The front end never decides a level itself.
        QCOMPARE(front.checkOnlineCredentials("admin", SystemConfig().adminPassword()), Access::NoAccess);
    }

    // One request while pending; the body is exactly the documented JSON.
    void onlineCheckCreatesUser()
    {
        m_stub.clearRequests();
        // The reply has to be queued before the login that triggers the request.
        m_stub.enqueue({200, "{\"inserted\":{\"approved\":true}}", "application/json", 200});
        Access signer(nullptr, true);
        const QJsonObject login = passwordLogin(signer, "new.user@site.test", "n3w pass");
        QSignalSpy good(m_back, &Access::goodOnlineCredentials);
        QSignalSpy received(&m_stub, &HttpStub::requestReceived);

        // The answer is no access at once, because the account service is asked in the background.
        // The caller has to check again after goodOnlineCredentials.
        QCOMPARE(m_back->checkCredentials(login).type, Access::NoAccess);
        QVERIFY(m_back->onlineCheckPending());
        // While the first check is pending, neither the same login nor one for another account
        // starts a second request. Both simply get no access.
        QCOMPARE(m_back->checkCredentials(login).type, Access::NoAccess);
        QCOMPARE(m_back->checkCredentials(passwordLogin(signer, "other@site.test", "x")).type,
                 Access::NoAccess);
        // The request and its reply move on while these waits run the event loop, so the spies
        // have to exist before the login is checked.
        QVERIFY(received.wait(5000));
        QVERIFY(good.wait(5000));
        QVERIFY(!m_back->onlineCheckPending());
        QCOMPARE(m_stub.requestCount(), 1);

        const HttpStub::Request request = m_stub.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/_functions/checkuser"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // The keys stand in alphabetical order, as QJsonObject writes them. The e-mail is the full
        // name with its site, and the password is the opened text, not the signed form from the
        // login.
        const QByteArray expected = "{\"email\":\"new.user@site.test\",\"installation-id\":\"" +
                                    m_properties.appIdText().toLatin1() + "\",\"password\":\"n3w pass\"}";
        QCOMPARE(request.body, expected);
        QVERIFY(m_properties.appIdText().startsWith(QLatin1Char('{')));

        // The approval has added a local user named without the site part and with the designer
        // level. The same login now matches that user, so the request count stays at one.
        const Access::UserAccess result = m_back->checkCredentials(login);
        QCOMPARE(result.type, Access::Designer);
        QCOMPARE(result.username, QStringLiteral("new.user"));
        QCOMPARE(m_stub.requestCount(), 1);
        // Takes the new user out again so that the shared list is as the other tests expect it.
        m_back->removeUser(m_back->users().last()->uuid);
    }

    // A login asked from another thread (the settings page) sends the
    // check from the copy's own thread, whose network manager it is.
    void onlineCheckAskedFromAnotherThread()
    {
        m_stub.clearRequests();
        m_stub.enqueue(200, "{\"inserted\":{\"approved\":true}}");
        QThread worker;
        // It has no parent because moveToThread refuses an object that has one.
        auto *back = new Access(&m_properties, false, configWithService(m_stub.url()));
        back->moveToThread(&worker);
        // Once moved, the object must not be deleted from the test thread. This deletes it when
        // its own thread finishes.
        connect(&worker, &QThread::finished, back, &QObject::deleteLater);
        QSignalSpy good(back, &Access::goodOnlineCredentials);
        worker.start();
        back->logIn(QStringLiteral("page.user@site.test"), QStringLiteral("page pass"));
        // The test thread has to keep running events here. Counters are polled because request and
        // approval happen in different threads.
        QTRY_COMPARE_WITH_TIMEOUT(m_stub.requestCount(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(good.count(), 1, 10000);
        Access::UserAccess created;
        bool found = false;
        // userList gives copies, which this thread can read while the other one owns the users.
        // The comma expression keeps the matching copy and yields true, and it runs only when the
        // name matches.
        for (const Access::UserAccess &user : back->userList())
            found |= user.username == QLatin1String("page.user") && (created = user, true);
        QVERIFY(found);
        QCOMPARE(created.type, Access::Designer);
        // The thread has to stop before its QThread object goes out of scope. Its end also
        // triggers the deletion set up above.
        worker.quit();
        QVERIFY(worker.wait(10000));
    }

    void onlineCheckFailureIsNotRepeated()
    {
        m_stub.clearRequests();
        m_stub.enqueue(500, "{}");
        Access signer(nullptr, true);
        const QJsonObject login = passwordLogin(signer, "fail@site.test", "pw");
        QSignalSpy received(&m_stub, &HttpStub::requestReceived);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Access: online account check failed")));
        m_back->checkCredentials(login);
        QVERIFY(received.wait(5000));
        // The request arrives at the stub before the reply is handled, so the end of the check is
        // waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(!m_back->onlineCheckPending(), 5000);
        const int users = m_back->users().size();
        // The same login again: nothing is pending any more, but the failure is remembered, so no
        // new request goes out and no user is added.
        m_back->checkCredentials(login);
        QVERIFY(!m_back->onlineCheckPending());
        QCOMPARE(m_stub.requestCount(), 1);
        QCOMPARE(m_back->users().size(), users);
    }

    // An approved account elsewhere never takes over a local user.
    void onlineApprovalNeverTakesOverLocalUser()
    {
        m_stub.clearRequests();
        m_stub.enqueue(200, "{\"inserted\":{\"approved\":true}}");
        Access signer(nullptr, true);
        QSignalSpy good(m_back, &Access::goodOnlineCredentials);
        QSignalSpy received(&m_stub, &HttpStub::requestReceived);
        const int users = m_back->users().size();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("a local user of that name exists")));
        // The password does not match the local "Op", so the account service is asked, and it
        // approves. Without its site part the approved name would be "Op" as well, which is taken,
        // so the approval is dropped with a warning.
        QCOMPARE(m_back->checkCredentials(passwordLogin(signer, "Op@site.test", "attacker")).type,
                 Access::NoAccess);
        QVERIFY(received.wait(5000));
        // The count of zero below means something only after the reply has been handled.
        QTRY_VERIFY_WITH_TIMEOUT(!m_back->onlineCheckPending(), 5000);
        QCOMPARE(good.count(), 0);
        QCOMPARE(m_back->users().size(), users);
        QCOMPARE(m_back->accessTypeFor("Op", "attacker"), Access::NoAccess);
        // The local user still has its own password and level, and the password approved elsewhere
        // opens nothing.
        QCOMPARE(m_back->accessTypeFor("Op", "op-pass"), Access::Rigger);
    }

    void onlineCheckNeedsSafeTransport()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not reached over https")));
        // The address is plain http to another machine. The login is refused with a warning, and
        // no check is left pending.
        Access back(nullptr, false, configWithService(QUrl(QStringLiteral("http://192.168.0.1"))));
        QCOMPARE(back.checkOnlineCredentials("a@b.test", "pw"), Access::NoAccess);
        QVERIFY(!back.onlineCheckPending());
    }

private:
    AppProperties m_properties;
    HttpStub m_stub;
    Access *m_back = nullptr;
    // Zero means no user, so a test that used the id before initTestCase had set it would find
    // nobody.
    int m_opId = 0;
    QString m_opKey;
    QString m_viewerKey;
};

QTEST_GUILESS_MAIN(AccessLoginTest)
#include "tst_access_login.moc"
