#include <QtTest>

#include "core/childprocess.h"
#include "framework/testenv.h"

#include <QTemporaryDir>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The descriptor numbers a process holds (from /proc).
QList<int> descriptors(qint64 pid)
{
    QList<int> numbers;
    const QStringList names = QDir(QString("/proc/%1/fd").arg(pid))
                                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names)
        numbers.append(name.toInt());
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}
// The descriptors with what they refer to, for a failure's message.
QString describe(qint64 pid)
{
    QStringList lines;
    const QString folder = QString("/proc/%1/fd").arg(pid);
    for (int number : descriptors(pid))
        lines.append(QString("%1 -> %2")
                         .arg(number)
                         .arg(QFile::symLinkTarget(folder + "/" + QString::number(number))));
    return lines.join(", ");
}
} // namespace

// A child of the programs inherits its standard channels and nothing else
// of ours, whatever the program holds without close-on-exec.
class ChildProcessTest : public QObject
{
    Q_OBJECT
private slots:
    void inheritsOnlyItsStandardChannels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("number"); // -1: as the system gives it
        QTest::newRow("locked file") << "lock" << -1;
        QTest::newRow("socket") << "socket" << -1;
        QTest::newRow("pipe") << "pipe" << -1;
        QTest::newRow("high number") << "lock" << 900;
    }

    void inheritsOnlyItsStandardChannels()
    {
        QFETCH(QString, kind);
        QFETCH(int, number);
        QTemporaryDir dir;
        int fd = -1;
        int other = -1;
        if (kind == "lock") {
            // A start script's lock: opened without close-on-exec and locked.
            fd = ::open(QFile::encodeName(dir.filePath("run.lock")).constData(), O_RDWR | O_CREAT, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        } else if (kind == "socket") {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
        } else {
            int ends[2];
            QCOMPARE(::pipe(ends), 0);
            fd = ends[0];
            other = ends[1];
        }
        QVERIFY(fd >= 0);
        if (number >= 0) {
            QCOMPARE(::dup2(fd, number), number);
            ::close(fd);
            fd = number;
        }
        QCOMPARE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

        ChildProcess child;
        child.start("cat", QStringList());
        QVERIFY(child.waitForStarted(10000));
        // The kernel closes them during the exec, in an order of its own: the
        // start may be reported before the last is closed.
        const qint64 pid = child.processId();
        QVERIFY2(TestEnv::waitByClock(
                     [pid] {
                         return descriptors(pid) == QList<int>{0, 1, 2};
                     },
                     10000, 50),
                 qPrintable(describe(pid)));
        // Its channels work; ours stays open here, still without close-on-exec.
        child.write("through\n");
        QVERIFY(child.waitForReadyRead(10000));
        QCOMPARE(child.readAllStandardOutput(), QByteArray("through\n"));
        QCOMPARE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        ::close(fd);
        if (other >= 0)
            ::close(other);
    }

    void leadsAProcessGroupOfItsOwnWhenAsked_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("own group") << true;
        QTest::newRow("the program's group") << false;
    }

    void leadsAProcessGroupOfItsOwnWhenAsked()
    {
        QFETCH(bool, own);
        ChildProcess child;
        child.setOwnProcessGroup(own);
        child.start("cat", QStringList());
        QVERIFY(child.waitForStarted(10000));
        const pid_t pid = pid_t(child.processId());
        QCOMPARE(::getpgid(pid), own ? pid : ::getpgrp());
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(10000));
    }

    // A program that cannot be started is reported as before.
    void failedStartStillReported()
    {
        ChildProcess child;
        child.setOwnProcessGroup(true);
        child.setEndsWithStarter(true);
        child.start("/nonexistent/tarvel-no-such-program", QStringList());
        QVERIFY(!child.waitForStarted(10000));
        QCOMPARE(child.error(), QProcess::FailedToStart);
    }
};

QTEST_GUILESS_MAIN(ChildProcessTest)
#include "tst_childprocess.moc"
