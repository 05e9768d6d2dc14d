// test-labels: unit
#include <QtTest>

#include "desktop/notes/notetext.h"

// Checks the two text helpers of the notes window: the title taken from a note's text and the date
// line of the editor. Each test is a pair, where the _data function fills a table and Qt Test runs
// the other function once per row, fetching the columns by name.
class TestNoteText : public QObject
{
    Q_OBJECT

private slots:
    void titleFromText_data();
    void titleFromText();
    void editorDateText_data();
    void editorDateText();
};

void TestNoteText::titleFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    const QString longLine = QString(100, QLatin1Char('x'));
    QTest::newRow("empty") << ""
                           << "New Note";
    QTest::newRow("blank") << " \n\t \n  "
                           << "New Note";
    QTest::newRow("first line") << "Fly cue 12\nslow at 3 m"
                                << "Fly cue 12";
    QTest::newRow("leading empty lines") << "\n\n   \n  Fly cue 12  \nrest"
                                         << "Fly cue 12";
    QTest::newRow("line end with carriage return") << "Fly cue 12\r\nrest"
                                                   << "Fly cue 12";
    // Titles are cut at 80 characters: 100 go in and 80 come out, while the next row, exactly 80
    // long, comes back whole.
    QTest::newRow("100 characters") << longLine + "\nrest" << QString(80, QLatin1Char('x'));
    QTest::newRow("80 characters") << QString(80, QLatin1Char('y')) << QString(80, QLatin1Char('y'));
}

void TestNoteText::titleFromText()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QCOMPARE(NoteText::titleFromText(text), title);
}

void TestNoteText::editorDateText_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("text");
    // Seconds are dropped, not rounded: 21:07:33.999 stays 9:07 PM.
    QTest::newRow("evening") << QDateTime(QDate(2024, 3, 5), QTime(21, 7, 33, 999))
                             << "March 5, 2024, 9:07 PM";
    // On the 12-hour clock hour 0 is written 12 AM and hour 12 is 12 PM.
    QTest::newRow("midnight") << QDateTime(QDate(2024, 1, 1), QTime(0, 0)) << "January 1, 2024, 12:00 AM";
    QTest::newRow("noon") << QDateTime(QDate(2023, 12, 31), QTime(12, 59, 59))
                          << "December 31, 2023, 12:59 PM";
}

void TestNoteText::editorDateText()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, text);
    // The system locale does not matter.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(NoteText::editorDateText(dateTime), text);
}

// Strings and dates need no GUI application.
QTEST_GUILESS_MAIN(TestNoteText)
#include "tst_notetext.moc"
