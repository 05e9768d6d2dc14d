#pragma once

#include <QList>
#include <QMap>
#include <QString>

// The four pairs of soft limits of a drive or an axis: position, speed,
// acceleration and load, each a minimum that must stay below its maximum
// (the load's minimum may equal its maximum).
//
// A plain value; any thread.
class LimitPairs
{
public:
    enum Pair { Position, Speed, Acceleration, Load, PairCount };

    void set(int pair, double minimum, double maximum);
    double minimum(int pair) const;
    double maximum(int pair) const;

    // Whether the pair's ends are in the order the repair resets: min >= max,
    // for the load min > max.
    bool isInverted(int pair) const;
    // The inverted pairs among `pairs` (every pair when empty), in Pair order.
    QList<int> inverted(const QList<int> &pairs = QList<int>()) const;

    // "position", "speed", "acceleration", "load"; empty for no pair.
    static QString name(int pair);
    // "the position limits (min 1000, max 500)", one clause per pair of
    // `pairs` in the order given, joined by " and ".
    QString describe(const QList<int> &pairs) const;
    // "position from 1000 to 5000", one clause per pair, joined by ", ".
    QString range(const QList<int> &pairs) const;

private:
    double m_minimum[PairCount] = {};
    double m_maximum[PairCount] = {};
};

// The fourteen limit settings that a drive and an axis keep in the same
// order (a device's settings 4 to 17, an axis's 1 to 14): the four pairs,
// the three stopping decelerations and the manual values. Positions in the
// owner's unit, speeds per second, the rest per second squared, loads in kg.
//
// The repair that runs before a settings broadcast resets an inverted pair
// to wide defaults (a position pair to -30000 ... 30000; an acceleration
// pair resets the decelerations too), raises a minimum acceleration below 0
// to 0, replaces (drive rules) a deceleration or maximum acceleration of 0
// or less by a wide default, caps the e-stop deceleration by the error
// deceleration, the dead-man deceleration by the e-stop deceleration and the
// maximum acceleration by the dead-man deceleration, and clamps the manual
// values into their pairs. An edit is therefore judged by its repaired
// result, and refused where that result is not what the edit set:
// - a pair the repair would reset, or leave inverted (so that the next
//   broadcast resets it), would widen the soft limits that keep scenery out
//   of the grid;
// - a value the edit names that the repair would replace (a maximum
//   acceleration of -1 by 1000, a dead-man deceleration of 0 by 2000, one
//   above the e-stop deceleration by that, a manual speed above the maximum
//   speed by the maximum) would not be what the operator set, and could be
//   wider than anything set.
// The repair may still narrow what the edit does not name (a dead-man
// deceleration below the maximum acceleration lowers that); the judgement
// names those values so that an editor can say so. An accepted edit leaves
// values that the repair keeps, so a later unrelated edit changes no limit.
// A loaded show, whose files rely on the repair, is repaired until the
// repair holds and the reset pairs are logged.
//
// A plain value; any thread.
class SoftLimits
{
public:
    enum Field {
        MaxPosition,
        MaxSpeed,
        MaxAccel,
        MaxWeight,
        MinPosition,
        MinSpeed,
        MinAccel,
        MinWeight,
        EstopDecel,
        ErrorDecel,
        DeadmanDecel,
        ManualSpeed,
        ManualAccel,
        ManualDecel,
        FieldCount
    };
    // The two repairs differ in the decelerations only: a drive's also
    // replaces decelerations and a maximum acceleration that are not
    // positive; an axis's leaves them.
    enum Rules { DriveRules, AxisRules };

    explicit SoftLimits(Rules rules) : m_rules(rules) {}
    // The fields of an owner's settings array whose max position is at
    // first[0] (both owners keep the fourteen in one run, in Field order;
    // each owner asserts that order at compile time), and back.
    static SoftLimits read(Rules rules, const double *first);
    void write(double *first) const;
    // Whether Owner's setting enumerators named after the fields follow one
    // another in Field order from its MaxPosition on: what read and write
    // rely on. Each owner asserts it, so that a reorder fails the build.
    template <class Owner> static constexpr bool keepsFieldOrder()
    {
        constexpr int first = Owner::MaxPosition;
        return Owner::MaxSpeed - first == MaxSpeed && Owner::MaxAccel - first == MaxAccel &&
               Owner::MaxWeight - first == MaxWeight && Owner::MinPosition - first == MinPosition &&
               Owner::MinSpeed - first == MinSpeed && Owner::MinAccel - first == MinAccel &&
               Owner::MinWeight - first == MinWeight && Owner::EstopDecel - first == EstopDecel &&
               Owner::ErrorDecel - first == ErrorDecel && Owner::DeadmanDecel - first == DeadmanDecel &&
               Owner::ManualSpeed - first == ManualSpeed && Owner::ManualAccel - first == ManualAccel &&
               Owner::ManualDecel - first == ManualDecel && Owner::SettingCount - first >= FieldCount;
    }

