#include "comms/showprotocol.h"

#include "core/utils.h"
#include "core/version.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace {
const QString kMarker = QStringLiteral("OSTRIK");

bool isStopCommand(const QString &kind, const QString &verb, const QString &detail)
{
    if (kind == QLatin1String("items"))
        return verb == QLatin1String("stop") && detail == QLatin1String("all");
    const auto isStop = [](const QString &word) {
        return word == QLatin1String("stop") || word == QLatin1String("controlledstop");
    };
    if (kind == QLatin1String("device"))
        return isStop(verb);
    if (kind == QLatin1String("construct"))
        return verb == QLatin1String("axis") && isStop(detail);
    return false;
}

// The device, group and construct rules programmers and riggers share.
bool motionAllowed(const QString &kind, const QString &verb, const QString &detail)
{
    if (kind == QLatin1String("device")) {
        static const QStringList verbs = {QStringLiteral("reference"),      QStringLiteral("move"),
                                          QStringLiteral("controlledstop"), QStringLiteral("stop"),
                                          QStringLiteral("reset"),          QStringLiteral("enable")};
        return verbs.contains(verb);
    }
    if (kind == QLatin1String("group"))
        return verb == QLatin1String("set") && detail == QLatin1String("active");
    // construct
    static const QStringList axisVerbs = {QStringLiteral("reference"), QStringLiteral("move"),
                                          QStringLiteral("controlledstop"), QStringLiteral("stop")};
    return (verb == QLatin1String("axis") && axisVerbs.contains(detail)) || verb == QLatin1String("reset");
}

// The length of the well-formed UTF-8 sequence at bytes[i] (1 to 4) with its
// code point; 0 when the bytes there are not one (a stray continuation byte,
// an overlong form, a surrogate, past U+10FFFF, cut short).
int utf8Sequence(const QByteArray &bytes, int i, uint *codePoint)
{
    const uint lead = quint8(bytes.at(i));
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    int length = 0;
    uint code = 0;
    uint smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (length > bytes.size() - i)
        return 0;
    for (int k = 1; k < length; ++k) {
        const uint next = quint8(bytes.at(i + k));
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    *codePoint = code;
    return length;
}

// Shown as it is on one line of a log: no control, format or unassigned
// character and no line or paragraph separator.
bool isPrintable(uint codePoint)
{
    if (!QChar::isPrint(codePoint))
        return false;
    const QChar::Category category = QChar::category(codePoint);
    return category != QChar::Separator_Line && category != QChar::Separator_Paragraph;
}

// bytes as text: printable UTF-8 characters as they are, every other byte
// as "\xHH"; at most maxBytes bytes of UTF-8, never ending inside a
// character or an escape.
QString escape(const QByteArray &bytes, int maxBytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QString text;
    text.reserve(qMin(bytes.size(), maxBytes));
    int used = 0;
    for (int i = 0; i < bytes.size();) {
        uint codePoint = 0;
        const int length = utf8Sequence(bytes, i, &codePoint);
        if (length > 0 && isPrintable(codePoint)) {
            if (length > maxBytes - used)
                break;
            // The decoded character itself (well-formed: what fromUtf8 gives),
            // without a string made for each one.
            if (QChar::requiresSurrogates(codePoint)) {
                text.append(QChar(QChar::highSurrogate(codePoint)));
                text.append(QChar(QChar::lowSurrogate(codePoint)));
            } else {
                text.append(QChar(codePoint));
            }
            used += length;
            i += length;
            continue;
        }
        // A well-formed but unprintable character is escaped whole.
        const int count = qMax(length, 1);
        if (4 * count > maxBytes - used)
            break;
        for (int k = 0; k < count; ++k) {
            const quint8 byte = quint8(bytes.at(i + k));
            text.append(QLatin1String("\\x"));
            text.append(QLatin1Char(hex[byte >> 4]));
            text.append(QLatin1Char(hex[byte & 0x0F]));
        }
        used += 4 * count;
        i += count;
    }
    return text;
}

bool isMotionKind(const QString &kind)
{
    return kind == QLatin1String("device") || kind == QLatin1String("group") ||
           kind == QLatin1String("construct");
}
} // namespace

QString ShowProtocol::versionText()
{
    return QStringLiteral(TARVEL_VERSION_TEXT);
}

