#include <QtTest>

#include "framework/testenv.h"

#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

namespace {

QSharedPointer<DataParameter> parameter(const QString &label)
{
    auto p = QSharedPointer<DataParameter>::create();
    p->setLabel(label);
    return p;
}
} // namespace

// The dashboards' data manager: registry, bounded sample buffers, the
// coalesced parameter announcement and its worker thread.
class DbvDataManagerTest : public QObject
{
    Q_OBJECT
private slots:
    void registryRefusesTwins()
    {
        DbvDataManager manager;
        QSignalSpy added(&manager, &DbvDataManager::newParameters);
        const auto first = parameter("Load");
        QVERIFY(manager.addParameter(first));
        QVERIFY(!manager.addParameter(QSharedPointer<DataParameter>()));
        auto twin = parameter("Twin");
        twin->setUuid(first->uuid());
        QVERIFY(!manager.addParameter(twin));
        QCOMPARE(added.count(), 1);
        QCOMPARE(manager.parameters().size(), 1);
        QCOMPARE(manager.parameter(first->uuid())->label(), QStringLiteral("Load"));

        // Through the indicators' interface: texts land on the registered one.
        IndicatorDataStore *store = &manager;
        QVERIFY(!store->registerParameter(first->uuid(), "Other", "", "*"));
        store->updateParameter(first->uuid(), "Hoist load", "kg", "Weight/Device");
        QCOMPARE(manager.parameter(first->uuid())->unit(), QStringLiteral("kg"));
        QCOMPARE(manager.parameter(first->uuid())->label(), QStringLiteral("Hoist load"));

        // Removing an unknown parameter still announces, and changes nothing.
        manager.removeParameter(parameter("Never"));
        QCOMPARE(added.count(), 2);
        QCOMPARE(manager.parameters().size(), 1);
        store->unregisterParameter(first->uuid());
        QVERIFY(manager.parameters().isEmpty());
    }

    void samplesAreBounded()
    {
        DbvDataManager manager;
        const auto p = parameter("Speed");
        manager.addValue(p->uuid(), 1.0, IndicatorDataStore::int32Value(5));
        QVERIFY(manager.addParameter(p));
        QVERIFY(manager.history(p->uuid()).isEmpty()); // the early value was dropped
        QCOMPARE(manager.lastSample(p->uuid()).sequence, 0.0);

        for (int i = 0; i < 1025; ++i)
            manager.addValue(p->uuid(), 10.0 + i, IndicatorDataStore::int32Value(-i));
        const QVector<DbvDataManager::Sample> history = manager.history(p->uuid());
        QCOMPARE(history.size(), 1024);
        QCOMPARE(history.first().sequence, 1025.0);
        QCOMPARE(history.last().sequence, 2048.0);
        const DbvDataManager::Sample last = manager.lastSample(p->uuid());
        QCOMPARE(last.time, 1034.0);
        QCOMPARE(quint32(last.value >> 32), IndicatorDataStore::KindInt32);
        QCOMPARE(qint32(quint32(last.value)), -1024);

        // Registered again after removal: an empty history.
        manager.removeParameter(p);
        QVERIFY(manager.addParameter(p));
        QVERIFY(manager.history(p->uuid()).isEmpty());
    }

    void burstAnnouncedOnce()
    {
        DbvDataManager manager;
        QSignalSpy updated(&manager, &DbvDataManager::parametersUpdated);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 10; ++i)
            QVERIFY(manager.addParameter(parameter(QString::number(i))));
        manager.parameterSettingChanged();
        QVERIFY(updated.wait(5000));
        QVERIFY(clock.elapsed() >= DbvDataManager::CoalesceMs * 3 / 4); // a coarse timer may fire early
        QTest::qWait(2 * DbvDataManager::CoalesceMs);
        QCOMPARE(updated.count(), 1);
    }

    void tickRunsOnItsOwnNamedThread()
    {
        // Threads of the earlier managers end just after their wait returns.
        QTRY_VERIFY_WITH_TIMEOUT(!TestEnv::threadNames().contains(DbvDataManager::ThreadName), 5000);
        {
            // Written by the worker, read here: atomics only, declared before
            // the manager so that they outlive its thread.
            std::atomic<int> ticks{0};
            std::atomic<bool> onWorker{true};
            std::atomic<bool> utc{true};
            DbvDataManager manager;
            QThread *const testThread = QThread::currentThread();
            connect(
                &manager, &DbvDataManager::dataUpdated, &manager,
                [&](const QDateTime &time) {
                    onWorker = onWorker && QThread::currentThread() != testThread;
                    utc = utc && time.timeSpec() == Qt::UTC;
                    ++ticks;
                },
                Qt::DirectConnection);
            QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 10000);
            QVERIFY(onWorker);
            QVERIFY(utc);
            QVERIFY(TestEnv::threadNames().contains(DbvDataManager::ThreadName));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!TestEnv::threadNames().contains(DbvDataManager::ThreadName), 5000);
    }
};

QTEST_GUILESS_MAIN(DbvDataManagerTest)
#include "tst_dbvdatamanager.moc"
