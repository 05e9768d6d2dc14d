#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

// The show protocol without sockets: the messages the show server and the
// client link write, the server announcement datagram, the access filter of
// received commands and the diagnostic dump of a malformed packet. Packets
// are framed with Utils::jsonToPacket and split with Utils::readPackets.
//
// Stateless; every function is reentrant.
class ShowProtocol final
{
public:
    ShowProtocol() = delete;

    static constexpr quint16 DefaultPort = 1025;
    static constexpr quint16 AnnouncePort = 7755;
    // The version text both ends compare.
    static QString versionText();

    // The welcome: indented JSON with "hello", "server-name",
    // "server-require-pass", "server-uuid" and "version", and the separator.
    static QByteArray welcomePacket(const QString &appName, bool requirePass, const QUuid &appId);
    // Bits of a reply's "access-error": why commands of the message were
    // not carried out.
    enum ReplyError {
        AccessRefused = 1, // the access filter blocked a command
        MotionRefused = 2, // the motion engine is not running: a command's motion was refused
    };
    // The reply that ends the handling of one message. errors: ReplyError
    // bits, written as "access-error" when not 0. refusals: the texts of
    // the motion refusals, written as the array "motion-refused" when not
    // empty.
    static QJsonObject reply(const QString &levelName, const QString &userKey, const QString &userName,
                             int errors, const QStringList &refusals = QStringList());
    // {"commands": [{"command": command, "data": data}]}
    static QJsonObject commandMessage(const QString &command, const QJsonObject &data);

    // "OSTRIK|<name>" in UTF-8.
    static QByteArray announcement(const QString &appName);
    // Decodes a datagram up to its first zero byte; true with the station
    // name when it splits at "|" into exactly "OSTRIK" and one name.
    static bool parseAnnouncement(const QByteArray &datagram, QString *name);

    // Whether a command is refused at an access level (Access::AccessType
    // values; anything outside 0..5 counts as nobody). Administrators may do
    // what designers may; the device and construct-axis stops and
    // "items-stop-all" are open to every level but viewer; a command is
    // judged by its first three words however many it has.
    static bool isCommandBlocked(const QString &command, int level);

    // The command-log data of a whole show sent to a front end, in place of
    // the show: {"show-name": showName, "show-bytes": packetBytes}.
    static QJsonObject newShowSummary(const QString &showName, qint64 packetBytes);

    // Largest dump of a malformed packet written to the diagnostics (bytes
    // of its UTF-8 text).
    static constexpr int MaxDumpBytes = 1024;
    // The packet's text for the diagnostics, one printable line: the values
    // of "password" and "access" replaced by "***", then every byte that is
    // not part of a printable UTF-8 character (controls, line breaks,
    // invalid or cut sequences) written as "\xHH" (two upper-case hex
    // digits); at most MaxDumpBytes bytes, never ending inside a character
    // or an escape.
    static QString maskedDump(const QByteArray &packet);
    // The escaping step of maskedDump alone, uncapped.
    static QString escapedText(const QByteArray &bytes);
};
