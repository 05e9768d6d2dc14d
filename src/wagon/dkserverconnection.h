#pragma once

#include <QByteArray>

#include <functional>
#include <string>

namespace google::protobuf {
class Message;
}

namespace KX {

// A connection of the client to one wagon server. So far it holds the
// frame codec: every message goes out as one frame, a 32-bit big-endian
// payload length, the serialized message and a big-endian CRC-32 of both;
// an inbound frame may hold several length-and-payload records before its
// one checksum. The codec members are const and touch no state; each call
// uses a Crc32 object of its own. Thread: the connection's own.
class DKServerConnection
{
public:
    // Receives the payload of one record of a decoded frame.
    using RecordHandler = std::function<void(const QByteArray &)>;

    // The frame of `message` (8 + L bytes for L serialized bytes), or an
    // empty string when the message serializes to no bytes.
    std::string encodeMessage(const google::protobuf::Message &message) const;

    // Checks the frame in `data` and calls `handler` (unless empty) once
    // per record, in order, with its payload. False without a debug line
    // when `data` holds less than 8 bytes or less than its first record
    // (not complete yet); false with a debug line, handing nothing on, when
    // the checksum differs; false with a debug line when a record length
    // runs past the checksum (the records before it are handed on). True
    // when every record was handed on. Position sums are 64-bit: a length
    // near 2^32 never turns the walk back.
    bool decodeMessages(const QByteArray &data, const RecordHandler &handler) const;

    // The first four bytes of `data` in host byte order, without any swap;
    // missing bytes of a shorter `data` read as 0.
    quint32 castToUint32(const QByteArray &data) const;

    // Always true: the hosts this runs on are little-endian.
    bool isLittleEndian() const;
};

} // namespace KX
