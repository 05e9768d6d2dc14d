#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Wireshark's dissectors as an independent reader of our datagrams: a UDP
// payload is wrapped into a capture file with text2pcap and read back with
// tshark, so a test compares our encoding (or its own fixtures) with
// someone else's reading of the protocol.
namespace Tshark {

// Whether tshark and text2pcap are on the path.
bool available();

// The values of the named dissector fields for one UDP datagram with payload
// between the two ports, one string per field (empty when the dissector did
// not produce it; several occurrences joined by ","). Empty list when the
// tools fail (the reason goes to the debug output).
QStringList udpFields(const QByteArray &payload, quint16 port, const QStringList &fields);

} // namespace Tshark
