// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "wagon/debugcapture.h"
#include "wagon/pythonpeer.h"
#include "wagon/schematools.h"

#include "wagon/dkserverconnection.h"

#include "ClientServerMessages.pb.h"

using namespace kd::dornbeck::client_server_messages;

// The frame codec against Python's zlib and struct, an independent
// builder and reader of frames: Python's frames decode to their records, ours pass Python's check, and every
// edge of the decoder (short data, bad checksums, lengths near 2^32) hands on exactly what it should and
// writes exactly the debug lines it should.
class WagonFramesTest : public QObject
{
    Q_OBJECT

    static QByteArray framePeer(const QStringList &args, const QByteArray &input = QByteArray())
    {
        // The first argument selects what the script does: "build" makes frames from descriptions,
        // "check" reads the frames given as input.
        return PythonPeer::run(QStringLiteral("framepeer.py"), args, input);
    }

    // %1 is the length of the first record, so two records of 3 and 2 bytes under a bad checksum
    // report 3.
    static const QString checksumLine;
    static const QString sizeLine;

private slots:
    // A 3-byte message gives the 11-byte frame Python builds for it; an
    // empty one gives no frame at all.
    void encodeFrame()
    {
        const KX::DKServerConnection codec;
        RegisterClientCnf three;
        // Serialized as 0a 01 61: tag, string length and the letter. With 4 bytes of length in
        // front and 4 of checksum behind, that makes 11.
        three.set_client_name("a");
        const std::string frame = codec.encodeMessage(three);
        QCOMPARE(int(frame.size()), 11);
        // Seven bytes in hex with six spaces between them are 20 characters, so this compares the
        // length and the payload; the next check covers the checksum too.
        QCOMPARE(SchemaTools::hex(frame).left(20), QByteArray("00 00 00 03 0a 01 61"));
        QCOMPARE(QByteArray::fromStdString(frame).toHex(' '),
                 framePeer({QStringLiteral("build"), QStringLiteral("frame:0a0161")}).toHex(' '));

        // Neither message has a field set, so both serialize to zero bytes. The decoder, in
        // contrast, accepts a frame with an empty record, as decode_data() shows.
        QCOMPARE(codec.encodeMessage(SystemEstopCnf()), std::string());
        QCOMPARE(codec.encodeMessage(Request()), std::string());
    }

    // Python reads our frames of real requests back to their payloads.
    void pythonChecksOurFrames()
    {
        const KX::DKServerConnection codec;
        QList<std::string> payloads;
        Request status;
        status.set_sequence_number(300);
        status.mutable_client_wagon_request()->set_client_name("abc");
        status.mutable_client_wagon_request()->set_wagon_id(7);
        status.mutable_client_wagon_request()->mutable_wagon_status_req();
        Request estop;
        estop.set_sequence_number(1);
        // Merely calling the mutable accessor marks the empty submessage as present, so it is
        // serialized and the peer can tell which request it is.
        estop.mutable_global_request()->mutable_system_estop_req();
        Request scan;
        scan.mutable_client_request()->set_client_name("abc");
        // The last number wraps at 255: i = 254 gives 0 and 254, i = 255 gives 1 and 0. The 500
        // entries push the payload past 255 bytes, so the length needs more than its lowest byte.
        for (int i = 0; i < 500; ++i)
            scan.mutable_client_request()->mutable_scan_for_controllers_req()->add_ip_to_scan(
                "10.11." + std::to_string(i / 255) + "." + std::to_string(i % 255));
        // The frames follow each other with nothing between them, so the reader can find the next
        // one only through the lengths.
        QByteArray stream;
        for (const Request *request : {&status, &estop, &scan}) {
            payloads << request->SerializeAsString();
            stream += QByteArray::fromStdString(codec.encodeMessage(*request));
        }
        const QByteArray checked = framePeer({QStringLiteral("check")}, stream);
        QVERIFY(!checked.isNull());
        const QList<QByteArray> lines = checked.trimmed().split('\n');
        // Also guards the loop below, which indexes payloads by line number.
        QCOMPARE(lines.size(), payloads.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines.at(i),
                     QByteArray::number(i) + ' ' + QByteArray::fromStdString(payloads.at(i)).toHex());
    }

