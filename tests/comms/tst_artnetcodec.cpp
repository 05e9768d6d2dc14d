/*
 * Checks the Art-Net readers and the poll reply writer on datagrams held in memory, without
 * opening a socket here. Requests are spelled out in hex or built by artHeader() and artDmx(), go
 * through readHeader(), readPoll() or readDmx(), and the parsed fields are compared with the
 * expected ones. The reply goes the other way: pollReply() is matched against an array filled in
 * by offset. The last two tests pass such bytes to tshark and skip when it is absent. No state is
 * shared between tests, so their order does not matter.
 */
#include <QtTest>

#include "comms/artnetcodec.h"
#include "framework/artnetpackets.h"
#include "framework/tshark.h"

// The Art-Net datagrams as bytes: which headers are refused, how ArtDmx and
// ArtPoll fields are read, and the poll reply byte for byte; then Wireshark's
// dissector reads our reply and the ArtDmx fixtures, so neither side can share
// a misreading with the other.
namespace {
// fromHex() skips characters that are not hex digits, so a typo in a literal shortens the datagram
// instead of raising an error.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray artHeader(quint16 opcode, quint16 version = 14)
{
    // The explicit 8 copies the literal's terminating NUL too, which belongs to the identifier.
    // The opcode follows low byte first and the version high byte first, so 0x2000 with version 14
    // becomes 00 20 00 0E.
    QByteArray out("Art-Net", 8);
    out += char(opcode & 0xFF);
    out += char(opcode >> 8);
    out += char(version >> 8);
    out += char(version & 0xFF);
    return out;
}

QByteArray artDmx(quint8 net, quint8 subUni, quint16 length, const QByteArray &data)
{
    // The fixed 7 is the sequence number that dmxFields() expects back.
    return ArtNetPackets::artDmx(net, subUni, length, data, 7);
}
} // namespace

