/*
 * Checks how a measurement log collects named records through chained calls, turns them into line
 * protocol text for the server and lets them go again. A record starts with its name, and the
 * calls after it add tags, fields and a time to the newest one. Making the text either removes the
 * records it covers or marks them as sent, and a later call drops the marked ones once delivery is
 * confirmed. The cases cover the text format, the values that cannot be written, copying between
 * logs, and the byte cap that splits a long log into batches. Each case builds its own logs, so
 * none depends on another having run.
 */
#include <QtTest>

#include <QDateTime>

#include "core/measurementlog.h"

#include <cmath>
#include <limits>

// Qt Test pairs a slot with the one of the same name ending in _data: that one fills a table, and
// the test then runs once for each row.
class MeasurementLogTest : public QObject
{
    Q_OBJECT
private slots:
    void builderIgnoresWhatCannotApply();
    void lineLayout();
    void escape_data();
    void escape();
    void fieldValueText_data();
    void fieldValueText();
    void unwritableIsLeftOut();
    void timeStamps();
    void appendCopies();
    void byteCapAndSentMarks_data();
    void byteCapAndSentMarks();
    void removeSentKeepsNewOnes();
};

void MeasurementLogTest::builderIgnoresWhatCannotApply()
{
    MeasurementLog log;
    // No measurement has been started, so there is no current record to take these values. The
    // chain has to run through without creating one.
    log.tag("k", "v").field("f", 1).value(2.0).setTime(5).timeNow();
    QCOMPARE(log.count(), 0);
    QCOMPARE(log.lastName(), QString());
    QVERIFY(log.toLineProtocol(false).isEmpty());

    // The tag without a value, the tag without a key and the field without a key are dropped on
    // entry, so one tag is left. The invalid value under "bad" is still stored, as it is sorted
    // out when the text is made.
    log.measurement("Probe").tag("k", "").tag("", "v").field("", 1).field("bad", QVariant()).tag("k", "v");
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.lastName(), QStringLiteral("Probe"));
    const MeasurementLog::Measurement &m = log.at(0);
    QCOMPARE(m.tags.size(), 1);
    QCOMPARE(m.fields.size(), 1); // the invalid value is stored, not written
    QVERIFY(!m.sent);
}

void MeasurementLogTest::lineLayout()
{
    MeasurementLog log;
    // Tags come before fields whatever the order they were added in; keys may repeat.
    log.measurement("Uptime")
        .field("Total", qint64(7200))
        .tag("Name", "Stage Left")
        .field("Session", qint64(3600))
        .setTime(1000);
    // This record and the next are identical on purpose: neither equal records nor the repeated
    // key "Name" may be merged.
    log.measurement("Indicator")
        .tag("Name", "Load")
        .tag("Name", "Again")
        .tag("Unit", "kg")
        .value(0.5)
        .setTime(1700000000000000000);
    log.measurement("Indicator")
        .tag("Name", "Load")
        .tag("Name", "Again")
        .tag("Unit", "kg")
        .value(0.5)
        .setTime(1700000000000000000);
    // Puts a blank in a name, a comma in a tag value, quotes in a string field and a time before
    // the epoch into one record, so each place shows its own escaping.
    log.measurement("Show Info")
        .tag("Show", "Opening, Act 1")
        .field("Devices", 12)
        .field("Ready", true)
        .field("Title", QStringLiteral("say \"hi\""))
        .setTime(-5);

    // Records come out in the order they were added, one per line. Integers carry no type suffix,
    // and value() writes a field called "value".
    QCOMPARE(log.toLineProtocol(false),
             QByteArray("Uptime,Name=Stage\\ Left Total=7200,Session=3600 1000\n"
                        "Indicator,Name=Load,Name=Again,Unit=kg value=0.5 "
                        "1700000000000000000\n"
                        "Indicator,Name=Load,Name=Again,Unit=kg value=0.5 "
                        "1700000000000000000\n"
                        "Show\\ Info,Show=Opening\\,\\ Act\\ 1 Devices=12,Ready=true,"
                        "Title=\"say \\\"hi\\\"\" -5\n"));
    // Without removal the measurements stay, marked.
    QCOMPARE(log.count(), 4);
    for (int i = 0; i < log.count(); ++i)
        QVERIFY(log.at(i).sent);

    MeasurementLog utf8;
    // Text outside ASCII goes out as UTF-8 bytes in the name, the tag and the string field alike.
    // Passing true takes the written record out of the log at once, without a sent mark to
    // confirm.
    utf8.measurement("Ü").tag("Name", "Bühne").field("Wert", QStringLiteral("größer")).setTime(1);
    QCOMPARE(utf8.toLineProtocol(true), QStringLiteral("Ü,Name=Bühne Wert=\"größer\" 1\n").toUtf8());
    QCOMPARE(utf8.count(), 0);
}

