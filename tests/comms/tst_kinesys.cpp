/*
 * Checks the Kinesys packet format from both sides. Helpers build reference datagrams byte by
 * byte; some tests compare the writer's output with them, others feed them to a reader, and two
 * pass written packets on to a reader. A packet is a 30-byte header with a little-endian sequence
 * number and a record count, then 10-byte big-endian records. Writer and reader both keep sequence
 * state between calls, so the order of packets within a test matters.
 */
#include <QtTest>

#include "comms/kinesys.h"
#include "framework/trackingshow.h"
#include "motion/device.h"

#include <QtEndian>

// The Kinesys writer and reader.
namespace {

// Layout: text in bytes 0 to 10, a zero at 11, the 16-bit values 3, 1 and 1 at 12, 14 and 16, the
// sequence at 18, the count at 20, then nine zeros. The count is a single byte, so 255 is the
// highest it can hold.
QByteArray header(quint16 sequence, int count)
{
    QByteArray h = QByteArrayLiteral("KINESYS NET");
    h += QByteArray::fromHex("00 0300 0100 0100");
    char seq[2];
    qToLittleEndian<quint16>(sequence, seq);
    // The length is given because the bytes may contain zeros and have no terminator: sequence 1
    // is 01 00.
    h += QByteArray(seq, 2);
    h += char(count);
    h += QByteArray(9, '\0');
    return h;
}

// The id combines tracker and slot as tracker * 100 + slot, so 102 is slot 2 of tracker 1. The
// last two bytes stay zero here; the writer puts a status in the final one.
QByteArray record(quint16 id, qint32 position, qint16 speed)
{
    QByteArray r(10, '\0');
    qToBigEndian<quint16>(id, r.data());
    qToBigEndian<qint32>(position, r.data() + 2);
    qToBigEndian<qint16>(speed, r.data() + 6);
    return r;
}

// Takes the count from the list, so the length always fits it: 30 + 10 bytes per record. Tests
// that need a mismatch alter the result.
QByteArray packet(quint16 sequence, const QList<QByteArray> &records)
{
    QByteArray p = header(sequence, records.size());
    for (const QByteArray &r : records)
        p += r;
    return p;
}

// Global because a Qt message handler is a plain function and cannot capture a local counter.
int g_warnings = 0;

void countWarnings(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtWarningMsg)
        ++g_warnings;
}

} // namespace

class KinesysTest : public QObject
{
    Q_OBJECT
private slots:
    void writesDevicesAndConstructAxes()
    {
        TrackingShow show;
        Device *first = show.addDevice(true);
        Device *second = show.addDevice(true);
        show.addDevice(false);
        // The position loses its fraction towards zero: 12345.9 is sent as 12345, and -2.7 below
        // as -2. The speed 40000 exceeds a signed 16-bit value, so its bits 9C40 read back as
        // 40000 - 65536 = -25536.
        TrackingShow::setValues(first, 12345.9, 40000, 0, QStringLiteral("Offline"));
        TrackingShow::setValues(second, -2.7, -300, 0, QStringLiteral("OK"));
        Kinesys writer(show.items(), nullptr);
        // Constructs join through the snapshot; the show's devices first.
        TrackingSnapshot snapshot = TrackingSnapshot::collect(show.items(), false);
        TrackingSnapshot::Object construct;
        // A construct at position 1 gets ids from 10100, one for each of seven axes. Index 5 of
        // the position therefore goes out as 10105.
        construct.listPosition = 1;
        construct.position[5] = 9000;
        construct.statusLevel = 1; // Error
        snapshot.constructs << construct;

        const QList<QByteArray> packets = writer.writePackets(snapshot);
        QCOMPARE(packets.size(), 1);
        const QByteArray &p = packets.first();
        // 30 header bytes and nine records of 10: two devices and seven construct axes. The device
        // added with false has no record.
        QCOMPARE(p.size(), 120);
        QCOMPARE(p.left(21), header(1, 9).left(21));
        QCOMPARE(p.mid(21, 9), QByteArray(9, '\0'));
        QCOMPARE(p.mid(30, 10),
                 QByteArray::fromHex("0066 00003039 9C40 00 01")); // 102, 12345, 40000, Offline
        QCOMPARE(p.mid(40, 10), QByteArray::fromHex("00CA FFFFFFFE FED4 00 00")); // 202, -2, -300
        QList<int> ids;
        for (int i = 0; i < 9; ++i)
            ids << qFromBigEndian<quint16>(p.constData() + 30 + 10 * i);
        QCOMPARE(ids, (QList<int>{102, 202, 10100, 10101, 10102, 10103, 10104, 10105, 10106}));
        QCOMPARE(p.mid(100, 10), QByteArray::fromHex("2779 00002328 0000 00 01")); // rotate 9000, Error

        // The next packet has the next sequence number.
        QCOMPARE(qFromLittleEndian<quint16>(writer.writePackets().first().constData() + 18), quint16(2));

        Kinesys reader(nullptr, nullptr);
        // The seven axis records collapse into one id, since 10100 to 10106 all divide by 100 to
        // give 101.
        QCOMPARE(reader.readPacket(p), (QList<int>{1, 2, 101}));
        QCOMPARE(reader.tracker(1)->z, 12345.0f);
        QCOMPARE(reader.tracker(1)->speedZ, -25536.0f); // the low 16 bits of 40000
        QCOMPARE(reader.tracker(101)->r, 9000.0f);
    }

