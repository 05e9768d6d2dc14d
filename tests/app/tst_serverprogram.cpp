// test-labels: integration slow
// test-timeout: 300
#include <QtTest>

#include "core/appproperties.h"
#include "core/systemconfig.h"
#include "framework/rawshowclient.h"
#include "framework/testenv.h"
#include "show/access.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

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
        QVERIFY(m_root.isValid());
        for (const char *folder : {"home", "config", "data", "cache", "runtime", "tmp"})
            QVERIFY(QDir(m_root.path()).mkpath(folder));
        QFile::setPermissions(m_root.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString show = m_root.filePath("demo.kx");
        QVERIFY(QFile::copy(TestEnv::sourceDir() + "/resources/demo/demo.kx", show));
        QSettings settings(m_root.filePath("config/Ostrik/Tar-Vel.conf"), QSettings::IniFormat);
        settings.setValue("appsettings/server-last-backup", show);
        settings.sync();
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
        const int backupsBefore = backupCount(m_root.filePath("data"));
        QVERIFY(QFile::exists(m_root.filePath("tmp/BRX_Back.lock")));
        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(backupCount(m_root.filePath("data")), backupsBefore + 1);
        QVERIFY(!QFile::exists(m_root.filePath("tmp/BRX_Back.lock")));
        const QByteArray log = first.readAllStandardError();
        QVERIFY2(log.indexOf("@Core Closing App") > log.indexOf("@Core Stopping thread"), log.constData());
    }

private:
    void start(QProcess *process)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_root.filePath("home"));
        env.insert("XDG_CONFIG_HOME", m_root.filePath("config"));
        env.insert("XDG_DATA_HOME", m_root.filePath("data"));
        env.insert("XDG_CACHE_HOME", m_root.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", m_root.filePath("runtime"));
        env.insert("TMPDIR", m_root.filePath("tmp"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TARVEL_SERVER_LISTEN", QString("%1:%2").arg(kAddress.toString()).arg(m_port));
        env.insert("TARVEL_SERVER_ANNOUNCE",
                   QString("%1:%2").arg(kAddress.toString()).arg(TestEnv::freeUdpPort(kAddress)));
        env.insert("TARVEL_ARTNET_PORT", QString::number(TestEnv::freeUdpPort(kAddress)));
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationDirPath() + "/../programs/server/tarvel_server",
                       QStringList());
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

    QTemporaryDir m_root;
    quint16 m_port = 0;
};

QTEST_GUILESS_MAIN(ServerProgramTest)
#include "tst_serverprogram.moc"