void MeasurementLogTest::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("blank comma equals") << "a b,c=d"
                                        << "a\\ b\\,c\\=d";
    // InfluxDB keeps a double quote in names and tags as it stands.
    QTest::newRow("double quote") << "say \"x\""
                                  << "say\\ \"x\"";
    QTest::newRow("plain") << "Stage_Left-1"
                           << "Stage_Left-1";
    QTest::newRow("inner backslash left") << "C:\\shows\\a"
                                          << "C:\\shows\\a";
    // A backslash that ends the text would swallow the separator after it,
    // and none reads back as one: left out.
    QTest::newRow("trailing backslash") << "dir\\"
                                        << "dir";
    // The whole run at the end goes, not just the last backslash, so the result can be empty.
    QTest::newRow("backslashes only") << "\\\\"
                                      << "";
    // The server reads a backslash before an escaped separator as itself.
    QTest::newRow("backslash before blank") << "a\\ b"
                                            << "a\\\\ b";
    // Two backslashes in the text stay as they are and the comma adds its own, which makes three
    // in front of it.
    QTest::newRow("backslash run before comma") << "a\\\\,b"
                                                << "a\\\\\\,b";
    // A raw line break would end the record early, so each one becomes a backslash and a letter.
    // The result ends in that letter, so the rule for a trailing backslash does not touch it.
    QTest::newRow("line breaks") << "one\ntwo\r\n"
                                 << "one\\ntwo\\r\\n";
}

void MeasurementLogTest::escape()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(MeasurementLog::escape(text), escaped);
}

void MeasurementLogTest::fieldValueText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("true") << QVariant(true) << "true";
    QTest::newRow("false") << QVariant(false) << "false";
    QTest::newRow("int") << QVariant(-42) << "-42";
    QTest::newRow("uint") << QVariant(4000000000u) << "4000000000";
    // Whole numbers must keep all their digits. Through the format used for doubles this one would
    // come out as -9e+18.
    QTest::newRow("int64") << QVariant(qint64(-9000000000000000000)) << "-9000000000000000000";
    QTest::newRow("uint64") << QVariant(quint64(18000000000000000000ull)) << "18000000000000000000";
    QTest::newRow("double half") << QVariant(0.5) << "0.5";
    QTest::newRow("double whole") << QVariant(3.0) << "3";
    // Doubles are written with six significant digits, so 1234567 loses its last one.
    QTest::newRow("double exponent") << QVariant(1234567.0) << "1.23457e+06";
    QTest::newRow("double small") << QVariant(0.00001) << "1e-05";
    QTest::newRow("double negative") << QVariant(-2.5e-7) << "-2.5e-07";
    // An empty string is a real value and is written as two quotes. An empty result, as in the
    // rows below, means there is nothing to write.
    QTest::newRow("empty string") << QVariant(QString("")) << "\"\"";
    // Line breaks stand as they are inside the quotes.
    QTest::newRow("string escapes") << QVariant(QString("a \"b\" c:\\d\ne")) << "\"a \\\"b\\\" c:\\\\d\ne\"";
    QTest::newRow("invalid") << QVariant() << "";
    QTest::newRow("other type") << QVariant(QDateTime::fromMSecsSinceEpoch(0)) << "";
    QTest::newRow("byte array") << QVariant(QByteArray("x")) << "";
    QTest::newRow("nan") << QVariant(std::numeric_limits<double>::quiet_NaN()) << "";
    QTest::newRow("infinity") << QVariant(-std::numeric_limits<double>::infinity()) << "";
}

