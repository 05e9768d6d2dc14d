#pragma once

#include <QByteArray>

// Art-Net datagrams built by the tests themselves, field by field as the
// protocol lays them out (checked against Wireshark's dissector), so that a
// test does not share the receiver's reading of the format.
namespace ArtNetPackets {

// An ArtDmx datagram (ProtVer 14): Sequence, Physical 0, SubUni and Net,
// the Length field as given (high byte first) and the data bytes as given,
// which may be fewer or more than Length says.
QByteArray artDmx(quint8 net, quint8 subUni, quint16 length, const QByteArray &data, quint8 sequence = 0);
// The same with Length = the number of data bytes and SubUni 0.
QByteArray artDmx(quint8 net, const QByteArray &data);

} // namespace ArtNetPackets
