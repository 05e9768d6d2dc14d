#pragma once

#include <QByteArray>
#include <QtGlobal>

// The Art-Net datagrams the receiver reads and the one it sends, without any
// socket: every function works on one UDP payload. Multi-byte fields follow
// the protocol: the opcode and the reply's port low byte first, the protocol
// version and the DMX length high byte first.
namespace ArtNetCodec {

constexpr quint16 OpPoll = 0x2000;
constexpr quint16 OpPollReply = 0x2100;
constexpr quint16 OpDmx = 0x5000;
constexpr quint16 OpSync = 0x5200;

constexpr int HeaderSize = 12;
constexpr int DmxHeaderSize = 18;
constexpr int PollReplySize = 214;
constexpr quint16 MinProtocolVersion = 14;
constexpr quint16 DefaultPort = 6454;
// Channels of one DMX block (one Net) and the number of blocks kept.
constexpr int BlockSize = 512;
constexpr int BlockCount = 16;
constexpr int StoreSize = BlockSize * BlockCount;

struct ArtNetHeader
{
    QByteArray id;       // bytes 0-7 as received
    quint16 opcode = 0;  // 0 when the header is refused
    quint16 version = 0; // ProtVer
};

struct ArtPollData
{
    quint8 talkToMe = 0;
    quint8 priority = 0;
    bool valid = false;
};

struct ArtDmxData
{
    quint8 sequence = 0;
    quint8 physical = 0;
    quint8 subUni = 0;
    quint8 net = 0;
    quint16 length = 0;
    // Exactly length bytes; those beyond the end of the datagram read as 0.
    QByteArray data;
    bool valid = false;
};

// The header of any datagram: opcode 0 for fewer than 12 bytes, an ID other
// than "Art-Net" and a zero byte (case-sensitive), or a ProtVer below 14.
ArtNetHeader readHeader(const QByteArray &datagram);
// ArtPoll fields; not valid for 13 bytes or fewer (such polls get no reply).
ArtPollData readPoll(const QByteArray &datagram);
// ArtDmx fields; not valid for fewer than 18 bytes.
ArtDmxData readDmx(const QByteArray &datagram);
// The 214-byte ArtPollReply advertising ipv4 (host order) and port.
QByteArray pollReply(quint32 ipv4, quint16 port = DefaultPort);

} // namespace ArtNetCodec
