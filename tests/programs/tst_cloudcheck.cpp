// test-labels: gui
// test-libs: tarvel_program_library tarvel_motion_ui
#include <QtTest>

#include "cloudcheck.h"
#include "core/systemconfig.h"
#include "framework/blackholelistener.h"
#include "framework/sftpserverpeer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

struct Step
{
    int value;
    QString label;
    int state;
};

const QString Trying = QStringLiteral("Trying to Connect to TARVEL Cloud @ 127.0.0.1...");

// A client wrapper in dir that notes its process id in dir's "pids", then
// becomes program with the same arguments.
QString pidNotingClient(const QTemporaryDir &dir, const QByteArray &program)
{
    const QString client = dir.filePath(QStringLiteral("client.sh"));
    QFile script(client);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\necho $$ >> '" + dir.filePath("pids").toUtf8() + "'\nexec '" + program +
                 "' \"$@\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return client;
}

QList<qint64> notedPids(const QTemporaryDir &dir)
{
    QList<qint64> all;
    QFile file(dir.filePath("pids"));
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                all << line.trimmed().toLongLong();
    return all;
}

// A client wrapper that notes its process id, then becomes the stand-in
// client (which records its arguments and prints the scripted output).
struct StandIn
{
    QTemporaryDir dir;
    QString client;

    StandIn(const QByteArray &out, const QByteArray &err, bool silent)
    {
        client =
            pidNotingClient(dir, qgetenv("TARVEL_SOURCE_DIR") + "/tests/framework/upload_client_standin.py");
        qputenv("UPLOAD_STANDIN_RECORD", dir.filePath("record").toUtf8());
        qputenv("UPLOAD_STANDIN_OUT1", out);
        qputenv("UPLOAD_STANDIN_ERR", err);
        qputenv("UPLOAD_STANDIN_OUT2", "");
        qputenv("UPLOAD_STANDIN_EXIT", "1");
        // A gate that never opens keeps the client running and silent.
        if (silent)
            qputenv("UPLOAD_STANDIN_GATE", dir.path().toUtf8());
        else
            qunsetenv("UPLOAD_STANDIN_GATE");
    }
    QList<QStringList> runs() const
    {
        QList<QStringList> all;
        QFile file(dir.filePath("record"));
        if (!file.open(QIODevice::ReadOnly))
            return all;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList arguments;
            for (const QJsonValue &value : QJsonDocument::fromJson(line).array())
                arguments << value.toString();
            all << arguments;
        }
        return all;
    }
    QList<qint64> pids() const { return notedPids(dir); }
};

SystemConfig config(const QString &host, const QString &client)
{
    SystemConfig result;
    QJsonObject values{{"library-upload-host", host},
                       {"library-upload-client", client},
                       {"library-upload-account", "keeper"},
                       {"library-upload-folder", "/srv/lib/"}};
    if (!result.applyJson(QJsonDocument(values).toJson(), "test"))
        qFatal("test configuration refused");
    return result;
}

CloudCheck::Options shortWaits()
{
    CloudCheck::Options options;
    options.firstWaitMs = 100;
    options.waitMs = 150;
    options.failurePauseMs = 200;
    return options;
}

QList<Step> runCheck(CloudCheck &check)
{
    QList<Step> steps;
    QObject::connect(&check, &CloudCheck::progressChanged, [&](int value, const QString &label) {
        steps << Step{value, label, check.state()};
    });
    check.run();
    return steps;
}

bool processGone(qint64 pid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

// The start-up check of the library program with short waits: what the
// client prints decides, the dialog counts the waits, the client never
// outlives the check.
class TestCloudCheck : public QObject
{
    Q_OBJECT

private slots:
    void classifiesClientOutput_data();
    void classifiesClientOutput();
    void silentClientRunsAllWaits();
    void missingClientRunsAllSteps();
    void realClientAgainstClosedPort();
    void realClientReachesSftpServer();
    void realClientAgainstBlackHole();
    void noServerConfigured();
    void productionTimings();
};

void TestCloudCheck::classifiesClientOutput_data()
{
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<int>("finalState");

    QTest::newRow("time-out line on error output")
        << QByteArray() << QByteArray(CloudCheck::TimedOutLine) << int(CloudCheck::Failed);
    QTest::newRow("time-out line on standard output")
        << QByteArray(CloudCheck::TimedOutLine) << QByteArray() << int(CloudCheck::Failed);
    QTest::newRow("time-out line without carriage return")
        << QByteArray() << QByteArray("FATAL ERROR: Network error: Connection timed out\n")
        << int(CloudCheck::Reachable);
    QTest::newRow("refused connection")
        << QByteArray() << QByteArray("FATAL ERROR: Network error: Connection refused\r\n")
        << int(CloudCheck::Reachable);
    QTest::newRow("unknown host key") << QByteArray("The host key is not cached for this server\r\n")
                                      << QByteArray() << int(CloudCheck::Reachable);
}

void TestCloudCheck::classifiesClientOutput()
{
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, finalState);

    StandIn standIn(out, err, false);
    // The client ends the waits as soon as its output decides; long waits
    // only give its interpreter time to start on a loaded machine.
    CloudCheck::Options options = shortWaits();
    options.firstWaitMs = 5000;
    options.waitMs = 2000;
    CloudCheck check(config(QStringLiteral("127.0.0.1"), standIn.client), options);
    const QList<Step> steps = runCheck(check);
    QCOMPARE(check.state(), finalState);

    QVERIFY(!steps.isEmpty());
    QCOMPARE(steps.first().label, Trying);
    QCOMPARE(steps.first().value, 0);
    QCOMPARE(standIn.runs(), QList<QStringList>({{"-sftp", "-batch", "./", "keeper@127.0.0.1:/srv/lib/"}}));
    if (finalState == CloudCheck::Failed) {
        // Timed out first (2), then the failure label at value 0, then 3.
        QCOMPARE(steps.last().label, QString::fromLatin1(CloudCheck::FailureText));
        QCOMPARE(steps.last().value, 0);
        QCOMPARE(steps.last().state, int(CloudCheck::TimedOut));
    } else {
        for (const Step &step : steps)
            QVERIFY(step.label != QLatin1String(CloudCheck::FailureText));
    }
    QCOMPARE(standIn.pids().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(standIn.pids().first()), 10000);
}

