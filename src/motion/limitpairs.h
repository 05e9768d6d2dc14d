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
// to wide defaults (a position pair to -30000 ... 30000) and clamps the
// maximum acceleration to the dead-man deceleration. An edit is therefore
// judged by its repaired result: one whose repair would reset a pair, or
// leave one inverted (so that the next broadcast resets it), would widen the
// soft limits that keep scenery out of the grid, and is refused. An accepted
// edit leaves values that the repair keeps (or only narrows), so a later
// unrelated edit changes no limit. A loaded show, whose files rely on the
// repair, is repaired until the repair holds and the reset pairs are logged.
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
    // first[0] (both owners keep the fourteen in one run), and back.
    static SoftLimits read(Rules rules, const double *first);
    void write(double *first) const;

    double value(int field) const;
    // Assigns (fields outside 0-13 are ignored).
    void set(int field, double value);
    // Assigns as the owners' set-if-changed helper does: a value equal to
    // the stored one to the hundredth leaves it.
    void change(int field, double value);

    // The pair (LimitPairs::Pair) whose end the field is; -1 for none.
    static int pairOf(int field);
    LimitPairs pairs() const;

    // The repair, in place. Returns the number of its steps that changed a
    // pair or a deceleration (the axis signals each); the manual values are
    // clamped into their pairs without counting.
    int repair();
    // The pairs refused for these values, in Pair order: inverted now, or
    // inverted once repaired.
    QList<int> refusedPairs() const;
    // The refused pairs as these values would leave them: the pair as set
    // when it is inverted, else as the repair would leave it.
    QString describeRefused(const QList<int> &pairs) const;
    // The repair of a loaded show, repeated until it holds (at most twice):
    // the log line naming each pair it reset, empty when none was.
    QString repairLoaded();

    // What a settings command or an edit with `changes` (field -> value)
    // does to `stored`: nothing refused, or the refused pairs described as
    // the changes would leave them and the fields whose change is not
    // applied (the refused pairs' ends, then, when the acceleration pair is
    // still refused, the decelerations; at worst every change). A pair that
    // `stored` already leaves to the repair (the unset 0 ... 0 pairs of a
    // library template) is refused only when the changes set one of its
    // ends: its reset is what such a template relies on.
    struct Judgement
    {
        QList<int> refused; // LimitPairs::Pair, in Pair order
        QString what;       // LimitPairs::describe of the refused pairs
        QList<int> kept;    // fields that keep their stored value, ascending
    };
    static Judgement judge(const SoftLimits &stored, const QMap<int, double> &changes);
    // The same with the owner's setting indexes, the max position's being
    // firstIndex (other indexes are ignored); `kept` as setting indexes.
    static Judgement judgeSettings(const SoftLimits &stored, const QMap<int, double> &changes,
                                   int firstIndex);

    // The back end's log line of a refused command, and its diagnostic.
    static QString refusedLine(const QString &what);
    static QString refusedCommandText(const QString &command, const QString &what);
    // The editors' message of a refused edit: `owner` names the object
    // ("Hoist 1", "Axis z"), `kept` the pairs as they stay.
    static QString refusedEditText(const QString &owner, const QString &what, const LimitPairs &kept,
                                   const QList<int> &pairs);

private:
    double m_values[FieldCount] = {};
    Rules m_rules;
};
