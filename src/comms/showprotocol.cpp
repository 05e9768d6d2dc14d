#include "comms/showprotocol.h"

#include "core/utils.h"
#include "core/version.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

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

QString ShowProtocol::maskedDump(const QByteArray &packet)
{
    // Cut first (with room for the masks to shorten it), so that a huge
    // packet costs nothing; an unterminated value at the cut is masked too.
    QString text = QString::fromUtf8(packet.left(4 * MaxDumpBytes));
    static const QRegularExpression secrets(
        QStringLiteral(R"re("(password|access)"\s*:\s*("(?:[^"\\]|\\.)*"?|\{[^}]*\}?|[^,}\s]*))re"));
    text.replace(secrets, QStringLiteral("\"\\1\":\"***\""));
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > MaxDumpBytes) {
        bytes.truncate(MaxDumpBytes);
        // Never end inside a multi-byte character.
        while (!bytes.isEmpty() && (quint8(bytes.back()) & 0xC0) == 0x80)
            bytes.chop(1);
        if (!bytes.isEmpty() && quint8(bytes.back()) >= 0xC0)
            bytes.chop(1);
    }
    return QString::fromUtf8(bytes);
}
