/*
 * Checks how Dornbeck turns datagrams of wagon records into tracker values. Two helpers build the
 * records: 28 bytes with a heading and speeds, or 21 bytes with a height. The tests join them into
 * datagrams, pass these to readPacket, and compare the returned wagon ids and the tracker fields.
 * Each test uses its own reader, because trackers persist from one packet to the next.
 */
#include <QtTest>

#include "comms/dornbeck.h"

// The wagon position records.
namespace {

// Wagon 4 at (1000, 2000), heading 1571 mrad, speeds 100 and 200 mm/s,
// turning 10 mrad/s.
const QByteArray Wagon4 = QByteArray::fromHex("0204E8030000D007000023060000"
                                              "6400C8000A00"
                                              "00000000"
                                              "000000"
                                              "0D");

// Copies Wagon4 and replaces the wagon byte and the little-endian heading at offset 10. Position
// and speeds stay those of the template.
QByteArray withHeading(int wagon, qint32 heading)
{
    QByteArray r = Wagon4;
    r[1] = char(wagon);
    qToLittleEndian<qint32>(heading, r.data() + 10);
    return r;
}

// A 21-byte record: wagon, x, y, z.
QByteArray height(int wagon, qint32 x, qint32 y, qint32 z)
{
    QByteArray r(21, '\0');
    r[0] = 2;
    r[1] = char(wagon);
    qToLittleEndian<qint32>(x, r.data() + 2);
    qToLittleEndian<qint32>(y, r.data() + 6);
    qToLittleEndian<qint32>(z, r.data() + 10);
    r[20] = 13;
    return r;
}

} // namespace

class DornbeckTest : public QObject
{
    Q_OBJECT
private slots:
    void headingRecord()
    {
        Dornbeck reader;
        QCOMPARE(reader.readPacket(Wagon4), QList<int>{4});
        const MediaClient::TrackerData *t = reader.tracker(4);
        QCOMPARE(t->x, 1000.0f);
        QCOMPARE(t->y, 2000.0f);
        // Milliradians become hundredths of a degree without the fraction: 1571 mrad is 90.0117
        // degrees, so 9001. The turning speed of 10 mrad/s likewise gives 57.
        QCOMPARE(t->r, 9001.0f);
        QCOMPARE(t->speedX, 100.0f);
        QCOMPARE(t->speedY, 200.0f);
        QCOMPARE(t->speedR, 57.0f);
        QCOMPARE(t->z, 0.0f);

        // The tracker pointer from the first packet is read again after this one, so the reader
        // must update the tracker in place.
        QCOMPARE(reader.readPacket(withHeading(4, -1571)), QList<int>{4});
        QCOMPARE(t->r, -9001.0f);
        // The wagon byte is unsigned: read as a signed char, 200 would become -56.
        QCOMPARE(reader.readPacket(withHeading(200, 0)), QList<int>{200});
        QVERIFY(reader.tracker(200));
    }

    void datagramForms_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QList<int>>("ids");
        QByteArray badEnd = withHeading(3, 0);
        badEnd[27] = 12;
        QByteArray badStart = height(6, 1, 2, 3);
        badStart[0] = 3;
        QTest::newRow("two records") << withHeading(3, 0) + withHeading(5, 0) << QList<int>{3, 5};
        QTest::newRow("end marker 12 in the first") << badEnd + withHeading(5, 0) << QList<int>{5};
        QTest::newRow("same wagon twice") << withHeading(5, 100) + withHeading(5, 200) << QList<int>{5};
        QTest::newRow("42 bytes: two height records")
            << height(6, 1, 2, 3) + height(7, 4, 5, 6) << QList<int>{6, 7};
        QTest::newRow("bad start in a height record") << badStart + height(7, 4, 5, 6) << QList<int>{7};
        // 84 is both 3 x 28 and 4 x 21, so length alone does not settle the form. The heading form
        // is expected here.
        QTest::newRow("84 bytes: three heading records")
            << withHeading(1, 0) + withHeading(2, 0) + withHeading(3, 0) << QList<int>{1, 2, 3};
        // 30 is a multiple of neither 28 nor 21, so nothing is read.
        QTest::newRow("30 bytes") << QByteArray(30, '\x02') << QList<int>();
        QTest::newRow("empty") << QByteArray() << QList<int>();
    }

    void datagramForms()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QList<int>, ids);
        Dornbeck reader;
        QCOMPARE(reader.readPacket(datagram), ids);
        // A rejected record must not leave a tracker behind either.
        QCOMPARE(reader.trackerCount(), ids.size());
    }

    void laterRecordsWinAndFormsKeepOtherFields()
    {
        Dornbeck reader;
        reader.readPacket(withHeading(5, 100) + withHeading(5, 1571));
        MediaClient::TrackerData *t = reader.tracker(5);
        QCOMPARE(t->r, 9001.0f);
        reader.readPacket(height(5, -7, -8, 2500));
        QCOMPARE(t->x, -7.0f);
        QCOMPARE(t->z, 2500.0f);
        QCOMPARE(t->r, 9001.0f); // a height record carries no heading
        // This speed came from the Wagon4 template in the first packet; a height record leaves it
        // as it was.
        QCOMPARE(t->speedX, 100.0f);
    }
};

QTEST_GUILESS_MAIN(DornbeckTest)
#include "tst_dornbeck.moc"
