#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <type_traits>

class QIODevice;
class QJsonObject;
class QJsonValue;

// Small stateless helpers shared by the whole system: uuid text form, framing
// of the show and intercom protocols, set-if-changed assignments, names and
// colours of states and units, move-time estimates and signed messages.
//
// Never instantiated; every function is static, reentrant and callable from
// any thread.
class Utils : public QObject
{
    Q_OBJECT
public:
    Utils() = delete;

    // Unit of a motion value.
    using MotionUnit = int;
    enum : MotionUnit { UnitNone = 0, UnitMillimetres = 1, UnitCentidegrees = 2 };

    using PlaybackState = int;
    enum : PlaybackState {
        PlaybackPlaying = 0,
        PlaybackPaused = 1,
        PlaybackStopped = 2,
        PlaybackAtStart = 3,
        PlaybackNotValid = 4
    };

    using StoreState = int;
    enum : StoreState { StoreLoaded = 0, StorePartiallyLoaded = 1, StoreReleased = 2, StoreNotValid = 3 };

    // Status level of a model object. Only these six values are defined.
    using StatusLevel = int;
    enum : StatusLevel {
        StatusOK = 0,
        StatusError = 1,
        StatusWarning = 2,
        StatusInfo = 3,
        StatusOffline = 4,
        StatusActive = 5
    };

    // Result of moveTime(). Times in s when distances are in mm or cdeg and
    // speeds / accelerations per s and per s².
    struct MoveTime
    {
        double totalTime = 0;
        double accelTime = 0;
        double decelTime = 0;
        double cruiseTime = 0;     // 0 when the speed is never attained
        double distance = 0;       // absolute
        double speed = 0;          // cruise speed, or the triangle's peak speed
        bool speedReached = false; // full trapezoid
        bool valid = false;
    };

    // --- Object identity -------------------------------------------------

    // The 16 RFC 4122 bytes as standard Base64 with padding (24 characters).
    static QString uuidToText(const QUuid &uuid);
    // Inverse of uuidToText; characters outside the Base64 alphabet are
    // skipped, anything that does not decode to exactly 16 bytes gives the
    // null uuid.
    static QUuid textToUuid(const QString &text);
    // As above for a JSON string; any other JSON value gives the null uuid.
    static QUuid textToUuid(const QJsonValue &value);

    // --- Network framing (show and intercom protocols) --------------------

    // Largest unfinished packet readPackets keeps for one connection (bytes).
    static constexpr qint64 MaxReceiveBuffer = 64 * 1024 * 1024;

    // Appends the separator "{_} " in place and returns the packet.
    static QByteArray &appendPacketSeparator(QByteArray &packet);

    // Replaces every "{_}" in serialised JSON by "{\u005f}" (the same JSON
    // text value), so that a separator can only come from
    // appendPacketSeparator. Valid only for JSON text: outside strings the
    // sequence cannot occur.
    static QByteArray &escapePacketSeparators(QByteArray &json);

    // Serialises an object, escapes separators inside its strings and appends
    // the separator: the one way to build a show or intercom packet.
    static QByteArray jsonToPacket(const QJsonObject &object,
                                   QJsonDocument::JsonFormat format = QJsonDocument::Compact);

    // Reads everything the device has available into the connection's
    // buffer and moves each complete packet (the bytes before a "{_}") to the
    // end of packets; the unfinished tail stays in the buffer. Every piece
    // after the first starts with the blank that ended the previous
    // separator; empty pieces are passed on. The buffer must hold only what
    // earlier calls left in it (never a separator): only new bytes and the
    // join with the old tail are searched, so a large packet arriving in many
    // pieces costs linear time.
    // Returns false when the unfinished tail grows past maxBuffer bytes: the
    // buffer is then emptied (packets completed before stay in packets) and
    // the caller must drop the connection.
    static bool readPackets(QIODevice *device, QByteArray &buffer, QList<QByteArray> &packets,
                            qint64 maxBuffer = MaxReceiveBuffer);

    // --- Set-if-changed ----------------------------------------------------
    // Assigns value to target and raises changed only when they differ;
    // never lowers changed. Returns whether this call assigned.

