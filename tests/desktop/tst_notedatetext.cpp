// test-labels: unit
#include <QtTest>

#include "desktop/notes/notedatetext.h"

// A table of modification times is checked against a fixed "now" that is passed in, so the results
// do not depend on the day the test runs.
class TestNoteDateText : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
};

void TestNoteDateText::text_data()
{
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    // Monday 15 January 2024, 3:07 PM.
    const QDateTime now(QDate(2024, 1, 15), QTime(15, 7));
    // Most rows reuse this time of day, so only the calendar distance varies between them.
    const QTime morning(9, 5);
    QTest::newRow("today morning") << QDateTime(now.date(), morning) << now << "9:05 AM";
    QTest::newRow("today now") << now << now << "3:07 PM";
    QTest::newRow("today midnight") << QDateTime(now.date(), QTime(0, 0)) << now << "12:00 AM";
    QTest::newRow("yesterday") << QDateTime(now.date().addDays(-1), morning) << now << "Yesterday";
    // Calendar days, not 24-hour periods.
    QTest::newRow("yesterday a minute ago") << QDateTime(QDate(2024, 1, 14), QTime(23, 59))
                                            << QDateTime(QDate(2024, 1, 15), QTime(0, 0)) << "Yesterday";
    QTest::newRow("two days") << QDateTime(now.date().addDays(-2), morning) << now << "Saturday";
    QTest::newRow("three days") << QDateTime(now.date().addDays(-3), morning) << now << "Friday";
    // Weekday names reach back from two to seven days. Seven days before this Monday is again
    // "Monday", and from eight days on the short date takes over.
    QTest::newRow("seven days") << QDateTime(now.date().addDays(-7), morning) << now << "Monday";
    QTest::newRow("eight days") << QDateTime(now.date().addDays(-8), morning) << now << "1/7/24";
    QTest::newRow("ten days") << QDateTime(now.date().addDays(-10), morning) << now << "1/5/24";
    // Dates in the future have no wording of their own: even the next day is shown as a short
    // date.
    QTest::newRow("tomorrow") << QDateTime(now.date().addDays(1), morning) << now << "1/16/24";
    QTest::newRow("next year") << QDateTime(QDate(2025, 11, 30), morning) << now << "11/30/25";
}

void TestNoteDateText::text()
{
    QFETCH(QDateTime, modified);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    // The system locale does not matter.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // With German as the default locale, "Yesterday", "Saturday" and "9:05 AM" can only match if
    // the text is formatted in English regardless of the default.
    QCOMPARE(NoteDateText::text(modified, now), expected);
}

QTEST_GUILESS_MAIN(TestNoteDateText)
#include "tst_notedatetext.moc"
