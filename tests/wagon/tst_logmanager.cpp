/*
 * Drives a log store through its public calls and checks two views against each other: what the
 * store gives back, and what its signals announced to QSignalSpy objects or connected lambdas.
 * Apart from the first test, which needs the process-wide store, the tests build a LogManager of
 * their own, so no samples pass between them. Several tests are table driven: a function ending in
 * _data fills columns which its namesake fetches. A bool named states, or a string kind, then
 * sends one test body through the state calls or the matching value calls. Qt Test runs the slots
 * in the order of declaration, and the first test depends on that.
 */
#include <QtTest>

#include "wagon/debuglines.h"
#include "wagon/logging/logmanager.h"

#include <QDateTime>
#include <QSignalSpy>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using KX::LogLevel;
using KX::LogManager;
using KX::MetaInfo;
using KX::MetaInfoPathItem;

// Lets a QVariant hold a MetaInfo, which addColumn and QFETCH need in metaInfoCatalogue; the
// QList<MetaInfo> column relies on it too. The macro has to stand at global scope, ahead of that
// use.
Q_DECLARE_METATYPE(KX::MetaInfo)

namespace {

// NaN compares unequal to itself, so plain == cannot check it; sameRecorded exists for that
// reason.
const double logTestNaN = std::numeric_limits<double>::quiet_NaN();

// Equal as recorded values: NaN matches NaN, and the sign of a zero counts.
bool sameRecorded(double a, double b)
{
    // This has to come before the ==, which is false for two NaNs. A pair of NaN and 1.0 gives
    // false here, a pair of NaNs true.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // 0.0 == -0.0 is true, so the sign bit is compared as well. Without it a store that replaced
    // 0.0 by a later -0.0 would still pass.
    return a == b && std::signbit(a) == std::signbit(b);
}

// Path and name come first because the catalogue refuses an entry lacking either; the defaults
// leave description and parameters empty.
MetaInfo metaInfo(const QString &path, const QString &name, const QString &description = QString(),
                  const QList<MetaInfo::ParamInfo> &params = {})
{
    MetaInfo info;
    info.path = path;
    info.name = name;
    info.description = description;
    info.params = params;
    return info;
}

// Tests read this before and after their calls and require stored times to lie between the two,
// ends included, because several calls can fall within one millisecond. The wall clock must not be
// set back while a test runs.
qint64 logTestNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// The wagon client's log store, on stores of the test's own (except the
// process-wide one): records only changes, bounded records, clear
// operations and their signals, the meta-information catalogue and its
// path tree.
class LogManagerTest : public QObject
{
    Q_OBJECT

public slots:
    // Connected by the signal's form without argument.
    void countClearWithoutArgument() { ++m_clearsWithoutArgument; }

private:
    // Counts the state and the value signal together. The test object outlives the single test
    // functions, so a test that uses the counter sets it to 0 first.
    int m_clearsWithoutArgument = 0;

private slots:
    // Runs first: nothing in this process has asked for the store yet.
    void oneStoreForConcurrentFirstCallers()
    {
        // Holds the threads back until all are started. Without this gate the first thread could
        // have finished creating the store before the last one began, and the race would not be
        // exercised.
        std::atomic<bool> go{false};
        // One element per thread, sized before any thread starts: the vector never reallocates and
        // no two threads write the same element, so no lock is needed. The results are read after
        // the joins.
        std::vector<LogManager *> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // The index is captured by value because the loop goes on changing it while the
            // threads run; the gate and the results are shared by reference.
            threads.emplace_back([&go, &seen, i] {
                while (!go.load())
                    std::this_thread::yield();
                seen[i] = &LogManager::getInstance();
            });
        }
        go.store(true);
        for (std::thread &thread : threads)
            thread.join();
        // The comparisons wait until every thread is joined, since a failing QCOMPARE returns from
        // the function and destroying a thread that is still joinable ends the process.
        for (LogManager *store : seen)
            QCOMPARE(store, &LogManager::getInstance());
        // A QObject belongs by default to the thread that creates it, here possibly a worker that
        // has already ended. Whichever caller came first, the store must belong to the
        // application's thread, or queued calls to it would find no running event loop.
        QCOMPARE(LogManager::getInstance().thread(), QCoreApplication::instance()->thread());
    }

