/*
 * Assembles ArtDmx datagrams byte by byte; the short overload only supplies SubUni 0 and a Length
 * counted from the data.
 */
#include "framework/artnetpackets.h"

namespace ArtNetPackets {

QByteArray artDmx(quint8 net, quint8 subUni, quint16 length, const QByteArray &data, quint8 sequence)
{
    // Size 8 takes in the literal's terminating zero, which is part of the packet ID.
    QByteArray out("Art-Net", 8);
    out += QByteArray::fromHex("0050"   // OpDmx, low byte first
                               "000E"); // ProtVer 14, high byte first
    out += char(sequence);
    out += char(0); // Physical
    out += char(subUni);
    out += char(net);
    out += char(length >> 8);
    out += char(length & 0xFF);
    return out + data;
}

QByteArray artDmx(quint8 net, const QByteArray &data)
{
    return artDmx(net, 0, quint16(data.size()), data);
}

} // namespace ArtNetPackets
