/*
 * Frames JSON as packets that end in a separator and splits received bytes back into packets,
 * turns UUIDs, units and states into text and back, assigns values only when they differ,
 * estimates moves, and signs and opens messages with libsodium. Writing and reading fit together
 * because the separator is escaped inside the JSON before it is appended, so a reader can cut
 * wherever it finds one. Unknown text converts to a neutral value such as a null UUID or UnitNone.
 * The signing functions start libsodium on first use and return an empty array on failure.
 */
#include "core/utils.h"

#include "core/jsontextwriter.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QIODevice>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <sodium.h>

#include <cmath>
#include <limits>

namespace {

const QByteArray separator = QByteArrayLiteral("{_}");
const QByteArray escapedSeparator = QByteArrayLiteral("{\\u005f}");

// Largest read step (bytes), so the buffer never grows far past the cap
// before it is checked; a step takes only what the device has available.
constexpr qint64 readChunk = 1024 * 1024;
// A step on a device that cannot tell how much it holds.
constexpr qint64 smallReadChunk = 4096;

bool utilsSodiumReady()
{
    // sodium_init is thread-safe and may run more than once; a static keeps
    // it to one call per process.
    static const bool ready = sodium_init() >= 0;
    // sodium_init gives 1 when the library was already initialised, so only a negative result
    // means failure. The result is kept, so a failure is not retried.
    if (!ready)
        qCWarning(lcCore) << "Utils: libsodium failed to initialise";
    return ready;
}

// Decodes exactly `bytes` bytes of hexadecimal text (either case); anything
// else gives an empty array.
QByteArray decodeHexKey(const QByteArray &hex, int bytes)
{
    if (hex.size() != 2 * bytes)
        return {};
    // fromHex skips characters that are no hex digits, so they are refused first; otherwise a
    // damaged key would decode to fewer bytes than asked for.
    for (const char c : hex) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit)
            return {};
    }
    return QByteArray::fromHex(hex);
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

// --- Object identity -----------------------------------------------------

QString Utils::uuidToText(const QUuid &uuid)
{
    return QString::fromLatin1(uuid.toRfc4122().toBase64());
}

QUuid Utils::textToUuid(const QString &text)
{
    // Qt's default decoding skips characters outside the alphabet.
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    if (bytes.size() != 16)
        return QUuid();
    return QUuid::fromRfc4122(bytes);
}

QUuid Utils::textToUuid(const QJsonValue &value)
{
    if (!value.isString())
        return QUuid();
    return textToUuid(value.toString());
}

// --- Network framing -------------------------------------------------------

QByteArray &Utils::appendPacketSeparator(QByteArray &packet)
{
    // The space is not part of what readPackets searches for: it stays in front of the next
    // packet, where JSON takes it as whitespace.
    return packet.append("{_} ", 4);
}

QByteArray &Utils::escapePacketSeparators(QByteArray &json)
{
    // In JSON text "{_}" can only stand inside a string ('_' is no structural
    // character), and none of its bytes can be part of an escape sequence, so
    // swapping '_' for its \u escape keeps every value.
    return json.replace(separator, escapedSeparator);
}

QByteArray Utils::jsonToPacket(const QJsonObject &object, QJsonDocument::JsonFormat format)
{
    // The compact text (every packet but the welcome) comes from our own
    // writer, with room for the separator: the same bytes as Qt's.
    QByteArray packet = format == QJsonDocument::Compact
                            ? JsonTextWriter::compact(object, int(sizeof("{_} ") - 1))
                            : QJsonDocument(object).toJson(format);
    // Escape first: the separator appended afterwards must stay intact, since it is what the
    // receiver cuts at.
    escapePacketSeparators(packet);
    return appendPacketSeparator(packet);
}

