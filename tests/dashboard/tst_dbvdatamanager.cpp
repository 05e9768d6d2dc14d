/*
 * Runs a data manager through direct calls and through the ticks of its own worker thread.
 * Parameters are registered by uuid, samples go into a bounded history for each uuid, and the
 * tests read both back through the manager's public calls. Bursts of changes are announced through
 * the event loop, so those tests have to wait in it. Tests that listen to the tick share atomics
 * with the worker and rely on the manager's destructor to end the thread before those atomics go.
 */
#include <QtTest>

#include "framework/testenv.h"

#include "dashboard/dataparameter.h"
#include "dashboard/datasource.h"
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

// A source that starts, and stops cleanly or (the base version) not.
class ScriptedSource final : public DataSource
{
public:
    explicit ScriptedSource(bool stopsCleanly) : m_stopsCleanly(stopsCleanly) {}

protected:
    bool startSource() override { return true; }
    bool stopSource() override { return m_stopsCleanly ? true : DataSource::stopSource(); }

private:
    bool m_stopsCleanly;
};
} // namespace

// The dashboards' data manager: registry and holders, the sample store
// behind it, the coalesced parameter announcement, its worker thread's
// tick and the data sources it drains.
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
        // A different object with the same uuid. The uuid decides, so it is refused, the first
        // label stays and no second newParameters signal is sent.
        auto twin = parameter("Twin");
        twin->setUuid(first->uuid());
        QVERIFY(!manager.addParameter(twin));
        QCOMPARE(added.count(), 1);
        QCOMPARE(manager.parameters().size(), 1);
        QCOMPARE(manager.parameter(first->uuid())->label(), QStringLiteral("Load"));

        // Removing an unknown parameter still announces, and changes nothing.
        manager.removeParameter(parameter("Never"));
        // The two removals together add one signal, taking the count from 1 to 2, so just one of
        // them announces.
        manager.removeParameter(QSharedPointer<DataParameter>());
        QCOMPARE(added.count(), 2);
        QCOMPARE(manager.parameters().size(), 1);
        // The twin's removal leaves the registered one.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("@DbvDataManager parameter .* kept"));
        // Removal looks at the object and not just at the uuid: the twin shares the uuid but is
        // not the registered object, so the manager warns and keeps the first.
        manager.removeParameter(twin);
        QCOMPARE(manager.parameter(first->uuid()), first);
        manager.removeParameter(first);
        QVERIFY(manager.parameters().isEmpty());
    }

    // The indicators' side counts holders: a reloaded show's indicator
    // holds the uuid before the old one lets go.
    void indicatorHolders()
    {
        DbvDataManager manager;
        // The indicators use the manager through this interface, where every registration of a
        // uuid counts as one hold.
        IndicatorDataStore *store = &manager;
        const QUuid uuid = QUuid::createUuid();
        QVERIFY(store->registerParameter(uuid, "Old", "", "*"));
        store->addSample(uuid, 1.0, IndicatorDataStore::int32Value(5));
        // The second hold updates label and unit but keeps the samples, so the 5 stored before is
        // still the last one below. The holds go 1, 2, then 1 after the first release, and the
        // parameter is removed when the second release brings them to 0.
        QVERIFY(store->registerParameter(uuid, "New", "bar", "*"));
        QCOMPARE(manager.parameter(uuid)->label(), QStringLiteral("New"));
        store->unregisterParameter(uuid); // the old one goes
        QVERIFY(manager.parameter(uuid));
        QCOMPARE(manager.lastSample(uuid).value, DbvValue::fromInt32(5));
        store->updateParameter(uuid, "Hoist load", "kg", "Weight/Device");
        QCOMPARE(manager.parameter(uuid)->unit(), QStringLiteral("kg"));
        store->unregisterParameter(uuid);
        QVERIFY(!manager.parameter(uuid));
        // A release without a hold changes nothing.
        store->unregisterParameter(uuid);

        // A uuid another publisher registered is not the indicators' to hold.
        const auto published = parameter("Published");
        QVERIFY(manager.addParameter(published));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("@DbvDataManager parameter .* another publisher"));
        QVERIFY(!store->registerParameter(published->uuid(), "Other", "", "*"));
        // The registration was refused, so there is no hold to release and the publisher's
        // parameter has to survive this call.
        store->unregisterParameter(published->uuid());
        QCOMPARE(manager.parameter(published->uuid()), published);
        QCOMPARE(manager.parameter(published->uuid())->label(), QStringLiteral("Published"));
    }

    void samplesThroughTheStore()
    {
        DbvDataManager manager;
        const auto p = parameter("Speed");
        manager.addValue(p->uuid(), 1.0, DbvValue::fromInt32(5));
        QVERIFY(manager.addParameter(p));
        QVERIFY(manager.history(p->uuid()).isEmpty()); // the early value was dropped
        // Without samples the answer depends on whether the uuid is known: a registered parameter
        // gives an Int8 zero with sequence 0, an unknown uuid a UInt32 zero.
        const DbvSample empty = manager.lastSample(p->uuid());
        QCOMPARE(empty.sequence, 0.0);
        QCOMPARE(empty.value, DbvValue(0, DbvValue::Int8));
        QCOMPARE(manager.lastSample(QUuid::createUuid()).value, DbvValue(0, DbvValue::UInt32));

        // One sample more than the history holds. Sequences start at 1024, so the oldest, 1024,
        // drops out and 1025 to 2048 remain. The last sample has i = 1024, hence time 10 + 1024 =
        // 1034 and value -1024.
        for (int i = 0; i < 1025; ++i)
            manager.addSample(p->uuid(), 10.0 + i, IndicatorDataStore::int32Value(-i));
        const DbvDataBuffer history = manager.history(p->uuid());
        QCOMPARE(history.size(), 1024);
        QCOMPARE(history.at(0).sequence, 1025.0);
        QCOMPARE(history.last().sequence, 2048.0);
        const DbvSample last = manager.lastSample(p->uuid());
        QCOMPARE(last.time, 1034.0);
        QCOMPARE(last.value.type(), quint32(DbvValue::Int32));
        QCOMPARE(last.value.toDouble(), -1024.0);
    }

    void burstAnnouncedOnce()
    {
        DbvDataManager manager;
        QSignalSpy updated(&manager, &DbvDataManager::parametersUpdated);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 10; ++i)
            QVERIFY(manager.addParameter(parameter(QString::number(i))));
        // Taken after the last addition, so the lower bound below counts from the end of the burst
        // and not from its start.
        const qint64 lastAt = clock.elapsed();
        manager.parameterSettingChanged();
        QVERIFY(updated.wait(5000));
        QVERIFY(clock.elapsed() - lastAt >=
                DbvDataManager::CoalesceMs * 3 / 4); // a coarse timer may fire early
        // Two more intervals in the event loop give a wrongly repeated announcement time to arrive
        // before the count is checked.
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
            std::atomic<bool> utcNow{true};
            DbvDataManager manager;
            QThread *const testThread = QThread::currentThread();
            connect(
                &manager, &DbvDataManager::dataUpdated, &manager,
                [&](const QDateTime &time) {
                    // Reading and then writing an atomic is not one step, but it is enough here
                    // because the worker is the only writer. The flag can only go from true to
                    // false, so a single tick on the wrong thread is remembered.
                    onWorker = onWorker && QThread::currentThread() != testThread;
                    utcNow = utcNow && time.timeSpec() == Qt::UTC &&
                             qAbs(time.secsTo(QDateTime::currentDateTimeUtc())) < 60;
                    // Counted last, so that once the test sees three ticks the flags for all three
                    // have been settled.
                    ++ticks;
                },
                Qt::DirectConnection);
            QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 10000);
            QVERIFY(onWorker);
            QVERIFY(utcNow);
            QVERIFY(TestEnv::threadNames().contains(DbvDataManager::ThreadName));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!TestEnv::threadNames().contains(DbvDataManager::ThreadName), 5000);
    }

    // Receivers of dataUpdated that call back into the manager: queued into
    // this thread, and directly in the worker.
    void receiverCallsBack_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("queued to the GUI thread") << false;
        QTest::newRow("direct in the worker") << true;
    }
    void receiverCallsBack()
    {
        QFETCH(bool, direct);
        std::atomic<int> calls{0};
        DbvDataManager manager;
        const auto p = parameter("Echo");
        QVERIFY(manager.addParameter(p));
        QObject receiver;
        // The receiver lives in the test's thread, so the automatic connection queues the call
        // there and needs the event loop that the wait below runs. The direct one runs inside the
        // emission on the worker, where these calls would block if the manager still held a plain
        // lock that they need.
        connect(
            &manager, &DbvDataManager::dataUpdated, &receiver,
            [&](const QDateTime &) {
                manager.addValue(p->uuid(), 1.0, DbvValue::fromInt32(calls));
                manager.lastSample(p->uuid());
                manager.parameters();
                ++calls;
            },
            direct ? Qt::DirectConnection : Qt::AutoConnection);
        QTRY_VERIFY_WITH_TIMEOUT(calls >= 3, 10000);
        // Every call adds its value before it counts itself, so three calls mean at least three
        // stored values.
        QVERIFY(manager.history(p->uuid()).size() >= 3);
        receiver.disconnect();
        manager.disconnect(&receiver);
    }

    // The destructor waits for a tick in progress to finish.
    void destructionDuringTick()
    {
        std::atomic<bool> inTick{false};
        std::atomic<bool> tickDone{false};
        auto *manager = new DbvDataManager;
        connect(
            manager, &DbvDataManager::dataUpdated, manager,
            [&](const QDateTime &) {
                // Only the first tick sleeps; later ones return at once. The flag goes up before
                // the sleep, which leaves the test about 300 ms to begin the deletion while the
                // tick is still running.
                if (inTick.exchange(true))
                    return;
                QThread::msleep(300);
                tickDone = true;
            },
            Qt::DirectConnection);
        QTRY_VERIFY_WITH_TIMEOUT(inTick, 10000);
        // If the destructor came back without waiting, tickDone would still be false on the next
        // line.
        delete manager;
        QVERIFY(tickDone);
    }

    void sourcesStopAtDestruction_data()
    {
        QTest::addColumn<bool>("clean");
        QTest::addColumn<int>("final");
        QTest::newRow("stops cleanly") << true << int(DataSource::dssIdle);
        QTest::newRow("base stop fails") << false << int(DataSource::dssError);
    }
    void sourcesStopAtDestruction()
    {
        QFETCH(bool, clean);
        QFETCH(int, final);
        // Declared outside the block because the last status arrives while the manager is being
        // destroyed, when the locals of the block are already going.
        QList<int> statuses;
        {
            DbvDataManager manager;
            auto *source = new ScriptedSource(clean);
            connect(source, &DataSource::statusChanged, this,
                    [&statuses, source] { statuses << source->status(); });
            // Started by hand before the manager gets it, so the first recorded status is
            // dssRunning.
            source->start();
            QCOMPARE(source->status(), DataSource::dssRunning);
            QVERIFY(manager.addDataSource("Source", source));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("@DbvDataManager data source .* in use"));
            QVERIFY(!manager.addDataSource("Source", new ScriptedSource(true)));
            QCOMPARE(manager.dataSourceNames(), QStringList{"Source"});
            QCOMPARE(source->manager(), &manager);
        }
        // Exactly two changes: the start, and one stop made by the manager's destructor. A second
        // stop that changed the status again would add an entry.
        QCOMPARE(statuses, (QList<int>{int(DataSource::dssRunning), final}));
    }

    // A running source's pending sample is fed at every tick: equal time
    // and value, increasing sequences. A stopped source feeds nothing.
    void pendingSampleFedAtEveryTick()
    {
        DbvDataManager manager;
        const auto p = parameter("Fed");
        QVERIFY(manager.addParameter(p));
        auto *source = new ScriptedSource(true);
        // The 77 is not kept: the history numbers its entries itself, as the loop at the end
        // shows. Time and value are stored unchanged.
        source->setPendingSample(p->uuid(), DbvSample{77, 3600.5, DbvValue::fromFloat(2.5f)});
        QVERIFY(manager.addDataSource("Fed", source));
        // Long enough for several ticks, so an empty history means that the idle source was passed
        // over and not that no tick had come yet.
        QTest::qWait(3 * DbvDataManager::UpdateIntervalMs);
        QVERIFY(manager.history(p->uuid()).isEmpty()); // idle: not drained
        source->start();
        QTRY_VERIFY_WITH_TIMEOUT(manager.history(p->uuid()).size() >= 5, 10000);
        // A single copy to check, as the worker goes on adding samples during the loop.
        const DbvDataBuffer history = manager.history(p->uuid());
        // One below the first number, so the loop also proves that the history begins at
        // FirstSequence and has no gaps.
        double sequence = DbvDataBuffer::FirstSequence - 1;
        for (const DbvSample &sample : history) {
            QCOMPARE(sample.sequence, sequence + 1);
            sequence = sample.sequence;
            QCOMPARE(sample.time, 3600.5);
            QCOMPARE(sample.value.toDouble(), 2.5);
        }
    }
};

// These tests need an event loop for timers and queued calls but no window, so a core application
// object is enough.
QTEST_GUILESS_MAIN(DbvDataManagerTest)
#include "tst_dbvdatamanager.moc"
