#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The four pairs of soft limits of a drive or an axis: position, speed,
// acceleration and load, each a minimum that must stay below its maximum.
//
// The limit repair that runs before a settings broadcast resets an inverted
// pair to wide defaults (a position pair to -30000 ... 30000). An edit that
// inverts a pair would therefore widen the soft limits that keep scenery out
// of the grid, so editors and the command handlers ask this class first and
// refuse such an edit; a loaded show, whose files rely on the repair, is
// repaired and the reset pairs are named in the log.
//
// A plain value; any thread.
class LimitPairs
{
public:
    enum Pair { Position, Speed, Acceleration, Load, PairCount };

    // equalLoadAllowed: a load pair with equal ends is not inverted (a
    // device's repair resets the load only when the minimum is above the
    // maximum; every other pair, and an axis's load, needs min < max).
    explicit LimitPairs(bool equalLoadAllowed);

    // The setting indices of each pair's minimum and maximum, in Pair order.
    using Ends = int[PairCount][2];

    // The pairs of an object whose settings are read by `value` (setting
    // index to its stored value) with `changes` (setting index to a new
    // value) applied as its set-if-changed helper would apply them.
    static LimitPairs of(const Ends &ends, bool equalLoadAllowed, const std::function<double(int)> &value,
                         const QHash<int, double> &changes = QHash<int, double>());
    // The pair whose minimum or maximum is the setting `index`; -1 for none.
    static int pairOf(const Ends &ends, int index);
    // The pairs whose ends `changes` touches, in the order first touched.
    static QList<int> touchedBy(const Ends &ends, const QHash<int, double> &changes);
    // The log line of a repair on loading: the inverted pairs as they were
    // (`before`) and as the repair left them (`after`).
    static QString resetLine(const LimitPairs &before, const LimitPairs &after, const QList<int> &inverted);

    void set(int pair, double minimum, double maximum);
    double minimum(int pair) const;
    double maximum(int pair) const;

    // Whether the pair's ends are in the order the repair would reset.
    bool isInverted(int pair) const;
    // The inverted pairs among `pairs` (every pair when empty), in enum order.
    QList<int> inverted(const QList<int> &pairs = QList<int>()) const;

    // "position", "speed", "acceleration", "load"; empty for no pair.
    static QString name(int pair);
    // "the position limits (min 1000, max 500)", one clause per pair, joined
    // by " and ".
    QString describe(const QList<int> &pairs) const;

private:
    double m_minimum[PairCount] = {};
    double m_maximum[PairCount] = {};
    bool m_equalLoadAllowed = false;
};