void TestCloudCheck::silentClientRunsAllWaits()
{
    StandIn standIn(QByteArray(), QByteArray(), true);
    CloudCheck check(config(QStringLiteral("127.0.0.1"), standIn.client), shortWaits());
    const QList<Step> steps = runCheck(check);
    QCOMPARE(check.state(), int(CloudCheck::Failed));

    QStringList seen;
    for (const Step &step : steps)
        seen << QStringLiteral("%1 %2").arg(step.value).arg(step.label);
    const QString longer = QString::fromLatin1(CloudCheck::LongerText);
    QStringList expected{QStringLiteral("0 ") + Trying, QStringLiteral("10 ") + Trying,
                         QStringLiteral("20 ") + Trying, QStringLiteral("30 ") + Trying,
                         QStringLiteral("30 ") + longer};
    for (int value = 40; value <= 100; value += 10)
        expected << QStringLiteral("%1 %2").arg(value).arg(longer);
    const QString failure = QString::fromLatin1(CloudCheck::FailureText);
    expected << QStringLiteral("0 ") + longer << QStringLiteral("0 ") + failure
             << QStringLiteral("0 ") + failure;
    QCOMPARE(seen, expected);
    QCOMPARE(steps.last().state, int(CloudCheck::Running));

    // The silent client was killed and reaped.
    QCOMPARE(standIn.pids().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(standIn.pids().first()), 10000);
}

void TestCloudCheck::missingClientRunsAllSteps()
{
    QTemporaryDir dir;
    CloudCheck check(config(QStringLiteral("127.0.0.1"), dir.filePath("no-such-client")), shortWaits());
    const QList<Step> steps = runCheck(check);
    QCOMPARE(check.state(), int(CloudCheck::Failed));
    int highest = 0;
    for (const Step &step : steps)
        highest = qMax(highest, step.value);
    QCOMPARE(highest, 100);
    QCOMPARE(steps.last().label, QString::fromLatin1(CloudCheck::FailureText));
}

namespace {

// One check with Debian's pscp as the client (found on the path; empty
// when it is not installed), against a target at address, with the first
// wait and the later waits given in ms. The pids the client noted while
// the check ran tell whether it was left behind.
struct RealClientRun
{
    bool ran = false;
    int state = CloudCheck::NotStarted;
    QList<Step> steps;
    QList<qint64> pids;
};

RealClientRun runRealClient(const QString &address, int firstWaitMs, int waitMs)
{
    RealClientRun run;
    const QString pscp = QStandardPaths::findExecutable(QStringLiteral("pscp"));
    if (pscp.isEmpty())
        return run;
    QTemporaryDir dir;
    CloudCheck::Options options = shortWaits();
    options.firstWaitMs = firstWaitMs;
    options.waitMs = waitMs;
    CloudCheck check(config(address, pidNotingClient(dir, pscp.toUtf8())), options);
    run.steps = runCheck(check);
    run.ran = true;
    run.state = check.state();
    run.pids = notedPids(dir);
    return run;
}

} // namespace

void TestCloudCheck::realClientAgainstClosedPort()
{
    // pscp's own port is 22; nothing listens there in the tests' network.
    QTcpServer probe;
    if (probe.listen(QHostAddress(QStringLiteral("127.0.0.9")), 22))
        probe.close(); // free, and so closed, once more
    const RealClientRun run =
        runRealClient(QStringLiteral("127.0.0.9"), 5000, 2000); // the client needs its start
    if (!run.ran)
        QSKIP("pscp is not installed");
    QCOMPARE(run.state, int(CloudCheck::Reachable));
    QCOMPARE(run.pids.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(run.pids.first()), 10000);
}

