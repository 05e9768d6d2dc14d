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
    void initTestCase()
    {
        BackEndShow::installSimulatorDrivers();
        // The default scenery arrives by a timer after the show loads and
        // is no command, so no backup holds it: without it the show changes
        // only through the commands of these tests.
        Items::setDefaultSceneryDelayForTests(-1);
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        m_backEnd.reset(new BackEndShow(2, m_dir->path()));
        m_monotonic = 1000;
        // The change rule alone unless a test asks for the delayed backup.
        m_backupDelayMs = 24 * 3600 * 1000;
        m_now = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
        m_signer.reset(new Access(m_backEnd->settings(), true));
    }
    void cleanup()
    {
        m_server.reset();
        m_clock = nullptr;
        m_cycleObserver = nullptr;
        m_signer.reset();
        m_backEnd.reset();
    }

    void changeRuleWithInjectedClock()
    {
        // Long enough that the delay timer never fires in this test; the
        // injected clock passes it at will.
        m_backupDelayMs = 60000;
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

        // Once the delay has passed, the next ten write nothing; refused and
        // malformed ones count nothing.
        m_monotonic += m_backupDelayMs;
        apply(designer, 6);
        apply(theOperator, 3, true);
        designer.writeRaw("{\"commands\":[{{_} ");
        QVERIFY(designer.waitForCount(designer.count() + 1));
        apply(designer, 4);
        QCOMPARE(backups().size(), 1);
        // The eleventh does, written by the backup writer.
        apply(designer, 1);
        QTRY_COMPARE_WITH_TIMEOUT(backups().size(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_backEnd->settings()->serverLastBackup(),
                                  backupDir().filePath(backups().last()), 30000);

        // Within the delay after the last backup, eleven and more write
        // nothing: a burst is left to the delayed backup.
        apply(designer, 11);
        m_monotonic += m_backupDelayMs - 1;
        apply(designer, 1);
        QCoreApplication::processEvents();
        QCOMPARE(backups().size(), 2);
        // The first one once the delay has passed does.
        m_monotonic += 1;
        apply(designer, 1);
        QTRY_COMPARE_WITH_TIMEOUT(backups().size(), 3, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_backEnd->settings()->serverLastBackup(),
                                  backupDir().filePath(backups().last()), 30000);

        // One command at least 120,000 ms after the last backup writes one.
        m_monotonic += 119999;
        apply(designer, 1);
        QCoreApplication::processEvents();
        QCOMPARE(backups().size(), 3);
        m_monotonic += 1;
        apply(designer, 1);
        QTRY_COMPARE_WITH_TIMEOUT(backups().size(), 4, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_backEnd->settings()->serverLastBackup(),
                                  backupDir().filePath(backups().last()), 30000);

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

    void changeLeftByTheRuleIsBackedUpAfterTheDelay()
    {
        // Long enough that no delayed backup comes between a reply and the
        // check after it, however loaded the machine.
        m_backupDelayMs = 5000;
        startServer();
        RawShowClient designer;
        QVERIFY(designer.connectTo(kAddress, m_server->serverPort()));
        login(designer, "designer");
        rename(designer, "First Name");
        QCOMPARE(backups(), QStringList{"First Name_2026-03-14_09-26-53.kx"});

        // No command follows: the delayed backup saves the rename.
        rename(designer, "Second Name");
        QTRY_COMPARE_WITH_TIMEOUT(backups().size(), 2, 30000);
        // Stored once the backup writer has written the file.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(m_backEnd->settings()->serverLastBackup()).fileName(),
                                  QString("Second Name_2026-03-14_09-26-54.kx"), 30000);
        const QString last = m_backEnd->settings()->serverLastBackup();
        ShowData reloaded(ShowData::BackEnd, QUuid::createUuid());
        QVERIFY(reloaded.readFile(last, false));
        QCOMPARE(reloaded.showSettings()->name(), QString("Second Name"));

        // It counts as a backup for the rule: ten more commands in one
        // message are left to the next delayed backup, not written at once.
        apply(designer, 10);
        QCOMPARE(backups().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(backups().size(), 3, 30000);
    }

    // The delayed backup is written by the backup writer with the bytes the
    // show file has; an immediate backup right after it waits for it, so the
    // setting names the newest file.
    void delayedBackupKeepsBytesAndOrder()
    {
        m_backupDelayMs = 1;
        startServer();
        RawShowClient designer;
        QVERIFY(designer.connectTo(kAddress, m_server->serverPort()));
        login(designer, "designer");
        rename(designer, "First Name");
        rename(designer, "Second Name");
        QTRY_COMPARE_WITH_TIMEOUT(backups().size(), 2, 30000);
        const QString delayed = backupDir().filePath(backups().last());
        QCOMPARE(QFileInfo(delayed).fileName(), QString("Second Name_2026-03-14_09-26-54.kx"));
        QVERIFY(m_server->backupFile());
        QCoreApplication::processEvents();
        QCOMPARE(QFileInfo(m_backEnd->settings()->serverLastBackup()).fileName(),
                 QString("Second Name_2026-03-14_09-26-55.kx"));
        QFile file(delayed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_backEnd->show()->writeFile(m_dir->filePath("same.kx")));
    }

    // Commands closer together than the delay do not hold the backup off:
    // it comes at most the delay after the first unsaved one.
    void steadyStreamIsBackedUpWithinTheDelay()
    {
        m_backupDelayMs = 1000;
        startServer();
        RawShowClient designer;
        QVERIFY(designer.connectTo(kAddress, m_server->serverPort()));
        login(designer, "designer");
        rename(designer, "Name 0");
        QCOMPARE(backups().size(), 1);
        QElapsedTimer stream;
        stream.start();
        int sent = 0;
        // Fewer than ten commands, so only the delayed backup can save them.
        while (backups().size() < 2 && sent < 9) {
            rename(designer, QString("Name %1").arg(++sent));
            QTest::qWait(250);
        }
        QVERIFY2(backups().size() == 2,
                 qPrintable(QString("no backup during %1 ms of commands").arg(stream.elapsed())));
    }

    // A burst of commands is saved by a few coalesced backups written by the
    // backup writer, not by one whole-show backup every eleven commands on
    // the server's thread; the status cycle keeps running meanwhile and the
    // backup after the burst holds its last command.
    void burstIsBackedUpByFewBackups()
    {
        m_backupDelayMs = 2000;
        QElapsedTimer clock;
        clock.start();
        m_clock = [&clock] { return clock.elapsed(); };
        QList<qint64> cycles;
        m_cycleObserver = [&cycles, &clock](qint64, qint64, int) { cycles.append(clock.elapsed()); };
        startServer();
        RawShowClient designer;
        QVERIFY(designer.connectTo(kAddress, m_server->serverPort()));
        login(designer, "designer");
        rename(designer, "Name 0");
        QCOMPARE(backups().size(), 1);

        // Sent without waiting for the replies: the server reads them in as
        // few or as many pieces as the kernel hands over.
        constexpr int kCommands = 600;
        const int repliesBefore = designer.withKey("access-credentials").size();
        const qint64 burstStartMs = clock.elapsed();
        for (int i = 1; i <= kCommands; ++i) {
            const QJsonObject command{{"command", "showsettings-set-name"},
                                      {"data", QJsonObject{{"name", QString("Name %1").arg(i)}}}};
            designer.send(
                QJsonObject{{"access", m_credentials[&designer]}, {"commands", QJsonArray{command}}});
        }
        QVERIFY(designer.waitFor(
            [&] { return designer.withKey("access-credentials").size() >= repliesBefore + kCommands; },
            60000));
        const qint64 burstMs = clock.elapsed() - burstStartMs;
        const int duringBurst = backups().size() - 1;

        // At most one coalesced backup per delay while the burst lasts (and
        // one that may still be on its way); the old rule wrote 54.
        const qint64 allowed = 2 + 2 * (burstMs / m_backupDelayMs);
        QVERIFY2(duringBurst <= allowed,
                 qPrintable(QString("%1 backups during a burst of %2 ms").arg(duringBurst).arg(burstMs)));
        QVERIFY(duringBurst < kCommands / 11);

        // The status cycle was not starved: its longest gap in the burst stays
        // far below the seconds a run of whole-show backups would hold it.
        qint64 longestGapMs = 0;
        for (int i = 1; i < cycles.size(); ++i) {
            if (cycles.at(i) >= burstStartMs)
                longestGapMs = qMax(longestGapMs, cycles.at(i) - cycles.at(i - 1));
        }
        QVERIFY2(longestGapMs < 3000, qPrintable(QString("status cycle stalled %1 ms").arg(longestGapMs)));

        // Once the burst settles, the newest backup holds its last command.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo(m_backEnd->settings()->serverLastBackup()).fileName().startsWith("Name 600_"), 30000);
        ShowData reloaded(ShowData::BackEnd, QUuid::createUuid());
        QVERIFY(reloaded.readFile(m_backEnd->settings()->serverLastBackup(), false));
        QCOMPARE(reloaded.showSettings()->name(), QString("Name 600"));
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
        // What has reached the front end's side while the backup is asked
        // for. The server's thread waits here, so a reply it had not written
        // yet cannot arrive; one it wrote arrives whenever the kernel
        // delivers it (not always at once on a loaded machine).
        QByteArray queuedAtBackup;
        connect(connections.first(), &ServerSlot::settingsChanged, this, [&] {
            QElapsedTimer waited;
            waited.start();
            do {
                QByteArray queued(1024 * 1024, '\0');
                const ssize_t n = ::recv(int(designer.socket()->socketDescriptor()), queued.data(),
                                         size_t(queued.size()), MSG_PEEK | MSG_DONTWAIT);
                queuedAtBackup = queued.left(n > 0 ? int(n) : 0);
                if (queuedAtBackup.contains("\"access-credentials\""))
                    return;
                QThread::msleep(5);
            } while (waited.elapsed() < 10000);
        });
        apply(designer, 1);
        QCOMPARE(backups().size(), 1);
        QVERIFY2(queuedAtBackup.contains("\"access-credentials\""), queuedAtBackup.left(200).constData());
    }

private:
    ServerBRX::Options options()
    {
        ServerBRX::Options options = loopbackServerOptions(kAddress, 0, m_dir->filePath("backups"));
        options.monotonicMs = m_clock ? m_clock : std::function<qint64()>([this] { return m_monotonic; });
        options.cycleObserver = m_cycleObserver;
        options.backupDelayMs = m_backupDelayMs;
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
    void rename(RawShowClient &client, const QString &name)
    {
        const int before = client.withKey("access-credentials").size();
        const QJsonObject command{{"command", "showsettings-set-name"},
                                  {"data", QJsonObject{{"name", name}}}};
        client.send(QJsonObject{{"access", m_credentials[&client]}, {"commands", QJsonArray{command}}});
        QVERIFY(client.waitFor([&] { return client.withKey("access-credentials").size() > before; }));
        QVERIFY(!client.withKey("access-credentials").last().contains("access-error"));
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
    // Set by a test: the server's monotonic clock instead of m_monotonic,
    // and its status cycle observer.
    std::function<qint64()> m_clock;
    std::function<void(qint64, qint64, int)> m_cycleObserver;
    int m_backupDelayMs = 0;
    QDateTime m_now;
};

QTEST_GUILESS_MAIN(ServerBackupTest)
#include "tst_serverbackup.moc"