    void recordsOnlyChanges_data()
    {
        // Both kinds share double columns. State rows hold whole numbers in the range of int, so
        // the int(input) in the test loses nothing.
        QTest::addColumn<bool>("states");
        QTest::addColumn<QVector<double>>("inputs");
        QTest::addColumn<QVector<double>>("recorded");

        QTest::newRow("state twice") << true << QVector<double>{1, 1} << QVector<double>{1};
        QTest::newRow("state twice, then changed and changed back")
            << true << QVector<double>{1, 1, 2, 1} << QVector<double>{1, 2, 1};
        QTest::newRow("state 0 first") << true << QVector<double>{0, 0} << QVector<double>{0};
        // The smallest int is exactly representable as a double, so it survives the trip through
        // the column and back.
        QTest::newRow("negative states") << true << QVector<double>{-1, -1, std::numeric_limits<int>::min()}
                                         << QVector<double>{-1, std::numeric_limits<int>::min()};
        QTest::newRow("value twice, then changed")
            << false << QVector<double>{1.5, 1.5, 2.5} << QVector<double>{1.5, 2.5};
        // Two samples are expected because NaN differs from everything, itself included; a
        // repeated NaN therefore counts as a change.
        QTest::newRow("NaN twice") << false << QVector<double>{logTestNaN, logTestNaN}
                                   << QVector<double>{logTestNaN, logTestNaN};
        // 1.0 differs from the NaN before it and is recorded, the second 1.0 equals the first and
        // is not: three inputs leave two samples.
        QTest::newRow("a number after NaN")
            << false << QVector<double>{logTestNaN, 1.0, 1.0} << QVector<double>{logTestNaN, 1.0};
        // The inputs compare equal, so the second is no change and the stored sample keeps the
        // positive sign of the first.
        QTest::newRow("minus zero equals zero")
            << false << QVector<double>{0.0, -0.0} << QVector<double>{0.0};
        // 0.1 + 0.2 gives 0.30000000000000004 as a double, which is not 0.3. Both must be
        // recorded, which rules out comparing with a tolerance.
        QTest::newRow("values a rounding apart")
            << false << QVector<double>{0.1 + 0.2, 0.3} << QVector<double>{0.1 + 0.2, 0.3};
    }

    // Each recorded sample is stored and announced with the same time, read
    // in milliseconds UTC from the system clock; an unchanged one neither.
    void recordsOnlyChanges()
    {
        QFETCH(bool, states);
        QFETCH(QVector<double>, inputs);
        QFETCH(QVector<double>, recorded);

        LogManager store;
        // Both signals are watched in every row, so that a sample announced as the wrong kind
        // shows up as a count above 0 on the other spy.
        QSignalSpy stateSpy(&store, &LogManager::stateLogged);
        QSignalSpy valueSpy(&store, &LogManager::valueLogged);
        const QString name = QStringLiteral("Wagon/3/actual_position/x");
        const qint64 before = logTestNow();
        for (double input : inputs) {
            if (states)
                store.state(name, int(input));
            else
                store.value(name, input);
        }
        const qint64 after = logTestNow();

        QSignalSpy &spy = states ? stateSpy : valueSpy;
        QCOMPARE((states ? valueSpy : stateSpy).count(), 0);
        // The loop further down indexes the spy and the stored samples by the length of recorded.
        // A mismatch has to end the test here, and in the size check after the read, before any
        // index runs past the end.
        QCOMPARE(spy.count(), recorded.size());
        QVector<qint64> times;
        QVector<double> stored;
        if (states) {
            for (const KX::StateSample &s : store.states(name)) {
                times.append(s.timestamp);
                stored.append(s.state);
            }
        } else {
            for (const KX::ValueSample &s : store.values(name)) {
                times.append(s.timestamp);
                stored.append(s.value);
            }
        }
        QCOMPARE(stored.size(), recorded.size());
        for (int i = 0; i < recorded.size(); ++i) {
            // The message carries the index of the sample that differs, which QVERIFY alone would
            // not tell.
            QVERIFY2(sameRecorded(stored[i], recorded[i]), qPrintable(QString::number(i)));
            const QList<QVariant> args = spy.at(i);
            QCOMPARE(args.at(0).toString(), name);
            QCOMPARE(args.at(1).toLongLong(), times[i]);
            QVERIFY(sameRecorded(args.at(2).toDouble(), recorded[i]));
            QVERIFY(times[i] >= before && times[i] <= after);
            // Equal neighbours are allowed, as two samples can share a millisecond. The test for i
            // == 0 keeps times[i - 1] from reading before the start.
            QVERIFY(i == 0 || times[i] >= times[i - 1]);
        }
    }

    void emptyNameIsStoredButNotGivenOut_data()
    {
        QTest::addColumn<bool>("states");
        QTest::newRow("state") << true;
        QTest::newRow("value") << false;
    }

