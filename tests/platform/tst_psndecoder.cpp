/*
 * Feeds hand-written datagrams to a PsnDecoder and checks what it then reports. Each test builds
 * its own decoder, since the decoder remembers names, the last completed frame and a partly
 * received one between decode() calls, and the order of those calls is what most tests are about.
 * The constants hold hex text that hex() turns into bytes; the malformed rows are mostly altered
 * copies of Data7.
 */
#include <QtTest>

#include "platform/psn/psndecoder.h"

// The PosiStageNet decoder stand-in, fed raw datagrams written from the
// published chunk layout.
namespace {

// DATA frame 7: tracker 3 with position (1, 2, 3), status 0.5 and an
// unknown value chunk 9 (skipped).
const char *const Data7 =
    "5567388000000c00000000000000000002020701010024800300208000000c000000803f00000040000040"
    "40030004000000003f0900040061626364";
// INFO frame 8: system "Desk", tracker 3 named "Truss".
const char *const Info8 =
    "5667298000000c00000000000000000002020801010004004465736b02000d8003000980000005005472"
    "757373";
// Frame 9 in two packets: tracker 1 at x 1, then tracker 2 at x 2.
const char *const Frame9a =
    "5567288000000c00000000000000000002020902010014800100108000000c000000803f000000000000"
    "0000";
const char *const Frame9b =
    "5567288000000c00000000000000000002020902010014800200108000000c0000000040000000000000"
    "0000";
// Frame 10 whose position chunk holds 8 bytes.
const char *const ShortPos =
    "5567248000000c00000000000000000002020a010100108001000c80000008000000803f00000040";
const char *const UnknownRoot = "3412108000000c00000000000000000002020101";

// QByteArray::fromHex skips characters that are not hex digits instead of failing, so a typing
// slip in a constant shows only as a wrong datagram in the tests.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class PsnDecoderTest : public QObject
{
    Q_OBJECT
private slots:
    // A DATA frame in a single packet completes at once. The flags matter as much as the values:
    // fields the datagram does not carry must stay unset, and without an INFO packet there is no
    // tracker or system name.
    void dataFrameGivesItsTrackers()
    {
        PsnDecoder decoder;
        QVERIFY(!decoder.hasCompletedFrame());
        QVERIFY(decoder.decode(hex(Data7)));
        QVERIFY(decoder.hasCompletedFrame());
        QCOMPARE(int(decoder.lastFrameId()), 7);
        QCOMPARE(decoder.trackers().keys(), QList<quint16>{3});
        const PsnDecoder::Tracker tracker = decoder.trackers().value(3);
        QVERIFY(tracker.hasPos && tracker.hasStatus);
        QVERIFY(!tracker.hasSpeed && !tracker.hasOri && !tracker.hasAccel && !tracker.hasTarget);
        QVERIFY(!tracker.hasName);
        QCOMPARE(tracker.pos.y, 2.0f);
        QCOMPARE(tracker.pos.z, 3.0f);
        QCOMPARE(tracker.status, 0.5f);
        QCOMPARE(decoder.systemName(), QString());
    }

    // INFO comes first and carries frame id 8, DATA follows with id 7, so the name must be kept
    // between packets and matched by tracker id 3, not by frame id.
    void infoNamesLaterFrames()
    {
        PsnDecoder decoder;
        QVERIFY(decoder.decode(hex(Info8)));
        QCOMPARE(decoder.systemName(), QStringLiteral("Desk"));
        QVERIFY(!decoder.hasCompletedFrame()); // INFO completes no DATA frame
        QVERIFY(decoder.decode(hex(Data7)));
        QCOMPARE(decoder.trackers().value(3).name, QStringLiteral("Truss"));
        QVERIFY(decoder.trackers().value(3).hasName);
    }

    // Frame 7 goes in first so that there is a completed frame to keep showing: after the first
    // packet of frame 9 the result is still 7 with tracker 3, and the second packet replaces it
    // with trackers 1 and 2 together.
    void splitFrameCompletesWithItsLastPacket()
    {
        PsnDecoder decoder;
        QVERIFY(decoder.decode(hex(Data7)));
        QVERIFY(decoder.decode(hex(Frame9a)));
        QCOMPARE(int(decoder.lastFrameId()), 7); // frame 9 not complete yet
        QCOMPARE(decoder.trackers().keys(), QList<quint16>{3});
        QVERIFY(decoder.decode(hex(Frame9b)));
        QCOMPARE(int(decoder.lastFrameId()), 9);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(decoder.trackers().keys(), (QList<quint16>{1, 2}));
        QCOMPARE(decoder.trackers().value(2).pos.x, 2.0f);
    }

    void malformedDatagramsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        const QByteArray data = hex(Data7);
        QByteArray overlong = data;
        overlong[2] = char(uchar(overlong[2]) + 1); // root length one beyond the datagram
        // The root length still fits the datagram here, so only a check of the nested chunk
        // against its parent can refuse this row.
        QByteArray innerOverlong = data;
        innerOverlong[22] = char(uchar(innerOverlong[22]) + 8); // tracker list length beyond its parent
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("three bytes") << data.left(3);
        QTest::newRow("last byte cut") << data.left(data.size() - 1);
        QTest::newRow("root length beyond the datagram") << overlong;
        QTest::newRow("inner length beyond its parent") << innerOverlong;
        QTest::newRow("trailing bytes") << data + QByteArray(2, '\0');
        QTest::newRow("position of 8 bytes") << hex(ShortPos);
        QTest::newRow("unknown packet") << hex(UnknownRoot);
    }

    // The bad datagram arrives between the two packets of frame 9. Several rows derive from frame
    // 7, so a decoder that applied one before refusing it would report a completed frame or lose
    // the waiting half.
    void malformedDatagramsChangeNothing()
    {
        QFETCH(QByteArray, datagram);
        PsnDecoder decoder;
        QVERIFY(decoder.decode(hex(Info8)));
        QVERIFY(decoder.decode(hex(Frame9a)));
        QVERIFY(!decoder.decode(datagram));
        QVERIFY(!decoder.errorString().isEmpty());
        QVERIFY(!decoder.hasCompletedFrame());
        // The half-assembled frame 9 is still waiting for its second packet.
        QVERIFY(decoder.decode(hex(Frame9b)));
        QCOMPARE(int(decoder.lastFrameId()), 9);
        QCOMPARE(decoder.systemName(), QStringLiteral("Desk"));
    }
};

QTEST_GUILESS_MAIN(PsnDecoderTest)
#include "tst_psndecoder.moc"