    void emptyShowGivesAHeader()
    {
        Kinesys writer(nullptr, nullptr);
        const QList<QByteArray> packets = writer.writePackets(TrackingSnapshot());
        QCOMPARE(packets.size(), 1);
        // With no records a packet still goes out, and it still uses a sequence number, here 1.
        QCOMPARE(packets.first(), header(1, 0));
    }

    // More than 255 records go out as several packets, each with its own
    // sequence number and a count a reader accepts.
    void manyRecordsSplit()
    {
        TrackingSnapshot snapshot;
        for (int i = 1; i <= 300; ++i) {
            TrackingSnapshot::Object device;
            device.listPosition = i;
            device.position[0] = i;
            snapshot.devices << device;
        }
        Kinesys writer(nullptr, nullptr);
        const QList<QByteArray> packets = writer.writePackets(snapshot);
        QCOMPARE(packets.size(), 2);
        // 300 devices split into 255 and 45 records, giving 2550 and 450 bytes after the headers.
        QCOMPARE(packets.at(0).size(), 30 + 2550);
        QCOMPARE(packets.at(1).size(), 30 + 450);
        Kinesys reader(nullptr, nullptr);
        QCOMPARE(reader.readPacket(packets.at(0)).size(), 255);
        QCOMPARE(reader.readPacket(packets.at(1)).size(), 45);
        // Device 300 has id 30002, which still fits the 16-bit id field. Its position arrives in z
        // because devices are sent in slot 2.
        QCOMPARE(reader.tracker(300)->z, 300.0f);
    }