    // A sample under the empty name is announced and its series exists (a
    // repeat is no change), but it is not given out and cannot be cleared
    // by name; clearing all series removes it.
    void emptyNameIsStoredButNotGivenOut()
    {
        QFETCH(bool, states);
        LogManager store;
        // The string form is used because pointers to the two signals have different types, as one
        // carries an int and the other a double, and could not be the two arms of one conditional.
        QSignalSpy logged(&store, states ? SIGNAL(stateLogged(QString, qlonglong, int))
                                         : SIGNAL(valueLogged(QString, qlonglong, double)));
        QSignalSpy cleared(&store, states ? SIGNAL(statesCleared(QString)) : SIGNAL(valuesCleared(QString)));
        auto record = [&](int v) { states ? store.state(QString(), v) : store.value(QString(), v); };
        // The first 4 opens the unnamed series and is announced; the second equals the last sample
        // and is not. One signal for two calls shows that the series exists, although reading it
        // returns nothing.
        record(4);
        record(4);
        QCOMPARE(logged.count(), 1);
        QCOMPARE(logged.at(0).at(0).toString(), QString());
        QVERIFY(store.states(QString()).isEmpty());
        QVERIFY(store.values(QString()).isEmpty());
        QCOMPARE(states ? store.clearStates(QString()) : store.clearValues(QString()), false);
        QCOMPARE(cleared.count(), 0);
        // Still one signal: the refused clear left the series and its last sample alone. Had it
        // been removed, this 4 would be a first sample and be announced.
        record(4);
        QCOMPARE(logged.count(), 1);

        // Calling without an argument clears the whole kind, unlike passing an empty name, which
        // was refused above. The next 4 then starts a new series, which brings the count to 2.
        states ? store.clearStates() : store.clearValues();
        record(4);
        QCOMPARE(logged.count(), 2);
    }

    void clearingByName_data()
    {
        QTest::addColumn<bool>("states");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("result");

        // Runs the same five cases for both kinds, ten rows in all; the kind in the row name keeps
        // the names distinct.
        for (bool states : {true, false}) {
            const char *kind = states ? "states" : "values";
            QTest::addRow("%s: a recorded name", kind) << states << "Wagon/1/a" << true;
            QTest::addRow("%s: a name never recorded", kind) << states << "Wagon/1/c" << false;
            // The test records this name in the kind that is not being cleared, so a lookup across
            // both kinds would wrongly return true.
            QTest::addRow("%s: a name of the other kind", kind) << states << "Wagon/1/other" << false;
            QTest::addRow("%s: a prefix of a recorded name", kind) << states << "Wagon/1" << false;
            QTest::addRow("%s: another case", kind) << states << "wagon/1/a" << false;
        }
    }

    // Only the named series goes, announced with its name; the other series
    // and the other kind stay.
    void clearingByName()
    {
        QFETCH(bool, states);
        QFETCH(QString, name);
        QFETCH(bool, result);

        LogManager store;
        // Both names get one sample in both kinds, which leaves three series that must survive
        // when Wagon/1/a is cleared in one kind.
        for (const char *n : {"Wagon/1/a", "Wagon/1/b"}) {
            store.state(QLatin1String(n), 1);
            store.value(QLatin1String(n), 1.0);
        }
        (states ? store.value(QStringLiteral("Wagon/1/other"), 2.0)
                : store.state(QStringLiteral("Wagon/1/other"), 2));
        QSignalSpy statesCleared(&store, &LogManager::statesCleared);
        QSignalSpy valuesCleared(&store, &LogManager::valuesCleared);

        QCOMPARE(states ? store.clearStates(name) : store.clearValues(name), result);
        QSignalSpy &spy = states ? statesCleared : valuesCleared;
        QCOMPARE(spy.count(), result ? 1 : 0);
        if (result)
            QCOMPARE(spy.at(0).at(0).toString(), name);
        QCOMPARE((states ? valuesCleared : statesCleared).count(), 0);
        // Checked for the refused names too: clearing by the prefix Wagon/1 or by wagon/1/a must
        // leave the one sample of Wagon/1/a in place.
        const int aLeft = states ? store.states(QStringLiteral("Wagon/1/a")).size()
                                 : store.values(QStringLiteral("Wagon/1/a")).size();
        QCOMPARE(aLeft, result ? 0 : 1);
        QCOMPARE(store.states(QStringLiteral("Wagon/1/b")).size(), 1);
        QCOMPARE(store.values(QStringLiteral("Wagon/1/b")).size(), 1);
        QCOMPARE(states ? store.values(QStringLiteral("Wagon/1/a")).size()
                        : store.states(QStringLiteral("Wagon/1/a")).size(),
                 1);
        // A cleared name starts a new series: its next sample is a change.
        if (result) {
            // The value is the same 1 as before the clear. If the store still remembered the old
            // last sample, this would count as unchanged and the size would be 0.
            states ? store.state(name, 1) : store.value(name, 1.0);
            QCOMPARE(states ? store.states(name).size() : store.values(name).size(), 1);
        }
    }

