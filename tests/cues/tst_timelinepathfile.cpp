// test-labels: unit
#include "cues/ui/timelinepathfile.h"

#include <QtTest>

using Sample = TimeLinePathFile::Sample;
using Verdict = TimeLinePathFile::Verdict;
// Test data columns store their values through Qt's meta type system, so these types must be
// declared to it, outside any namespace and before their first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(QVector<TimeLinePathFile::Sample>)
Q_DECLARE_METATYPE(TimeLinePathFile::Verdict)

namespace QTest {
// Lets QCOMPARE print both lists when they differ, for example as "(0,100) (500,200)". It has to
// be declared before the first comparison of this type.
template <> char *toString(const QVector<Sample> &samples)
{
    QStringList parts;
    for (const Sample &s : samples)
        parts << QStringLiteral("(%1,%2)").arg(s.timeMs).arg(s.value);
    // QCOMPARE frees the text with delete[], so it must be a copy on the heap; the UTF-8 bytes
    // themselves are gone after this statement.
    return qstrdup(parts.join(QLatin1Char(' ')).toUtf8().constData());
}
} // namespace QTest

// Tests the parser on bytes in memory and without any user interface. The rows fix three results
// together: the verdict, the samples that could be read, in file order, and the line of the fault.
class TestTimeLinePathFile : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QVector<Sample>>("samples");
        // Counted from 1; 0 means that no line is at fault.
        QTest::addColumn<int>("badLine");

        QTest::newRow("pairs") << QByteArray("0,100\n500,200") << Verdict::Ok
                               << QVector<Sample>{{0, 100}, {500, 200}} << 0;
        QTest::newRow("values alone step 500 ms") << QByteArray("100\n200\n300\n") << Verdict::Ok
                                                  << QVector<Sample>{{0, 100}, {500, 200}, {1000, 300}} << 0;
        // A pair does not use up a step: 7 is the first single value and gets 0 ms, 8 the second
        // and gets 500. The samples are not sorted by time.
        QTest::newRow("steps only on single values")
            << QByteArray("1000,5\n7\n8") << Verdict::Ok << QVector<Sample>{{1000, 5}, {0, 7}, {500, 8}} << 0;
        QTest::newRow("semicolon pair") << QByteArray("0;10") << Verdict::Ok << QVector<Sample>{{0, 10}} << 0;
        QTest::newRow("CRLF, blank lines, final end")
            << QByteArray("\r\n0,1\r\n\r\n\n2000,-3\r\n") << Verdict::Ok
            << QVector<Sample>{{0, 1}, {2000, -3}} << 0;
        QTest::newRow("signs and spaces")
            << QByteArray(" 10 , +20\n-5") << Verdict::Ok << QVector<Sample>{{10, 20}, {0, -5}} << 0;
        // Joined from parts because a QByteArray made from a plain literal would end at the NUL.
        QTest::newRow("text after NUL ignored")
            << QByteArray("0,1\n", 4) + QByteArray(1, '\0') + QByteArray("garbage,x,y") << Verdict::Ok
            << QVector<Sample>{{0, 1}} << 0;
        QTest::newRow("time of 1000 s and more")
            << QByteArray("1234567,9") << Verdict::Ok << QVector<Sample>{{1234567, 9}} << 0;

        // One bad part fails the whole file; parsing goes on, so the good
        // samples are still listed and the steps keep counting.
        QTest::newRow("three semicolon fields")
            << QByteArray("0,1\n0;10;20\n5") << Verdict::BadPart << QVector<Sample>{{0, 1}, {0, 5}} << 2;
        QTest::newRow("three comma fields")
            << QByteArray("0,10,20") << Verdict::BadPart << QVector<Sample>{} << 1;
        // The faulty single value still uses up the step at 0 ms, so 7 gets 500. A faulty line
        // with several fields does not, as the row with three semicolon fields shows.
        QTest::newRow("decimal value")
            << QByteArray("1.5\n7") << Verdict::BadPart << QVector<Sample>{{500, 7}} << 1;
        QTest::newRow("header") << QByteArray("time,value\n0,1") << Verdict::BadPart
                                << QVector<Sample>{{0, 1}} << 1;
        QTest::newRow("empty field") << QByteArray("0,") << Verdict::BadPart << QVector<Sample>{} << 1;
        QTest::newRow("unit after digits")
            << QByteArray("\n\n0,10mm") << Verdict::BadPart << QVector<Sample>{} << 3;
        QTest::newRow("negative time")
            << QByteArray("0,1\n-500,2") << Verdict::BadPart << QVector<Sample>{{0, 1}} << 2;
        // 360000000 ms are exactly 100 hours, one ms more than MaxTimeMs.
        QTest::newRow("time beyond the point clock")
            << QByteArray("360000000,1") << Verdict::BadPart << QVector<Sample>{} << 1;
        // 2147483648 is one more than the largest 32-bit int.
        QTest::newRow("value beyond int")
            << QByteArray("0,2147483648") << Verdict::BadPart << QVector<Sample>{} << 1;

        QTest::newRow("blank lines only")
            << QByteArray("\n\r\n\n") << Verdict::NoValues << QVector<Sample>{} << 0;
    }
    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Verdict, verdict);
        QFETCH(QVector<Sample>, samples);
        QFETCH(int, badLine);
        const TimeLinePathFile::Result result = TimeLinePathFile::parse(bytes);
        QCOMPARE(int(result.verdict), int(verdict));
        QCOMPARE(result.samples, samples);
        QCOMPARE(result.badLine, badLine);
        // Every verdict tested here except Ok must have a message for the user.
        QCOMPARE(TimeLinePathFile::verdictMessage(verdict).isEmpty(), verdict == Verdict::Ok);
    }

    // The limit on values: the last one allowed passes, one more is refused
    // with a message that names the limit.
    void valueLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("at the limit") << TimeLinePathFile::MaxValues << Verdict::Ok;
        QTest::newRow("one more") << TimeLinePathFile::MaxValues + 1 << Verdict::TooManyValues;
    }
    void valueLimit()
    {
        QFETCH(int, count);
        QFETCH(Verdict, verdict);
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += QByteArray::number(i) + '\n';
        const TimeLinePathFile::Result result = TimeLinePathFile::parse(bytes);
        QCOMPARE(int(result.verdict), int(verdict));
        // The value that breaks the limit is still in the samples, so a caller has to go by the
        // verdict and not by the list being filled.
        QCOMPARE(result.samples.size(), count);
        // At the limit the last of 20000 values is at 19999 * 500 = 9999500 ms. The cast comes
        // before the product, so it is computed in 64 bits.
        QCOMPARE(result.samples.last().timeMs, qint64(count - 1) * TimeLinePathFile::StepMs);
        QVERIFY(TimeLinePathFile::verdictMessage(Verdict::TooManyValues).contains(QStringLiteral("20000")));
    }

    void secondsText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0.000";
        QTest::newRow("half second") << qint64(500) << "0.500";
        QTest::newRow("keeps ms past 1000 s") << qint64(1234567) << "1234.567";
        QTest::newRow("one ms") << qint64(1) << "0.001";
        // 99 h 59 min 59.999 s, still written as plain seconds without minutes or hours.
        QTest::newRow("last of the clock") << TimeLinePathFile::MaxTimeMs << "359999.999";
    }
    void secondsText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(TimeLinePathFile::secondsText(ms), text);
    }
};

// Runs with a QCoreApplication only, so the test needs no display and must not create widgets.
QTEST_GUILESS_MAIN(TestTimeLinePathFile)
#include "tst_timelinepathfile.moc"
