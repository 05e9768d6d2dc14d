// test-display: xvfb
// test-labels: gui
#include <QtTest>

#include "desktop/accessories/calendar.h"
#include "framework/screenshot.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTextCharFormat>
#include <QToolButton>

// Checks the calendar window through its inner QCalendarWidget and the option controls, which are
// found by object name. The tests set a control or a date and then read back the week start, the
// text formats or the shown page, so they cover the path from control to calendar. Renaming a
// control breaks the lookup. The default locale of the program is changed only while one window is
// being built.
class TestCalendar : public QObject
{
    Q_OBJECT

private slots:
    // starts on Monday, weekends red, weekdays black, headers bold, and the
    // range ends at 1900-01-01 and 3000-01-01.
    void calendarDefaults_data()
    {
        // The three locales start their weeks on different days, which shows that the Monday start
        // is the window's own default and not taken from the locale.
        QTest::addColumn<QString>("localeName");
        QTest::newRow("en_US, Sunday first") << "en_US";
        QTest::newRow("de_DE, Monday first") << "de_DE";
        QTest::newRow("ar_EG, Saturday first") << "ar_EG";
    }
    void calendarDefaults()
    {
        QFETCH(QString, localeName);
        // A default-constructed QLocale copies the current default, which is put back below.
        const QLocale before;
        QLocale::setDefault(QLocale(localeName));
        Calendar calendarWindow;
        // Restored right after construction, since a failing QCOMPARE returns from the function
        // and would leave the changed locale to the tests that follow.
        QLocale::setDefault(before);
        calendarWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&calendarWindow));
        QCalendarWidget *calendar = calendarWindow.calendar();
        QCOMPARE(calendarWindow.windowTitle(), QStringLiteral("Calendar"));
        QVERIFY(calendar->isVisible());
        // isVisible() is true only for widgets whose window is shown, so this count depends on the
        // show() above.
        int visibleBoxes = 0;
        for (QGroupBox *box : calendarWindow.findChildren<QGroupBox *>())
            visibleBoxes += box->isVisible() ? 1 : 0;
        QCOMPARE(visibleBoxes, 1);
        QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
        // Qt numbers the days from Monday = 1 to Sunday = 7, so "at least Saturday" picks exactly
        // 6 and 7.
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
            const QColor expected = day >= Qt::Saturday ? QColor(Qt::red) : QColor(Qt::black);
            QCOMPARE(calendar->weekdayTextFormat(Qt::DayOfWeek(day)).foreground().color(), expected);
        }
        QCOMPARE(calendar->headerTextFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(calendar->horizontalHeaderFormat(), QCalendarWidget::ShortDayNames);
        QCOMPARE(calendar->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
        QCOMPARE(calendar->selectionMode(), QCalendarWidget::SingleSelection);
        // The locale list offers the program's locale as the current item.
        auto *localeCombo = calendarWindow.findChild<QComboBox *>(QStringLiteral("localeCombo"));
        QVERIFY(localeCombo);
        QVERIFY(localeCombo->count() > 100);
        const QLocale current = localeCombo->currentData().toLocale();
        // Language and country are compared separately, so other properties of the two QLocale
        // objects cannot make the check fail.
        QCOMPARE(current.language(), QLocale(localeName).language());
        QCOMPARE(current.country(), QLocale(localeName).country());

        // The navigation bar's month buttons stop at the range's ends.
        auto *previous = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_prevmonth"));
        auto *next = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth"));
        QVERIFY(previous && next);
        // Selecting a date also turns the page to its month. One step back would be December 1899,
        // so both year and month must stay.
        calendar->setSelectedDate(QDate(1900, 1, 1));
        previous->click();
        QCOMPARE(calendar->yearShown(), 1900);
        QCOMPARE(calendar->monthShown(), 1);
        // The last valid day is the first of January, so February 3000 is already out of range.
        calendar->setSelectedDate(QDate(3000, 1, 1));
        next->click();
        QCOMPARE(calendar->yearShown(), 3000);
        QCOMPARE(calendar->monthShown(), 1);
        // A date outside is held at the nearer end.
        calendar->setSelectedDate(QDate(1899, 12, 31));
        QCOMPARE(calendar->selectedDate(), QDate(1900, 1, 1));
        // One day past the end comes back as 3000-01-01, as 1899-12-31 came back as 1900-01-01.
        calendar->setSelectedDate(QDate(3000, 1, 2));
        QCOMPARE(calendar->selectedDate(), QDate(3000, 1, 1));
    }

    // A locale chosen in the list moves the week start to that locale's.
    void calendarLocaleMovesWeekStart_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<int>("firstDay");
        QTest::newRow("en_US") << "en_US" << int(Qt::Sunday);
        QTest::newRow("de_DE") << "de_DE" << int(Qt::Monday);
        QTest::newRow("ar_EG") << "ar_EG" << int(Qt::Saturday);
    }
    void calendarLocaleMovesWeekStart()
    {
        QFETCH(QString, localeName);
        QFETCH(int, firstDay);
        Calendar calendarWindow;
        auto *localeCombo = calendarWindow.findChild<QComboBox *>(QStringLiteral("localeCombo"));
        auto *firstDayCombo = calendarWindow.findChild<QComboBox *>(QStringLiteral("firstDayCombo"));
        QVERIFY(localeCombo && firstDayCombo);
        const QLocale wanted(localeName);
        // Checks the row against Qt's own locale data first, so a wrong expectation is not
        // mistaken for an error in the calendar.
        QCOMPARE(wanted.firstDayOfWeek(), Qt::DayOfWeek(firstDay));
        // Stays -1 when no item matches. The loop does not stop at a match, so of several items
        // with the same language and country the last one is used.
        int index = -1;
        for (int i = 0; i < localeCombo->count(); ++i) {
            const QLocale item = localeCombo->itemData(i).toLocale();
            if (item.language() == wanted.language() && item.country() == wanted.country())
                index = i;
        }
        QVERIFY(index >= 0);
        // From a different item, so that the change is a change.
        localeCombo->setCurrentIndex(index == 0 ? 1 : 0);
        // A combo box reports a change only when the index differs, which is why another item was
        // selected just before.
        localeCombo->setCurrentIndex(index);
        // The choice must reach both places: the first-day list, whose items carry the day as an
        // int, and the calendar itself.
        QCOMPARE(firstDayCombo->currentData().toInt(), firstDay);
        QCOMPARE(calendarWindow.calendar()->firstDayOfWeek(), Qt::DayOfWeek(firstDay));
        QCOMPARE(calendarWindow.calendar()->locale().language(), wanted.language());
    }

    // May 2026 begins on a Friday: the first-Friday and May-first options
    // decide the colour of that one day.
    void calendarMayFirst_data()
    {
        QTest::addColumn<bool>("firstFridayBlue");
        QTest::addColumn<bool>("mayFirstRed");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("both off: a weekday") << false << false << QColor(Qt::black);
        QTest::newRow("first Friday only: blue") << true << false << QColor(Qt::blue);
        QTest::newRow("May first only: red") << false << true << QColor(Qt::red);
        // The day is both the first Friday and the first of May; with both options on, May first
        // wins.
        QTest::newRow("both on: red") << true << true << QColor(Qt::red);
    }
    void calendarMayFirst()
    {
        QFETCH(bool, firstFridayBlue);
        QFETCH(bool, mayFirstRed);
        QFETCH(QColor, colour);
        const QDate mayFirst(2026, 5, 1);
        // Guards the premise of all four rows: a first of May that falls on a Friday is also the
        // month's first Friday.
        QCOMPARE(mayFirst.dayOfWeek(), int(Qt::Friday));
        Calendar calendarWindow;
        QCalendarWidget *calendar = calendarWindow.calendar();
        // Turns to May 2026 before the options are set, so the day under test is on the shown page
        // when its colour is decided.
        calendar->setCurrentPage(2026, 5);
        calendarWindow.findChild<QCheckBox *>(QStringLiteral("firstFridayCheckBox"))
            ->setChecked(firstFridayBlue);
        calendarWindow.findChild<QCheckBox *>(QStringLiteral("mayFirstCheckBox"))->setChecked(mayFirstRed);
        // This is the format set for the single date, which is separate from the weekday format
        // that calendarDefaults() reads.
        QCOMPARE(calendar->dateTextFormat(mayFirst).foreground().color(), colour);
        // Off again: the day is back to its weekday's colour.
        calendarWindow.findChild<QCheckBox *>(QStringLiteral("firstFridayCheckBox"))->setChecked(false);
        calendarWindow.findChild<QCheckBox *>(QStringLiteral("mayFirstCheckBox"))->setChecked(false);
        QCOMPARE(calendar->dateTextFormat(mayFirst).foreground().color(), QColor(Qt::black));
    }
    void calendarScreenshot()
    {
        Calendar calendarWindow;
        // A fixed date keeps the picture on the same month whatever day the test runs.
        calendarWindow.calendar()->setSelectedDate(QDate(2026, 5, 14));
        QVERIFY(saveScreenshot(&calendarWindow, QStringLiteral("accessory_calendar")));
    }
};

QTEST_MAIN(TestCalendar)
#include "tst_calendar.moc"
