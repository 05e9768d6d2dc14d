// test-labels: integration
#include <QtTest>

#include "comms/serverbrx.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "framework/loopbackshowserver.h"
#include "framework/rawshowclient.h"
#include "motion/items.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QTemporaryDir>

#include <sys/socket.h>

namespace {
const QHostAddress kAddress("127.0.15.3");
}

class ServerBackupTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { BackEndShow::installSimulatorDrivers(); }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        m_backEnd.reset(new BackEndShow(2, m_dir->path()));
        m_monotonic = 1000;
        m_now = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
        m_signer.reset(new Access(m_backEnd->settings(), true));
    }
    void cleanup()
    {
        m_server.reset();
        m_signer.reset();
        m_backEnd.reset();
    }

    void changeRuleWithInjectedClock()
    {
        startServer();
        RawShowClient designer, theOperator;
        QVERIFY(designer.connectTo(kAddress, m_server->serverPort()));
        QVERIFY(theOperator.connectTo(kAddress, m_server->serverPort()));
        login(designer, "designer");
        login(theOperator, "operator");

        // The first applied command writes a backup however recent the last.
        apply(designer, 1);
        QCOMPARE(backups(), QStringList{"Link Test_2026-03-14_09-26-53.kx"});
        QCOMPARE(m_backEnd->settings()->serverLastBackup(), backupDir().filePath(backups().first()));

        // The next ten write nothing; refused and malformed ones count nothing.
        apply(designer, 6);
        apply(theOperator, 3, true);
        designer.writeRaw("{\"commands\":[{{_} ");
        QVERIFY(designer.waitForCount(designer.count() + 1));
        apply(designer, 4);
        QCOMPARE(backups().size(), 1);
        // The eleventh does.
        apply(designer, 1);
        QCOMPARE(backups().size(), 2);

        // One command at least 120,000 ms after the last backup writes one.
        m_monotonic += 119999;
        apply(designer, 1);
        QCOMPARE(backups().size(), 2);
        m_monotonic += 1;
        apply(designer, 1);
        QCOMPARE(backups().size(), 3);

        // A restart reloads exactly the last primary file.
        const QString last = m_backEnd->settings()->serverLastBackup();
        QVERIFY(backups().contains(QFileInfo(last).fileName()));
        m_server.reset();
        ShowData restarted(ShowData::BackEnd, QUuid::createUuid());
        ServerBRX again(&restarted, m_backEnd->settings(), m_backEnd->access(), m_backEnd->logger(), nullptr,
                        options());
        again.start();
        QCOMPARE(restarted.items()->devices()->size(), 2);
        QCOMPARE(restarted.showSettings()->name(), QString("Link Test"));
    }

    void customFolderGetsTheSameBytes()
    {
        startServer();
        const QString custom = m_dir->filePath("user-backups");
        m_server->setCustomBackupPath(custom);
        QVERIFY(m_server->backupFile());
        const QStringList copies = QDir(custom).entryList(QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(backups().size(), 1);
        QFile primary(backupDir().filePath(backups().first())), copy(QDir(custom).filePath(copies.first()));
        QVERIFY(primary.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), primary.readAll());
    }

    void showNameBecomesASafeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stem");
        QTest::newRow("separators") << "../../etc/passwd"
                                    << "_.._etc_passwd";
        QTest::newRow("leading dots") << "..hidden"
                                      << "hidden";
        QTest::newRow("backslash") << "a\\b"
                                   << "a_b";
        QTest::newRow("empty") << ""
                               << "show";
        QTest::newRow("only dots") << "..."
                                   << "show";
    }
    void showNameBecomesASafeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, stem);
        startServer();
        m_backEnd->show()->showSettings()->setName(name, false);
        QVERIFY(m_server->backupFile());
        QCOMPARE(backups(), QStringList{stem + "_2026-03-14_09-26-53.kx"});
    }

    void failedWriteKeepsTheLastBackupAndIsLogged()
    {
        startServer();
        QVERIFY(m_server->backupFile());
        const QString good = m_backEnd->settings()->serverLastBackup();
        QVERIFY(!good.isEmpty());
        // The folder goes and a file takes its name: nothing can be written.
        QVERIFY(QDir(backupDir()).removeRecursively());
        QFile blocker(backupDir().path());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_now = m_now.addSecs(5);
        QVERIFY(!m_server->backupFile());
        QCOMPARE(m_backEnd->settings()->serverLastBackup(), good);
        bool logged = false;
        for (const Logger::InternalLogRecord *record : m_backEnd->logger()->internalRecords())
            logged = logged || record->data.startsWith("Backup failed: ");
        QVERIFY(logged);
    }

    // The reply to a message is with the front end before the backup its
    // commands call for is written.
    void replyGoesOutBeforeTheBackup()
    {
        startServer();
        RawShowClient designer;
        QVERIFY(designer.connectTo(kAddress, m_server->serverPort()));
        login(designer, "designer");
        const QList<ServerSlot *> connections = m_server->findChildren<ServerSlot *>();
        QCOMPARE(connections.size(), 1);
        QByteArray queuedAtBackup;
        connect(connections.first(), &ServerSlot::settingsChanged, this, [&] {
            // What the front end has received and not read yet.
            QByteArray queued(1024 * 1024, '\0');
            const ssize_t n = ::recv(int(designer.socket()->socketDescriptor()), queued.data(),
                                     size_t(queued.size()), MSG_PEEK | MSG_DONTWAIT);
            queuedAtBackup = queued.left(n > 0 ? int(n) : 0);
        });
        apply(designer, 1);
        QCOMPARE(backups().size(), 1);
        QVERIFY2(queuedAtBackup.contains("\"access-credentials\""), queuedAtBackup.left(200).constData());
    }

