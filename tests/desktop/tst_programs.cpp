// test-labels: integration slow
// test-timeout: 420
#include <QtTest>

#include "framework/rawshowclient.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"

#include <QProcess>

#include <csignal>
#include <memory>

namespace {
using Program = ServerProgramProfile::Program;

// Matched byte for byte against the program's error output, including the mix of "\r\n" after the
// first sentence and a bare "\n" at the end.
const char *const kSecondFront =
    "You already have one TARVEL App running.\r\nOnly one instance is allowed.\n";
const char *const kSecondBack =
    "You already have one TARVEL Server running.\r\nOnly one instance is allowed.\n";

// Gives an empty array when the demo show can't be opened; the callers pass the result straight to
// the profile's create().
QByteArray demoShow()
{
    QFile demo(TestEnv::sourceDir() + "/resources/demo/demo.kx");
    return demo.open(QIODevice::ReadOnly) ? demo.readAll() : QByteArray();
}

// One program in a process of its own, on its own loopback address, with
// its private profile; stopped by its pid.
struct RunningProgram
{
    RunningProgram(Program program, const QHostAddress &address_) : profile(program), address(address_) {}
    ~RunningProgram()
    {
        // The check matters for more than speed: processId() is 0 once the process has ended, and
        // kill() with pid 0 would signal the test's own process group. This path is taken when a
        // failed check leaves the test function before stop(). SIGKILL can't be ignored, and the
        // wait lets the process end before the profile it uses is destroyed.
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished(30000);
        }
    }
    // With 0 a free port on the program's own address is picked; a client passes its server's port
    // instead, so that both sides use the same one. Profile settings such as the shared temporary
    // folder have to be made before this call, because the environment is built here.
    bool start(quint16 listenPort = 0)
    {
        port = listenPort ? listenPort : TestEnv::freeTcpPort(address);
        process.setProcessEnvironment(profile.environment(address, port));
        // Standard error stays apart from standard output, so errors() returns error text only.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(profile.executable(), QStringList());
        return process.waitForStarted(30000);
    }
    // SIGTERM, then the end; the exit code (-1: did not end normally).
    int stop()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        // A timeout or a death by signal becomes -1, which no caller comparing with 0 accepts.
        // After a timeout the process still runs, and the destructor ends it.
        if (!process.waitForFinished(90000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }
    // Reading drains the buffer: a second call returns only what arrived since. Only the last 3000
    // bytes are kept, so a long log still shows its end in a failure message.
    QByteArray errors() { return process.readAllStandardError().right(3000); }

    ServerProgramProfile profile;
    QHostAddress address;
    quint16 port = 0;
    QProcess process;
};

// Repeats whole connection attempts, because a program that has just started may not listen yet.
// The clock is checked only before an attempt, so the call can outlast timeoutMs by the last
// attempt and its pause.
bool servesWithin(const QHostAddress &address, quint16 port, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    RawShowClient client;
    while (clock.elapsed() < timeoutMs) {
        if (client.connectTo(address, port, 5000))
            return true;
        QTest::qWait(200);
    }
    return false;
}
} // namespace