void TestCloudCheck::realClientReachesSftpServer()
{
    // The client's target has no port: the server listens on the SFTP port
    // of its own loopback address (the tests' network is private).
    SftpServerPeer server(QStringLiteral("127.0.0.44"), QStringLiteral("/var/www/html/"),
                          QStringLiteral("normal"), 22);
    if (!server.isValid())
        QSKIP("the SFTP port cannot be bound here");
    const RealClientRun run = runRealClient(QStringLiteral("127.0.0.44"), 5000, 2000);
    if (!run.ran)
        QSKIP("pscp is not installed");
    // pscp does not know the host key and, in batch mode, ends: reached.
    QCOMPARE(run.state, int(CloudCheck::Reachable));
    QCOMPARE(run.pids.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(run.pids.first()), 10000);
}

void TestCloudCheck::realClientAgainstBlackHole()
{
    // A server that never answers: pscp dials port 22, its connection
    // attempt hangs, it prints nothing, so every wait runs out.
    BlackHoleListener blackHole(QStringLiteral("127.0.0.45"), 22);
    if (!blackHole.isValid())
        QSKIP("the SFTP port cannot be bound here");
    const RealClientRun run = runRealClient(QStringLiteral("127.0.0.45"), 2000, 300);
    if (!run.ran)
        QSKIP("pscp is not installed");
    QCOMPARE(run.state, int(CloudCheck::Failed));
    int highest = 0;
    for (const Step &step : run.steps)
        highest = qMax(highest, step.value);
    QCOMPARE(highest, 100);
    QCOMPARE(run.steps.last().label, QString::fromLatin1(CloudCheck::FailureText));
    // Still running at the failure: no output was ever classified.
    QCOMPARE(run.steps.last().state, int(CloudCheck::Running));
    QCOMPARE(run.pids.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(run.pids.first()), 10000);
}

void TestCloudCheck::noServerConfigured()
{
    StandIn standIn(QByteArray("anything\n"), QByteArray(), false);
    CloudCheck check(config(QString(), standIn.client), shortWaits());
    QTest::ignoreMessage(QtDebugMsg, "CloudCheck: no library server configured; nothing contacted");
    const QList<Step> steps = runCheck(check);
    QCOMPARE(check.state(), int(CloudCheck::Reachable));
    QVERIFY(steps.isEmpty()); // no dialog
    QVERIFY(standIn.runs().isEmpty());
    QVERIFY(standIn.pids().isEmpty());
}

void TestCloudCheck::productionTimings()
{
    // The default waits against a client that never answers: each value
    // and text at its time after the start (never earlier; later only by
    // what a loaded machine adds), then the pause, and no client left.
    StandIn standIn(QByteArray(), QByteArray(), true);
    CloudCheck check(config(QStringLiteral("127.0.0.1"), standIn.client));
    QElapsedTimer clock;
    QStringList seen;
    QList<qint64> at;
    connect(&check, &CloudCheck::progressChanged, this, [&](int value, const QString &label) {
        seen << QStringLiteral("%1 %2").arg(value).arg(label);
        at << clock.elapsed();
    });
    clock.start();
    QCOMPARE(check.run(), int(CloudCheck::Failed));
    const qint64 ended = clock.elapsed();

    const QString longer = QString::fromLatin1(CloudCheck::LongerText);
    const QString failure = QString::fromLatin1(CloudCheck::FailureText);
    QStringList expected{QStringLiteral("0 ") + Trying, QStringLiteral("10 ") + Trying,
                         QStringLiteral("20 ") + Trying, QStringLiteral("30 ") + Trying,
                         QStringLiteral("30 ") + longer};
    QList<qint64> nominal{0, 1000, 3000, 5000, 5000};
    for (int value = 40; value <= 100; value += 10) {
        expected << QStringLiteral("%1 %2").arg(value).arg(longer);
        nominal << 1000 + (value / 10 - 1) * 2000;
    }
    expected << QStringLiteral("0 ") + longer << QStringLiteral("0 ") + failure
             << QStringLiteral("0 ") + failure;
    nominal << 19000 << 19000 << 19000;
    QCOMPARE(seen, expected);
    const qint64 slack = 5000;
    for (int i = 0; i < nominal.size(); ++i)
        QVERIFY2(at.at(i) >= nominal.at(i) - 20 && at.at(i) <= nominal.at(i) + slack,
                 qPrintable(QStringLiteral("%1 at %2 ms").arg(seen.at(i)).arg(at.at(i))));
    // The failure label stands for the whole pause before the check ends.
    QVERIFY2(ended - at.last() >= 5000 - 20 && ended <= 24000 + slack, qPrintable(QString::number(ended)));
    QCOMPARE(standIn.pids().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(standIn.pids().first()), 10000);
}

QTEST_MAIN(TestCloudCheck)
#include "tst_cloudcheck.moc"