    double value(int field) const;
    // Assigns (fields outside 0-13 are ignored).
    void set(int field, double value);
    // Assigns as the owners' set-if-changed helper does: a value equal to
    // the stored one to the hundredth leaves it.
    void change(int field, double value);

    // The pair (LimitPairs::Pair) whose end the field is; -1 for none.
    static int pairOf(int field);
    LimitPairs pairs() const;
    // "maximum speed", "e-stop deceleration", "manual acceleration"; empty
    // for no field.
    static QString fieldName(int field);

    // The repair, in place. Returns the number of its steps that changed a
    // pair or a deceleration (the axis signals each); the manual values are
    // clamped into their pairs without counting. `why` (when given) gets,
    // for each field the repair changed, the reason of the first step that
    // changed it ("the dead-man deceleration 500 caps the maximum
    // acceleration").
    int repair(QMap<int, QString> *why = nullptr);
    // The pairs refused for these values, in Pair order: inverted now, or
    // inverted once repaired.
    QList<int> refusedPairs() const;
    // The refused pairs as these values would leave them: the pair as set
    // when it is inverted, else as the repair would leave it, with the
    // reason the repair moved its end.
    QString describeRefused(const QList<int> &pairs) const;
    // The repair of a loaded show, repeated until it holds (at most twice):
    // the log line naming each pair it reset, empty when none was.
    QString repairLoaded();

    // What a settings command or an edit with `changes` (field -> value)
    // does to `stored`: nothing refused, or the refusal described as the
    // changes would leave it and the fields whose change is not applied (the
    // refused pairs' ends and the replaced values, then, when the
    // acceleration pair is still refused, the decelerations; at worst every
    // change). A pair that `stored` already leaves to the repair (the unset
    // 0 ... 0 pairs of a library template) is refused only when the changes
    // set one of its ends: its reset is what such a template relies on (but
    // a value the changes name that this reset replaces is refused).
    struct Judgement
    {
        QList<int> refused;  // LimitPairs::Pair, in Pair order
        QString what;        // LimitPairs::describe of the refused pairs (with the repair's reason)
        QList<int> replaced; // named fields the repair would replace, ascending
        // "the maximum acceleration -1 would become 1000: a drive's maximum
        // acceleration is above 0", one clause per replaced field, "; ".
        QString replacedWhat;
        QList<int> kept; // fields that keep their stored value, ascending
        // "the limits stay: position from 1000 to 5000" for the refused
        // pairs and "the maximum acceleration stays 300" for each replaced
        // field, joined by "; ".
        QString stays;
        // Accepted changes only: the fields they do not name that the repair
        // narrows (limits and decelerations, not the manual values), and
        // "the maximum acceleration becomes 500 (it was 1000): the dead-man
        // deceleration 500 caps the maximum acceleration", one clause each.
        QList<int> narrowed;
        QString narrowedWhat;

        bool isRefused() const { return !refused.isEmpty() || !replaced.isEmpty(); }
        // What is refused and why: "<what>: they would be inverted" and the
        // replaced clauses, joined by "; ".
        QString reason() const;
    };
    static Judgement judge(const SoftLimits &stored, const QMap<int, double> &changes);
    // The same with the owner's setting indexes, the max position's being
    // firstIndex (other indexes are ignored); `kept`, `replaced` and
    // `narrowed` as setting indexes.
    static Judgement judgeSettings(const SoftLimits &stored, const QMap<int, double> &changes,
                                   int firstIndex);

    // The back end's log line of a refused command, and its diagnostic.
    static QString refusedLine(const Judgement &judgement);
    static QString refusedCommandText(const QString &command, const Judgement &judgement);
    // The editors' message of a refused edit: `owner` names the object
    // ("Hoist 1", "Axis z").
    static QString refusedEditText(const QString &owner, const Judgement &judgement);
    // The editors' note of an accepted edit that narrows other values
    // (empty when it narrows none).
    static QString narrowedEditText(const QString &owner, const Judgement &judgement);

    // Whether setting the field from `stored` to `value` widens a pair:
    // raises a maximum or lowers a minimum (to the hundredth). Decelerations
    // and manual values widen nothing.
    static bool widens(int field, double stored, double value);
    // The editors' question before such an edit, default No: "Raise the
    // maximum speed of Hoist 1 from 1000 to 100000 mm/s?" (`unit` follows
    // the numbers after a space; empty for none).
    static QString wideningQuestion(const QString &owner, int field, double stored, double value,
                                    const QString &unit);

private:
    double m_values[FieldCount] = {};
    Rules m_rules;
};