QByteArray ShowProtocol::welcomePacket(const QString &appName, bool requirePass, const QUuid &appId)
{
    const QJsonObject welcome{{QStringLiteral("hello"), QStringLiteral("Welcome to TARVEL")},
                              {QStringLiteral("version"), versionText()},
                              {QStringLiteral("server-name"), appName},
                              {QStringLiteral("server-require-pass"), requirePass},
                              {QStringLiteral("server-uuid"), Utils::uuidToText(appId)}};
    return Utils::jsonToPacket(welcome, QJsonDocument::Indented);
}

QJsonObject ShowProtocol::reply(const QString &levelName, const QString &userKey, const QString &userName,
                                int errors, const QStringList &refusals)
{
    QJsonObject reply{{QStringLiteral("access-credentials"), levelName},
                      {QStringLiteral("access-key"), userKey},
                      {QStringLiteral("access-name"), userName}};
    if (errors != 0)
        reply.insert(QStringLiteral("access-error"), errors);
    if (!refusals.isEmpty())
        reply.insert(QStringLiteral("motion-refused"), QJsonArray::fromStringList(refusals));
    return reply;
}

QJsonObject ShowProtocol::commandMessage(const QString &command, const QJsonObject &data)
{
    return QJsonObject{
        {QStringLiteral("commands"),
         QJsonArray{QJsonObject{{QStringLiteral("command"), command}, {QStringLiteral("data"), data}}}}};
}

QByteArray ShowProtocol::announcement(const QString &appName)
{
    return (kMarker + QLatin1Char('|') + appName).toUtf8();
}

bool ShowProtocol::parseAnnouncement(const QByteArray &datagram, QString *name)
{
    const int zero = datagram.indexOf('\0');
    const QString text = QString::fromUtf8(zero < 0 ? datagram : datagram.left(zero));
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() != 2 || parts.first() != kMarker)
        return false;
    if (name)
        *name = parts.at(1);
    return true;
}

bool ShowProtocol::isCommandBlocked(const QString &command, int level)
{
    // Only the first three words decide; the router dispatches on the first,
    // so a long form must meet the same rules as its short one.
    const QStringList words = command.split(QLatin1Char('-'));
    const QString kind = words.value(0);
    const QString verb = words.value(1);
    const QString detail = words.value(2);

    enum { Administrator, Designer, Programmer, Rigger, Operator };
    if (level == Administrator || level == Designer)
        return false;
    if (level < Administrator || level > Operator)
        return true;
    // A stop must always act, whoever asks for it.
    if (isStopCommand(kind, verb, detail))
        return false;

    const bool timecueLoad = kind == QLatin1String("timecue") &&
                             (verb == QLatin1String("load") || verb == QLatin1String("release"));
    const bool playbackOrTimer = kind == QLatin1String("playback") || kind == QLatin1String("timer");
    switch (level) {
    case Programmer:
        if (isMotionKind(kind))
            return !motionAllowed(kind, verb, detail);
        return false;
    case Rigger:
        if (playbackOrTimer || timecueLoad)
            return false;
        if (isMotionKind(kind))
            return !motionAllowed(kind, verb, detail);
        return true;
    default: // Operator
        return !(playbackOrTimer || timecueLoad);
    }
}

QJsonObject ShowProtocol::newShowSummary(const QString &showName, qint64 packetBytes)
{
    return QJsonObject{{QStringLiteral("show-name"), showName},
                       {QStringLiteral("show-bytes"), double(packetBytes)}};
}

QString ShowProtocol::maskedDump(const QByteArray &packet)
{
    // Cut first (with room for the masks to shorten it), so that a huge
    // packet costs nothing; an unterminated value at the cut is masked too.
    // Masked byte for byte (Latin-1 keeps each byte one character and the
    // pattern is ASCII), so that a secret next to invalid UTF-8 is masked
    // all the same and no byte is lost before the escaping (the size is
    // given: a zero byte does not end the text).
    const QByteArray head = packet.left(4 * MaxDumpBytes);
    QString text = QString::fromLatin1(head.constData(), head.size());
    static const QRegularExpression secrets(
        QStringLiteral(R"re("(password|access)"\s*:\s*("(?:[^"\\]|\\.)*"?|\{[^}]*\}?|[^,}\s]*))re"));
    text.replace(secrets, QStringLiteral("\"\\1\":\"***\""));
    return escape(text.toLatin1(), MaxDumpBytes);
}

QString ShowProtocol::escapedText(const QByteArray &bytes)
{
    return escape(bytes, std::numeric_limits<int>::max());
}
