/*
 * Translates between raw Art-Net datagrams and plain structs, keeping no state. A caller runs
 * readHeader() first and picks readPoll() or readDmx() by the opcode; these two check only the
 * size, not the ID or the version again. Refused input comes back as a default struct, with opcode
 * 0 or valid false, not as an error.
 */
#include "comms/artnetcodec.h"

#include <cstring>

namespace ArtNetCodec {
namespace {

// The zero byte is part of the comparison and of the reply, so sizeof gives the full 8 bytes.
const char kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', '\0'};

quint8 byteAt(const QByteArray &data, int index)
{
    return index < data.size() ? quint8(data.at(index)) : 0;
}

void putText(QByteArray &out, int offset, int size, const char *text)
{
    // Always leaves at least one zero byte at the end of the field.
    const int length = qMin(int(std::strlen(text)), size - 1);
    std::memcpy(out.data() + offset, text, size_t(length));
}

} // namespace

ArtNetHeader readHeader(const QByteArray &datagram)
{
    ArtNetHeader header;
    if (datagram.size() < HeaderSize)
        return header;
    // Set before the checks, so a header refused for its ID or version still shows the bytes
    // received.
    header.id = datagram.left(8);
    // A zero-terminated text that must read "Art-Net" exactly: the
    // terminator has to be byte 7.
    if (std::memcmp(datagram.constData(), kId, sizeof kId) != 0)
        return header;
    header.version = quint16(byteAt(datagram, 10) << 8 | byteAt(datagram, 11));
    if (header.version < MinProtocolVersion)
        return header;
    // Filled in last, so that each refusal above leaves it 0. The bytes 0x00, 0x50 give 0x5000,
    // OpDmx.
    header.opcode = quint16(byteAt(datagram, 8) | byteAt(datagram, 9) << 8);
    return header;
}

ArtPollData readPoll(const QByteArray &datagram)
{
    ArtPollData poll;
    if (datagram.size() <= 13)
        return poll;
    poll.talkToMe = byteAt(datagram, 12);
    poll.priority = byteAt(datagram, 13);
    poll.valid = true;
    return poll;
}

ArtDmxData readDmx(const QByteArray &datagram)
{
    ArtDmxData dmx;
    if (datagram.size() < DmxHeaderSize)
        return dmx;
    dmx.sequence = byteAt(datagram, 12);
    dmx.physical = byteAt(datagram, 13);
    dmx.subUni = byteAt(datagram, 14);
    dmx.net = byteAt(datagram, 15);
    dmx.length = quint16(byteAt(datagram, 16) << 8 | byteAt(datagram, 17));
    // mid() returns fewer bytes when the datagram ends early. A Length of 4 with 2 bytes present
    // gets two zeros appended, so callers can index up to length. Length is not capped at 512
    // here.
    dmx.data = datagram.mid(DmxHeaderSize, dmx.length);
    if (dmx.data.size() < dmx.length)
        dmx.data.append(QByteArray(dmx.length - dmx.data.size(), '\0'));
    dmx.valid = true;
    return dmx;
}

QByteArray pollReply(quint32 ipv4, quint16 port)
{
    // Starts all zero, so fields not written below are sent as 0.
    QByteArray out(PollReplySize, '\0');
    std::memcpy(out.data(), kId, sizeof kId);
    out[8] = char(OpPollReply & 0xFF);
    out[9] = char(OpPollReply >> 8);
    // The address goes high byte first, but the port low byte first: 6454 is 0x1936 and is sent as
    // 0x36, 0x19.
    out[10] = char(ipv4 >> 24);
    out[11] = char(ipv4 >> 16);
    out[12] = char(ipv4 >> 8);
    out[13] = char(ipv4);
    out[14] = char(port & 0xFF);
    out[15] = char(port >> 8);
    out[20] = char(0xFF); // Oem
    out[21] = char(0xFF);
    out[23] = char(0xF0); // Status1
    putText(out, 26, 18, "BRX - Ostrik");
    putText(out, 44, 64, "Ostrik Motion Control Application");
    putText(out, 108, 64, "N/A");
    for (int i = 174; i < 178; ++i)
        out[i] = char(0xC0); // PortTypes
    for (int i = 201; i < 207; ++i)
        out[i] = char(0xFF); // MAC
    out[211] = 1;            // BindIndex
    out[212] = char(0x1F);   // Status2
    return out;
}

} // namespace ArtNetCodec