void MeasurementLogTest::fieldValueText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(MeasurementLog::fieldValueText(value), text);
}

void MeasurementLogTest::unwritableIsLeftOut()
{
    // A line without fields, or with "nan" as a number, makes the server
    // refuse the whole batch: such measurements and fields are left out.
    MeasurementLog log;
    log.measurement("Good").field("a", 1).setTime(1);
    log.measurement("Probe").tag("k", "v").field("none", QVariant()).setTime(1000);
    // A bad field costs the record just that field: "Mixed" still goes out with ok=2. "Broken" has
    // no other field, so it is left out as a whole, after one warning for the field and one for
    // the measurement.
    log.measurement("Mixed").field("nan", std::nan("")).field("ok", 2).setTime(2);
    log.measurement("").field("a", 1).setTime(3);
    log.measurement("Broken").value(std::numeric_limits<double>::infinity()).setTime(4);

    // Registered before the text is made, because the warnings come from that call. A pattern that
    // no message matches fails the test, so these lines also check that each warning is given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^MeasurementLog: measurement \"Probe\" without"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^MeasurementLog: non-finite field \"nan\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^MeasurementLog: measurement without a name"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^MeasurementLog: non-finite field \"value\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^MeasurementLog: measurement \"Broken\" without"));
    QCOMPARE(log.toLineProtocol(false), QByteArray("Good a=1 1\nMixed ok=2 2\n"));
    // They leave with the batch instead of piling up.
    for (int i = 0; i < log.count(); ++i)
        QVERIFY(log.at(i).sent);
    log.removeSent();
    QCOMPARE(log.count(), 0);
}

void MeasurementLogTest::timeStamps()
{
    MeasurementLog log;
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000000;
    log.measurement("A");
    // Taken as a copy, since setTime() below overwrites the time that measurement() set by itself.
    const qint64 stamped = log.at(0).time;
    log.setTime(42);
    QCOMPARE(log.at(0).time, qint64(42));
    log.timeNow();
    const qint64 after = QDateTime::currentMSecsSinceEpoch() * 1000000;
    for (const qint64 t : {stamped, log.at(0).time}) {
        QVERIFY(t >= before && t <= after);
        // The clock is read in milliseconds and scaled to nanoseconds, so the last six digits are
        // zero.
        QCOMPARE(t % 1000000, qint64(0));
    }
}

void MeasurementLogTest::appendCopies()
{
    MeasurementLog producer;
    producer.measurement("device").tag("Name", "Hoist 1").field("Temp", 41.5).field("Hours", 12).setTime(7);
    producer.tag("Show", "Gala"); // the show document tags the current record
    // The text is not needed here. The call is made to mark the record as sent before it is
    // copied.
    producer.toLineProtocol(false);
    QVERIFY(producer.at(0).sent);

    MeasurementLog logger;
    logger.measurement("App").field("Major", 1).setTime(1);
    logger.append(producer);
    logger.append(producer);
    QCOMPARE(logger.count(), 3);
    QCOMPARE(producer.count(), 1);
    QVERIFY(producer.at(0).sent); // other is left unchanged
    const MeasurementLog::Measurement &copy = logger.at(2);
    // The sent mark belongs to the log that wrote the text. A copy that kept it would be dropped
    // by removeSent() without ever being written by this log.
    QVERIFY(!copy.sent);
    QCOMPARE(copy.time, qint64(7));
    QCOMPARE(copy.tags, (QVector<QPair<QString, QString>>{{"Name", "Hoist 1"}, {"Show", "Gala"}}));
    QCOMPARE(copy.fields, (QVector<QPair<QString, QVariant>>{{"Temp", 41.5}, {"Hours", 12}}));

    // Appending a log to itself must double the three records and stop there, not chase the
    // records it is adding.
    logger.append(logger);
    QCOMPARE(logger.count(), 6);
    QCOMPARE(logger.lastName(), QStringLiteral("device"));
}