    // The clear operations without a name announce themselves even on an
    // empty store, with an empty name, also to the signal's form without
    // argument; clear runs messages, states, values in this order and keeps
    // the meta information.
    void clearingAll()
    {
        LogManager store;
        QStringList order;
        // The lambdas append to one list, which shows the order across different signals; separate
        // spies would give counts but no order between them. The name is appended so that an empty
        // one shows as a bare "states:".
        connect(&store, &LogManager::messagesCleared, this, [&] { order << QStringLiteral("messages"); });
        connect(&store, &LogManager::statesCleared, this,
                [&](const QString &name) { order << QStringLiteral("states:") + name; });
        connect(&store, &LogManager::valuesCleared, this,
                [&](const QString &name) { order << QStringLiteral("values:") + name; });
        m_clearsWithoutArgument = 0;
        // String-based connections are resolved at run time. If the signature did not exist,
        // connect would return an invalid connection and the test would stop here instead of
        // failing later on a count.
        QVERIFY(connect(&store, SIGNAL(statesCleared()), this, SLOT(countClearWithoutArgument())));
        QVERIFY(connect(&store, SIGNAL(valuesCleared()), this, SLOT(countClearWithoutArgument())));

        store.clearStates();
        store.clearValues();
        store.clearMessages();
        QCOMPARE(order, (QStringList{"states:", "values:", "messages"}));
        // One call from clearStates and one from clearValues, both on a store that held nothing.
        QCOMPARE(m_clearsWithoutArgument, 2);

        store.message(LogLevel::Error, QStringLiteral("text"), QStringLiteral("ServerConnection"));
        store.state(QStringLiteral("s"), 1);
        store.value(QStringLiteral("v"), 1.0);
        QVERIFY(store.setMetaInfo(metaInfo(QStringLiteral("Wagon/%1/status"), QStringLiteral("Status"))));
        // Attached after the registration, so that signal is not counted and the 0 at the end
        // speaks for clear alone.
        QSignalSpy metaChanged(&store, &LogManager::metaInfoChanged);
        // Drops what the single clear calls above left in the list, so the next comparison sees
        // just the signals of clear.
        order.clear();
        store.clear();
        QCOMPARE(order, (QStringList{"messages", "states:", "values:"}));
        QVERIFY(store.messages().isEmpty());
        QVERIFY(store.states(QStringLiteral("s")).isEmpty());
        QVERIFY(store.values(QStringLiteral("v")).isEmpty());
        QCOMPARE(store.metaInfo(QStringLiteral("Wagon/%1/status")).name, QStringLiteral("Status"));
        // The path tree is checked apart from the entry, since clear could keep one and lose the
        // other.
        QCOMPARE(store.metaInfoPathItem(QStringLiteral("Wagon/%1")).children.keys(),
                 QStringList{QStringLiteral("status")});
        QCOMPARE(metaChanged.count(), 0);
    }

    // Messages are kept with their level, text and category and the time of
    // their arrival, in arrival order.
    void messagesInArrivalOrder()
    {
        LogManager store;
        QSignalSpy logged(&store, &LogManager::messageLogged);
        const qint64 before = logTestNow();
        store.message(LogLevel::Info, QStringLiteral("Successfully registered client %1").arg(1),
                      QStringLiteral("ServerConnection"));
        // An empty text with an empty category is still a message: it takes its place in the order
        // and is announced like the others.
        store.message(LogLevel::Error, QString(), QString());
        store.message(LogLevel::Warning, QStringLiteral("Problem"), QStringLiteral("ServerConnection"));
        const qint64 after = logTestNow();

        const QVector<KX::LogEntry> messages = store.messages();
        QCOMPARE(messages.size(), 3);
        QCOMPARE(logged.count(), 3);
        const LogLevel levels[] = {LogLevel::Info, LogLevel::Error, LogLevel::Warning};
        const QString texts[] = {QStringLiteral("Successfully registered client 1"), QString(),
                                 QStringLiteral("Problem")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(messages[i].level, levels[i]);
            QCOMPARE(messages[i].message, texts[i]);
            QVERIFY(messages[i].timestamp >= before && messages[i].timestamp <= after);
            QVERIFY(i == 0 || messages[i].timestamp >= messages[i - 1].timestamp);
            // The signal carries time, level, text and category in this order, and its time must
            // be the stored one, not a second reading of the clock.
            QCOMPARE(logged.at(i).at(0).toLongLong(), messages[i].timestamp);
            QCOMPARE(logged.at(i).at(1).value<LogLevel>(), levels[i]);
            QCOMPARE(logged.at(i).at(2).toString(), texts[i]);
            QCOMPARE(logged.at(i).at(3).toString(), messages[i].category);
        }
        // Pins the numbers behind the names, so that inserting or reordering a level fails here
        // and not in code that relies on the numeric value.
        QCOMPARE(int(LogLevel::Info), 0);
        QCOMPARE(int(LogLevel::Warning), 1);
        QCOMPARE(int(LogLevel::Error), 2);
    }