class ArtNetCodecTest : public QObject
{
    Q_OBJECT

private slots:
    void header_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("opcode");
        QTest::newRow("poll") << hex("4172742D4E6574000020000E0000") << 0x2000;
        // The version bytes are 01 00, so a reader that looked at the low byte alone would see 0
        // and refuse the packet.
        QTest::newRow("dmx, version 256") << artHeader(0x5000, 0x0100) << 0x5000;
        QTest::newRow("unknown opcode passes the header") << artHeader(0x9900) << 0x9900;
        // One byte short of the 12-byte header. Refused rows expect opcode 0.
        QTest::newRow("11 bytes") << artHeader(0x2000).left(11) << 0;
        QTest::newRow("wrong case") << hex("4172742D4E4554000020000E0000") << 0;
        QTest::newRow("no terminator") << hex("4172742D4E6574580020000E0000") << 0;
        QTest::newRow("version 13") << artHeader(0x2000, 13) << 0;
        // 0D 00 is 3328 when read high byte first and passes; read the other way round it would be
        // 13 and refused like the row above.
        QTest::newRow("version read high byte first") << artHeader(0x2000, 0x0D00) << 0x2000;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void header()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, opcode);
        QCOMPARE(int(ArtNetCodec::readHeader(datagram).opcode), opcode);
    }

    void pollFields()
    {
        const QByteArray poll = hex("4172742D4E6574000020000E0610");
        const ArtNetCodec::ArtPollData data = ArtNetCodec::readPoll(poll);
        QVERIFY(data.valid);
        QCOMPARE(int(data.talkToMe), 0x06);
        QCOMPARE(int(data.priority), 0x10);
        // The two fields sit in bytes 12 and 13, so a poll cut before either is invalid, although
        // left(12) still holds a complete header.
        QVERIFY(!ArtNetCodec::readPoll(poll.left(13)).valid);
        QVERIFY(!ArtNetCodec::readPoll(poll.left(12)).valid);
    }

    void dmxFields_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("net");
        QTest::addColumn<int>("subUni");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("full") << artDmx(3, 5, 4, hex("01020304")) << true << 3 << 5 << hex("01020304");
        QTest::newRow("length beyond data reads zeros")
            << artDmx(0, 0, 24, QByteArray(10, char(0x11))) << true << 0 << 0
            << QByteArray(10, char(0x11)) + QByteArray(14, '\0');
        QTest::newRow("data beyond length dropped")
            << artDmx(1, 0, 2, hex("AABBCC")) << true << 1 << 0 << hex("AABB");
        QTest::newRow("length 0") << artDmx(2, 0, 0, hex("AA")) << true << 2 << 0 << QByteArray();
        // The ArtDmx header takes 18 bytes, so this cut loses the low byte of Length. The
        // remaining columns are fillers, because dmxFields() returns before reading them.
        QTest::newRow("17 bytes") << artDmx(0, 0, 0, {}).left(17) << false << 0 << 0 << QByteArray();
    }
    void dmxFields()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, valid);
        const ArtNetCodec::ArtDmxData dmx = ArtNetCodec::readDmx(datagram);
        QCOMPARE(dmx.valid, valid);
        if (!valid)
            return;
        QTEST(int(dmx.net), "net");
        QTEST(int(dmx.subUni), "subUni");
        QTEST(dmx.data, "data");
        // Length and data must agree after reading: 10 bytes sent with Length 24 come back as 24,
        // and 3 bytes sent with Length 2 come back as 2.
        QCOMPARE(int(dmx.length), dmx.data.size());
        QCOMPARE(int(dmx.sequence), 7);
    }

    void pollReplyBytes()
    {
        const QByteArray reply = ArtNetCodec::pollReply(0x7F000001);
        QCOMPARE(reply.size(), 214);
        // Starting from zeros means that bytes not set below are checked to be zero. Each
        // replacement is as long as the range it replaces, so the size stays 214 and later offsets
        // do not shift.
        QByteArray expected(214, '\0');
        // Opcode 0x2100 and port 6454 (0x1936) are low byte first, while the address is high byte
        // first.
        expected.replace(0, 16,
                         hex("4172742D4E6574000021"
                             "7F000001"
                             "3619"));
        expected.replace(20, 2, hex("FFFF"));
        expected[23] = char(0xF0);
        expected.replace(26, 12, "BRX - Ostrik");
        expected.replace(44, 33, "Ostrik Motion Control Application");
        expected.replace(108, 3, "N/A");
        expected.replace(174, 4, hex("C0C0C0C0"));
        expected.replace(201, 6, hex("FFFFFFFFFFFF"));
        expected[211] = 1;
        expected[212] = char(0x1F);
        QCOMPARE(reply.toHex(' '), expected.toHex(' '));
    }

    void dissectorReadsPollReply()
    {
        if (!Tshark::available())
            QSKIP("tshark/text2pcap not installed (scripts/install-deps.sh installs them)");
        // The address has four different octets, so a swapped byte order would show in the
        // dissector's text.
        const QStringList values = Tshark::udpFields(
            ArtNetCodec::pollReply(0x7F001305), 6454,
            {"artnet.poll_reply.ip_address", "artnet.poll_reply.port_nr", "artnet.poll_reply.short_name",
             "artnet.poll_reply.long_name", "artnet.poll_reply.status2", "artnet.header.opcode"});
        QCOMPARE(values, QStringList({"127.0.19.5", "6454", "BRX - Ostrik",
                                      "Ostrik Motion Control Application", "0x1f", "0x2100"}));
    }

    // The dissector's universe is SubUni + Net * 256: the fixtures put Net in
    // byte 15 as the protocol does, and their Length is what it reads.
    void dissectorReadsDmxFixtures_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("universe");
        QTest::addColumn<int>("length");
        QTest::newRow("net 3 sub 5") << artDmx(3, 5, 512, QByteArray(512, char(0x40))) << 0x0305 << 512;
        QTest::newRow("net 0 sub 0") << artDmx(0, 0, 24, QByteArray(24, char(1))) << 0 << 24;
        QTest::newRow("net 1") << artDmx(1, 0, 16, QByteArray(16, char(2))) << 0x0100 << 16;
    }
    void dissectorReadsDmxFixtures()
    {
        if (!Tshark::available())
            QSKIP("tshark/text2pcap not installed (scripts/install-deps.sh installs them)");
        QFETCH(QByteArray, datagram);
        QFETCH(int, universe);
        QFETCH(int, length);
        const QStringList values =
            Tshark::udpFields(datagram, 6454, {"artnet.output.universe", "artnet.output.length"});
        QCOMPARE(values, QStringList({QString::number(universe), QString::number(length)}));
        const ArtNetCodec::ArtDmxData dmx = ArtNetCodec::readDmx(datagram);
        // Net is the high byte of the universe: 0x0305 is 773, and 773 >> 8 gives 3.
        QCOMPARE(int(dmx.net), universe >> 8);
        QCOMPARE(int(dmx.length), length);
    }
};

QTEST_GUILESS_MAIN(ArtNetCodecTest)
#include "tst_artnetcodec.moc"
