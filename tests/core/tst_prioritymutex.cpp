#include <QtTest>

#include "core/prioritymutex.h"
#include "framework/mutexprobe.h"

#include <QFile>

#include <atomic>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

// The mutex the real-time threads share with normal ones: exclusion, the
// locker's unlock and relock, and the holder running at its waiter's
// priority while the waiter is blocked.
class PriorityMutexTest : public QObject
{
    Q_OBJECT

    // The scheduler's present priority of a thread of this process (field 18
    // of its stat line): 0 to 39 for normal threads, -2 to -100 for real-time
    // ones (-1 - the SCHED_FIFO priority), boosts included.
    static int effectivePriority(pid_t tid)
    {
        QFile file(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!file.open(QIODevice::ReadOnly))
            return 1000;
        const QByteArray line = file.readAll();
        // The name in parentheses may hold spaces: count after its end.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 15 ? fields.at(15).toInt() : 1000;
    }

private slots:
    void exclusionAndLocker()
    {
        PriorityMutex mutex;
        QVERIFY(mutex.inheritsPriority());
        QVERIFY(!heldElsewhere(&mutex));
        {
            PriorityMutexLocker locker(&mutex);
            QCOMPARE(locker.mutex(), &mutex);
            QVERIFY(heldElsewhere(&mutex));
            locker.unlock();
            QVERIFY(!heldElsewhere(&mutex));
            locker.unlock(); // a second unlock does nothing
            QVERIFY(!heldElsewhere(&mutex));
            locker.relock();
            QVERIFY(heldElsewhere(&mutex));
        }
        QVERIFY(!heldElsewhere(&mutex));
        QVERIFY(mutex.tryLock());
        QVERIFY(heldElsewhere(&mutex));
        mutex.unlock();

        PriorityMutexLocker none(nullptr); // locks nothing, unlocks nothing
        none.relock();
        none.unlock();
    }

    // A normal-priority holder runs at the priority of a SCHED_FIFO thread
    // blocked on the mutex, and at its own again once it has unlocked.
    void holderInheritsTheWaitersPriority()
    {
        PriorityMutex mutex;
        std::atomic<pid_t> holderTid{0};
        std::atomic_bool release{false};
        std::atomic_bool waiterGot{false};
        std::atomic_int waiterState{0}; // 1 real time and about to lock, -1 refused
        std::atomic_int afterUnlock{1000};

        std::thread holder([&] {
            mutex.lock();
            holderTid = pid_t(syscall(SYS_gettid));
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            mutex.unlock();
            afterUnlock = effectivePriority(holderTid);
        });
        QTRY_VERIFY_WITH_TIMEOUT(holderTid != 0, 10000);
        const int normal = effectivePriority(holderTid);
        QVERIFY2(normal >= 0 && normal <= 39, QByteArray::number(normal).constData());

        constexpr int WaiterPriority = 7;
        std::thread waiter([&] {
            sched_param param = {};
            param.sched_priority = WaiterPriority;
            if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
                waiterState = -1;
                return;
            }
            waiterState = 1;
            mutex.lock();
            waiterGot = true;
            mutex.unlock();
        });
        QTRY_VERIFY_WITH_TIMEOUT(waiterState != 0, 10000);
        if (waiterState < 0) {
            release = true;
            holder.join();
            waiter.join();
            QSKIP("this process may not use real-time scheduling");
        }
        QTRY_COMPARE_WITH_TIMEOUT(effectivePriority(holderTid), -1 - WaiterPriority, 10000);
        QVERIFY(!waiterGot);

        release = true;
        waiter.join();
        QVERIFY(waiterGot);
        holder.join();
        QCOMPARE(int(afterUnlock), normal);
    }
};

QTEST_GUILESS_MAIN(PriorityMutexTest)
#include "tst_prioritymutex.moc"