    void retention_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("limit");
        // The cast hands the stream operator a temporary of exactly the column's type, whatever
        // way the constant is declared.
        QTest::newRow("messages") << "message" << int(LogManager::maxMessages);
        QTest::newRow("state series") << "state" << int(LogManager::maxSamplesPerSeries);
        QTest::newRow("value series") << "value" << int(LogManager::maxSamplesPerSeries);
    }

    // One record past the limit drops the oldest; every record is still
    // announced, the rest stay in arrival order, and a series whose oldest
    // samples went still tests changes against its last sample. Another
    // series keeps its own samples.
    void retention()
    {
        QFETCH(QString, kind);
        QFETCH(int, limit);

        LogManager store;
        const QString name = QStringLiteral("Wagon/1/status");
        int announced = 0;
        connect(&store, &LogManager::messageLogged, this, [&] { ++announced; });
        connect(&store, &LogManager::stateLogged, this, [&] { ++announced; });
        connect(&store, &LogManager::valueLogged, this, [&] { ++announced; });
        // Writes the running number into the record in a form that kept can turn back: as text, as
        // the state, or plus 0.5 for values, so 7 becomes 7.5. The checks below can then work on
        // plain numbers for all three kinds.
        auto record = [&](int i) {
            if (kind == QLatin1String("message"))
                store.message(LogLevel::Info, QString::number(i), QStringLiteral("c"));
            else if (kind == QLatin1String("state"))
                store.state(name, i);
            else
                store.value(name, i + 0.5);
        };
        // Reads the store afresh on each call and undoes the encoding of record, oldest entry
        // first.
        auto kept = [&] {
            QVector<double> out;
            if (kind == QLatin1String("message")) {
                for (const KX::LogEntry &e : store.messages())
                    out.append(e.message.toDouble());
            } else if (kind == QLatin1String("state")) {
                for (const KX::StateSample &s : store.states(name))
                    out.append(s.state);
            } else {
                for (const KX::ValueSample &s : store.values(name))
                    out.append(s.value - 0.5);
            }
            return out;
        };
        store.state(QStringLiteral("other"), 7);
        store.value(QStringLiteral("other"), 7.0);
        // The two samples of the series "other" were announced too; resetting here makes the count
        // equal the number of record calls under test.
        announced = 0;

        // Fills exactly to the limit. Nothing may be dropped yet, so the oldest entry is still 1.
        for (int i = 1; i <= limit; ++i)
            record(i);
        QVector<double> samples = kept();
        QCOMPARE(samples.size(), limit);
        QCOMPARE(samples.first(), 1.0);

        record(limit + 1);
        samples = kept();
        QCOMPARE(samples.size(), limit);
        QCOMPARE(samples.first(), 2.0);
        QCOMPARE(samples.last(), double(limit + 1));
        // Steps of exactly 1 show that no entry in the middle was lost or moved when the oldest
        // went.
        for (int i = 1; i < samples.size(); ++i)
            QCOMPARE(samples[i], samples[i - 1] + 1);
        QCOMPARE(announced, limit + 1);

        // Goes on for more than another full limit, so that everything from the first fill is
        // displaced. With a limit of 10, for example, the last record is 25 and 16 to 25 remain,
        // which is limit + 6 to 2 * limit + 5.
        for (int i = limit + 2; i <= 2 * limit + 5; ++i)
            record(i);
        samples = kept();
        QCOMPARE(samples.size(), limit);
        QCOMPARE(samples.first(), double(limit + 6));
        QCOMPARE(samples.last(), double(2 * limit + 5));
        // Messages are left out because a repeated message is recorded again. For a series,
        // repeating the last number announces nothing; 1 was dropped long ago and differs from the
        // last sample, so it is recorded as new.
        if (kind != QLatin1String("message")) {
            record(2 * limit + 5);
            QCOMPARE(announced, 2 * limit + 5);
            QCOMPARE(kept().last(), double(2 * limit + 5));
            record(1);
            QCOMPARE(kept().last(), 1.0);
        }
        QCOMPARE(store.states(QStringLiteral("other")).size(), 1);
        QCOMPARE(store.values(QStringLiteral("other")).size(), 1);
    }

    void namesPerKindCapped_data()
    {
        QTest::addColumn<bool>("states");
        QTest::newRow("state names") << true;
        QTest::newRow("value names") << false;
    }

    // Past the cap a new name is neither stored nor announced, one debug
    // line says so however many follow, and the names held still record;
    // the other kind has its own cap.
    void namesPerKindCapped()
    {
        QFETCH(bool, states);
        LogManager store;
        auto record = [&](const QString &name, int v) {
            states ? store.state(name, v) : store.value(name, v);
        };
        // Uses up the cap exactly, with one sample under each name. The spy is attached afterwards
        // and therefore starts from zero.
        for (int i = 0; i < LogManager::maxNamesPerKind; ++i)
            record(QStringLiteral("Wagon/1/drive_unit_status/0/axis_status/%1/state").arg(i), 1);
        QSignalSpy logged(&store, states ? SIGNAL(stateLogged(QString, qlonglong, int))
                                         : SIGNAL(valueLogged(QString, qlonglong, double)));

        DebugLines lines;
        // Three refusals under two names. The repeated over/1 with another value shows that a
        // refused name gains no series through a second try.
        record(QStringLiteral("over/1"), 1);
        record(QStringLiteral("over/2"), 2);
        record(QStringLiteral("over/1"), 3);
        QCOMPARE(logged.count(), 0);
        QVERIFY(store.states(QStringLiteral("over/1")).isEmpty());
        QVERIFY(store.values(QStringLiteral("over/1")).isEmpty());
        QCOMPARE(lines.count(QStringLiteral("not recorded")), 1);
        // The single line names the first refused name. The quotes belong to the searched text, as
        // debug output puts them around a QString.
        QVERIFY2(lines.count(QStringLiteral("\"over/1\"")) == 1, qPrintable(DebugLines::lines().join('\n')));

        // One of the names from the filling loop, which holds the sample 1. Recording 2 is a
        // change, so it has two samples although the cap is reached.
        const QString held = QStringLiteral("Wagon/1/drive_unit_status/0/axis_status/5/state");
        record(held, 2);
        QCOMPARE(logged.count(), 1);
        QCOMPARE(states ? store.states(held).size() : store.values(held).size(), 2);
        // The same name that was refused is accepted by the other kind, whose names are counted
        // separately. The spy does not see this sample, as it watches the kind under test.
        states ? store.value(QStringLiteral("over/1"), 1.0) : store.state(QStringLiteral("over/1"), 1);
        QCOMPARE(states ? store.values(QStringLiteral("over/1")).size()
                        : store.states(QStringLiteral("over/1")).size(),
                 1);

        // Clearing by name makes room for one new name.
        QVERIFY(states ? store.clearStates(held) : store.clearValues(held));
        // over/2 was refused above and now takes the place of the cleared name. This is the second
        // signal after the one for the held name, and no further debug line appears.
        record(QStringLiteral("over/2"), 2);
        QCOMPARE(logged.count(), 2);
        QCOMPARE(lines.count(QStringLiteral("not recorded")), 1);
    }

    void metaInfoCatalogue_data()
    {
        QTest::addColumn<QList<MetaInfo>>("registrations");
        QTest::addColumn<QList<bool>>("results");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<QString>("query");
        QTest::addColumn<MetaInfo>("stored");

        const QList<MetaInfo::ParamInfo> wagonId{{0, "Wagon ID", "The ID of the wagon", "wagonID"}};
        const MetaInfo status = metaInfo("Wagon/%1/status", "Status", "The status flags", wagonId);
        QTest::newRow("one entry") << QList<MetaInfo>{status} << QList<bool>{true} << 0 << "Wagon/%1/status"
                                   << status;
        // A refused registration returns false, and the query then gives a default MetaInfo, which
        // is what an absent path gives.
        QTest::newRow("without a name")
            << QList<MetaInfo>{metaInfo("Wagon/%1/status", QString(), "d", wagonId)} << QList<bool>{false}
            << 0 << "Wagon/%1/status" << MetaInfo();
        QTest::newRow("without a path") << QList<MetaInfo>{metaInfo(QString(), "Status")}
                                        << QList<bool>{false} << 0 << QString() << MetaInfo();
        // Has no description and no parameters, unlike the first entry. Comparing the stored entry
        // with it would reveal anything carried over from the one it replaced.
        const MetaInfo second = metaInfo("Wagon/%1/status", "Second");
        QTest::newRow("the same path twice: the second whole")
            << QList<MetaInfo>{status, second} << QList<bool>{true, true} << 1 << "Wagon/%1/status" << second;
        QTest::newRow("two paths") << QList<MetaInfo>{status, metaInfo("Wagon/%1/pressure", "Pressure")}
                                   << QList<bool>{true, true} << 0 << "Wagon/%1/status" << status;
        QTest::newRow("only exactly the path")
            << QList<MetaInfo>{status} << QList<bool>{true} << 0 << "Wagon/%1/status/" << MetaInfo();
        // The %1 in a path is plain text to the lookup; Wagon/7/status is another key, not an
        // instance of Wagon/%1/status.
        QTest::newRow("no wildcard matching")
            << QList<MetaInfo>{status} << QList<bool>{true} << 0 << "Wagon/7/status" << MetaInfo();
    }

    // Entries are stored whole under their exact path; a refused one
    // changes nothing, adds no tree node and announces nothing; the same
    // path again warns once and is announced again.
    void metaInfoCatalogue()
    {
        QFETCH(QList<MetaInfo>, registrations);
        QFETCH(QList<bool>, results);
        QFETCH(int, warnings);
        QFETCH(QString, query);
        QFETCH(MetaInfo, stored);

        LogManager store;
        QSignalSpy changed(&store, &LogManager::metaInfoChanged);
        DebugLines lines;
        for (int i = 0; i < registrations.size(); ++i)
            QCOMPARE(store.setMetaInfo(registrations[i]), results[i]);
        // One signal per accepted registration, an overwriting one included: the row with the same
        // path twice expects two.
        QCOMPARE(changed.count(), int(results.count(true)));
        QCOMPARE(lines.count(QStringLiteral("Warning: overwriting meta-data for \"Wagon/%1/status\"")),
                 warnings);
        QCOMPARE(store.metaInfo(query), stored);
        // Applies to the rows in which everything was refused. An empty name means that the lookup
        // found no Wagon node.
        if (!results.contains(true))
            QVERIFY(store.metaInfoPathItem(QStringLiteral("Wagon")).name.isEmpty());
        // Absent paths share one empty entry.
        QCOMPARE(&store.metaInfo(QStringLiteral("no/such")), &store.metaInfo(QStringLiteral("other")));
    }

    // Clearing the catalogue empties the entries and the tree, announced
    // only when there was an entry.
    void clearMetaInfo()
    {
        LogManager store;
        QSignalSpy changed(&store, &LogManager::metaInfoChanged);
        store.clearMetaInfo();
        QCOMPARE(changed.count(), 0);
        // Gives the store a path without registering an entry. The clear that follows must stay
        // silent and leave no Wagon node behind.
        store.checkMetaInfoPath(QStringLiteral("Wagon/"));
        store.clearMetaInfo();
        QCOMPARE(changed.count(), 0);
        QVERIFY(store.metaInfoPathItem(QStringLiteral("Wagon")).name.isEmpty());

        QVERIFY(store.setMetaInfo(metaInfo(QStringLiteral("Wagon/"), QStringLiteral("Wagon"))));
        QCOMPARE(changed.count(), 1);
        store.clearMetaInfo();
        QCOMPARE(changed.count(), 2);
        QCOMPARE(store.metaInfo(QStringLiteral("Wagon/")), MetaInfo());
        QVERIFY(store.metaInfoPathItem(QStringLiteral("Wagon")).name.isEmpty());
        // The catalogue is empty again, so the count stays at 2: one signal from the registration
        // and one from the clear before.
        store.clearMetaInfo();
        QCOMPARE(changed.count(), 2);
    }

    void pathTree_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentPath");
        QTest::addColumn<QStringList>("children");

        // One registered path makes three nodes, ServerConnection, %1 and status; the rows query
        // these and paths close to them.
        const QStringList server{"ServerConnection/%1/status"};
        QTest::newRow("a node under the root") << server << "ServerConnection" << true << "ServerConnection"
                                               << "" << QStringList{"%1"};
        QTest::newRow("a middle node") << server << "ServerConnection/%1" << true << "%1"
                                       << "ServerConnection" << QStringList{"status"};
        QTest::newRow("a leaf") << server << "ServerConnection/%1/status" << true << "status"
                                << "ServerConnection/%1" << QStringList();
        QTest::newRow("another second component") << server << "ServerConnection/7" << false << ""
                                                  << "" << QStringList();
        QTest::newRow("below a leaf") << server << "ServerConnection/%1/status/x" << false << ""
                                      << "" << QStringList();
        QTest::newRow("another case") << server << "serverconnection" << false << ""
                                      << "" << QStringList();
        // The empty path yields the shared empty node, not the root with its children.
        QTest::newRow("the empty path") << server << "" << false << ""
                                        << "" << QStringList();

        // Splitting at the slash gives "Wagon" and an empty component, and the empty one becomes a
        // child under the key "".
        const QStringList category{"Wagon/"};
        QTest::newRow("a trailing slash adds an empty child") << category << "Wagon" << true << "Wagon"
                                                              << "" << QStringList{""};
        // This node is found although its name is empty, so the name alone cannot tell found from
        // unknown; here the parent path "Wagon" does.
        QTest::newRow("the empty child") << category << "Wagon/" << true << ""
                                         << "Wagon" << QStringList();

        const QStringList wagon{"Wagon/", "Wagon/%1/actual_position/", "Wagon/%1/actual_position/x",
                                "Wagon/%1/status", "Wagon/%1/drive_unit_status/%2/axis_status/%3/state"};
        // The expected children are in alphabetical order, not in order of registration: status is
        // registered before drive_unit_status but listed after it.
        QTest::newRow("shared nodes, children in order")
            << wagon << "Wagon/%1" << true << "%1"
            << "Wagon" << QStringList{"actual_position", "drive_unit_status", "status"};
        QTest::newRow("a group's empty child beside a name")
            << wagon << "Wagon/%1/actual_position" << true << "actual_position"
            << "Wagon/%1" << QStringList{"", "x"};
        QTest::newRow("a deep node") << wagon << "Wagon/%1/drive_unit_status/%2/axis_status/%3" << true
                                     << "%3"
                                     << "Wagon/%1/drive_unit_status/%2/axis_status" << QStringList{"state"};
        // The components are an empty one and "a". The parent's whole path is empty, so parentPath
        // looks the same as for a node directly under the root.
        QTest::newRow("a leading slash") << QStringList{"/a"} << "/a" << true << "a"
                                         << "" << QStringList();
        // a//b has the components "a", "" and "b". The query a/ ends at the empty middle node,
        // whose child is b.
        QTest::newRow("two slashes") << QStringList{"a//b"} << "a/" << true << ""
                                     << "a" << QStringList{"b"};
    }

    // The tree keeps every component, empty ones included; an unknown path
    // gives the one shared empty node.
    void pathTree()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, query);
        QFETCH(bool, found);
        QFETCH(QString, name);
        QFETCH(QString, parentPath);
        QFETCH(QStringList, children);

        LogManager store;
        // The entry name N does not matter to the tree; it is there because an entry without a
        // name would be refused.
        for (const QString &path : paths)
            QVERIFY(store.setMetaInfo(metaInfo(path, QStringLiteral("N"))));
        const MetaInfoPathItem &item = store.metaInfoPathItem(query);
        const MetaInfoPathItem &unknown = store.metaInfoPathItem(QStringLiteral("no/such/path"));
        // Compares addresses, not contents: being the same object as the result for an unknown
        // path is what counts as not found.
        QCOMPARE(&item == &unknown, !found);
        QCOMPARE(item.name, name);
        QCOMPARE(item.parentPath, parentPath);
        QCOMPARE(item.children.keys(), children);
        for (const QString &child : children) {
            QCOMPARE(item.children.value(child).name, child);
            // A child's parent path is the full path of the queried node. For Wagon/%1 that is
            // "Wagon" + "/" + "%1"; for a node under the root it is the name alone, without a
            // leading slash. For the query a/ it comes to "a/", as the name is empty.
            QCOMPARE(item.children.value(child).parentPath,
                     parentPath.isEmpty() ? item.name : parentPath + QLatin1Char('/') + item.name);
        }
        QVERIFY(unknown.name.isEmpty() && unknown.parentPath.isEmpty() && unknown.children.isEmpty());
    }
};

// Creates a QCoreApplication without any GUI, which the first test needs for its thread
// comparison. The moc include after it is required because a class with Q_OBJECT is defined in a
// source file.
QTEST_GUILESS_MAIN(LogManagerTest)
#include "tst_logmanager.moc"