    // Doubles differ when their hundredfolds (see hundredfold) differ.
    // Outside the range where the hundredfold is finite the values are
    // compared directly (two NaN count as equal).
    static bool setIfChanged(double value, double &target, bool &changed);
    // 100 x value truncated toward zero, except that a magnitude within
    // HundredfoldTolerance below a whole number counts as that number (0.29
    // gives 29, not 28 from 28.999...). Not finite: the product itself.
    static double hundredfold(double value);
    static constexpr double HundredfoldTolerance = 1e-9;
    static bool setIfChanged(bool value, bool &target, bool &changed);
    static bool setIfChanged(int value, int &target, bool &changed);
    static bool setIfChanged(const QString &value, QString &target, bool &changed);
    static bool setIfChanged(const QByteArray &value, QByteArray &target, bool &changed);
    static bool setIfChanged(const QUuid &value, QUuid &target, bool &changed);
    // Pointers differ when their addresses differ. T is taken from target, so
    // nullptr and pointers to derived classes may be passed as value.
    template <typename T> static bool setIfChanged(std::common_type_t<T *> value, T *&target, bool &changed)
    {
        if (value == target)
            return false;
        target = value;
        changed = true;
        return true;
    }

    // --- Numbers and texts -------------------------------------------------

    // Rounds toward zero. Values outside the int range give the nearest int
    // limit, NaN gives 0.
    static int truncateToInt(double x);
    static double absolute(double x);
    // "ACTIVE" and "active" give "Active"; an empty text stays empty.
    static QString capitalise(const QString &text);
    // The name of a new member of a container after its last member's name
    // (null for an empty container): "<word> n+1" after exactly two
    // blank-separated words whose second is the decimal 64-bit integer n
    // (below its maximum), `otherText` after two other words, "<word> 1" in
    // every other case. The first word is not compared.
    static QString nextMemberName(const QString *lastName, const QString &word, const QString &otherText);

    // --- Units ------------------------------------------------------------
    static QString positionUnitText(MotionUnit unit); // "mm", "cdeg", "--"
    static QString speedUnitText(MotionUnit unit);    // "mm/s", "cdeg/s", "--"
    static QString accelUnitText(MotionUnit unit);    // "mm/s²", "cdeg/s²", "--"
    static QString unitName(MotionUnit unit);         // storage key: "mm", "cdeg", "unknown"
    static MotionUnit unitFromName(const QString &name);
    static MotionUnit unitFromName(const QJsonValue &value);

    // --- Playback and store states (exact, case-sensitive keys) ------------
    static QString playbackStateName(PlaybackState state);
    static PlaybackState playbackStateFromName(const QString &name);
    static QString storeStateName(StoreState state);
    static StoreState storeStateFromName(const QString &name);

    // --- Status levels ------------------------------------------------------
    static QString statusName(StatusLevel level);
    static StatusLevel statusFromName(const QString &name);
    // Background and text colour of a status cell; palette 1 is the dark
    // palette, every other value the light one. Undefined levels give the
    // Offline colours.
    static QColor statusColour(StatusLevel level, int palette);
    static QColor statusTextColour(StatusLevel level, int palette);

    // --- Motion estimates and their texts (cue target tables) ---------------

    // Duration of a move with a trapezoidal speed profile. Invalid for a
    // non-positive (or non-finite) speed, accel or decel over a non-zero
    // distance, and for non-finite positions.
    static MoveTime moveTime(double from, double to, double speed, double accel, double decel);
    static QString moveTimeText(const MoveTime &time);
    static QString effectText(double amplitude, double periodMs, double phase);

    // --- Signed messages (Ed25519, combined mode) --------------------------

    // Largest message the signing helpers take (bytes).
    static constexpr int MaxSignedMessage = 1000000;

    // The 64-byte signature followed by message. secretKeyHex: 128 hex digits
    // (32-byte seed followed by its 32-byte public key). Empty on any failure
    // (bad key, message over MaxSignedMessage).
    static QByteArray signMessage(const QByteArray &message, const QByteArray &secretKeyHex);
    // The message without its signature when the signature verifies with the
    // public key (64 hex digits); otherwise empty.
    static QByteArray openSignedMessage(const QByteArray &signedMessage, const QByteArray &publicKeyHex);
};
