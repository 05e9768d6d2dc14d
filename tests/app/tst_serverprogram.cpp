// test-labels: integration slow
// test-timeout: 420
#include <QtTest>

#include "core/appproperties.h"
#include "core/systemconfig.h"
#include "framework/rawshowclient.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"
#include "show/access.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTcpSocket>

#include <memory>
#include <vector>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.23.1"));
// "Hoist 1" of the demo show, a simulated hoist.
const QString kHoist = QStringLiteral("ei0OQAAAQACAAAAAAAAAAQ==");
const QString kRefusal = QStringLiteral("Motion refused: the motion engine is not running yet: device-move");

// The hoist's position in a status message, when it holds one.
bool hoistPosition(const QJsonObject &message, double *position)
{
    const QJsonArray devices =
        message.value("data").toObject().value("items").toObject().value("devices").toArray();
    for (const QJsonValue &device : devices) {
        const QJsonObject object = device.toObject();
        if (object.value("uuid").toString() == kHoist && object.value("position").isDouble()) {
            *position = object.value("position").toDouble();
            return true;
        }
    }
    return false;
}

// The reply that ends the handling of a message.
QJsonObject lastReply(const RawShowClient &client)
{
    QJsonObject reply;
    for (const QJsonObject &message : client.messages()) {
        if (message.contains("access-credentials"))
            reply = message;
    }
    return reply;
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
        const int backupsBefore = m_profile.backupCount();
        QVERIFY(QFile::exists(m_profile.path("tmp/BRX_Back.lock")));
        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(m_profile.backupCount(), backupsBefore + 1);
        QVERIFY(!QFile::exists(m_profile.path("tmp/BRX_Back.lock")));
        const QByteArray log = first.readAllStandardError();
        QVERIFY2(log.indexOf("@Core Closing App") > log.indexOf("@Core Stopping thread"), log.constData());
        // One line says where the final backup is.
        const QByteArray said = "@Core Final backup written: ";
        const int at = log.indexOf(said);
        QVERIFY2(at >= 0, log.constData());
        const QByteArray line = log.mid(at + said.size(), log.indexOf('\n', at) - at - said.size());
        QVERIFY2(QFileInfo(QString::fromLocal8Bit(line)).isFile(), line.constData());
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

    // Started as an operator or a service starts it, with no logging rules:
    // its start lines, the address its show link listens on and its end
    // line, without the debug traces of its threads and logs.
    void writesItsStartAndEndOnlyByDefault()
    {
        QProcess server;
        QProcessEnvironment environment = m_profile.environment(kAddress, m_port);
        environment.remove("QT_LOGGING_RULES");
        start(&server, environment);
        RawShowClient client;
        const bool connected = connectWithin(&client, 60000);
        stop(&server);
        const QList<QByteArray> lines = server.readAllStandardError().split('\n');
        const QByteArray log = lines.join('\n');
        QVERIFY2(connected, log.constData());
        QCOMPARE(server.exitCode(), 0);
        const QByteArray listening = "ServerBRX: show link listening on " + kAddress.toString().toLatin1() +
                                     " port " + QByteArray::number(m_port);
        for (const QByteArray &line : {QByteArray("TARVEL v1.5.25"), QByteArray("@Core Init Server"),
                                       listening, QByteArray("@Core Closing App")})
            QVERIFY2(lines.contains(line), log.constData());
        for (const char *trace :
             {"@Core Running from working thread", "@Core Stopping thread", "@Engine Create",
              "@RadioServer Created", "New Command Log File", "@Media Bye"})
            QVERIFY2(!log.contains(trace), log.constData());

        // The next start sends the measurements the first one stored to the
        // configured log server, which is not there: one line says what
        // that means, without the bare error code.
        QProcess again;
        start(&again, environment);
        QByteArray output;
        const QByteArray meaning =
            "Logger: the log server at 127.0.0.1:8086 does not answer; measurements are "
            "kept in ";
        const bool explained = TestEnv::waitByClock(
            [&] {
                output += again.readAllStandardError();
                return output.contains(meaning);
            },
            60000);
        stop(&again);
        output += again.readAllStandardError();
        QVERIFY2(explained, output.constData());
        QCOMPARE(output.count(meaning), 1);
        QVERIFY2(output.contains(" and sent when it answers\n"), output.constData());
        QVERIFY2(!output.contains("Influx Server error"), output.constData());
    }

    // The server accepts logins and commands before its motion engine runs:
    // a move sent then is refused, with the reason, and nothing moves when
    // the engine starts; a stop is accepted; a move once it runs acts. The
    // start delay is lengthened so that the first move surely comes before
    // it on a loaded machine.
    void motionBeforeTheEngineRunsIsRefused()
    {
        QProcess server;
        QProcessEnvironment environment = withEngineTraces(m_profile.environment(kAddress, m_port));
        environment.insert("TARVEL_ENGINE_START_DELAY_MS", "20000");
        start(&server, environment);
        QByteArray output;
        const auto collect = [&server, &output] {
            output += server.readAllStandardError();
            return output;
        };
        const auto engineRuns = [&collect] { return collect().contains("@Engine Run"); };
        RawShowClient client;
        // Failure text: the program's last output and the messages received.
        const auto report = [&collect, &client] {
            QByteArray text = collect().right(3000);
            for (const QJsonObject &message : client.messages())
                text += "\n" + QJsonDocument(message).toJson(QJsonDocument::Compact).left(300);
            return text;
        };

        QVERIFY2(connectWithin(&client, 60000), collect().constData());
        AppProperties signerSettings;
        Access signer(&signerSettings, true);
        signer.logIn("admin", SystemConfig::global().adminPassword());
        const QJsonObject access = signer.credentialsToJson();
        client.send(QJsonObject{{"access", access}, {"force-view", false}});
        QVERIFY2(client.waitFor([&client] { return !lastReply(client).isEmpty(); }, 30000),
                 report().constData());
        double start = 0; // the full status after the login holds it, unless it is 0
        for (const QJsonObject &message : client.messages())
            hoistPosition(message, &start);
        QVERIFY2(!engineRuns(), "the engine started before the test could send its move");

        const QJsonObject move{{"uuid", kHoist},          {"driver-uuid", "AAAAAAAAAAAAAAAAAAAAAA=="},
                               {"position", start + 250}, {"speed", 1000},
                               {"accel", 2000},           {"decel", 2000}};
        const auto send = [&client, &access](const QString &command, const QJsonObject &data) {
            client.clear();
            client.send(
                QJsonObject{{"access", access},
                            {"force-view", false},
                            {"commands", QJsonArray{QJsonObject{{"command", command}, {"data", data}}}}});
            return client.waitFor([&client] { return !lastReply(client).isEmpty(); }, 30000);
        };
        const auto moved = [&client, start] {
            for (const QJsonObject &message : client.messages()) {
                double position = start;
                if (hoistPosition(message, &position) && std::abs(position - start) > 0.5)
                    return true;
            }
            return false;
        };

        QElapsedTimer sinceRefusal;
        sinceRefusal.start();
        QVERIFY(send("device-move", move));
        QVERIFY2(!engineRuns(), "the engine started before the move was answered");
        QJsonObject reply = lastReply(client);
        QCOMPARE(reply.value("access-credentials").toString(), QString("administrator"));
        QCOMPARE(reply.value("access-error").toInt(), 2);
        QCOMPARE(reply.value("motion-refused").toArray().toVariantList(), QVariantList{kRefusal});
        QVERIFY2(collect().contains("@MotionGate refuses device-move of Hoist 1"), output.constData());

        QVERIFY(send("device-stop", QJsonObject{{"uuid", kHoist}}));
        QVERIFY(!lastReply(client).contains("access-error"));

        // Nothing moves 7 s after the refusal, nor once the engine runs.
        client.clear();
        QVERIFY(!client.waitFor(moved, int(qMax<qint64>(0, 7000 - sinceRefusal.elapsed()))));
        QVERIFY2(client.waitFor(engineRuns, 60000), output.constData());
        QVERIFY(!client.waitFor(moved, 3000));

        QVERIFY(send("device-move", move));
        QVERIFY2(!lastReply(client).contains("access-error"), report().constData());
        QVERIFY2(client.waitFor(moved, 30000), report().constData());

        ::kill(pid_t(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(60000));
        QCOMPARE(server.exitCode(), 0);
        // The refusal is in the internal log, written at the latest on the way out.
        QVERIFY(m_profile.anyFileHolds(kRefusal.toUtf8()));
    }

    // The server program run from a terminal with the local MQTT broker on:
    // Ctrl-C (SIGINT to the terminal's process group) ends the program in
    // order; the broker's end is the one the program asked for, not
    // reported as the broker ending by itself, and no broker is left.
    void ctrlCEndsTheBrokerAsAsked()
    {
        ServerProgramProfile profile;
        QVERIFY(brokerProfile(&profile));
        ForegroundJob server;
        start(&server, profile.environment(kAddress, m_port));
        QByteArray output;
        const auto collect = [&server, &output] {
            output += server.readAllStandardError();
            return output;
        };
        RawShowClient client;
        QVERIFY2(connectWithin(&client, 60000), collect().constData());
        qint64 broker = 0;
        QVERIFY2(TestEnv::waitByClock(
                     [&] { return (broker = childNamed(server.processId(), "mosquitto")) > 0; }, 30000),
                 collect().constData());
        ::kill(-pid_t(server.processId()), SIGINT);
        QVERIFY(server.waitForFinished(60000));
        collect();
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        QVERIFY2(output.contains("@Core Closing App"), output.constData());
        QVERIFY2(!output.contains("ended by itself"), output.constData());
        QVERIFY2(TestEnv::waitByClock([broker] { return ::kill(pid_t(broker), 0) != 0; }, 10000),
                 "the broker outlived the program");
    }

    // The server program with the local MQTT broker on, started as scripts/run.sh
    // starts it: holding the script's lock file without close-on-exec, and
    // either directly or in a user namespace of its own (uid 0 there and no
    // other user mapped, as an ordinary user's run goes). The broker keeps
    // running on the program's user, holds nothing of the lock, and ends with
    // the program when the program is killed (SIGKILL to it, or to its
    // process group), so the next start finds the lock free.
    void brokerEndsWithTheProgram_data()
    {
        QTest::addColumn<bool>("userNamespace");
        QTest::addColumn<bool>("wholeGroup");
        QTest::newRow("SIGKILL") << false << false;
        QTest::newRow("SIGKILL to the group") << false << true;
        QTest::newRow("user namespace, SIGKILL") << true << false;
        QTest::newRow("user namespace, SIGKILL to the group") << true << true;
    }

    void brokerEndsWithTheProgram()
    {
        QFETCH(bool, userNamespace);
        QFETCH(bool, wholeGroup);
        const QString unshare = QStandardPaths::findExecutable("unshare");
        if (userNamespace)
            QVERIFY2(!unshare.isEmpty(), "unshare (util-linux) is not installed");
        ServerProgramProfile profile;
        QVERIFY(brokerProfile(&profile));

        const QString lockPath = profile.path("tmp/run-profile.lock");
        int lock = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT, 0600);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        ForegroundJob server;
        server.setProcessEnvironment(profile.environment(kAddress, m_port));
        if (userNamespace)
            server.start(unshare, {"--map-root-user", "--", ServerProgramProfile::programPath()});
        else
            server.start(ServerProgramProfile::programPath(), QStringList());
        QVERIFY(server.waitForStarted(30000));
        ::close(lock); // the program holds it now, as it holds the script's
        lock = -1;

        QByteArray output;
        const auto collect = [&server, &output] {
            output += server.readAllStandardError();
            return output;
        };
        qint64 broker = 0;
        // A broker left by a failed row is not left running.
        struct BrokerGuard
        {
            qint64 *pid;
            ~BrokerGuard()
            {
                if (*pid > 0)
                    ::kill(pid_t(*pid), SIGKILL);
            }
        } guard{&broker};
        RawShowClient client;
        QVERIFY2(connectWithin(&client, 60000), collect().constData());
        QVERIFY2(TestEnv::waitByClock(
                     [&] { return (broker = childNamed(server.processId(), "mosquitto")) > 0; }, 30000),
                 collect().constData());
        // It takes connections on its port (loopback of this namespace).
        QVERIFY2(TestEnv::waitByClock(
                     [] {
                         QTcpSocket socket;
                         socket.connectToHost(QHostAddress::LocalHost, 1883);
                         return socket.waitForConnected(1000);
                     },
                     30000),
                 collect().constData());
        QCOMPARE(childNamed(server.processId(), "mosquitto"), broker);
        QVERIFY2(!collect().contains("ended by itself"), output.constData());
        QCOMPARE(statusLine(broker, "Uid:"), statusLine(server.processId(), "Uid:"));
        const QString fdFolder = QString("/proc/%1/fd").arg(broker);
        const QString lockTarget = QFileInfo(lockPath).canonicalFilePath();
        for (const QString &fd :
             QDir(fdFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            QVERIFY2(QFile::symLinkTarget(fdFolder + "/" + fd) != lockTarget,
                     qPrintable("the broker holds the start script's lock as descriptor " + fd));

        ::kill(wholeGroup ? -pid_t(server.processId()) : pid_t(server.processId()), SIGKILL);
        QVERIFY(server.waitForFinished(60000));
        QVERIFY2(TestEnv::waitByClock([broker] { return gone(broker); }, 15000),
                 "the broker outlived the program");
        broker = 0;
        // Nothing holds the lock any more.
        lock = ::open(QFile::encodeName(lockPath).constData(), O_RDWR);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        ::close(lock);
    }

    void sigkillKeepsAnAcknowledgedEdit()
    {
        QProcess server;
        start(&server);
        RawShowClient client;
        QVERIFY2(connectWithin(&client, 60000), server.readAllStandardError().constData());
        const QJsonObject credentials = administratorCredentials();
        // The first applied command after start is backed up at once; the
        // second is left to the delayed backup.
        QVERIFY(rename(&client, credentials, "Renamed Once"));
        QVERIFY(rename(&client, credentials, "Renamed Twice"));
        QElapsedTimer sinceAcknowledged;
        sinceAcknowledged.start();

        // Killed 1.5 s after the acknowledgement, or once the backup is
        // there when a loaded machine took longer.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(lastBackup()).fileName().startsWith("Renamed Twice_") &&
                                     QFile::exists(lastBackup()),
                                 30000);
        QTest::qWait(int(qMax<qint64>(0, 1500 - sinceAcknowledged.elapsed())));
        ::kill(pid_t(server.processId()), SIGKILL);
        QVERIFY(server.waitForFinished(30000));
        QCOMPARE(server.exitStatus(), QProcess::CrashExit);

        QProcess restarted;
        start(&restarted);
        RawShowClient again;
        QVERIFY2(connectWithin(&again, 60000), restarted.readAllStandardError().constData());
        again.send(QJsonObject{{"access", credentials}, {"force-view", false}});
        QVERIFY2(again.waitFor([&again] { return !newShowName(again).isEmpty(); }, 30000),
                 dump(&again, &restarted).constData());
        QCOMPARE(newShowName(again), QString("Renamed Twice"));
        stop(&restarted);
    }

    void memoryComesBackAfterManyLogins()
    {
        // The demo show with a 32 KiB wallpaper, nearer the size of a real show.
        QFile demo(TestEnv::sourceDir() + "/resources/demo/demo.kx");
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QJsonObject show = QJsonDocument::fromJson(demo.readAll()).object();
        QJsonObject settings = show.value("show_settings").toObject();
        settings.insert("wallpaper-image", QString(QByteArray(32 * 1024, 'w').toBase64()));
        settings.insert("wallpaper-type", "png");
        show.insert("show_settings", settings);
        ServerProgramProfile profile;
        QVERIFY(profile.create(QJsonDocument(show).toJson()));

        QProcess server;
        start(&server, withEngineTraces(profile.environment(kAddress, m_port)));
        QByteArray output;
        const auto collect = [&server, &output] {
            output += server.readAllStandardError();
            return output;
        };
        RawShowClient probe;
        QVERIFY2(connectWithin(&probe, 60000), collect().constData());
        const QJsonObject credentials = administratorCredentials();
        const qint64 pid = server.processId();

        // The start goes on after the server first answers (its window, the
        // motion engine: some 14 MiB, on a loaded machine after a first
        // round of logins); the logins are measured from the end of it. A
        // warm-up round then sets the baseline (buffers, allocator arenas).
        QVERIFY2(probe.waitFor([&collect] { return collect().contains("@Engine Run"); }, 120000),
                 output.right(3000).constData());
        QVERIFY2(loginRound(&probe, credentials, 50), collect().right(3000).constData());
        const qint64 baseline = TestEnv::residentKiB(pid);
        QVERIFY(baseline > 0);
        qint64 last = baseline;
        for (int round = 0; round < 10; ++round) {
            QVERIFY2(loginRound(&probe, credentials, 50), collect().right(3000).constData());
            last = TestEnv::residentKiB(pid);
        }
        qInfo() << "resident KiB after the warm-up round:" << baseline << "after 500 more logins:" << last;
        stop(&server);
        // The program's resident size means nothing under AddressSanitizer,
        // whose allocator holds freed memory in quarantine.
        if (TestEnv::addressSanitizer())
            QSKIP("resident size not comparable under AddressSanitizer; the rounds ran");
        // A login that kept its copy of the show would add over 20 MiB; what
        // stays is the newest log records the logger keeps for its viewers
        // (about 1 KiB a login, up to their bound) and allocator slack:
        // about 1 MiB for the 500 logins.
        QVERIFY2(last - baseline < 4 * 1024, qPrintable(QString("grew by %1 KiB").arg(last - baseline)));
    }

private:
    // The settings' last backup of the profile.
    QString lastBackup() const
    {
        QSettings settings(m_profile.path("config/Ostrik/Tar-Vel.conf"), QSettings::IniFormat);
        return settings.value("appsettings/server-last-backup").toString();
    }

    static QJsonObject administratorCredentials()
    {
        AppProperties signerSettings;
        Access signer(&signerSettings, true);
        signer.logIn("admin", SystemConfig::global().adminPassword());
        return signer.credentialsToJson();
    }

    // The show name of the last "newshow" the client received; empty when none.
    static QString newShowName(const RawShowClient &client)
    {
        QString name;
        for (const QJsonObject &message : client.messages()) {
            const QJsonObject command = message.value("commands").toArray().first().toObject();
            if (command.value("command").toString() == "newshow") {
                name = command.value("data")
                           .toObject()
                           .value("show")
                           .toObject()
                           .value("show_settings")
                           .toObject()
                           .value("name")
                           .toString();
            }
        }
        return name;
    }

    // Sends one rename; true once it was acknowledged without an access error.
    static bool rename(RawShowClient *client, const QJsonObject &credentials, const QString &name)
    {
        const int before = client->withKey("access-credentials").size();
        const QJsonObject command{{"command", "showsettings-set-name"},
                                  {"data", QJsonObject{{"name", name}}}};
        client->send(QJsonObject{{"access", credentials}, {"commands", QJsonArray{command}}});
        if (!client->waitFor([&] { return client->withKey("access-credentials").size() > before; }, 30000))
            return false;
        const QJsonObject reply = client->withKey("access-credentials").last();
        return reply.value("access-credentials").toString() == "administrator" &&
               !reply.contains("access-error");
    }

    // count front ends connect, log in, receive the show and go away; true
    // once the server answered a message sent after they went.
    bool loginRound(RawShowClient *probe, const QJsonObject &credentials, int count)
    {
        {
            std::vector<std::unique_ptr<RawShowClient>> clients;
            for (int i = 0; i < count; ++i) {
                clients.emplace_back(new RawShowClient);
                if (!clients.back()->connectTo(kAddress, m_port, 30000))
                    return false;
                clients.back()->send(QJsonObject{{"access", credentials}, {"force-view", false}});
            }
            for (const auto &client : clients) {
                RawShowClient *c = client.get();
                if (!c->waitFor(
                        [c] {
                            return !newShowName(*c).isEmpty() && !c->withKey("access-credentials").isEmpty();
                        },
                        30000))
                    return false;
            }
        }
        // The drops reached the server before this message's answer.
        const int before = probe->withKey("access-credentials").size();
        probe->send(QJsonObject{});
        if (!probe->waitFor([&] { return probe->withKey("access-credentials").size() > before; }, 30000))
            return false;
        // Connections delete themselves once the event loop comes round.
        QTest::qWait(500);
        probe->clear();
        return true;
    }

    // The pid of a child process of pid whose program name is name; 0 when
    // there is none.
    // A terminal's foreground job: a process group of its own. (A plain
    // QProcess: it passes on what the test holds without close-on-exec.)
    class ForegroundJob final : public QProcess
    {
    protected:
        void setupChildProcess() override { ::setpgid(0, 0); }
    };

    // A profile of the demo show with the local MQTT broker on.
    static bool brokerProfile(ServerProgramProfile *profile)
    {
        QFile demo(TestEnv::sourceDir() + "/resources/demo/demo.kx");
        if (!demo.open(QIODevice::ReadOnly) || !profile->create(demo.readAll()))
            return false;
        QSettings settings(profile->settingsFile(), QSettings::IniFormat);
        settings.setValue(
            "appsettings/default",
            QString::fromUtf8(QJsonDocument(QJsonObject{{"mqtt-broker-active", true}}).toJson()));
        settings.sync();
        return settings.status() == QSettings::NoError;
    }

    // A line of /proc/<pid>/status ("Uid:" and its values), simplified.
    static QByteArray statusLine(qint64 pid, const QByteArray &key)
    {
        QFile status(QString("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return QByteArray();
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.simplified();
        }
        return QByteArray();
    }

    // Ended: no such process, or one that only waits to be reaped.
    static bool gone(qint64 pid)
    {
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return true;
        const QByteArray state = statusLine(pid, "State:");
        return state.startsWith("State: Z") || state.startsWith("State: X");
    }

    static qint64 childNamed(qint64 pid, const QByteArray &name)
    {
        const QStringList tasks =
            QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            QFile children(QString("/proc/%1/task/%2/children").arg(pid).arg(task));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().simplified().split(' ')) {
                QFile comm(QString("/proc/%1/comm").arg(QString::fromLatin1(child)));
                if (!child.isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
                    return child.toLongLong();
            }
        }
        return 0;
    }

    // "@Engine Run" is a debug trace of the motion area: turned on in the
    // child whatever rules the test itself runs with.
    static QProcessEnvironment withEngineTraces(QProcessEnvironment environment)
    {
        const QString rules = environment.value("QT_LOGGING_RULES");
        environment.insert("QT_LOGGING_RULES",
                           (rules.isEmpty() ? QString() : rules + ";") + "tarvel.motion.debug=true");
        return environment;
    }

    void stop(QProcess *process)
    {
        ::kill(pid_t(process->processId()), SIGTERM);
        QVERIFY(process->waitForFinished(60000));
    }

    void start(QProcess *process) { start(process, m_profile); }
    void start(QProcess *process, const ServerProgramProfile &profile)
    {
        start(process, profile.environment(kAddress, m_port));
    }
    void start(QProcess *process, const QProcessEnvironment &environment)
    {
        process->setProcessEnvironment(environment);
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
