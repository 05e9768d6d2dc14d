#include "motion/limitpairs.h"

#include "core/utils.h"

#include <QStringList>

#include <algorithm>

namespace {

QString limitNumber(double value)
{
    return QString::number(value, 'g', 10);
}

// The minimum and maximum field of each pair, in Pair order.
constexpr int SoftLimitEnds[LimitPairs::PairCount][2] = {{SoftLimits::MinPosition, SoftLimits::MaxPosition},
                                                         {SoftLimits::MinSpeed, SoftLimits::MaxSpeed},
                                                         {SoftLimits::MinAccel, SoftLimits::MaxAccel},
                                                         {SoftLimits::MinWeight, SoftLimits::MaxWeight}};

} // namespace

// --- LimitPairs -----------------------------------------------------------------

void LimitPairs::set(int pair, double minimum, double maximum)
{
    if (pair < 0 || pair >= PairCount)
        return;
    m_minimum[pair] = minimum;
    m_maximum[pair] = maximum;
}

double LimitPairs::minimum(int pair) const
{
    return pair >= 0 && pair < PairCount ? m_minimum[pair] : 0;
}

double LimitPairs::maximum(int pair) const
{
    return pair >= 0 && pair < PairCount ? m_maximum[pair] : 0;
}

bool LimitPairs::isInverted(int pair) const
{
    if (pair < 0 || pair >= PairCount)
        return false;
    if (pair == Load)
        return m_minimum[pair] > m_maximum[pair];
    return m_minimum[pair] >= m_maximum[pair];
}

QList<int> LimitPairs::inverted(const QList<int> &pairs) const
{
    QList<int> out;
    for (int pair = 0; pair < PairCount; ++pair) {
        if ((pairs.isEmpty() || pairs.contains(pair)) && isInverted(pair))
            out.append(pair);
    }
    return out;
}

QString LimitPairs::name(int pair)
{
    switch (pair) {
    case Position:
        return QStringLiteral("position");
    case Speed:
        return QStringLiteral("speed");
    case Acceleration:
        return QStringLiteral("acceleration");
    case Load:
        return QStringLiteral("load");
    default:
        return QString();
    }
}

QString LimitPairs::describe(const QList<int> &pairs) const
{
    QStringList clauses;
    for (const int pair : pairs) {
        if (pair < 0 || pair >= PairCount)
            continue;
        clauses << QStringLiteral("the %1 limits (min %2, max %3)")
                       .arg(name(pair), limitNumber(m_minimum[pair]), limitNumber(m_maximum[pair]));
    }
    return clauses.join(QStringLiteral(" and "));
}

QString LimitPairs::range(const QList<int> &pairs) const
{
    QStringList clauses;
    for (const int pair : pairs) {
        if (pair < 0 || pair >= PairCount)
            continue;
        clauses << QStringLiteral("%1 from %2 to %3")
                       .arg(name(pair), limitNumber(m_minimum[pair]), limitNumber(m_maximum[pair]));
    }
    return clauses.join(QStringLiteral(", "));
}

// --- SoftLimits -----------------------------------------------------------------

SoftLimits SoftLimits::read(Rules rules, const double *first)
{
    SoftLimits limits(rules);
    std::copy(first, first + FieldCount, limits.m_values);
    return limits;
}

void SoftLimits::write(double *first) const
{
    std::copy(m_values, m_values + FieldCount, first);
}

double SoftLimits::value(int field) const
{
    return field >= 0 && field < FieldCount ? m_values[field] : 0;
}

void SoftLimits::set(int field, double value)
{
    if (field >= 0 && field < FieldCount)
        m_values[field] = value;
}

void SoftLimits::change(int field, double value)
{
    if (field < 0 || field >= FieldCount)
        return;
    bool changed = false;
    Utils::setIfChanged(value, m_values[field], changed);
}

int SoftLimits::pairOf(int field)
{
    for (int pair = 0; pair < LimitPairs::PairCount; ++pair) {
        if (SoftLimitEnds[pair][0] == field || SoftLimitEnds[pair][1] == field)
            return pair;
    }
    return -1;
}

