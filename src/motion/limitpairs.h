#pragma once

#include <QList>
#include <QString>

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