private:
    ServerBRX::Options options()
    {
        ServerBRX::Options options = loopbackServerOptions(kAddress, 0, m_dir->filePath("backups"));
        options.monotonicMs = [this] { return m_monotonic; };
        options.now = [this] {
            // Every backup a second later, so that each gets a name of its own.
            m_now = m_now.addSecs(1);
            return m_now.addSecs(-1);
        };
        return options;
    }
    void startServer()
    {
        m_server.reset(new ServerBRX(m_backEnd->show(), m_backEnd->settings(), m_backEnd->access(),
                                     m_backEnd->logger(), nullptr, options()));
        m_server->start();
        QVERIFY(m_server->isListening());
    }
    QDir backupDir() const { return QDir(m_dir->filePath("backups")); }
    QStringList backups() const { return backupDir().entryList({"*.kx"}, QDir::Files, QDir::Name); }

    void login(RawShowClient &client, const QString &user)
    {
        m_signer->logIn(user, user + "-pass");
        m_credentials[&client] = m_signer->credentialsToJson();
        const int before = client.count();
        client.send(QJsonObject{{"access", m_credentials[&client]}});
        QVERIFY(client.waitFor([&] {
            const QList<QJsonObject> replies = client.withKey("access-credentials");
            return client.count() > before && !replies.isEmpty() &&
                   replies.last().value("access-credentials").toString() == user;
        }));
    }
    // Sends n "device-move" commands in one message and waits for the reply.
    void apply(RawShowClient &client, int n, bool refused = false)
    {
        QJsonArray commands;
        for (int i = 0; i < n; ++i) {
            commands.append(QJsonObject{{"command", "device-move"},
                                        {"data", QJsonObject{{"uuid", BackEndShow::deviceUuid(0)},
                                                             {"driver-uuid", Utils::uuidToText(QUuid())},
                                                             {"position", 10 * i},
                                                             {"speed", 100},
                                                             {"accel", 100},
                                                             {"decel", 100}}}});
        }
        const int before = client.withKey("access-credentials").size();
        client.send(QJsonObject{{"access", m_credentials[&client]}, {"commands", commands}});
        QVERIFY(client.waitFor([&] { return client.withKey("access-credentials").size() > before; }));
        QCOMPARE(client.withKey("access-credentials").last().value("access-error").toInt(), refused ? 1 : 0);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BackEndShow> m_backEnd;
    std::unique_ptr<Access> m_signer;
    std::unique_ptr<ServerBRX> m_server;
    QHash<RawShowClient *, QJsonObject> m_credentials;
    qint64 m_monotonic = 0;
    QDateTime m_now;
};

QTEST_GUILESS_MAIN(ServerBackupTest)
#include "tst_serverbackup.moc"
