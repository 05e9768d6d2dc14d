// test-labels: integration
#include <QtTest>

#include "wagon/connectionsession.h"
#include "wagon/debugcapture.h"

#include "wagon/dkclientservercommunication.h"

#include <QPointer>

using KX::DKClientServerCommunication;

namespace {

// Each test that starts a peer has a loopback address to itself: registrationWithPeer() uses this
// one, failedConnect() uses secondHost.
const QString communicationHost = QStringLiteral("127.0.56.1");
const QString secondHost = QStringLiteral("127.0.56.2");

// The captured debug lines that start with `prefix`.
QStringList linesStartingWith(const QString &prefix)
{
    QStringList out;
    // Capture order and repeated lines are kept, so comparing the result with a list also checks
    // how often a line was written.
    for (const QString &line : DebugCapture::lines()) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

} // namespace

// The master and backup communication object: its two connections, and the
// one debug line it writes per connection and registration event, naming
// the role of the connection it concerns.
class ClientServerCommunicationTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before the first test. registrationWithPeer() expects this same text as the
    // client name in its lines although it hands no name to the connection, so change both
    // together.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("wagon-test-desk")); }

    // Two distinct connections, both children, deleted with the object.
    void ownsTwoConnections()
    {
        auto *communication = new DKClientServerCommunication;
        // A QPointer turns null when its object is destroyed. The checks after the delete rely on
        // that to see that both connections went with their parent; plain pointers would dangle
        // there.
        QPointer<DKServerConnection> master = communication->masterConnection();
        QPointer<DKServerConnection> backup = communication->backupConnection();
        QVERIFY(master);
        QVERIFY(backup);
        QVERIFY(master != backup);
        QCOMPARE(master->parent(), communication);
        QCOMPARE(backup->parent(), communication);
        delete communication;
        QVERIFY(master.isNull());
        QVERIFY(backup.isNull());
    }

    void lines_data()
    {
        // `backup` picks the connection and `event` the signal to emit. `success` and `error`
        // reach only the signals that carry them, so the "Started" rows hold mere fillers there,
        // and "disconnected" uses the error alone.
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("expected");
        // The address and both ports in the expected line repeat the literals that lines() emits
        // for "connectStarted".
        QTest::newRow("connecting, master")
            << false << "connectStarted" << true << QString()
            << "Connecting to master server at address 127.0.0.9. UDP port is 50003 and TCP port is 50005";
        QTest::newRow("connected, backup")
            << true << "connectFinished" << true << QString() << "Connected to backup server";
        QTest::newRow("connect failed, master") << false << "connectFinished" << false << "refused"
                                                << "Error connecting to master server: refused";
        QTest::newRow("connect failed, backup") << true << "connectFinished" << false << "refused"
                                                << "Error connecting to backup server: refused";
        QTest::newRow("disconnected with text") << false << "disconnected" << true << "reset by peer"
                                                << "Disconnected from master server: reset by peer";
        // With no error text the line still ends in a colon and a space, so the trailing space in
        // the expected text matters.
        QTest::newRow("disconnected without text")
            << true << "disconnected" << true << QString() << "Disconnected from backup server: ";
        QTest::newRow("registering") << false << "registerStarted" << true << QString()
                                     << "Registering client on master server with name desk %1";
        QTest::newRow("registered") << true << "registerFinished" << true << QString()
                                    << "Client registered on backup server with name desk %1";
        // The hardest row for the placeholder: role, name and error all go into one line. If they
        // were filled in by chained arg() calls, the "%1" inside the name would be the lowest
        // placeholder left and would swallow the error, giving "desk name taken" instead of "desk
        // %1: name taken".
        QTest::newRow("register failed")
            << false << "registerFinished" << false << "name taken"
            << "Error registering client on master server with name desk %1: name taken";
        QTest::newRow("unregistering") << true << "unregisterStarted" << true << QString()
                                       << "Unregistering client on backup server with name desk %1";
        QTest::newRow("unregistered") << false << "unregisterFinished" << true << QString()
                                      << "Client unregistered on master server with name desk %1";
        // A refused unregistration still reads "Client unregistered", with the problem appended,
        // unlike a failed registration, which gets an "Error" line.
        QTest::newRow("unregistered with a problem")
            << true << "unregisterFinished" << false << "unknown client"
            << "Client unregistered on backup server with name desk %1, with a problem: unknown client";
    }

    // Each signal of either connection gives exactly its one line; a
    // client name holding a placeholder is written as it is.
    void lines()
    {
        QFETCH(bool, backup);
        QFETCH(QString, event);
        QFETCH(bool, success);
        QFETCH(QString, error);
        QFETCH(QString, expected);
        DKClientServerCommunication communication;
        DKServerConnection *c = backup ? communication.backupConnection() : communication.masterConnection();
        const QString name = QStringLiteral("desk %1");
        // Capturing starts once the object is built and just before the one signal, so whatever
        // construction may write stays out of the comparison below.
        DebugCapture capture;
        // The signals are emitted from outside the connection, so no server or socket is needed.
        // The final else takes any event name not listed before it, so a misspelt name in a new
        // row would run as "unregisterFinished".
        if (event == QLatin1String("connectStarted"))
            emit c->connectToServerStarted(QStringLiteral("127.0.0.9"), 50003, 50005);
        else if (event == QLatin1String("connectFinished"))
            emit c->connectToServerFinished(success, error);
        else if (event == QLatin1String("disconnected"))
            emit c->disconnectedFromServer(error);
        else if (event == QLatin1String("registerStarted"))
            emit c->registerClientStarted(name);
        else if (event == QLatin1String("registerFinished"))
            emit c->registerClientFinished(name, success, error);
        else if (event == QLatin1String("unregisterStarted"))
            emit c->unregisterClientStarted(name);
        else
            emit c->unregisterClientFinished(name, success, error);
        // The whole capture is compared, not just a matching line, so a second line or one naming
        // the other role fails the row.
        QCOMPARE(DebugCapture::lines(), QStringList{expected});
    }

