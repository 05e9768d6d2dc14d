// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "comms/serverbrx.h"
#include "comms/showprotocol.h"
#include "core/appproperties.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "framework/loopbackshowserver.h"
#include "framework/rawshowclient.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/items.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <poll.h>

namespace {
const QHostAddress kAddress("127.0.15.1");

bool hasCommand(const QJsonObject &message, const QString &command)
{
    const QJsonArray commands = message.value("commands").toArray();
    return !commands.isEmpty() && commands.first().toObject().value("command").toString() == command;
}

// Every message of the process while installed; any thread.
QMutex g_messagesMutex;
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&g_messagesMutex);
        g_messages.append(message);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The dumps of malformed packets recorded, one line each between the markers.
QStringList recordedDumps()
{
    QMutexLocker lock(&g_messagesMutex);
    QStringList dumps;
    for (int start = g_messages.indexOf("====ERROR:SERVER:START===="); start >= 0;
         start = g_messages.indexOf("====ERROR:SERVER:START====", start + 1)) {
        const bool oneLine =
            start + 2 < g_messages.size() && g_messages.at(start + 2) == "====ERROR:SERVER:END====";
        dumps << (oneLine ? g_messages.at(start + 1) : QStringLiteral("<not one line>"));
    }
    return dumps;
}

// The sizes of the "newshow" packets in bytes received, separator included.
QList<int> newShowPacketSizes(const QByteArray &raw)
{
    QList<int> sizes;
    int start = 0;
    for (int at = raw.indexOf("{_} "); at >= 0; at = raw.indexOf("{_} ", start)) {
        if (hasCommand(QJsonDocument::fromJson(raw.mid(start, at - start)).object(), "newshow"))
            sizes << at + 4 - start;
        start = at + 4;
    }
    return sizes;
}

QStringList internalTexts(Logger *logger)
{
    QStringList texts;
    for (const Logger::InternalLogRecord *record : logger->internalRecords())
        texts << record->data;
    return texts;
}
} // namespace

class ShowServerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { BackEndShow::installSimulatorDrivers(); }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        m_backEnd.reset(new BackEndShow(2, m_dir->path()));
        m_clientSettings.reset(new AppProperties);
        m_signer.reset(new Access(m_clientSettings.get(), true));
    }
    void cleanup()
    {
        m_server.reset();
        m_backEnd.reset();
        m_signer.reset();
        m_clientSettings.reset();
    }

    void rawWelcomeAndReplies()
    {
        startServer();
        RawShowClient client;
        QVERIFY(client.connectTo(kAddress, m_server->serverPort()));
        const QByteArray welcome = ShowProtocol::welcomePacket(m_backEnd->settings()->appName(), false,
                                                               m_backEnd->settings()->appId());
        QCOMPARE(client.raw(), welcome);

        const QByteArray none = R"({"access-credentials":"none","access-key":"","access-name":""}{_} )";
        const QByteArray noneError =
            R"({"access-credentials":"none","access-error":1,"access-key":"","access-name":""}{_} )";
        client.writeRaw("{}{_} ");
        QVERIFY(client.waitForCount(2));
        QCOMPARE(client.raw().mid(welcome.size()), none);
        client.writeRaw(R"({"commands":[]}{_} )");
        QVERIFY(client.waitForCount(3));
        QCOMPARE(client.raw().mid(welcome.size() + none.size()), noneError);

        // Two messages in one write are answered in order.
        client.clear();
        client.writeRaw(R"({"commands":[]}{_} {}{_} )");
        QVERIFY(client.waitForCount(2));
        QCOMPARE(client.raw(), noneError + none);
    }

    void loginByteByByteGetsShowStatusReply()
    {
        startServer();
        RawShowClient client;
        QVERIFY(client.connectTo(kAddress, m_server->serverPort()));
        const QByteArray login = Utils::jsonToPacket(loginMessage("rigger"));
        for (char byte : login) {
            client.writeRaw(QByteArray(1, byte));
            client.socket()->flush();
            QCoreApplication::processEvents();
        }
        QVERIFY(client.waitFor([&] { return !client.withKey("access-credentials").isEmpty(); }));
        // Statuses reach a connection that has not logged in too (the show
        // settling after start, the engine's load changing); after the
        // welcome and those, the login brings the show, the full status and
        // the reply, in one piece.
        const QList<QJsonObject> got = client.messages();
        int show = 1;
        while (show < got.size() && got.at(show).keys() == QStringList{"data"})
            ++show;
        QVERIFY(show + 2 < got.size());
        QVERIFY(hasCommand(got.at(show), "newshow"));
        QVERIFY(got.at(show + 1).value("data").toObject().contains("items"));
        QCOMPARE(got.at(show + 2).value("access-credentials").toString(), QString("rigger"));
        QCOMPARE(got.at(show + 2).value("access-name").toString(), QString("rigger"));
        QVERIFY(!got.at(show + 2).contains("access-error"));

        // An unchanged show sends no status at all, once it has settled.
        QVERIFY(waitForQuiet({&client}, "data"));

        // Later messages of the same stretch bring no second show.
        client.clear();
        client.send(loginMessage("rigger"));
        QVERIFY(client.waitFor([&] { return !client.withKey("access-credentials").isEmpty(); }));
        QCOMPARE(client.withKey("access-credentials").size(), 1);
        for (const QJsonObject &push : client.withKey("commands"))
            QVERIFY(!hasCommand(push, "newshow"));
    }

    void garbageIsAnsweredAndKeepsTheStretch_data()
    {
        QTest::addColumn<QByteArray>("garbage");
        // The diagnostics' dumps, one line each, escaped and masked. Every
        // packet starts with the space the login left after its separator.
        QTest::addColumn<QStringList>("dumps");
        QTest::newRow("invalid utf-8")
            << QByteArray("{\"a\":\"\xff\xfe\"}{_} ") << QStringList{R"( {"a":"\xFF\xFE"})"};
        QTest::newRow("nul first") << QByteArray("\0{\"password\":\"pw\"}{_} ", 22)
                                   << QStringList{R"( \x00{"password":"***"})"};
        QTest::newRow("lone separator") << QByteArray("{_} ") << QStringList{" "};
        QTest::newRow("json array") << QByteArray("[1,2]{_} ") << QStringList{" [1,2]"};
        QTest::newRow("json text") << QByteArray("\"x\"{_} ") << QStringList{R"( "x")"};
        QTest::newRow("cut by separator") << QByteArray(R"({"commands":[{"command":"a{_}b"}]}{_} )")
                                          << QStringList{" {\"commands\":[{\"command\":\"a", "b\"}]}"};
    }
    void garbageIsAnsweredAndKeepsTheStretch()
    {
        QFETCH(QByteArray, garbage);
        QFETCH(QStringList, dumps);
        startServer();
        RawShowClient client;
        QVERIFY(client.connectTo(kAddress, m_server->serverPort()));
        client.send(loginMessage("operator"));
        QVERIFY(client.waitFor([&] { return !client.withKey("access-credentials").isEmpty(); }));

        client.clear();
        {
            QMutexLocker lock(&g_messagesMutex);
            g_messages.clear();
        }
        g_previousHandler = qInstallMessageHandler(recordMessage);
        client.writeRaw(garbage);
        const bool answered =
            client.waitFor([&] { return client.withKey("access-credentials").size() == dumps.size(); });
        qInstallMessageHandler(g_previousHandler);
        QVERIFY(answered);
        QCOMPARE(client.withKey("access-credentials").last().value("access-credentials").toString(),
                 QString("none"));
        QVERIFY(client.isConnected());
        QCOMPARE(recordedDumps(), dumps);

        // The stretch goes on: no second show; a drop still stops. Commands
        // the show pushes while it settles after start may still arrive.
        client.clear();
        client.send(loginMessage("operator"));
        QVERIFY(client.waitFor([&] { return !client.withKey("access-credentials").isEmpty(); }));
        for (const QJsonObject &push : client.withKey("commands"))
            QVERIFY(!hasCommand(push, "newshow"));
        client.socket()->abort();
        QTRY_VERIFY_WITH_TIMEOUT(internalTexts(m_backEnd->logger())
                                     .contains("Stopping all Items due to Client operator Disconnection"),
                                 15000);
    }

    void inputPastTheCapClosesAndStops()
    {
        startServer();
        RawShowClient flooder, other;
        QVERIFY(flooder.connectTo(kAddress, m_server->serverPort()));
        QVERIFY(other.connectTo(kAddress, m_server->serverPort()));
        flooder.send(loginMessage("rigger"));
        QVERIFY(flooder.waitFor([&] { return !flooder.withKey("access-credentials").isEmpty(); }));

        const QByteArray chunk(1024 * 1024, 'x');
        for (int i = 0; i < 65 && flooder.isConnected(); ++i) {
            flooder.writeRaw(chunk);
            flooder.waitFor([&] { return flooder.socket()->bytesToWrite() < 4 * chunk.size(); }, 15000);
        }
        QVERIFY(flooder.waitForDisconnected(30000));
        QTRY_VERIFY_WITH_TIMEOUT(internalTexts(m_backEnd->logger())
                                     .contains("Stopping all Items due to Client rigger Disconnection"),
                                 15000);
        other.clear();
        other.writeRaw("{}{_} ");
        QVERIFY(other.waitForCount(1));
    }

    void replyCarriesLevelsAndFilter_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("forceView");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("refused");
        QTest::newRow("designer move") << "designer" << false << "device-move"
                                       << "designer" << false;
        QTest::newRow("programmer settings") << "programmer" << false << "device-set-settings"
                                             << "programmer" << true;
        QTest::newRow("force-view designer") << "designer" << true << "device-move"
                                             << "viewer" << true;
        QTest::newRow("administrator playback") << "administrator" << false << "playback-play"
                                                << "administrator" << false;
        QTest::newRow("operator stop-all") << "operator" << false << "items-stop-all"
                                           << "operator" << false;
        QTest::newRow("nobody") << "" << false << "playback-play"
                                << "none" << true;
    }
    void replyCarriesLevelsAndFilter()
    {
        QFETCH(QString, user);
        QFETCH(bool, forceView);
        QFETCH(QString, command);
        QFETCH(QString, level);
        QFETCH(bool, refused);
        startServer();
        RawShowClient client;
        QVERIFY(client.connectTo(kAddress, m_server->serverPort()));
        const int before = m_backEnd->logger()->commandRecords().size();
        QJsonObject message = loginMessage(user);
        message.insert("force-view", forceView);
        const QJsonObject data{{"uuid", BackEndShow::deviceUuid(0)},
                               {"driver-uuid", Utils::uuidToText(QUuid())},
                               {"position", 10},
                               {"speed", 100},
                               {"accel", 100},
                               {"decel", 100}};
        message.insert("commands", QJsonArray{QJsonObject{{"command", command}, {"data", data}}});
        client.send(message);
        QVERIFY(client.waitFor([&] { return !client.withKey("access-credentials").isEmpty(); }));
        const QJsonObject reply = client.withKey("access-credentials").last();
        QCOMPARE(reply.value("access-credentials").toString(), level);
        QCOMPARE(reply.value("access-error").toInt(), refused ? 1 : 0);

        const QList<Logger::CommandLogRecord *> records = m_backEnd->logger()->commandRecords();
        const QList<Logger::CommandLogRecord *> added = records.mid(before);
        if (level == "none") {
            QVERIFY(added.isEmpty());
            return;
        }
        // The first record of this message is the command as the user gave it.
        QVERIFY(!added.isEmpty());
        const Logger::CommandLogRecord *record = added.first();
        QCOMPARE(record->user, refused ? user + " ***BLOCKED***" : user);
        QCOMPARE(record->access, level);
        QCOMPARE(record->group, command.section('-', 0, 0));
        QCOMPARE(record->command, Logger::commandAction(command));
    }

    void wholeShowIsLoggedByNameAndSize()
    {
        startServer();
        RawShowClient client;
        QVERIFY(client.connectTo(kAddress, m_server->serverPort()));
        client.send(loginMessage("designer"));
        QVERIFY(client.waitFor([&] { return !client.withKey("access-credentials").isEmpty(); }));
        const QList<int> loginSizes = newShowPacketSizes(client.raw());
        QCOMPARE(loginSizes.size(), 1);
        QVERIFY(waitForQuiet({&client}, "commands"));
        // A show load sends the loaded show.
        m_backEnd->show()->applyNewShow(BackEndShow::deviceShow(3, "Second Show"));
        QVERIFY(client.waitFor([&] { return !client.withKey("commands").isEmpty(); }));
        const QList<int> loadSizes = newShowPacketSizes(client.raw());
        QCOMPARE(loadSizes.size(), 1);

        QList<QJsonObject> logged;
        for (const Logger::CommandLogRecord *record : m_backEnd->logger()->commandRecords()) {
            if (record->group == "newshow") {
                QCOMPARE(record->user, QString("[BRX to designer]"));
                logged << QJsonDocument::fromJson(record->data.toUtf8()).object();
            }
        }
        const QList<QJsonObject> expected{
            QJsonObject{{"show-name", "Link Test"}, {"show-bytes", loginSizes.first()}},
            QJsonObject{{"show-name", "Second Show"}, {"show-bytes", loadSizes.first()}}};
        QCOMPARE(logged, expected);
        // Nothing of either show reached the command-log file.
        m_backEnd->logger()->flushLogFiles();
        QFile file(m_backEnd->logger()->commandLogPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("Second Show"));
        QVERIFY2(!text.contains("show_settings"), text.constData());
    }

    void showLoadSendsOneNewShowToEachFrontEnd()
    {
        startServer();
        RawShowClient a, b;
        connectAndLogIn({&a, &b}, "designer");
        // Quiet at both at once: nothing from before the load arrives after it.
        QVERIFY(waitForQuiet({&a, &b}));
        m_backEnd->show()->applyNewShow(BackEndShow::deviceShow(3, "Second Show"));
        for (RawShowClient *client : {&a, &b}) {
            QVERIFY(client->waitFor([&] { return client->withKey("commands").size() >= 1; }));
            // Let anything else that would follow arrive.
            QVERIFY(client->waitFor([&] { return client->count() >= 2; }));
            QTest::qWait(300);
            const QList<QJsonObject> pushes = client->withKey("commands");
            // Nothing of the load but its "newshow" (the default scenery the
            // loaded show gets afterwards is a change of its own).
            QVERIFY(hasCommand(pushes.first(), "newshow"));
            for (const QJsonObject &push : pushes.mid(1)) {
                const QString command =
                    push.value("commands").toArray().first().toObject().value("command").toString();
                QVERIFY2(command.startsWith("scenicobject-"), qPrintable(command));
            }
            QCOMPARE(client->messages().indexOf(pushes.first()), 0);
            QVERIFY(client->messages().at(1).value("data").toObject().contains("items"));
        }
    }

    void droppedConnectionStops_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("stops");
        QTest::newRow("viewer") << "viewer" << true;
        QTest::newRow("rigger") << "rigger" << true;
        QTest::newRow("never logged in") << "" << false;
    }
    void droppedConnectionStops()
    {
        QFETCH(QString, user);
        QFETCH(bool, stops);
        startServer();
        {
            RawShowClient client;
            QVERIFY(client.connectTo(kAddress, m_server->serverPort()));
            client.send(loginMessage(user));
            QVERIFY(client.waitFor([&] { return !client.withKey("access-credentials").isEmpty(); }));
        }
        QTRY_VERIFY_WITH_TIMEOUT(internalTexts(m_backEnd->logger()).contains("Client machine disconnected"),
                                 15000);
        const QStringList texts = internalTexts(m_backEnd->logger());
        QVERIFY(texts.contains("New client machine connected"));
        QCOMPARE(texts.contains("Stopping all Items due to Client " + user + " Disconnection"), stops);
        QCOMPARE(texts.filter("Stopping all Items").isEmpty(), !stops);
    }

    // Outside clients that do what a front end does, on a server in a
    // thread of its own as the program runs it: each waits for the welcome,
    // logs in, reads the show, holds the link about half a second (reading
    // the status, or not) and closes it, 50 at a time. Once they went the
    // server holds no connection, slot or socket for them.
    void outsideClientsAreLetGo_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("readsWhileHeld");
        QTest::newRow("FIN, reading") << false << true;
        QTest::newRow("FIN, not reading") << false << false;
        QTest::newRow("reset, reading") << true << true;
        QTest::newRow("reset, not reading") << true << false;
    }
    void outsideClientsAreLetGo()
    {
        QFETCH(bool, reset);
        QFETCH(bool, readsWhileHeld);
        WorkerBackEnd worker(4, m_dir->filePath("worker"),
                             loopbackServerOptions(kAddress, 0, m_dir->filePath("worker-backups")));
        worker.start();
        quint16 port = 0;
        worker.run([&] { port = worker.server()->serverPort(); });
        QVERIFY(port != 0);
        // Held by the server, read in its thread.
        const auto held = [&worker] {
            int count = 0;
            worker.run([&] {
                ServerBRX *server = worker.server();
                count = server->connectionCount() + server->findChildren<ServerSlot *>().size() +
                        server->findChildren<QTcpSocket *>().size();
            });
            return count;
        };
        // A designer moves a hoist meanwhile, so that status deltas flow.
        RawShowClient designer;
        QVERIFY(designer.connectTo(kAddress, port));
        designer.send(loginMessage("designer"));
        QVERIFY(designer.waitFor([&] { return !designer.withKey("access-credentials").isEmpty(); }));
        for (int round = 0; round < 3; ++round) {
            std::vector<std::unique_ptr<RawShowClient>> clients;
            for (int i = 0; i < 50; ++i) {
                clients.emplace_back(new RawShowClient);
                QVERIFY(clients.back()->connectTo(kAddress, port));
                clients.back()->send(loginMessage("rigger"));
            }
            QJsonObject move = loginMessage("designer");
            move.insert("commands", QJsonArray{QJsonObject{{"command", "device-move"},
                                                           {"data", moveData(1, round % 2 ? 0 : 2000)}}});
            designer.send(move);
            for (const auto &client : clients) {
                RawShowClient *c = client.get();
                QVERIFY(c->waitFor([c] {
                    return !c->withKey("access-credentials").isEmpty() &&
                           std::any_of(c->messages().cbegin(), c->messages().cend(),
                                       [](const QJsonObject &m) { return hasCommand(m, "newshow"); });
                }));
            }
            if (readsWhileHeld)
                designer.waitFor([] { return false; }, 500);
            else
                QThread::msleep(500);
            for (const auto &client : clients) {
                if (reset)
                    client->socket()->abort();
                else
                    client->socket()->disconnectFromHost();
            }
        }
        // Only the designer's connection is left (its slot and socket).
        QTRY_COMPARE_WITH_TIMEOUT(held(), 3, 30000);
    }

    // The same pattern from a front end written against the wire alone (no
    // Qt socket at the client's end): three rounds of 50 that connect from
    // four source addresses, read the show, hold the link half a second
    // (half of them reading meanwhile) and all close in the same instant,
    // every other one with a reset.
    void outsidePeerClientsAreLetGo()
    {
        WorkerBackEnd worker(4, m_dir->filePath("peer"),
                             loopbackServerOptions(kAddress, 0, m_dir->filePath("peer-backups")));
        worker.start();
        quint16 port = 0;
        worker.run([&] { port = worker.server()->serverPort(); });
        QVERIFY(port != 0);
        const auto held = [&worker] {
            int count = 0;
            worker.run([&] {
                ServerBRX *server = worker.server();
                count = server->connectionCount() + server->findChildren<ServerSlot *>().size() +
                        server->findChildren<QTcpSocket *>().size();
            });
            return count;
        };
        RawShowClient designer;
        QVERIFY(designer.connectTo(kAddress, port));
        designer.send(loginMessage("designer"));
        QVERIFY(designer.waitFor([&] { return !designer.withKey("access-credentials").isEmpty(); }));
        QJsonObject move = loginMessage("designer");
        move.insert("commands",
                    QJsonArray{QJsonObject{{"command", "device-move"}, {"data", moveData(1, 2000)}}});
        designer.send(move);

        QProcess peer;
        peer.setProcessChannelMode(QProcess::MergedChannels);
        peer.start(TestEnv::python3(),
                   {TestEnv::sourceDir() + "/tests/comms/outside_logins.py", "--address", kAddress.toString(),
                    "--port", QString::number(port), "--rounds", "3", "--sources",
                    "127.0.15.21,127.0.15.22,127.0.15.23,127.0.15.24", "--credentials",
                    QString::fromUtf8(QJsonDocument(loginMessage("rigger").value("access").toObject())
                                          .toJson(QJsonDocument::Compact))});
        QVERIFY(peer.waitForStarted(30000));
        // The designer's link is read meanwhile.
        QVERIFY(designer.waitFor([&peer] { return peer.state() == QProcess::NotRunning; }, 300000));
        const QByteArray output = peer.readAll();
        QVERIFY2(peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0, output.constData());
        QVERIFY2(output.count("50 clients, 0 not served") == 3, output.constData());
        // Only the designer's connection is left (its slot and socket).
        QTRY_COMPARE_WITH_TIMEOUT(held(), 3, 30000);
    }

    // Front ends that come and go leave nothing with the server, also when
    // no status cycle comes round meanwhile (a still show writes none).
    void droppedConnectionsAreLetGo()
    {
        startServer(ServerSlot::Limits(), 3600000);
        for (int round = 0; round < 3; ++round) {
            std::vector<std::unique_ptr<RawShowClient>> clients;
            for (int i = 0; i < 10; ++i) {
                clients.emplace_back(new RawShowClient);
                QVERIFY(clients.back()->connectTo(kAddress, m_server->serverPort()));
                clients.back()->send(loginMessage(i % 2 ? "rigger" : ""));
            }
            for (const auto &client : clients) {
                RawShowClient *c = client.get();
                QVERIFY(c->waitFor([c] { return !c->withKey("access-credentials").isEmpty(); }));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_server->connectionCount(), 0, 15000);
    }

    // Thousands of messages in one write are handled in several turns: each
    // is applied and answered once, in order, and the echoes reach every
    // front end in the same order.
    void burstIsAppliedInOrder()
    {
        constexpr int kMessages = 2000;
        Cue *cue = m_backEnd->show()->simpleCue()->addCue(false, nullptr);
        QVERIFY(cue);
        startServer();
        RawShowClient designer;
        RawShowClient watcher;
        connectAndLogIn({&designer}, "designer");
        connectAndLogIn({&watcher}, "viewer");
        const QJsonObject login = loginMessage("designer");
        QByteArray burst;
        for (int i = 0; i < kMessages; ++i) {
            QJsonObject message = login;
            message.insert(
                "commands",
                QJsonArray{QJsonObject{
                    {"command", "simplecue-set-name"},
                    {"data", QJsonObject{{"uuid", cue->uuidText()}, {"name", QString("Take %1").arg(i)}}}}});
            burst += Utils::jsonToPacket(message);
        }
        const int repliesBefore = designer.withKey("access-credentials").size();
        designer.writeRaw(burst);

        const auto names = [](const RawShowClient &client) {
            QStringList seen;
            for (const QJsonObject &message : client.withKey("commands")) {
                const QJsonObject entry = message.value("commands").toArray().first().toObject();
                if (entry.value("command").toString() == "simplecue-set-name")
                    seen << entry.value("data").toObject().value("name").toString();
            }
            return seen;
        };
        const auto replies = [&] { return designer.withKey("access-credentials").size() - repliesBefore; };
        QVERIFY(designer.waitFor([&] { return replies() >= kMessages; }, 120000));
        QVERIFY(watcher.waitFor([&] { return names(watcher).size() >= kMessages; }, 120000));
        QStringList expected;
        for (int i = 0; i < kMessages; ++i)
            expected << QString("Take %1").arg(i);
        QCOMPARE(names(watcher), expected);
        QCOMPARE(names(designer), expected);
        QCOMPARE(replies(), kMessages);
        QCOMPARE(cue->name(), expected.last());
    }

    void passwordGatesRepliesAndStatus()
    {
        m_backEnd->settings()->setAppPass("stage-door");
        startServer();
        RawShowClient silent, wrong, member;
        QVERIFY(silent.connectTo(kAddress, m_server->serverPort()));
        QVERIFY(silent.messages().first().value("server-require-pass").toBool());
        QVERIFY(wrong.connectTo(kAddress, m_server->serverPort()));
        QVERIFY(member.connectTo(kAddress, m_server->serverPort()));

        // A wrong password closes; what follows in the same write is not handled.
        QJsonObject bad = loginMessage("designer");
        bad.insert("password", "Stage-door");
        QJsonObject next = loginMessage("designer");
        next.insert("password", "stage-door");
        next.insert("commands",
                    QJsonArray{QJsonObject{{"command", "device-move"}, {"data", moveData(1, 500)}}});
        const int logged = m_backEnd->logger()->commandRecords().size();
        wrong.writeRaw(Utils::jsonToPacket(bad) + Utils::jsonToPacket(next));
        QVERIFY(wrong.waitForDisconnected());
        QCOMPARE(wrong.count(), 1); // the welcome only
        QCOMPARE(m_backEnd->logger()->commandRecords().size(), logged);

        QJsonObject good = loginMessage("designer");
        good.insert("password", "stage-door");
        good.insert("commands",
                    QJsonArray{QJsonObject{{"command", "device-move"}, {"data", moveData(0, 500)}}});
        member.send(good);
        QVERIFY(member.waitFor([&] { return !member.withKey("access-credentials").isEmpty(); }));
        // The move shows in deltas to the member, never to the silent one.
        QVERIFY(member.waitFor([&] { return member.withKey("data").size() >= 2; }, 30000));
        QTest::qWait(300);
        QVERIFY(silent.withKey("data").isEmpty());
        QVERIFY(silent.isConnected());
    }

    void stalledFrontEndIsHeldBackThenClosed()
    {
        ServerSlot::Limits limits;
        limits.holdBackBytes = 256 * 1024;
        limits.maxPendingBytes = 16 * 1024 * 1024;
        startServer(limits);
        RawShowClient stalled, reader;
        stalled.limitReceiveBuffer(64 * 1024);
        connectAndLogIn({&stalled, &reader}, "designer");
        stalled.pause();
        reader.clear();
        // Large show loads back up behind the stalled reader.
        const QString bigName(512 * 1024, QLatin1Char('n'));
        const QString lost = "Stopping all Items due to Client designer Disconnection";
        const auto newShows = [&reader] {
            int count = 0;
            for (const QJsonObject &push : reader.withKey("commands"))
                count += hasCommand(push, "newshow") ? 1 : 0;
            return count;
        };
        int loads = 0;
        for (; loads < 200 && !internalTexts(m_backEnd->logger()).contains(lost); ++loads) {
            m_backEnd->show()->applyNewShow(BackEndShow::deviceShow(2, bigName + QString::number(loads)));
            const int wanted = loads + 1;
            QVERIFY(reader.waitFor([&] { return newShows() >= wanted; }, 30000));
        }
        QVERIFY2(internalTexts(m_backEnd->logger()).contains(lost), "the stalled front end was never closed");
        QVERIFY(loads > 3);
        stalled.resume();
        QVERIFY(stalled.waitForDisconnected(30000));
        // The reader got every load, and nothing was lost on the way.
        QCOMPARE(newShows(), loads);
    }

    void heldBackStatusIsFollowedByTheFullStatus()
    {
        ServerSlot::Limits limits;
        limits.holdBackBytes = 64 * 1024;
        startServer(limits);
        RawShowClient stalled, reader;
        stalled.limitReceiveBuffer(64 * 1024);
        connectAndLogIn({&stalled, &reader}, "designer");
        const QJsonObject credentials = loginMessage("designer");
        stalled.pause();
        stalled.clear();
        reader.clear();
        // More than the kernel buffers take: the output backs up.
        m_backEnd->show()->applyNewShow(
            BackEndShow::deviceShow(2, QString(12 * 1024 * 1024, QLatin1Char('b'))));
        QVERIFY(reader.waitFor(
            [&] {
                for (const QJsonObject &push : reader.withKey("commands")) {
                    if (hasCommand(push, "newshow"))
                        return true;
                }
                return false;
            },
            120000));
        // The show is a long while on its way (the reader's statuses are held
        // back meanwhile too); the reader's output drains before the move.
        QVERIFY(waitForQuiet({&reader}, "commands"));

        const auto device0Position = [](const QJsonObject &message, double *position) {
            for (const QJsonValue &device :
                 message.value("data").toObject().value("items").toObject().value("devices").toArray()) {
                if (device.toObject().value("uuid").toString() == BackEndShow::deviceUuid(0)) {
                    *position = device.toObject().value("position").toDouble();
                    return true;
                }
            }
            return false;
        };
        const auto movedStatus = [&](const QJsonObject &message) {
            double position = 0;
            return device0Position(message, &position) && position > 1;
        };
        // Device 0 moves; its statuses reach the reader only, up to its
        // arrival (how many cycles the move spans depends on the machine).
        QJsonObject move = credentials;
        move.insert("commands",
                    QJsonArray{QJsonObject{{"command", "device-move"}, {"data", moveData(0, 400)}}});
        reader.send(move);
        QVERIFY(reader.waitFor(
            [&] {
                for (const QJsonObject &message : reader.withKey("data")) {
                    double position = 0;
                    if (device0Position(message, &position) && qAbs(position - 400) < 0.001)
                        return true;
                }
                return false;
            },
            120000));

        stalled.resume();
        QVERIFY(stalled.waitFor(
            [&] {
                for (const QJsonObject &message : stalled.withKey("data")) {
                    if (movedStatus(message))
                        return true;
                }
                return false;
            },
            120000));
        // The first status that shows the move is a full one (both devices),
        // not a delta written while the output was backed up.
        for (const QJsonObject &message : stalled.withKey("data")) {
            if (movedStatus(message)) {
                QCOMPARE(message.value("data")
                             .toObject()
                             .value("items")
                             .toObject()
                             .value("devices")
                             .toArray()
                             .size(),
                         2);
                break;
            }
        }
        QVERIFY(stalled.isConnected());
    }

    // A delta that was gathered before a front end connected, or before a
    // full status went out to it (it may still be on its way from the
    // encoder), is not written to it afterwards: it would take values back.
    void olderDeltasAreNotWritten_data()
    {
        QTest::addColumn<bool>("fullStatus");
        QTest::addColumn<quint64>("build");
        QTest::addColumn<bool>("written");
        QTest::newRow("gathered before the full status") << true << quint64(6) << false;
        QTest::newRow("the last gathered before it") << true << quint64(7) << false;
        QTest::newRow("gathered after it") << true << quint64(8) << true;
        QTest::newRow("gathered before the connection") << false << quint64(5) << false;
        QTest::newRow("gathered after the connection") << false << quint64(6) << true;
    }
    void olderDeltasAreNotWritten()
    {
        QFETCH(bool, fullStatus);
        QFETCH(quint64, build);
        QFETCH(bool, written);
        QTcpServer listener;
        QVERIFY(listener.listen(kAddress, 0));
        ServerSlot::Shared shared;
        shared.statusBuilds = 5;
        ServerSlot *slot = nullptr;
        connect(&listener, &QTcpServer::newConnection, this, [&] {
            slot = new ServerSlot(listener.nextPendingConnection(), m_backEnd->show(), m_backEnd->access(),
                                  m_backEnd->logger(), m_backEnd->settings(), &shared, &listener);
        });
        RawShowClient client;
        QVERIFY(client.connectTo(kAddress, listener.serverPort()));
        QVERIFY(slot);
        shared.statusBuilds = 7;
        if (fullStatus) {
            slot->newData();
            QVERIFY(client.waitForCount(2));
        }
        const QByteArray delta = Utils::jsonToPacket(QJsonObject{{"data", QJsonObject{{"delta", 1}}}});
        slot->addDataPacket(build, delta);
        slot->addData(QJsonObject{{"end", 1}});
        QVERIFY(client.waitFor([&] {
            return !client.messages().isEmpty() &&
                   client.messages().last().value("data").toObject().contains("end");
        }));
        QCOMPARE(client.raw().contains(delta), written);
    }

    // What front ends receive is framed exactly as the synchronous path
    // frames it: every status, reply and push is the compact serialisation
    // of its content and its separator, nothing between or around them, also
    // while the status of moving devices goes out and commands arrive. The
    // front ends (more than the server writes to in one turn) get the same
    // deltas in the same order.
    void receivedBytesAreTheFramedMessages()
    {
        m_backEnd.reset(new BackEndShow(40, m_dir->path()));
        startServer();
        RawShowClient mover;
        std::vector<std::unique_ptr<RawShowClient>> watchers;
        for (int i = 0; i < 9; ++i)
            watchers.emplace_back(new RawShowClient);
        connectAndLogIn({&mover}, "designer");
        for (auto &watcher : watchers)
            connectAndLogIn({watcher.get()}, "viewer");
        QJsonObject move = loginMessage("designer");
        for (int round = 0; round < 12; ++round) {
            move.insert("commands", QJsonArray{QJsonObject{{"command", "device-move"},
                                                           {"data", moveData(round * 3, 50 + 20 * round)}}});
            const int replies = mover.withKey("access-credentials").size();
            mover.send(move);
            QVERIFY(mover.waitFor([&] { return mover.withKey("access-credentials").size() > replies; }));
        }
        QList<RawShowClient *> clients{&mover};
        for (auto &watcher : watchers)
            clients.append(watcher.get());
        // The latest deltas, once every front end has them.
        const auto sameLatestDeltas = [&] {
            const QList<QJsonObject> latest = mover.withKey("data").mid(mover.withKey("data").size() - 3);
            for (RawShowClient *client : clients) {
                const QList<QJsonObject> deltas = client->withKey("data");
                if (deltas.size() < 5 || deltas.mid(deltas.size() - 3) != latest)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sameLatestDeltas(), 60000);

        const QByteArray welcome = ShowProtocol::welcomePacket(m_backEnd->settings()->appName(), false,
                                                               m_backEnd->settings()->appId());
        for (RawShowClient *client : clients) {
            const QByteArray raw = client->raw();
            QList<QJsonObject> messages = client->messages();
            // The welcome is indented; everything after it is compact.
            QVERIFY(raw.startsWith(welcome));
            QByteArray expected = welcome;
            for (const QJsonObject &message : messages.mid(1)) {
                QVERIFY2(!message.contains("unparsed"), qPrintable(message.value("unparsed").toString()));
                expected += Utils::jsonToPacket(message);
            }
            // Whole packets so far; a last one may still be on its way.
            QVERIFY(raw.startsWith(expected));
            QVERIFY(!raw.mid(expected.size()).contains("{_} "));
        }
    }

    // A command that waits on a connection while a delta is written is
    // handled (and answered) before the delta goes on to the next
    // connection: the last connection gets its reply ahead of the delta.
    // With nothing waiting, the delta goes to every connection at once.
    void commandIsAnsweredBeforeTheDeltaGoesOn_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<bool>("firstWritten"); // before the command is handled
        // Gathered in one step: the writing yields after the first
        // connection.
        QTest::newRow("few devices") << 2 << true;
        // Gathered in several steps: the gathering yields, before any write.
        QTest::newRow("many devices") << 130 << false;
    }
    void commandIsAnsweredBeforeTheDeltaGoesOn()
    {
        QFETCH(int, devices);
        QFETCH(bool, firstWritten);
        m_backEnd.reset(new BackEndShow(devices, m_dir->path()));
        int cycles = 0;
        // Cycles only when the test calls for one.
        startServer(ServerSlot::Limits(), 3600000, [&](qint64, qint64, int bytes) {
            if (bytes > 0)
                ++cycles;
        });
        std::vector<std::unique_ptr<RawShowClient>> clients;
        for (int i = 0; i < 6; ++i) {
            clients.emplace_back(new RawShowClient);
            connectAndLogIn({clients.back().get()}, i == 5 ? "designer" : "viewer");
        }
        RawShowClient &commander = *clients.back();
        const auto changeStatus = [&](double position) {
            m_backEnd->show()->items()->devices()->at(0)->statusFromJson(QJsonObject{{"position", position},
                                                                                     {"speed", 0},
                                                                                     {"accel", 0},
                                                                                     {"weight", 0},
                                                                                     {"status", "OK"},
                                                                                     {"info", "OK"}});
        };
        const auto deltaCount = [](const RawShowClient &client, double position) {
            int found = 0;
            for (const QJsonObject &message : client.withKey("data")) {
                const QJsonArray devices =
                    message.value("data").toObject().value("items").toObject().value("devices").toArray();
                for (const QJsonValue &device : devices)
                    found += device.toObject().value("position").toDouble() == position ? 1 : 0;
            }
            return found;
        };

        const int cyclesBefore = cycles;
        changeStatus(111);
        m_server->prepareNewData();
        QCOMPARE(cycles, cyclesBefore + 1);
        for (auto &client : clients)
            QVERIFY(client->waitFor([&] { return deltaCount(*client, 111) == 1; }));
        // What the show pushes while it settles after start has arrived: the
        // sockets of the front ends hold nothing more.
        QList<RawShowClient *> all;
        for (auto &client : clients)
            all.append(client.get());
        QVERIFY(waitForQuiet(all));

        // The command is in the server's socket before the cycle starts.
        ServerSlot *commanderSlot = nullptr;
        for (ServerSlot *slot : m_server->findChildren<ServerSlot *>()) {
            if (slot->socket()->peerPort() == commander.socket()->localPort())
                commanderSlot = slot;
        }
        QVERIFY(commanderSlot);
        const int replies = commander.withKey("access-credentials").size();
        commander.send(loginMessage("designer"));
        QVERIFY(commander.socket()->flush());
        pollfd waiting{int(commanderSlot->socket()->socketDescriptor()), POLLIN, 0};
        QCOMPARE(::poll(&waiting, 1, 15000), 1);
        changeStatus(222);
        m_backEnd->show()
            ->items()
            ->devices()
            ->at(devices - 1)
            ->statusFromJson(QJsonObject{{"position", 333},
                                         {"speed", 0},
                                         {"accel", 0},
                                         {"weight", 0},
                                         {"status", "OK"},
                                         {"info", "OK"}});
        m_server->prepareNewData();
        QCOMPARE(cycles, cyclesBefore + 1);
        // Written to the first connection: in its socket now (loopback).
        pollfd first{int(clients.front()->socket()->socketDescriptor()), POLLIN, 0};
        QCOMPARE(::poll(&first, 1, 0), firstWritten ? 1 : 0);
        QVERIFY(commander.waitFor([&] { return deltaCount(commander, 222) == 1; }));
        QCOMPARE(deltaCount(commander, 333), 1);
        QCOMPARE(commander.withKey("access-credentials").size(), replies + 1);
        const QByteArray raw = commander.raw();
        const int reply = raw.lastIndexOf("{\"access-credentials\"");
        const int delta = raw.lastIndexOf("{\"data\"");
        QVERIFY(reply >= 0 && delta >= 0);
        QVERIFY2(reply < delta, "the reply went out after the delta");
        for (auto &client : clients)
            QVERIFY(client->waitFor([&] { return deltaCount(*client, 222) == 1; }));
        QTRY_COMPARE_WITH_TIMEOUT(cycles, cyclesBefore + 2, 15000);
    }

private:
    void startServer(const ServerSlot::Limits &limits = ServerSlot::Limits(), int statusPeriodMs = 100,
                     std::function<void(qint64, qint64, int)> cycleObserver = {})
    {
        ServerBRX::Options options = loopbackServerOptions(kAddress, 0, m_dir->filePath("backups"));
        options.limits = limits;
        options.statusPeriodMs = statusPeriodMs;
        options.cycleObserver = std::move(cycleObserver);
        m_server.reset(new ServerBRX(m_backEnd->show(), m_backEnd->settings(), m_backEnd->access(),
                                     m_backEnd->logger(), nullptr, options));
        m_server->start();
        QVERIFY(m_server->isListening());
    }

    // A show without scenic objects gets its default scenery a moment after
    // it was built or loaded (later on a loaded machine), which reports
    // while it settles: pushes to logged-in front ends and a status to
    // every one. Waits within generous bounds for that scenery, then for
    // half a second in which none of the clients receives anything that
    // holds key (nothing at all for an empty key), the same half second for
    // all, at whose end nothing is on its way to them: neither unsent at
    // their connections nor unread in their sockets. The clients are
    // cleared.
    bool waitForQuiet(const QList<RawShowClient *> &clients, const QString &key = QString())
    {
        if (!QTest::qWaitFor([&] { return !m_backEnd->show()->items()->scenicObjects()->isEmpty(); }, 60000))
            return false;
        const auto inFlight = [&] {
            const QList<ServerSlot *> connections = m_server->findChildren<ServerSlot *>();
            for (RawShowClient *client : clients) {
                pollfd unread{int(client->socket()->socketDescriptor()), POLLIN, 0};
                if (client->socket()->bytesAvailable() > 0 || ::poll(&unread, 1, 0) > 0)
                    return true;
                for (ServerSlot *slot : connections) {
                    if (slot->socket()->peerPort() == client->socket()->localPort() &&
                        slot->socket()->bytesToWrite() > 0)
                        return true;
                }
            }
            return false;
        };
        for (QDeadlineTimer bound(60000); !bound.hasExpired();) {
            for (RawShowClient *client : clients)
                client->clear();
            QTest::qWait(500);
            QDeadlineTimer drained(10000);
            while (inFlight() && !drained.hasExpired())
                QTest::qWait(10);
            bool quiet = !inFlight();
            for (RawShowClient *client : clients)
                quiet = quiet && (key.isEmpty() ? client->count() == 0 : client->withKey(key).isEmpty());
            if (quiet)
                return true;
        }
        return false;
    }

    // Connects each client and logs it in; returns once each has its reply.
    void connectAndLogIn(std::initializer_list<RawShowClient *> clients, const QString &user)
    {
        for (RawShowClient *client : clients) {
            QVERIFY(client->connectTo(kAddress, m_server->serverPort()));
            client->send(loginMessage(user));
            QVERIFY(client->waitFor([&] { return !client->withKey("access-credentials").isEmpty(); }));
        }
    }

    // A login refresh of a test user; an empty name gives empty credentials.
    QJsonObject loginMessage(const QString &user)
    {
        if (user.isEmpty())
            return QJsonObject{{"access", QJsonObject{}}, {"force-view", false}};
        m_signer->logIn(user, user + "-pass");
        return QJsonObject{{"access", m_signer->credentialsToJson()}, {"force-view", false}};
    }

    static QJsonObject moveData(int device, double position)
    {
        return QJsonObject{{"uuid", BackEndShow::deviceUuid(device)},
                           {"driver-uuid", Utils::uuidToText(QUuid())},
                           {"position", position},
                           {"speed", 1000},
                           {"accel", 1000},
                           {"decel", 1000}};
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BackEndShow> m_backEnd;
    std::unique_ptr<AppProperties> m_clientSettings;
    std::unique_ptr<Access> m_signer;
    std::unique_ptr<ServerBRX> m_server;
};

QTEST_GUILESS_MAIN(ShowServerTest)
#include "tst_showserver.moc"
