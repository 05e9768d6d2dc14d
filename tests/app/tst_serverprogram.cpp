// test-labels: integration slow
// test-timeout: 300
#include <QtTest>

#include "core/appproperties.h"
#include "core/systemconfig.h"
#include "framework/rawshowclient.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"
#include "show/access.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <csignal>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.23.1"));

int backupCount(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, {QStringLiteral("*.kx")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}
} // namespace

// The server program as an operator starts it: a private profile whose
// settings name the demo show as last backup, stopped by its process id.
class ServerProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QFile demo(TestEnv::sourceDir() + "/resources/demo/demo.kx");
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QVERIFY(m_profile.create(demo.readAll()));
        m_port = TestEnv::freeTcpPort(kAddress);
    }

    void servesTheDemoAndRefusesASecondInstance()
    {
        QProcess first;
        start(&first);
        RawShowClient client;
        QVERIFY2(connectWithin(&client, 60000), first.readAllStandardError().constData());
        const QJsonObject welcome = client.messages().first();
        QCOMPARE(welcome.value("version").toString(), QString("1.5.25"));

        // The configured administrator receives the demo show.
        AppProperties signerSettings;
        Access signer(&signerSettings, true);
        signer.logIn("admin", SystemConfig::global().adminPassword());
        client.send(QJsonObject{{"access", signer.credentialsToJson()}, {"force-view", false}});
        QVERIFY2(client.waitFor(
                     [&client] {
                         bool show = false, reply = false;
                         for (const QJsonObject &message : client.messages()) {
                             const QJsonObject command =
                                 message.value("commands").toArray().first().toObject();
                             const QJsonObject data =
                                 command.value("data").toObject().value("show").toObject();
                             if (command.value("command").toString() == "newshow" &&
                                 data.value("show_settings").toObject().value("name").toString() == "Demo" &&
                                 data.value("items").toObject().value("devices").toArray().size() == 4)
                                 show = true;
                             if (message.contains("access-credentials") && !message.contains("access-error"))
                                 reply = message.value("access-credentials").toString() == "administrator";
                         }
                         return show && reply;
                     },
                     30000),
                 dump(&client, &first).constData());

        // A second instance says so on the error output, ends with 0 and
        // leaves the first alone.
        QProcess second;
        start(&second);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardError().contains(
            "You already have one TARVEL Server running.\r\nOnly one instance is allowed.\n"));
        QCOMPARE(first.state(), QProcess::Running);
        RawShowClient again;
        QVERIFY(again.connectTo(kAddress, m_port, 15000));

        // SIGTERM: the quit path with a final backup; the lock is released.
        const int backupsBefore = backupCount(m_profile.path("data"));
        QVERIFY(QFile::exists(m_profile.path("tmp/BRX_Back.lock")));
        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(backupCount(m_profile.path("data")), backupsBefore + 1);
        QVERIFY(!QFile::exists(m_profile.path("tmp/BRX_Back.lock")));
        const QByteArray log = first.readAllStandardError();
        QVERIFY2(log.indexOf("@Core Closing App") > log.indexOf("@Core Stopping thread"), log.constData());
    }

    void sigtermDuringTheStartIsServed()
    {
        // The signal arrives while the core still waits for its back end,
        // before anything is connected to it: it is kept, not lost.
        QProcess server;
        start(&server);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_profile.path("tmp/BRX_Back.lock")), 30000);
        ::kill(pid_t(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(90000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        QVERIFY(!QFile::exists(m_profile.path("tmp/BRX_Back.lock")));
    }

private:
    void start(QProcess *process)
    {
        process->setProcessEnvironment(m_profile.environment(kAddress, m_port));
        process->start(ServerProgramProfile::programPath(), QStringList());
        QVERIFY(process->waitForStarted(30000));
    }

    static QByteArray dump(RawShowClient *client, QProcess *process)
    {
        QByteArray text = process->readAllStandardError().right(3000);
        for (const QJsonObject &message : client->messages())
            text += "\n" + QJsonDocument(message).toJson(QJsonDocument::Compact).left(300);
        return text;
    }

    bool connectWithin(RawShowClient *client, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (client->connectTo(kAddress, m_port, 5000))
                return true;
            QTest::qWait(200);
        }
        return false;
    }

    ServerProgramProfile m_profile;
    quint16 m_port = 0;
};

QTEST_GUILESS_MAIN(ServerProgramTest)
#include "tst_serverprogram.moc"