    void readerChecks_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        // Each rejected row differs from this packet in one respect, so a failure points at a
        // single check.
        const QByteArray good = packet(7, {record(102, 5, 1)});
        QByteArray byte11 = good;
        byte11[11] = 'X';
        QByteArray version = good;
        version[12] = 4;
        QByteArray zero14 = good;
        zero14[14] = 0;
        QByteArray not16 = good;
        not16[16] = 2;
        QTest::newRow("good") << good << true;
        QTest::newRow("byte 11 not zero") << byte11 << false;
        // The replacement text is also 11 bytes long, which keeps the later fields at their
        // offsets.
        QTest::newRow("other text") << QByteArray("KINESYS NEX") + good.mid(11) << false;
        QTest::newRow("value at 12 not 3") << version << false;
        QTest::newRow("value at 14 zero") << zero14 << false;
        QTest::newRow("value at 16 not 1") << not16 << false;
        QTest::newRow("one byte more") << good + '\0' << false;
        // The count says 2 but one record follows: 40 bytes instead of 50.
        QTest::newRow("count too high") << packet(7, {record(102, 5, 1)}).replace(20, 1, "\x02") << false;
        // 20 bytes end just before the count at offset 20, so the reader must check the length
        // before reading it.
        QTest::newRow("header cut short") << good.left(20) << false;
        QTest::newRow("first with sequence 0") << packet(0, {record(102, 5, 1)}) << false;
    }

    void readerChecks()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        Kinesys reader(nullptr, nullptr);
        QCOMPARE(!reader.readPacket(datagram).isEmpty(), accepted);
        // A rejected datagram must not create a tracker.
        QCOMPARE(reader.trackerCount(), accepted ? 1 : 0);
    }

    void sequenceRules()
    {
        Kinesys reader(nullptr, nullptr);
        // Both records belong to tracker 1, which is listed once. Slot 3 must not touch z, which
        // is still 10 further down.
        const QByteArray first = packet(5, {record(102, 10, 2), record(103, 99, 99)});
        QCOMPARE(reader.readPacket(first), QList<int>{1});
        QVERIFY(reader.readPacket(first).isEmpty()); // repeated
        // A wrong length still counts as the last sequence.
        QVERIFY(reader.readPacket(packet(6, {record(102, 20, 0)}) + "x").isEmpty());
        // Well formed, but sequence 6 was used up by the broken packet above, so z keeps its old
        // value.
        QVERIFY(reader.readPacket(packet(6, {record(102, 20, 0)})).isEmpty());
        QCOMPARE(reader.tracker(1)->z, 10.0f);
        QCOMPARE(reader.readPacket(packet(7, {record(102, 20, 0)})), QList<int>{1});
        QCOMPARE(reader.tracker(1)->z, 20.0f);
    }

    // A sender of broken datagrams does not flood the log.
    void rejectedDatagramsWarnSparingly()
    {
        Kinesys reader(nullptr, nullptr);
        g_warnings = 0;
        const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
        // The sequence changes every time, so no packet is dropped as a repeat and each one fails
        // on its extra byte.
        for (int i = 1; i <= 50; ++i)
            reader.readPacket(packet(quint16(i), {record(102, 1, 1)}) + "x");
        // The handler applies to the whole process. It is restored before the comparisons because
        // a failing QCOMPARE returns from the function at once.
        qInstallMessageHandler(previous);
        QCOMPARE(g_warnings, 1);
        QCOMPARE(reader.trackerCount(), 0);
    }

    void slotsTouchTheirFieldsOnly()
    {
        Kinesys reader(nullptr, nullptr);
        // Slots 0, 1 and 5 of tracker 7 set x, y and r. The next packet sets only z through slot
        // 2, and the values from this one must survive it.
        QCOMPARE(reader.readPacket(packet(1, {record(700, 11, 1), record(701, 22, 2), record(705, 66, 6)})),
                 QList<int>{7});
        MediaClient::TrackerData *t = reader.tracker(7);
        QCOMPARE(reader.readPacket(packet(2, {record(702, 33, 3)})), QList<int>{7});
        QCOMPARE(t->x, 11.0f);
        QCOMPARE(t->y, 22.0f);
        QCOMPARE(t->z, 33.0f);
        QCOMPARE(t->speedZ, 3.0f);
        QCOMPARE(t->r, 66.0f);
        QCOMPARE(t->speedR, 6.0f);
        QCOMPARE(t->p, 0.0f);

        // The circuit axis lists its tracker and changes nothing; a device at
        // position 101 and the first construct share tracker 101.
        QCOMPARE(reader.readPacket(packet(3, {record(10106, 5, 5)})), QList<int>{101});
        MediaClient::TrackerData *shared = reader.tracker(101);
        QCOMPARE(shared->x, 0.0f);
        QCOMPARE(shared->z, 0.0f);
        // Records apply in packet order and need not be sorted: 10102 appears twice, and the later
        // 9 replaces the 8.
        QCOMPARE(
            reader.readPacket(packet(4, {record(10102, 8, 0), record(10100, 4, 0), record(10102, 9, 0)})),
            QList<int>{101});
        QCOMPARE(shared->z, 9.0f);
        QCOMPARE(shared->x, 4.0f);
    }
};

// Needs no widgets or display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(KinesysTest)
#include "tst_kinesys.moc"