// Appends complete packets in order, without their separator, and keeps an unfinished tail in
// buffer, so pass the same buffer for the same device on each call. A failed read ends the loop
// just as a drained device does, and so returns true.
bool Utils::readPackets(QIODevice *device, QByteArray &buffer, QList<QByteArray> &packets, qint64 maxBuffer)
{
    if (!device)
        return true;
    for (;;) {
        // Sized by what is there: a read of the largest step would allocate
        // that much on every call, however few bytes arrived.
        const qint64 available = device->bytesAvailable();
        const QByteArray chunk = device->read(available > 0 ? qMin(available, readChunk) : smallReadChunk);
        if (chunk.isEmpty())
            return true;
        // A separator may straddle the old tail and the new chunk: search
        // from two bytes before the join.
        int from = qMax(0, buffer.size() - (separator.size() - 1));
        // With "ab{_" in the buffer and "}" arriving, from is 2, so the search finds the separator
        // at 2 and cuts the packet "ab".
        buffer.append(chunk);
        int start = 0;
        for (int at = buffer.indexOf(separator, from); at >= 0; at = buffer.indexOf(separator, from)) {
            packets.append(buffer.mid(start, at - start));
            start = at + separator.size();
            from = start;
        }
        if (start > 0)
            buffer.remove(0, start);
        // Checked after the cutting, so only the unfinished tail counts against the limit; it can
        // pass it by up to one read step before it is dropped. Packets already cut stay in the
        // list.
        if (buffer.size() > maxBuffer) {
            qCWarning(lcCore) << "Utils: receive buffer passed" << maxBuffer
                              << "bytes without a packet separator; dropping it";
            buffer.clear();
            return false;
        }
    }
}

// --- Set-if-changed --------------------------------------------------------

double Utils::hundredfold(double value)
{
    // Truncates to whole hundredths toward zero, but takes the next whole number when the product
    // falls short of it by no more than HundredfoldTolerance. 0.29 * 100 gives 28.999999999999996
    // in binary; it counts as 29, not 28, if the tolerance covers that gap.
    const double scaled = value * 100.0;
    if (!std::isfinite(scaled))
        return scaled;
    const double magnitude = std::fabs(scaled);
    const double whole = std::ceil(magnitude);
    const double truncated = whole - magnitude <= HundredfoldTolerance ? whole : std::floor(magnitude);
    return std::copysign(truncated, scaled);
}

// Values count as equal when their truncated hundredths agree. target then keeps its old value, so
// small steps add up against the last stored one and are taken once they cross into another
// hundredth.
bool Utils::setIfChanged(double value, double &target, bool &changed)
{
    const double a = value * 100.0;
    const double b = target * 100.0;
    bool differ;
    // Infinities, NaN and products that overflow cannot be truncated and are compared directly.
    // Two NaN count as equal, since NaN == NaN is false and a change would be reported on each
    // call.
    if (std::isfinite(a) && std::isfinite(b))
        differ = hundredfold(value) != hundredfold(target);
    else
        differ = !(value == target || (std::isnan(value) && std::isnan(target)));
    if (!differ)
        return false;
    target = value;
    // changed is only set, not cleared, so one flag can gather the result of several calls.
    changed = true;
    return true;
}

namespace {
template <typename T> bool assignIfDifferent(const T &value, T &target, bool &changed)
{
    if (value == target)
        return false;
    target = value;
    changed = true;
    return true;
}
} // namespace

bool Utils::setIfChanged(bool value, bool &target, bool &changed)
{
    return assignIfDifferent(value, target, changed);
}

bool Utils::setIfChanged(int value, int &target, bool &changed)
{
    return assignIfDifferent(value, target, changed);
}

bool Utils::setIfChanged(const QString &value, QString &target, bool &changed)
{
    return assignIfDifferent(value, target, changed);
}

bool Utils::setIfChanged(const QByteArray &value, QByteArray &target, bool &changed)
{
    return assignIfDifferent(value, target, changed);
}

bool Utils::setIfChanged(const QUuid &value, QUuid &target, bool &changed)
{
    return assignIfDifferent(value, target, changed);
}

// --- Numbers and texts -----------------------------------------------------

