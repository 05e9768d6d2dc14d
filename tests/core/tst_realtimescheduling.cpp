#include <QtTest>

#include "core/realtimescheduling.h"
#include "framework/openfiles.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

// Real-time priorities of the engine, the drive links and the tracking
// sender, and what a thread gets where the process may or may not have them.
class RealtimeSchedulingTest : public QObject
{
    Q_OBJECT

    struct Outcome
    {
        bool granted = false;
        int policy = -1;
        int priority = -1;
    };
    // Applies the role on a fresh thread and reads back its scheduling.
    static Outcome applyOnThread(RealtimeScheduling::Role role)
    {
        Outcome outcome;
        std::thread thread([&outcome, role] {
            outcome.granted = RealtimeScheduling::applyToCurrentThread(role);
            sched_param param = {};
            pthread_getschedparam(pthread_self(), &outcome.policy, &param);
            outcome.priority = param.sched_priority;
        });
        thread.join();
        return outcome;
    }

    static QStringList s_warnings;
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            s_warnings << message;
    }

private slots:
    void cleanup() { RealtimeScheduling::setCeilingForTests(-1); }

    void plan_data()
    {
        QTest::addColumn<int>("ceiling");
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("driveLink");
        QTest::addColumn<int>("trackingSender");
        QTest::newRow("not granted") << 0 << 0 << 0 << 0;
        QTest::newRow("only 1: all 1") << 1 << 1 << 1 << 1;
        QTest::newRow("2") << 2 << 2 << 1 << 1;
        QTest::newRow("3") << 3 << 3 << 2 << 1;
        QTest::newRow("limits.conf rtprio 20") << 20 << 20 << 19 << 18;
        QTest::newRow("root: engine stays below the kernel's threads") << 99 << 30 << 29 << 28;
    }
    void plan()
    {
        QFETCH(int, ceiling);
        QFETCH(int, engine);
        QFETCH(int, driveLink);
        QFETCH(int, trackingSender);
        const RealtimeScheduling::Plan plan = RealtimeScheduling::plan(ceiling);
        QCOMPARE(plan.engine, engine);
        QCOMPARE(plan.driveLink, driveLink);
        QCOMPARE(plan.trackingSender, trackingSender);
    }

    // Refused: the threads go on at normal priority, and each role says so
    // once however many of its threads start.
    void refusalIsLoggedOncePerRole()
    {
        RealtimeScheduling::setCeilingForTests(0);
        s_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        Outcome outcomes[4] = {
            applyOnThread(RealtimeScheduling::DriveLink), applyOnThread(RealtimeScheduling::DriveLink),
            applyOnThread(RealtimeScheduling::Engine), applyOnThread(RealtimeScheduling::TrackingSender)};
        qInstallMessageHandler(previous);
        for (const Outcome &outcome : outcomes) {
            QVERIFY(!outcome.granted);
            QCOMPARE(outcome.policy, SCHED_OTHER);
        }
        QCOMPARE(s_warnings.size(), 3);
        QVERIFY(s_warnings.at(0).contains("drive link threads: normal priority"));
        QVERIFY(s_warnings.at(1).contains("motion engine thread: normal priority"));
        QVERIFY(s_warnings.at(2).contains("tracking sender thread: normal priority"));
        QVERIFY(!RealtimeScheduling::granted(RealtimeScheduling::Engine));
    }

    // Root of a user namespace of its own (uid 0 there, an ordinary user
    // over the machine, as scripts/test.sh runs a user's tests) with a soft
    // RLIMIT_RTPRIO of 0: no real-time priority is planned, the threads stay
    // normal, and the refusal names the limit that holds. The test runs
    // itself again inside such a namespace.
    void userNamespaceRootHasTheLimitThatHolds()
    {
        if (qgetenv("TARVEL_RTPRIO_USER_NAMESPACE") != "1") {
            QProcess probe;
            probe.setProcessChannelMode(QProcess::MergedChannels);
            probe.start(QStringLiteral("unshare"),
                        {QStringLiteral("--map-root-user"), QStringLiteral("true")});
            QVERIFY(probe.waitForFinished(60000));
            if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
                QSKIP(qPrintable(QStringLiteral("no user namespace can be made here: %1")
                                     .arg(QString::fromLocal8Bit(probe.readAll()).trimmed())));
            QProcess inner;
            inner.setProcessChannelMode(QProcess::MergedChannels);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TARVEL_RTPRIO_USER_NAMESPACE"), QStringLiteral("1"));
            inner.setProcessEnvironment(environment);
            inner.start(QStringLiteral("unshare"),
                        {QStringLiteral("--map-root-user"), QStringLiteral("--"), QStringLiteral("prlimit"),
                         QStringLiteral("--rtprio=0:"), QStringLiteral("--"),
                         QCoreApplication::applicationFilePath(),
                         QStringLiteral("userNamespaceRootHasTheLimitThatHolds")});
            QVERIFY(inner.waitForFinished(120000));
            const QString output = QString::fromLocal8Bit(inner.readAll());
            QVERIFY2(inner.exitStatus() == QProcess::NormalExit && inner.exitCode() == 0, qPrintable(output));
            QVERIFY2(
                output.contains("PASS   : RealtimeSchedulingTest::userNamespaceRootHasTheLimitThatHolds()"),
                qPrintable(output));
            return;
        }
        QCOMPARE(geteuid(), uid_t(0));
        struct rlimit limit = {};
        QCOMPARE(getrlimit(RLIMIT_RTPRIO, &limit), 0);
        QCOMPARE(limit.rlim_cur, rlim_t(0));
        QCOMPARE(RealtimeScheduling::ceiling(), 0);
        s_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        const Outcome outcome = applyOnThread(RealtimeScheduling::Engine);
        qInstallMessageHandler(previous);
        QVERIFY(!outcome.granted);
        QCOMPARE(outcome.policy, SCHED_OTHER);
        QCOMPARE(s_warnings.size(), 1);
        QVERIFY2(s_warnings.first().contains("(Operation not permitted; RLIMIT_RTPRIO 0)"),
                 qPrintable(s_warnings.first()));
    }

    // Where the process may (root or RLIMIT_RTPRIO), the thread runs
    // SCHED_FIFO at its role's priority; otherwise it stays normal.
    void grantedWherePermitted_data()
    {
        const RealtimeScheduling::Plan plan = RealtimeScheduling::plan(RealtimeScheduling::ceiling());
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("priority");
        QTest::newRow("drive link") << int(RealtimeScheduling::DriveLink) << plan.driveLink;
        QTest::newRow("tracking sender") << int(RealtimeScheduling::TrackingSender) << plan.trackingSender;
    }
    void grantedWherePermitted()
    {
        QFETCH(int, role);
        QFETCH(int, priority);
        const auto which = RealtimeScheduling::Role(role);
        const Outcome outcome = applyOnThread(which);
        if (!outcome.granted) {
            QCOMPARE(outcome.policy, SCHED_OTHER);
            QSKIP("this process may not use real-time scheduling");
        }
        QCOMPARE(outcome.policy, SCHED_FIFO);
        QCOMPARE(outcome.priority, priority);
        QVERIFY(RealtimeScheduling::granted(which));
    }

    // The show thread's nice value is its own: the thread that asks runs at
    // it (under the normal scheduler), the rest of the process does not.
    void showThreadNiceIsTheCallersAlone()
    {
        const int before = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
        bool granted = false;
        int nice = 0;
        int policy = -1;
        std::thread thread([&] {
            granted = RealtimeScheduling::applyShowThreadNice();
            nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
            sched_param param = {};
            pthread_getschedparam(pthread_self(), &policy, &param);
        });
        thread.join();
        QCOMPARE(getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))), before);
        QCOMPARE(policy, SCHED_OTHER);
        if (!granted)
            QSKIP("this process may not raise a thread's nice value");
        QCOMPARE(nice, RealtimeScheduling::ShowThreadNice);
    }

    // The wake-up latency request: 0 µs written to the device, which stays
    // open exactly as long as the request lives; a device that cannot be
    // written holds nothing and is told once.
    void wakeLatencyRequestHoldsTheDeviceOpen()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString device = dir.filePath("cpu_dma_latency");
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        {
            const CpuWakeLatencyRequest request(device);
            QVERIFY(request.active());
            QVERIFY(openFileTargets().contains(device));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray(4, '\0'));
            file.close();
        }
        QVERIFY(!openFileTargets().contains(device));

        s_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        const QString missing = dir.filePath("missing/cpu_dma_latency");
        bool anyActive = false;
        for (int i = 0; i < 2; ++i)
            anyActive = anyActive || CpuWakeLatencyRequest(missing).active();
        qInstallMessageHandler(previous);
        QVERIFY(!anyActive);
        QCOMPARE(s_warnings.size(), 1);
        QVERIFY2(s_warnings.first().contains(missing + " not writable"), qPrintable(s_warnings.first()));
    }
};

QStringList RealtimeSchedulingTest::s_warnings;

QTEST_GUILESS_MAIN(RealtimeSchedulingTest)
#include "tst_realtimescheduling.moc"
