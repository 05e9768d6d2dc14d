/*
 * Feeds ConditionReporter sequences of states and checks for which of them changed() returns true,
 * meaning that the caller should write a report. The held state decides: an equal one is silent, a
 * different one is reported, and clear() forgets it so that the same state counts as new. The last
 * test makes the same call from several threads at once.
 */
#include <QtTest>

#include "core/conditionreporter.h"

#include <QThread>

#include <atomic>
#include <vector>

// A lasting condition is reported once, and again only when it changes or
// after it has ended.
class ConditionReporterTest : public QObject
{
    Q_OBJECT
private slots:
    void reportsChangesOnly_data()
    {
        // Steps: a state, or "-" for clear(); the steps reported.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("reported");
        QTest::newRow("repeated") << QStringList{"1", "1", "1"} << "1";
        QTest::newRow("changed and back") << QStringList{"1", "2", "2", "1"} << "1 2 1";
        QTest::newRow("cleared") << QStringList{"1", "-", "1", "1"} << "1 1";
        // The empty string is a state like any other. The reported steps are "", "x" and "", which
        // joined with spaces give " x ".
        QTest::newRow("empty state") << QStringList{"", "", "x", ""} << " x ";
        QTest::newRow("cleared twice") << QStringList{"-", "a", "-", "-", "a"} << "a a";
    }

    void reportsChangesOnly()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, reported);
        ConditionReporter report;
        QStringList written;
        for (const QString &step : steps) {
            if (step == "-") {
                // Read before clear(), whose result must say whether there was anything to end.
                const bool held = report.holds();
                QCOMPARE(report.clear(), held);
                QVERIFY(!report.holds());
            } else {
                if (report.changed(step))
                    written << step;
                QVERIFY(report.holds());
                QCOMPARE(report.state(), step);
            }
        }
        QCOMPARE(written.join(' '), reported);
    }

    // Threads that meet the same condition at once report it once.
    void oneReportAcrossThreads()
    {
        ConditionReporter report;
        std::atomic<int> reports{0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < 8; ++i) {
            // The threads use the reporter and the counter by reference, so both must outlive
            // them.
            threads.emplace_back(QThread::create([&report, &reports] {
                for (int n = 0; n < 1000; ++n) {
                    if (report.changed(QStringLiteral("no server")))
                        ++reports;
                }
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait(60000));
        // Of 8 x 1000 calls with the same text exactly one may return true, so comparing and
        // storing must be one indivisible step.
        QCOMPARE(reports.load(), 1);
    }
};

QTEST_GUILESS_MAIN(ConditionReporterTest)
#include "tst_conditionreporter.moc"