// The three programs as an operator starts them, side by side on one
// computer (one temporary folder for their lock files).
class ProgramsTest : public QObject
{
    Q_OBJECT
private slots:
    // A program that finds its lock held says so on the error output and
    // ends with 0, leaving the first one running.
    void secondInstanceStopsAtItsLock_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("heldLock");
        QTest::addColumn<QByteArray>("text");
        // The text is wrapped in QByteArray to match its column: a plain C string is streamed as a
        // QString, which is the type that the heldLock column wants.
        QTest::newRow("all-in-one, then all-in-one") << int(Program::AllInOne) << int(Program::AllInOne)
                                                     << "BRX_Front.lock" << QByteArray(kSecondFront);
        // The all-in-one program collides with a server over the back lock and with a client over
        // the front lock, so the held lock and the expected text change with the first program.
        QTest::newRow("server, then all-in-one")
            << int(Program::Server) << int(Program::AllInOne) << "BRX_Back.lock" << QByteArray(kSecondBack);
        QTest::newRow("client, then all-in-one")
            << int(Program::Client) << int(Program::AllInOne) << "BRX_Front.lock" << QByteArray(kSecondFront);
        QTest::newRow("all-in-one, then client")
            << int(Program::AllInOne) << int(Program::Client) << "BRX_Front.lock" << QByteArray(kSecondFront);
        QTest::newRow("client, then client")
            << int(Program::Client) << int(Program::Client) << "BRX_Front.lock" << QByteArray(kSecondFront);
    }
    void secondInstanceStopsAtItsLock()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, heldLock);
        QFETCH(QByteArray, text);
        RunningProgram one(Program(first), QHostAddress("127.0.32.11"));
        QVERIFY(one.profile.create(demoShow()));
        QVERIFY(one.profile.setLinkIp(QHostAddress("127.0.32.11")));
        QVERIFY(one.start());
        // The second program may start only once the first holds the lock; started earlier, it
        // could win the lock itself and the roles would be swapped.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(one.profile.tempFolder() + "/" + heldLock), 60000);

        RunningProgram two(Program(second), QHostAddress("127.0.32.12"));
        QVERIFY(two.profile.create(demoShow()));
        // Both programs must look for their locks in the same folder, otherwise the second would
        // find nothing held.
        two.profile.shareTempFolder(one.profile.tempFolder());
        QVERIFY(two.start());
        QVERIFY(two.process.waitForFinished(60000));
        QCOMPARE(two.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(two.process.exitCode(), 0);
        // Kept in a variable because errors() empties the buffer: the check and its failure
        // message need the same text.
        const QByteArray errors = two.errors();
        QVERIFY2(errors.contains(text), errors.constData());
        QCOMPARE(one.process.state(), QProcess::Running);
        QCOMPARE(one.stop(), 0);
    }

    // A client program and a server program run side by side: both hold
    // their locks, and the client's link reaches the server at its address
    // setting.
    void serverAndClientSideBySide()
    {
        RunningProgram server(Program::Server, QHostAddress("127.0.32.13"));
        QVERIFY(server.profile.create(demoShow()));
        QVERIFY(server.start());
        QVERIFY2(servesWithin(server.address, server.port, 60000), server.errors().constData());

        RunningProgram client(Program::Client, QHostAddress("127.0.32.14"));
        QVERIFY(client.profile.create(QByteArray("{}")));
        QVERIFY(client.profile.setLinkIp(server.address));
        client.profile.shareTempFolder(server.profile.tempFolder());
        QVERIFY(client.start(server.port));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(server.profile.tempFolder() + "/BRX_Front.lock"), 60000);
        QVERIFY(QFile::exists(server.profile.tempFolder() + "/BRX_Back.lock"));
        // The connection is looked for in the server's files. The second condition ends the wait
        // at once if the client dies, instead of sitting out the full 60 seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(server.profile.anyFileHolds("New client machine connected") ||
                                      client.process.state() != QProcess::Running,
                                  client.errors().constData(), 60000);
        // Tells the two ways out of the wait apart: it fails if the wait ended because the client
        // stopped.
        QCOMPARE(client.process.state(), QProcess::Running);
        QCOMPARE(server.process.state(), QProcess::Running);
        // The client goes first, while its server is still running; both must end with 0 before
        // the locks are checked.
        QCOMPARE(client.stop(), 0);
        QCOMPARE(server.stop(), 0);
        QVERIFY(!QFile::exists(server.profile.tempFolder() + "/BRX_Front.lock"));
        QVERIFY(!QFile::exists(server.profile.tempFolder() + "/BRX_Back.lock"));
    }

    // The all-in-one program serves its own front end on the listen
    // address of its environment and ends on SIGTERM with 0, a final
    // backup and both locks released.
    void allInOneServesItsFrontEndAndEndsWithABackup()
    {
        RunningProgram program(Program::AllInOne, QHostAddress("127.0.32.15"));
        QVERIFY(program.profile.create(demoShow()));
        QVERIFY(program.start());
        QVERIFY2(servesWithin(program.address, program.port, 60000), program.errors().constData());
        QVERIFY(QFile::exists(program.profile.tempFolder() + "/BRX_Front.lock"));
        QVERIFY(QFile::exists(program.profile.tempFolder() + "/BRX_Back.lock"));
        QTRY_VERIFY_WITH_TIMEOUT(program.profile.anyFileHolds("New client machine connected"), 60000);
        // Counted just before the stop, so backups made while running don't matter: with 2 here,
        // exactly 3 must exist afterwards.
        const int backups = program.profile.backupCount();
        QCOMPARE(program.stop(), 0);
        QCOMPARE(program.profile.backupCount(), backups + 1);
        QVERIFY(!QFile::exists(program.profile.tempFolder() + "/BRX_Front.lock"));
        QVERIFY(!QFile::exists(program.profile.tempFolder() + "/BRX_Back.lock"));
    }
};

QTEST_MAIN(ProgramsTest)
#include "tst_programs.moc"