LimitPairs SoftLimits::pairs() const
{
    LimitPairs out;
    for (int pair = 0; pair < LimitPairs::PairCount; ++pair)
        out.set(pair, m_values[SoftLimitEnds[pair][0]], m_values[SoftLimitEnds[pair][1]]);
    return out;
}

int SoftLimits::repair()
{
    double *s = m_values;
    int steps = 0;
    const auto step = [&steps](bool condition) {
        if (condition)
            ++steps;
        return condition;
    };
    if (step(s[MinPosition] >= s[MaxPosition])) {
        s[MaxPosition] = 30000;
        s[MinPosition] = -30000;
    }
    if (step(s[MinSpeed] >= s[MaxSpeed])) {
        s[MaxSpeed] = 1000;
        s[MinSpeed] = -1000;
    }
    if (step(s[MinAccel] >= s[MaxAccel])) {
        s[MinAccel] = 0;
        s[EstopDecel] = 2000;
        s[ErrorDecel] = 3000;
        s[DeadmanDecel] = 2000;
        s[MaxAccel] = 1000;
    }
    if (step(s[MinAccel] < 0))
        s[MinAccel] = 0;
    if (m_rules == DriveRules) {
        if (step(s[ErrorDecel] <= 0))
            s[ErrorDecel] = 2000;
        if (step(s[EstopDecel] <= 0))
            s[EstopDecel] = 2000;
        if (step(s[DeadmanDecel] <= 0))
            s[DeadmanDecel] = 2000;
        if (step(s[MaxAccel] <= 0))
            s[MaxAccel] = 1000;
    }
    if (step(s[EstopDecel] > s[ErrorDecel]))
        s[EstopDecel] = s[ErrorDecel];
    if (step(s[DeadmanDecel] > s[EstopDecel]))
        s[DeadmanDecel] = s[EstopDecel];
    if (step(s[MaxAccel] > s[DeadmanDecel]))
        s[MaxAccel] = s[DeadmanDecel];
    // One rule for a drive and an axis: a load pair with equal ends holds
    // (an axis driven by a drive copies the drive's pair).
    if (step(s[MinWeight] > s[MaxWeight])) {
        s[MaxWeight] = 1000;
        s[MinWeight] = 50;
    }
    // Upper bound first, then lower; the manual deceleration is bounded by
    // the acceleration limits too.
    const auto bound = [](double &value, double low, double high) {
        if (value > high)
            value = high;
        if (value < low)
            value = low;
    };
    bound(s[ManualSpeed], s[MinSpeed], s[MaxSpeed]);
    bound(s[ManualAccel], s[MinAccel], s[MaxAccel]);
    bound(s[ManualDecel], s[MinAccel], s[MaxAccel]);
    return steps;
}