    // A refused connect (the connection is linked already) names the role
    // and carries the connection's error text.
    void failedConnect_data()
    {
        QTest::addColumn<bool>("backup");
        QTest::newRow("master") << false;
        QTest::newRow("backup") << true;
    }
    void failedConnect()
    {
        QFETCH(bool, backup);
        WagonServerPeer peer;
        QString error;
        QVERIFY2(peer.start(secondHost, &error), qPrintable(error));
        DKClientServerCommunication communication;
        DKServerConnection *c = backup ? communication.backupConnection() : communication.masterConnection();
        QSignalSpy finished(c, &DKServerConnection::connectToServerFinished);
        c->connectToServer(peer.host(), peer.udpPort(), peer.tcpPort());
        // The signal may already have come before connectToServer() returned. wait() only notices
        // later emissions, so the count is looked at first.
        QVERIFY(finished.count() > 0 || finished.wait(30000));
        // The first connect has to succeed, or the second would not be refused for being linked
        // already.
        QVERIFY(finished.at(0).at(0).toBool());
        // Created after the first connect is done, so that only lines of the second attempt are
        // looked at.
        DebugCapture capture;
        c->connectToServer(peer.host(), peer.udpPort(), peer.tcpPort());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
        QVERIFY(!finished.at(1).at(0).toBool());
        const QString role = backup ? QStringLiteral("backup") : QStringLiteral("master");
        QCOMPARE(linesStartingWith(QStringLiteral("Error connecting to ")),
                 QStringList{QStringLiteral("Error connecting to %1 server: %2")
                                 .arg(role, finished.at(1).at(1).toString())});
        // Without this the comparison above could pass with an empty error on both sides.
        QVERIFY(!finished.at(1).at(1).toString().isEmpty());
    }

    void registrationWithPeer_data()
    {
        QTest::addColumn<bool>("unregisterRefused");
        QTest::newRow("unregister confirmed") << false;
        QTest::newRow("unregister refused") << true;
    }

    // Against the scripted server: the lines of a connect and registration
    // of the master, then of its unregistration.
    void registrationWithPeer()
    {
        QFETCH(bool, unregisterRefused);
        WagonServerPeer peer;
        QString error;
        QVERIFY2(peer.start(communicationHost, &error), qPrintable(error));
        // The refusal is scripted before the connect, so it is in place well before the client
        // asks to unregister.
        if (unregisterRefused)
            QVERIFY(peer.scriptAndSync(QStringLiteral("answer unregister_client_req reject reason=1")));
        DebugCapture capture;
        auto *communication = new DKClientServerCommunication;
        DKServerConnection *master = communication->masterConnection();
        QSignalSpy unregistered(master, &DKServerConnection::unregisterClientFinished);
        master->connectToServer(peer.host(), peer.udpPort(), peer.tcpPort());
        // No register call is made here: the connection goes on from connected to registered by
        // itself, and waiting for that state means all four lines below are due.
        QTRY_COMPARE_WITH_TIMEOUT(master->state(), DKServerConnection::Registered, 30000);
        const QString name = QStringLiteral("wagon-test-desk");
        QStringList expected{
            QStringLiteral("Connecting to master server at address %1. UDP port is %2 and TCP port is %3")
                .arg(peer.host(), QString::number(peer.udpPort()), QString::number(peer.tcpPort())),
            QStringLiteral("Connected to master server"),
            QStringLiteral("Registering client on master server with name ") + name,
            QStringLiteral("Client registered on master server with name ") + name};
        // The object's own lines (the connection writes lines of its own).
        const QRegularExpression own(QStringLiteral(
            "^(Connecting to (master|backup) server at |Connected to (master|backup) server$|"
            "Error connecting to (master|backup) server: |Disconnected from (master|backup) server: |"
            "Registering client on |Client (un)?registered on |Error registering client on |"
            "Unregistering client on )"));
        // Reads the capture afresh on each call, so the second call returns the four earlier lines
        // again, followed by the newer ones.
        auto ours = [&own] {
            QStringList out;
            for (const QString &line : DebugCapture::lines()) {
                if (own.match(line).hasMatch())
                    out << line;
            }
            return out;
        };
        QCOMPARE(ours(), expected);

        // Disconnecting a registered client unregisters it first. The test waits for that answer,
        // as its error text (argument 2 of the signal) is part of the expected line.
        master->disconnectFromServer();
        QTRY_COMPARE_WITH_TIMEOUT(unregistered.count(), 1, 30000);
        const QString problem = unregistered.at(0).at(2).toString();
        expected << QStringLiteral("Unregistering client on master server with name ") + name;
        if (unregisterRefused) {
            QVERIFY(!problem.isEmpty());
            expected << QStringLiteral(
                            "Client unregistered on master server with name %1, with a problem: %2")
                            .arg(name, problem);
        } else {
            expected << QStringLiteral("Client unregistered on master server with name ") + name;
        }
        // Only the first six lines are compared: four from connecting and registering, two from
        // unregistering. A line about the link closing may or may not have arrived by now, so
        // anything after them is left open. Too few lines still fail, because mid() then returns a
        // shorter list.
        const QStringList after = ours();
        QCOMPARE(after.mid(0, expected.size()), expected);
        delete communication;
    }
};

QTEST_GUILESS_MAIN(ClientServerCommunicationTest)
#include "tst_clientservercommunication.moc"
