// test-labels: integration slow
// test-timeout: 400
#include <QtTest>

#include "comms/radioclient.h"
#include "core/appproperties.h"
#include "framework/backendshow.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"
#include "show/access.h"

#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>

#include <csignal>
#include <memory>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.24.1"));
const QString kServerPassword = QStringLiteral("Intercom-Pw-7");

quint16 portOf(const QString &endpoint)
{
    return quint16(endpoint.mid(endpoint.lastIndexOf(QLatin1Char(':')) + 1).toUInt());
}
} // namespace

// The server program's intercom, on a loopback address of the test, with a
// server password: two real intercom clients logged in as users of the
// profile chat through it, and an independent station written in Python
// from the wire protocol checks framing, relay bytes, the password rule,
// the credential reply and the receive bound.
class TestRadioServerProgram : public QObject
{
    Q_OBJECT

private:
    // Declared before the process, so it is destroyed after it and the program never outlives the
    // profile it runs on.
    ServerProgramProfile m_profile;
    QProcess m_program;
    quint16 m_intercomPort = 0;

    // Logs a user in on a temporary front-end Access and returns the credentials as JSON, for the
    // Python station to send. It relies on the test users' passwords being the name plus "-pass",
    // as in designer and designer-pass.
    QJsonObject login(const QString &user) const
    {
        AppProperties settings;
        Access front(&settings, true);
        front.logIn(user, user + QStringLiteral("-pass"));
        return front.credentialsToJson();
    }

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        QFile demo(TestEnv::sourceDir() + "/resources/demo/demo.kx");
        QVERIFY(demo.open(QIODevice::ReadOnly));
        // The show, the users and the server password all go into the profile before the program
        // is started on it.
        QVERIFY(m_profile.create(demo.readAll()));
        for (const BackEndShow::TestUser &user : BackEndShow::testUsers())
            QVERIFY(m_profile.addUser(user.name, user.password, user.level));
        QVERIFY(m_profile.setServerPassword(kServerPassword));
        const QProcessEnvironment env = m_profile.environment(kAddress, TestEnv::freeTcpPort(kAddress));
        // The profile chooses the intercom endpoint, so the port is read back from the very
        // environment that the program is given.
        m_intercomPort = portOf(env.value(QStringLiteral("TARVEL_INTERCOM_LISTEN")));
        // Catches a missing or unreadable endpoint, for which portOf() gives 0.
        QVERIFY(m_intercomPort != 0);
        m_program.setProcessEnvironment(env);
        // Error output joins the normal output, so the password check at the end of
        // independentStation() covers both. Nothing else reads this output, so that check spans
        // what has arrived since the start.
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(m_profile.executable(), QStringList());
        QVERIFY(m_program.waitForStarted(30000));
        // The intercom listens once the back end is up.
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                // The macro evaluates this lambda anew on each try, so every attempt uses a fresh
                // socket and waits at most half a second for the connection.
                QTcpSocket probe;
                probe.connectToHost(kAddress, m_intercomPort);
                return probe.waitForConnected(500);
            }(),
            90000);
    }
    void cleanupTestCase()
    {
        // The check matters for the signal: processId() is 0 once the process has ended, and
        // kill() with 0 would signal the test's own process group.
        if (m_program.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_program.processId()), SIGTERM);
            QVERIFY(m_program.waitForFinished(60000));
        }
    }

    void twoClientsChat()
    {
        // Each client gets its own settings and Access, so the two log-ins in this one process
        // stay independent of each other.
        AppProperties settingsA, settingsB;
        Access accessA(&settingsA, true), accessB(&settingsB, true);
        accessA.logIn(QStringLiteral("designer"), QStringLiteral("designer-pass"));
        accessB.logIn(QStringLiteral("operator"), QStringLiteral("operator-pass"));
        RadioClientConnection::Options options;
        options.fixedAddress = kAddress.toString();
        options.port = m_intercomPort;
        RadioClient a(&settingsA), b(&settingsB);
        a.setLinkOptions(options);
        b.setLinkOptions(options);
        a.startRadio(&accessA, &kServerPassword);
        b.startRadio(&accessB, &kServerPassword);
        // Both links must be up before anything is sent, since the messages go from one client to
        // the other through the server.
        QTRY_VERIFY_WITH_TIMEOUT(a.isConnected() && b.isConnected(), 30000);
        QSignalSpy atB(&b, &RadioClient::newMessage);
        QSignalSpy atA(&a, &RadioClient::newMessage);
        // Sends another ping on each try until one arrives, so the case does not depend on the
        // very first getting through. Several may reach b, which is why only the first is looked
        // at later.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                a.sendMessage(QStringLiteral("ping"));
                return atB.count() > 0;
            }(),
            30000);
        // The braces and underscore in the middle show that such characters neither split nor
        // shorten a message.
        b.sendMessage(QStringLiteral("from b {_} whole"));
        QTRY_VERIFY_WITH_TIMEOUT(!atA.isEmpty(), 20000);
        QCOMPARE(atA.first().at(0).toString(), QStringLiteral("from b {_} whole"));
        // The second signal argument is the sender's name and must match the user that b logged in
        // as.
        QCOMPARE(atA.first().at(1).toString(), QStringLiteral("operator"));
        QCOMPARE(atB.first().at(1).toString(), QStringLiteral("designer"));
        // None of a's own pings came back to it.
        for (const QList<QVariant> &message : qAsConst(atA))
            QVERIFY(message.at(0).toString() != QStringLiteral("ping"));
    }

    void independentStation()
    {
        QProcess python;
        python.setProcessChannelMode(QProcess::MergedChannels);
        // Each value is an argument of its own, so the JSON needs no shell quoting. The script
        // gets the address, port, server password and the credentials of two users, in this order.
        python.start(TestEnv::python3(),
                     {TestEnv::sourceDir() + QStringLiteral("/tests/app/intercom_client.py"),
                      kAddress.toString(), QString::number(m_intercomPort), kServerPassword,
                      QString::fromUtf8(
                          QJsonDocument(login(QStringLiteral("designer"))).toJson(QJsonDocument::Compact)),
                      QString::fromUtf8(
                          QJsonDocument(login(QStringLiteral("operator"))).toJson(QJsonDocument::Compact))});
        QVERIFY(python.waitForStarted(10000));
        // Waits for the end before reading, so the output and the exit code are complete.
        QVERIFY(python.waitForFinished(120000));
        const QByteArray output = python.readAll();
        // The script's error output is merged in, so a Python traceback appears in the failure
        // message.
        QVERIFY2(python.exitCode() == 0, output.constData());
        QVERIFY(output.contains("ok"));
        // The program's diagnostics never show the password.
        QVERIFY(!m_program.readAll().contains(kServerPassword.toUtf8()));
    }
};

QTEST_MAIN(TestRadioServerProgram)
#include "tst_radioserverprogram.moc"