void MeasurementLogTest::byteCapAndSentMarks_data()
{
    QTest::addColumn<bool>("removeWritten");
    QTest::newRow("keep until confirmed") << false;
    QTest::newRow("remove written") << true;
}

void MeasurementLogTest::byteCapAndSentMarks()
{
    QFETCH(bool, removeWritten);

    // 2,500 lines of exactly 1,000 bytes each: the first text takes lines
    // until it is past 1,000,000 bytes, i.e. 1,001 of them.
    const int total = 2500;
    const int lineBytes = 1000;
    MeasurementLog log;
    const QString prefix = QStringLiteral("m v=\"");
    const QString suffix = QStringLiteral("\" 1000000000\n"); // 5 + payload + 13 bytes
    // The payload is 1000 - 5 - 13 = 982 characters. All of them are ASCII, so the character count
    // is also the UTF-8 byte count.
    const QString payload(lineBytes - prefix.size() - suffix.size(), QLatin1Char('p'));
    for (int i = 0; i < total; ++i)
        log.measurement("m").field("v", payload).setTime(1000000000);

    const QByteArray first = log.toLineProtocol(removeWritten);
    // After 1,000 lines the text holds exactly 1,000,000 bytes, which is not yet past the cap, so
    // one more line is taken. The first text is therefore 1,001,000 bytes long.
    const int firstLines = MeasurementLog::MaxTextBytes / lineBytes + 1;
    QCOMPARE(first.size(), firstLines * lineBytes);
    QCOMPARE(first.count('\n'), firstLines);
    QVERIFY(first.startsWith((prefix + payload + suffix).toUtf8()));

    if (removeWritten) {
        QCOMPARE(log.count(), total - firstLines);
    } else {
        QCOMPARE(log.count(), total);
        for (int i = 0; i < total; ++i)
            QCOMPARE(log.at(i).sent, i < firstLines);
        // Until confirmed, the next text repeats the same batch.
        QCOMPARE(log.toLineProtocol(false), first);
        log.removeSent();
        QCOMPARE(log.count(), total - firstLines);
    }

    // When records are kept, this call gives new lines only because removeSent() ran before it;
    // otherwise it would repeat the first batch.
    const QByteArray second = log.toLineProtocol(removeWritten);
    QCOMPARE(second.count('\n'), firstLines);
    if (!removeWritten)
        log.removeSent();
    const QByteArray third = log.toLineProtocol(removeWritten);
    // 2,500 - 2 * 1,001 leaves 498 lines, or 498,000 bytes, so the last text ends because the log
    // runs out and not at the cap.
    QCOMPARE(third.count('\n'), total - 2 * firstLines);
    QVERIFY(third.size() < MeasurementLog::MaxTextBytes);
    if (!removeWritten)
        log.removeSent();
    QCOMPARE(log.count(), 0);
    QVERIFY(log.toLineProtocol(removeWritten).isEmpty());
}

void MeasurementLogTest::removeSentKeepsNewOnes()
{
    MeasurementLog log;
    log.measurement("a").value(1).setTime(1);
    log.measurement("b").value(2).setTime(2);
    // Marks "a" and "b" as sent, as if their batch were now under way.
    log.toLineProtocol(false);
    // Measurements added while a batch is on its way are not confirmed by it.
    log.measurement("c").value(3).setTime(3);
    log.measurement("d").value(4).setTime(4);
    // Goes by the mark on each record, so "c" and "d" stay although they were added before the
    // confirmation.
    log.removeSent();
    QCOMPARE(log.count(), 2);
    QCOMPARE(log.at(0).name, QStringLiteral("c"));
    QCOMPARE(log.toLineProtocol(true), QByteArray("c value=3 3\nd value=4 4\n"));
    QCOMPARE(log.count(), 0);
}

QTEST_GUILESS_MAIN(MeasurementLogTest)
#include "tst_measurementlog.moc"