    void decode_data()
    {
        // Each piece is an instruction for the Python builder. "raw:" bytes go out as they are,
        // "frame:" takes the records, and "body:" takes bytes that already contain their length
        // fields and adds a matching checksum.
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("lines");

        const QStringList none;
        // A length and a checksum need 8 bytes, so 7 are too few even though the length here is 0.
        QTest::newRow("seven bytes wait silently")
            << QStringList{"raw:00000000616263"} << false << none << none;
        // The length of 5 calls for 9 more bytes with the checksum, and only 6 are there. A short
        // first record returns false without a debug line, since the rest may still come.
        QTest::newRow("first record not complete")
            << QStringList{"raw:00000005616263000000"} << false << none << none;
        QTest::newRow("empty record in 8 bytes") << QStringList{"frame:"} << true << QStringList{""} << none;
        QTest::newRow("one record") << QStringList{"frame:0a0161"} << true << QStringList{"0a0161"} << none;
        QTest::newRow("two records under one checksum, in order")
            << QStringList{"frame:0a0161,0801"} << true << QStringList{"0a0161", "0801"} << none;
        QTest::newRow("three records, one empty")
            << QStringList{"frame:01,,0203"} << true << QStringList{"01", "", "0203"} << none;
        // The checksum covers both records, so it has to be checked before the first one is handed
        // on.
        QTest::newRow("bad checksum hands on nothing")
            << QStringList{"badcrc:0a0161,0801"} << false << none << QStringList{checksumLine.arg(3)};
        // In 32 bits 0xFFFFFFFC + 4 wraps to 0, and a size check done that way would take this
        // record as complete.
        QTest::newRow("0xFFFFFFFC as first length waits")
            << QStringList{"length:0xFFFFFFFC:0102"} << false << none << none;
        // The checksum matches, so the records in front of the bad length are handed on and stay
        // so. The result is still false, with one debug line.
        QTest::newRow("0xFFFFFFFC as later length ends the walk")
            << QStringList{"body:000000016100000000fffffffc0102"} << false << QStringList{"61", ""}
            << QStringList{sizeLine};
        QTest::newRow("0xFFFFFFFF as later length ends the walk")
            << QStringList{"body:0000000161ffffffff"} << false << QStringList{"61"} << QStringList{sizeLine};
        // The second length is 5, but only 1 byte lies before the checksum. Counting the 4
        // checksum bytes as data would make it fit exactly.
        QTest::newRow("a record past the checksum ends the walk")
            << QStringList{"body:00000001610000000561"} << false << QStringList{"61"}
            << QStringList{sizeLine};
        // Three bytes cannot hold another 4-byte length, so the walk ends there and the frame
        // counts as good.
        QTest::newRow("up to three bytes before the checksum are ignored")
            << QStringList{"body:0000000161aabbcc"} << true << QStringList{"61"} << none;
    }

    void decode()
    {
        QFETCH(QStringList, pieces);
        QFETCH(bool, result);
        QFETCH(QStringList, records);
        QFETCH(QStringList, lines);

        const QByteArray data = framePeer(QStringList{QStringLiteral("build")} + pieces);
        QVERIFY(!data.isNull());
        const KX::DKServerConnection codec;
        QStringList handed;
        {
            DebugCapture capture;
            // Result and debug lines are compared while the capture is alive; the records are
            // compared after it, in the order they were handed on.
            QCOMPARE(codec.decodeMessages(data, [&](const QByteArray &record) { handed << record.toHex(); }),
                     result);
            QCOMPARE(DebugCapture::lines(), lines);
        }
        QCOMPARE(handed, records);
    }

    // A changed last byte fails the checksum whatever the frame.
    void flippedLastByte()
    {
        const KX::DKServerConnection codec;
        ServerStatusCnf status;
        status.set_status(5);
        status.set_version("1.0");
        QByteArray frame = QByteArray::fromStdString(codec.encodeMessage(status));
        // Flipping one bit changes the byte whatever its value. It belongs to the checksum at the
        // end, so the record itself is intact and must still be withheld.
        frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x01);
        int handed = 0;
        DebugCapture capture;
        QVERIFY(!codec.decodeMessages(frame, [&](const QByteArray &) { ++handed; }));
        QCOMPARE(handed, 0);
        QCOMPARE(DebugCapture::lines(), QStringList{checksumLine.arg(status.ByteSizeLong())});
    }

    // Without a handler the frame is still checked and walked.
    void decodeWithoutHandler()
    {
        const KX::DKServerConnection codec;
        const QByteArray data = framePeer({QStringLiteral("build"), QStringLiteral("frame:01,02")});
        // {} passes an empty handler, which must not be called. With two records, the walk also
        // has to go on past the first.
        QVERIFY(codec.decodeMessages(data, {}));
    }

    void hostOrder()
    {
        const KX::DKServerConnection codec;
        // This test expects a little-endian machine and fails on any other.
        QVERIFY(codec.isLittleEndian());
        // The first byte becomes the lowest. Frame lengths are stored the other way round: 00 00
        // 00 03 would come out as 0x03000000 here, so they need a byte swap as well.
        QCOMPARE(codec.castToUint32(QByteArray::fromHex("01020304")), 0x04030201u);
        // With two bytes the missing upper ones count as zero: 0x01 + 0x02 * 256 = 0x0201.
        QCOMPARE(codec.castToUint32(QByteArray::fromHex("0102")), 0x0201u);
    }
};

// Compared with the captured output as a whole, so the space before the "!" counts too.
const QString WagonFramesTest::checksumLine =
    QStringLiteral("Error decoding response: invalid checksum for message with length %1 !");
const QString WagonFramesTest::sizeLine =
    QStringLiteral("Error decoding response: message size bigger than data left!");

QTEST_GUILESS_MAIN(WagonFramesTest)
#include "tst_wagonframes.moc"