int Utils::truncateToInt(double x)
{
    // Casting NaN or a value outside the int range is undefined behaviour, so both are caught
    // first: 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
    if (std::isnan(x))
        return 0;
    const double t = std::trunc(x);
    if (t >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

double Utils::absolute(double x)
{
    return std::fabs(x);
}

QString Utils::capitalise(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString result = text.toLower();
    result[0] = text.at(0).toUpper();
    return result;
}

QString Utils::nextMemberName(const QString *lastName, const QString &word, const QString &otherText)
{
    const QString first = word + QStringLiteral(" 1");
    if (!lastName)
        return first;
    // Only a name of exactly two parts is counted on, and its first part is not compared with
    // word: "Old 4" with the word "Axis" gives "Axis 5". "Axis" and "Left axis 4" start again at
    // "Axis 1", and "Axis x" gives otherText.
    const QStringList parts = lastName->split(QLatin1Char(' '));
    if (parts.size() != 2)
        return first;
    // 64 bits, so that numbers past the int range count on; the one number
    // that has no successor counts as no number.
    bool ok = false;
    const qlonglong n = parts.at(1).toLongLong(&ok, 10);
    if (!ok || n == std::numeric_limits<qlonglong>::max())
        return otherText;
    return word + QLatin1Char(' ') + QString::number(n + 1);
}

// --- Units -----------------------------------------------------------------

QString Utils::positionUnitText(MotionUnit unit)
{
    switch (unit) {
    case UnitMillimetres:
        return QStringLiteral("mm");
    case UnitCentidegrees:
        return QStringLiteral("cdeg");
    default:
        return QStringLiteral("--");
    }
}

QString Utils::speedUnitText(MotionUnit unit)
{
    switch (unit) {
    case UnitMillimetres:
        return QStringLiteral("mm/s");
    case UnitCentidegrees:
        return QStringLiteral("cdeg/s");
    default:
        return QStringLiteral("--");
    }
}

QString Utils::accelUnitText(MotionUnit unit)
{
    switch (unit) {
    case UnitMillimetres:
        return QStringLiteral("mm/s\u00b2");
    case UnitCentidegrees:
        return QStringLiteral("cdeg/s\u00b2");
    default:
        return QStringLiteral("--");
    }
}

// Pairs with unitFromName, which does not know "unknown" and so turns it back into UnitNone.
QString Utils::unitName(MotionUnit unit)
{
    switch (unit) {
    case UnitMillimetres:
        return QStringLiteral("mm");
    case UnitCentidegrees:
        return QStringLiteral("cdeg");
    default:
        return QStringLiteral("unknown");
    }
}

Utils::MotionUnit Utils::unitFromName(const QString &name)
{
    if (name == QLatin1String("mm"))
        return UnitMillimetres;
    if (name == QLatin1String("cdeg"))
        return UnitCentidegrees;
    return UnitNone;
}

Utils::MotionUnit Utils::unitFromName(const QJsonValue &value)
{
    return value.isString() ? unitFromName(value.toString()) : UnitNone;
}

// --- Playback and store states ----------------------------------------------

QString Utils::playbackStateName(PlaybackState state)
{
    switch (state) {
    case PlaybackPlaying:
        return QStringLiteral("playing");
    case PlaybackPaused:
        return QStringLiteral("paused");
    case PlaybackStopped:
        return QStringLiteral("stopped");
    case PlaybackAtStart:
        return QStringLiteral("at-start");
    default:
        return QStringLiteral("not-valid");
    }
}

Utils::PlaybackState Utils::playbackStateFromName(const QString &name)
{
    // Searching through playbackStateName keeps the names in one place. The valid states must be
    // consecutive from PlaybackPlaying up to PlaybackNotValid, and a new one needs its own name
    // there, or "not-valid" would match it.
    for (PlaybackState s = PlaybackPlaying; s < PlaybackNotValid; ++s) {
        if (name == playbackStateName(s))
            return s;
    }
    return PlaybackNotValid;
}

QString Utils::storeStateName(StoreState state)
{
    switch (state) {
    case StoreLoaded:
        return QStringLiteral("loaded");
    case StorePartiallyLoaded:
        return QStringLiteral("partially-loaded");
    case StoreReleased:
        return QStringLiteral("released");
    default:
        return QStringLiteral("not-valid");
    }
}

Utils::StoreState Utils::storeStateFromName(const QString &name)
{
    // Same scheme: the states from StoreLoaded up to StoreNotValid must stay consecutive and have
    // names of their own.
    for (StoreState s = StoreLoaded; s < StoreNotValid; ++s) {
        if (name == storeStateName(s))
            return s;
    }
    return StoreNotValid;
}

// --- Status levels ---------------------------------------------------------

QString Utils::statusName(StatusLevel level)
{
    switch (level) {
    case StatusOK:
        return QStringLiteral("OK");
    case StatusError:
        return QStringLiteral("Error");
    case StatusWarning:
        return QStringLiteral("Warning");
    case StatusInfo:
        return QStringLiteral("Info");
    case StatusActive:
        return QStringLiteral("Active");
    default:
        return QStringLiteral("Offline");
    }
}

Utils::StatusLevel Utils::statusFromName(const QString &name)
{
    // The levels are listed by hand, so a new one must be added here as well as in statusName. Any
    // other text, "Offline" included, gives StatusOffline.
    for (const StatusLevel s : {StatusOK, StatusError, StatusWarning, StatusInfo, StatusActive}) {
        if (name == statusName(s))
            return s;
    }
    return StatusOffline;
}

QColor Utils::statusColour(StatusLevel level, int palette)
{
    // Palette 1 is the dark one and any other number the light one; only OK and offline depend on
    // it.
    const bool dark = palette == 1;
    switch (level) {
    case StatusOK:
        return dark ? QColor(0x35, 0x35, 0x35) : QColor(0xff, 0xff, 0xff);
    case StatusError:
        return QColor(0xff, 0x41, 0x36);
    case StatusWarning:
        return QColor(0xff, 0xdc, 0x00);
    case StatusInfo:
        return QColor(0x0d, 0x13, 0xe1);
    case StatusActive:
        return QColor(0x2e, 0xcc, 0x40);
    default: // Offline, and levels that are not defined
        return dark ? QColor(0xff, 0xff, 0xff) : QColor(0x6f, 0x79, 0x90);
    }
}

QColor Utils::statusTextColour(StatusLevel level, int palette)
{
    // Goes with the background from statusColour, for example white on dark grey for OK in the
    // dark palette; change the two together to keep the contrast.
    const bool dark = palette == 1;
    const QColor black(0, 0, 0);
    const QColor white(0xff, 0xff, 0xff);
    switch (level) {
    case StatusOK:
        return dark ? white : black;
    case StatusError:
    case StatusInfo:
        return white;
    case StatusWarning:
    case StatusActive:
        return black;
    default:
        return dark ? black : white;
    }
}

// --- Motion estimates --------------------------------------------------------

Utils::MoveTime Utils::moveTime(double from, double to, double speed, double accel, double decel)
{
    MoveTime t;
    const double d = std::fabs(from - to);
    if (!std::isfinite(d) || !std::isfinite(speed) || !std::isfinite(accel) || !std::isfinite(decel))
        return t;
    if (speed > 0 && accel > 0 && decel > 0 && d > 0) {
        const double ta = speed / accel;
        const double tb = speed / decel;
        // Distance left at full speed once both ramps are taken off. From 0 to 100 at speed 10
        // with accel and decel 10: ta = tb = 1, the ramps take 5 + 5, cruise is 90 and the total
        // time is 1 + 9 + 1 = 11.
        const double cruise = d - (accel * ta * ta / 2 + decel * tb * tb / 2);
        t.distance = d;
        t.valid = true;
        if (cruise >= 0) {
            t.accelTime = ta;
            t.decelTime = tb;
            t.speed = speed;
            t.cruiseTime = cruise / speed;
            t.totalTime = ta + cruise / speed + tb;
            t.speedReached = true;
        } else {
            // Too short to reach the speed, so the ramps meet at a peak v where v*v/(2*accel) +
            // v*v/(2*decel) = d. For d = 2.5, speed 10 and both ramps at 10, v = sqrt(50 / 2) = 5
            // and the move lasts 0.5 + 0.5 = 1.
            const double v = std::sqrt(2 * accel * d / (accel / decel + 1));
            t.speed = v;
            t.accelTime = v / accel;
            t.decelTime = v / decel;
            t.totalTime = v / accel + v / decel;
        }
    } else if (d == 0) {
        // Standing still is a valid move even with a zero speed or acceleration; the other fields
        // keep their initial values.
        t.valid = true;
    }
    return t;
}

QString Utils::moveTimeText(const MoveTime &time)
{
    if (!time.valid)
        return QStringLiteral(" -- ");
    // The text sketches the speed profile: ramps of 1 s around a 9 s cruise give "t: 11.0s
    // /1.00s¯9.00s¯1.00s\". Without a cruise, the peak speed is shown and a bar stands between the
    // ramps.
    if (time.speedReached) {
        return QStringLiteral("t: %1s /%2s\u00af%3s\u00af%4s\\")
            .arg(fixed(time.totalTime, 1), fixed(time.accelTime, 2), fixed(time.cruiseTime, 2),
                 fixed(time.decelTime, 2));
    }
    return QStringLiteral("t: %1s (%2mm/s) /%3s|%4s\\")
        .arg(fixed(time.totalTime, 1), fixed(time.speed, 1), fixed(time.accelTime, 2),
             fixed(time.decelTime, 2));
}

QString Utils::effectText(double amplitude, double periodMs, double phase)
{
    // Written as a negation so that NaN is refused too, as its comparisons are false. With 2500
    // ms, phase 90 and amplitude 12 the text is "Effect ƒ2.5s φ90.0% Δ12mm".
    if (!(amplitude > 0 && periodMs > 0))
        return QStringLiteral(" -- ");
    return QStringLiteral("Effect \u0192%1s \u03c6%2% \u0394%3mm")
        .arg(fixed(periodMs / 1000, 1), fixed(phase, 1), fixed(amplitude, 0));
}

// --- Signed messages ---------------------------------------------------------

QByteArray Utils::signMessage(const QByteArray &message, const QByteArray &secretKeyHex)
{
    if (!utilsSodiumReady())
        return {};
    if (message.size() > MaxSignedMessage) {
        qCWarning(lcCore) << "Utils: message of" << message.size() << "bytes is too long to sign";
        return {};
    }
    QByteArray secretKey = decodeHexKey(secretKeyHex, crypto_sign_SECRETKEYBYTES);
    // Wipe the decoded key whichever way this function returns.
    struct Wipe
    {
        // A reference, so the wipe hits the key itself. Do not copy secretKey in this function:
        // data() on a shared array detaches, and only the new copy would be wiped.
        QByteArray &key;
        ~Wipe()
        {
            if (!key.isEmpty())
                sodium_memzero(key.data(), size_t(key.size()));
        }
    } wipe{secretKey};
    if (secretKey.isEmpty()) {
        qCWarning(lcCore) << "Utils: signing key is not" << crypto_sign_SECRETKEYBYTES
                          << "bytes of hexadecimal text";
        return {};
    }
    // A secret key whose second half is not the public key of its seed makes
    // signatures nobody can verify: refuse it rather than store such records.
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char derived[crypto_sign_SECRETKEYBYTES];
    // A libsodium secret key is the seed followed by the public key; the call reads only the seed
    // from the front and rebuilds the whole pair.
    crypto_sign_seed_keypair(pk, derived, reinterpret_cast<const unsigned char *>(secretKey.constData()));
    const bool consistent = sodium_memcmp(derived, secretKey.constData(), crypto_sign_SECRETKEYBYTES) == 0;
    sodium_memzero(derived, sizeof derived);
    if (!consistent) {
        qCWarning(lcCore) << "Utils: signing key does not match its own public key";
        return {};
    }

    // crypto_sign puts the signature in front of the message, so a 10-byte message needs 10 +
    // crypto_sign_BYTES bytes.
    QByteArray signedMessage(message.size() + int(crypto_sign_BYTES), Qt::Uninitialized);
    unsigned long long signedLength = 0;
    if (crypto_sign(reinterpret_cast<unsigned char *>(signedMessage.data()), &signedLength,
                    reinterpret_cast<const unsigned char *>(message.constData()),
                    static_cast<unsigned long long>(message.size()),
                    reinterpret_cast<const unsigned char *>(secretKey.constData())) != 0) {
        qCWarning(lcCore) << "Utils: signing failed";
        return {};
    }
    signedMessage.resize(int(signedLength));
    return signedMessage;
}

QByteArray Utils::openSignedMessage(const QByteArray &signedMessage, const QByteArray &publicKeyHex)
{
    if (!utilsSodiumReady())
        return {};
    // Too short to hold even a signature; the size of the message buffer below would otherwise be
    // negative.
    if (signedMessage.size() < int(crypto_sign_BYTES))
        return {};
    if (signedMessage.size() > MaxSignedMessage + int(crypto_sign_BYTES)) {
        qCWarning(lcCore) << "Utils: signed message of" << signedMessage.size()
                          << "bytes is too long to open";
        return {};
    }
    const QByteArray publicKey = decodeHexKey(publicKeyHex, crypto_sign_PUBLICKEYBYTES);
    if (publicKey.isEmpty()) {
        qCWarning(lcCore) << "Utils: public key is not" << crypto_sign_PUBLICKEYBYTES
                          << "bytes of hexadecimal text";
        return {};
    }
    QByteArray message(signedMessage.size() - int(crypto_sign_BYTES), Qt::Uninitialized);
    unsigned long long length = 0;
    // crypto_sign_open writes nothing usable when verification fails, but
    // still needs a valid output pointer for an empty message.
    unsigned char empty = 0;
    unsigned char *out = message.isEmpty() ? &empty : reinterpret_cast<unsigned char *>(message.data());
    // Verifies against the public key and writes the message out without its signature. A mismatch
    // returns empty with no warning, unlike a malformed key.
    if (crypto_sign_open(out, &length, reinterpret_cast<const unsigned char *>(signedMessage.constData()),
                         static_cast<unsigned long long>(signedMessage.size()),
                         reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0)
        return {};
    message.resize(int(length));
    return message;
}