QList<int> SoftLimits::refusedPairs() const
{
    QList<int> out = pairs().inverted();
    SoftLimits repaired = *this;
    repaired.repair();
    for (const int pair : repaired.pairs().inverted()) {
        if (!out.contains(pair))
            out.append(pair);
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString SoftLimits::describeRefused(const QList<int> &pairs) const
{
    const LimitPairs own = this->pairs();
    SoftLimits repaired = *this;
    repaired.repair();
    const LimitPairs after = repaired.pairs();
    LimitPairs shown;
    for (int pair = 0; pair < LimitPairs::PairCount; ++pair) {
        const LimitPairs &from = own.isInverted(pair) ? own : after;
        shown.set(pair, from.minimum(pair), from.maximum(pair));
    }
    return shown.describe(pairs);
}

QString SoftLimits::repairLoaded()
{
    LimitPairs shown = pairs();
    QList<int> reset = shown.inverted();
    repair();
    const LimitPairs once = pairs();
    const QList<int> again = once.inverted();
    if (!again.isEmpty()) {
        // The first repair left a pair inverted (a maximum acceleration
        // clamped below its minimum): the next broadcast would reset it, so
        // it is reset now and named with the values that were inverted.
        for (const int pair : again) {
            if (!reset.contains(pair)) {
                reset.append(pair);
                shown.set(pair, once.minimum(pair), once.maximum(pair));
            }
        }
        repair();
    }
    if (reset.isEmpty())
        return QString();
    std::sort(reset.begin(), reset.end());
    const LimitPairs after = pairs();
    QStringList now;
    for (const int pair : qAsConst(reset)) {
        now << QStringLiteral("%1 %2 ... %3")
                   .arg(LimitPairs::name(pair), limitNumber(after.minimum(pair)),
                        limitNumber(after.maximum(pair)));
    }
    return QStringLiteral("Limits reset on loading: ") + shown.describe(reset) +
           QStringLiteral(" were inverted; now ") + now.join(QStringLiteral(", "));
}

SoftLimits::Judgement SoftLimits::judge(const SoftLimits &stored, const QMap<int, double> &changes)
{
    Judgement judgement;
    QMap<int, double> applied;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.key() >= 0 && it.key() < FieldCount)
            applied.insert(it.key(), it.value());
    }
    if (applied.isEmpty())
        return judgement;
    const auto withChanges = [&stored](const QMap<int, double> &values) {
        SoftLimits out = stored;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            out.change(it.key(), it.value());
        return out;
    };
    // A pair the stored values already leave to the repair (an unset 0 ... 0
    // pair of a template) is the repair's to reset, unless the changes set
    // one of its ends.
    const QList<int> storedRefused = stored.refusedPairs();
    const auto refusedBy = [&](const QMap<int, double> &values) {
        QList<int> out;
        for (const int pair : withChanges(values).refusedPairs()) {
            bool touched = false;
            for (auto it = values.constBegin(); it != values.constEnd() && !touched; ++it)
                touched = pairOf(it.key()) == pair;
            if (touched || !storedRefused.contains(pair))
                out.append(pair);
        }
        return out;
    };
    judgement.refused = refusedBy(applied);
    if (judgement.refused.isEmpty())
        return judgement;
    judgement.what = withChanges(applied).describeRefused(judgement.refused);

    // The refused pairs keep their stored ends; when the acceleration pair
    // is still refused, the decelerations that clamp it are kept too; when
    // anything is refused after that, no change applies.
    for (auto it = applied.begin(); it != applied.end();) {
        if (judgement.refused.contains(pairOf(it.key())))
            it = applied.erase(it);
        else
            ++it;
    }
    QList<int> still = refusedBy(applied);
    if (still.contains(LimitPairs::Acceleration)) {
        for (const int field : {int(EstopDecel), int(ErrorDecel), int(DeadmanDecel)})
            applied.remove(field);
        still = refusedBy(applied);
    }
    if (!still.isEmpty())
        applied.clear();
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.key() >= 0 && it.key() < FieldCount && !applied.contains(it.key()))
            judgement.kept.append(it.key());
    }
    return judgement;
}

SoftLimits::Judgement SoftLimits::judgeSettings(const SoftLimits &stored, const QMap<int, double> &changes,
                                                int firstIndex)
{
    QMap<int, double> fields;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.key() >= firstIndex && it.key() < firstIndex + FieldCount)
            fields.insert(it.key() - firstIndex, it.value());
    }
    Judgement judgement = judge(stored, fields);
    for (int &field : judgement.kept)
        field += firstIndex;
    return judgement;
}

QString SoftLimits::refusedCommandText(const QString &command, const QString &what)
{
    return QStringLiteral("\"%1\" refused for %2: they would be inverted; they stay as they are")
        .arg(command, what);
}

QString SoftLimits::refusedLine(const QString &what)
{
    return QStringLiteral("Settings refused for ") + what +
           QStringLiteral(": they would be inverted; they stay as they are");
}

QString SoftLimits::refusedEditText(const QString &owner, const QString &what, const LimitPairs &kept,
                                    const QList<int> &pairs)
{
    return QStringLiteral("%1: this edit would invert %2. It is not sent; the limits stay: %3.")
        .arg(owner, what, kept.range(pairs));
}
