// test-display: xvfb
// test-labels: gui
#include <QtTest>

#include "desktop/accessories/clocklcddisplay.h"
#include "desktop/accessories/digitalclock.h"
#include "desktop/accessories/stopwatch.h"
#include "framework/screenshot.h"

#include <QPushButton>
#include <QTimer>

namespace {
// Returns the first button with exactly this text, or null when there is none, so callers must
// check the result before they use it.
QPushButton *buttonOf(QWidget *widget, const QString &text)
{
    for (QPushButton *button : widget->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Whether any timer of a widget runs (an idle accessory keeps none).
bool anyTimerActive(QWidget *widget)
{
    // Finds only QTimer objects below the widget in the object tree; a timer kept elsewhere would
    // not be counted.
    for (QTimer *timer : widget->findChildren<QTimer *>()) {
        if (timer->isActive())
            return true;
    }
    return false;
}

// A base date-time on a known day; the tests move a copy of it.
QDateTime clockBase()
{
    return QDateTime(QDate(2026, 5, 1), QTime(14, 5, 0));
}
} // namespace

// Replaces the clocks of both widgets with functions that return a chosen time, so elapsed time is
// exact and long runs need no real waiting. Real time matters only for the refresh timer, which is
// why running displays are polled.
class TestClockStopWatch : public QObject
{
    Q_OBJECT

private slots:
    // The colon blinks: shown on odd seconds, a blank on even ones.
    void clockColon_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("odd second") << QTime(14, 5, 7) << "14:05";
        // The blank takes the colon's place, so the text keeps its five characters.
        QTest::newRow("even second") << QTime(14, 5, 8) << "14 05";
        QTest::newRow("second zero") << QTime(9, 30, 0) << "09 30";
        QTest::newRow("last second of the day") << QTime(23, 59, 59) << "23:59";
    }
    void clockColon()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        DigitalClock clock;
        // The lambda copies the time, so the clock stands still at that second and the colon
        // cannot change between the two reads.
        clock.display()->setClock([time] { return QDateTime(QDate(2026, 1, 2), time); });
        QCOMPARE(clock.display()->shownText(), text);
        QCOMPARE(clock.display()->segmentStyle(), QLCDNumber::Filled);
        QVERIFY(clock.minimumWidth() >= 216);
        QVERIFY(clock.windowTitle().isEmpty());
    }
    void clockScreenshot()
    {
        DigitalClock clock;
        clock.display()->setClock([] { return QDateTime(QDate(2026, 1, 2), QTime(14, 5, 7)); });
        QVERIFY(saveScreenshot(&clock, QStringLiteral("accessory_digitalclock")));
    }

    // Runs, pauses and stops against a clock the test moves; the refresh
    // timer runs only while the stopwatch runs.
    void stopWatchRuns()
    {
        QDateTime now = clockBase();
        StopWatch watch;
        // Captured by reference: assigning to "now" moves the stopwatch's time. The variable is
        // declared before the watch and so outlives it.
        watch.setClock([&now] { return now; });
        watch.show();
        QPushButton *start = buttonOf(&watch, QStringLiteral("Start"));
        QPushButton *pause = buttonOf(&watch, QStringLiteral("Pause"));
        QPushButton *stop = buttonOf(&watch, QStringLiteral("Stop"));
        QVERIFY(start && pause && stop);
        QCOMPARE(watch.windowTitle(), QStringLiteral("StopWatch"));
        QCOMPARE(watch.shownText(), QStringLiteral("00:00:00.000"));
        QVERIFY(start->isEnabled() && !pause->isEnabled() && !stop->isEnabled());
        QVERIFY(!anyTimerActive(&watch));

        start->click();
        QVERIFY(!start->isEnabled() && pause->isEnabled() && stop->isEnabled());
        QVERIFY(anyTimerActive(&watch));
        now = now.addMSecs(1500);
        pause->click();
        // No wait is needed, as pausing has to take the time at the click and not leave the text
        // of the last refresh.
        QCOMPARE(watch.shownText(), QStringLiteral("00:00:01.500"));
        QVERIFY(start->isEnabled() && !pause->isEnabled() && stop->isEnabled());
        QVERIFY(!anyTimerActive(&watch));
        // A paused stopwatch does not count on.
        now = now.addSecs(30);
        // Runs the event loop, so a refresh timer left active would have the chance to change the
        // text.
        QTest::qWait(50);
        QCOMPARE(watch.shownText(), QStringLiteral("00:00:01.500"));

        start->click();
        now = now.addMSecs(1000);
        // The run goes on from the paused value: 1.5 s + 1 s = 2.5 s, with the 30 s of pause left
        // out. The text follows at the next refresh, hence the polling.
        QTRY_COMPARE_WITH_TIMEOUT(watch.shownText(), QStringLiteral("00:00:02.500"), 10000);

        now = now.addMSecs(700);
        stop->click();
        QVERIFY(start->isEnabled() && !pause->isEnabled() && !stop->isEnabled());
        QVERIFY(!anyTimerActive(&watch));
        // The text at the stop is kept for comparison, since the point here is that it no longer
        // changes.
        const QString kept = watch.shownText();
        now = now.addSecs(5);
        QTest::qWait(50);
        QCOMPARE(watch.shownText(), kept);

        start->click();
        // After a stop, Start begins again from zero, while after a pause it continues.
        QTRY_COMPARE_WITH_TIMEOUT(watch.shownText(), QStringLiteral("00:00:00.000"), 10000);
        now = now.addMSecs(250);
        QTRY_COMPARE_WITH_TIMEOUT(watch.shownText(), QStringLiteral("00:00:00.250"), 10000);
        QVERIFY(saveScreenshot(&watch, QStringLiteral("accessory_stopwatch")));
    }

    // Long runs: the hour field is not limited to 24 nor to 2 digits.
    void stopWatchLongRuns_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        // 3723004 ms is 1 h (3600000) + 2 min (120000) + 3 s (3000) + 4 ms, so each field gets a
        // different number and a swap would show.
        QTest::newRow("one of each field") << qint64(3723004) << "01:02:03.004";
        QTest::newRow("ten hours") << qint64(36000000) << "10:00:00.000";
        // 59999 ms fills the last two fields as 59.999, and the hours stay at 25 instead of
        // wrapping to 01.
        QTest::newRow("past a day") << qint64(25 * 3600000LL + 59 * 60000 + 59999) << "25:59:59.999";
        QTest::newRow("100 hours") << qint64(360000000) << "100:00:00.000";
    }
    void stopWatchLongRuns()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QDateTime now = clockBase();
        StopWatch watch;
        watch.setClock([&now] { return now; });
        // Started before the clock moves, so the base time is the start and the whole jump counts
        // as elapsed.
        watch.start();
        now = now.addMSecs(milliseconds);
        QTRY_COMPARE_WITH_TIMEOUT(watch.shownText(), text, 10000);
    }
};

QTEST_MAIN(TestClockStopWatch)
#include "tst_clockstopwatch.moc"
