/*
 * Finds, repairs and explains minimum and maximum limits that contradict each other. LimitPairs
 * holds the four pairs and tells which are inverted; SoftLimits holds all fields in one array, and
 * SoftLimitEnds says which two form a pair. repair is the core: it changes the values in a fixed
 * order, and refusedPairs, describeRefused and judge run it on copies to foresee its effect. judge
 * removes the changes that would not survive it, and the text functions at the end word the
 * outcome.
 */
#include "motion/limitpairs.h"

#include "core/utils.h"

#include <QStringList>

#include <algorithm>

namespace {

// Ten significant digits: 30000 stays "30000" and 0.1 shows as "0.1", without the tail of its
// binary form.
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
    // The 0 for an unknown pair looks like a stored 0, so callers check the index themselves if
    // that matters.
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
    // A load of 50 to 50 holds, while a speed of 0 to 0 counts as inverted. repair uses the same
    // comparisons, so the two must change together.
    if (pair == Load)
        return m_minimum[pair] > m_maximum[pair];
    return m_minimum[pair] >= m_maximum[pair];
}

// An empty list asks for all pairs, not for none. Walking the pairs and not the argument gives
// ascending order without duplicates.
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

// The short form for limits that stay valid, such as "speed from -10 to 20, load from 0 to 5";
// describe words the faulty ones.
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
    // The pointer must lead to FieldCount doubles in field order; nothing checks that. The values
    // are taken as they are, without a repair.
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

// Leaves it to Utils::setIfChanged whether the value differs. differs below uses the same test, so
// judge and this method agree on what a change is.
void SoftLimits::change(int field, double value)
{
    if (field < 0 || field >= FieldCount)
        return;
    bool changed = false;
    Utils::setIfChanged(value, m_values[field], changed);
}

// Gives -1 for a field in no pair, such as EstopDecel; callers compare the result with a pair
// index, which -1 cannot match.
int SoftLimits::pairOf(int field)
{
    for (int pair = 0; pair < LimitPairs::PairCount; ++pair) {
        if (SoftLimitEnds[pair][0] == field || SoftLimitEnds[pair][1] == field)
            return pair;
    }
    return -1;
}

// A snapshot: later changes of the fields do not reach it, which repairLoaded needs to quote the
// old values.
LimitPairs SoftLimits::pairs() const
{
    LimitPairs out;
    for (int pair = 0; pair < LimitPairs::PairCount; ++pair)
        out.set(pair, m_values[SoftLimitEnds[pair][0]], m_values[SoftLimitEnds[pair][1]]);
    return out;
}

QString SoftLimits::fieldName(int field)
{
    switch (field) {
    case MaxPosition:
        return QStringLiteral("maximum position");
    case MaxSpeed:
        return QStringLiteral("maximum speed");
    case MaxAccel:
        return QStringLiteral("maximum acceleration");
    case MaxWeight:
        return QStringLiteral("maximum load");
    case MinPosition:
        return QStringLiteral("minimum position");
    case MinSpeed:
        return QStringLiteral("minimum speed");
    case MinAccel:
        return QStringLiteral("minimum acceleration");
    case MinWeight:
        return QStringLiteral("minimum load");
    case EstopDecel:
        return QStringLiteral("e-stop deceleration");
    case ErrorDecel:
        return QStringLiteral("error deceleration");
    case DeadmanDecel:
        return QStringLiteral("dead-man deceleration");
    case ManualSpeed:
        return QStringLiteral("manual speed");
    case ManualAccel:
        return QStringLiteral("manual acceleration");
    case ManualDecel:
        return QStringLiteral("manual deceleration");
    default:
        return QString();
    }
}

// The steps run top to bottom and later ones build on earlier results. The count covers the
// conditions that held, not the fields changed. With every field 0 it returns 3: position, speed
// and acceleration are reset, while the load pair 0 to 0 stands. One pass can still leave the
// acceleration pair inverted, which refusedPairs and repairLoaded deal with.
int SoftLimits::repair(QMap<int, QString> *why)
{
    double *s = m_values;
    int steps = 0;
    const auto step = [&steps](bool condition) {
        if (condition)
            ++steps;
        return condition;
    };
    // Runs one step's assignments and, when asked, notes the reason for
    // each field they changed that no earlier step changed.
    const auto fix = [&](const auto &reason, const auto &assign) {
        // Without a map no text is built, which keeps the plain repair cheap.
        if (!why) {
            assign();
            return;
        }
        // Built before the assignment because it quotes the values about to be overwritten.
        const QString text = reason();
        double before[FieldCount];
        std::copy(s, s + FieldCount, before);
        assign();
        for (int field = 0; field < FieldCount; ++field) {
            if (s[field] != before[field] && !why->contains(field))
                why->insert(field, text);
        }
    };
    // Gives back a function, so the numbers are read when the step runs and include what earlier
    // steps changed.
    const auto reset = [s](int pair) {
        return [s, pair] {
            return QStringLiteral("the %1 limits (min %2, max %3) are reset")
                .arg(LimitPairs::name(pair), limitNumber(s[SoftLimitEnds[pair][0]]),
                     limitNumber(s[SoftLimitEnds[pair][1]]));
        };
    };
    const auto positive = [](int field) {
        return [field] { return QStringLiteral("a drive's %1 is above 0").arg(fieldName(field)); };
    };
    const auto caps = [s](int cap, int field) {
        return [s, cap, field] {
            return QStringLiteral("the %1 %2 caps the %3")
                .arg(fieldName(cap), limitNumber(s[cap]), fieldName(field));
        };
    };
    if (step(s[MinPosition] >= s[MaxPosition])) {
        fix(reset(LimitPairs::Position), [s] {
            s[MaxPosition] = 30000;
            s[MinPosition] = -30000;
        });
    }
    if (step(s[MinSpeed] >= s[MaxSpeed])) {
        fix(reset(LimitPairs::Speed), [s] {
            s[MaxSpeed] = 1000;
            s[MinSpeed] = -1000;
        });
    }
    // The decelerations are reset along with the pair. If an old DeadmanDecel of 200 stayed, the
    // caps below would cut the new maximum of 1000 to 200 at once.
    if (step(s[MinAccel] >= s[MaxAccel])) {
        fix(reset(LimitPairs::Acceleration), [s] {
            s[MinAccel] = 0;
            s[EstopDecel] = 2000;
            s[ErrorDecel] = 3000;
            s[DeadmanDecel] = 2000;
            s[MaxAccel] = 1000;
        });
    }
    // Limits of -5 to -2 pass the test above, then become 0 to -2 here. Under DriveRules the
    // maximum is raised to 1000 further down; under other rules the pair stays inverted.
    if (step(s[MinAccel] < 0))
        fix([] { return QStringLiteral("the minimum acceleration is never below 0"); },
            [s] { s[MinAccel] = 0; });
    // Must come before the caps: an ErrorDecel of 0 would otherwise pull the two other
    // decelerations and the maximum acceleration down to 0, one after the other.
    if (m_rules == DriveRules) {
        if (step(s[ErrorDecel] <= 0))
            fix(positive(ErrorDecel), [s] { s[ErrorDecel] = 2000; });
        if (step(s[EstopDecel] <= 0))
            fix(positive(EstopDecel), [s] { s[EstopDecel] = 2000; });
        if (step(s[DeadmanDecel] <= 0))
            fix(positive(DeadmanDecel), [s] { s[DeadmanDecel] = 2000; });
        if (step(s[MaxAccel] <= 0))
            fix(positive(MaxAccel), [s] { s[MaxAccel] = 1000; });
    }
    // This order settles ErrorDecel >= EstopDecel >= DeadmanDecel >= MaxAccel in one pass: 1500,
    // 2000, 1800, 1700 become 1500 throughout. The minimum acceleration is not moved, so one of
    // 1600 would now lie above the maximum.
    if (step(s[EstopDecel] > s[ErrorDecel]))
        fix(caps(ErrorDecel, EstopDecel), [s] { s[EstopDecel] = s[ErrorDecel]; });
    if (step(s[DeadmanDecel] > s[EstopDecel]))
        fix(caps(EstopDecel, DeadmanDecel), [s] { s[DeadmanDecel] = s[EstopDecel]; });
    if (step(s[MaxAccel] > s[DeadmanDecel]))
        fix(caps(DeadmanDecel, MaxAccel), [s] { s[MaxAccel] = s[DeadmanDecel]; });
    // One rule for a drive and an axis: a load pair with equal ends holds
    // (an axis driven by a drive copies the drive's pair).
    if (step(s[MinWeight] > s[MaxWeight])) {
        fix(reset(LimitPairs::Load), [s] {
            s[MaxWeight] = 1000;
            s[MinWeight] = 50;
        });
    }
    // Upper bound first, then lower; the manual deceleration is bounded by
    // the acceleration limits too.
    const auto bound = [&](int field, int pair) {
        // Reads the limits as the steps above left them, so the bounds must run last. Against an
        // inverted pair the lower end wins: 1800 in min 1600, max 1500 goes to 1500, then to 1600.
        const double low = s[SoftLimitEnds[pair][0]];
        const double high = s[SoftLimitEnds[pair][1]];
        fix(
            [&] {
                return QStringLiteral("the %1 stays within the %2 limits (min %3, max %4)")
                    .arg(fieldName(field), LimitPairs::name(pair), limitNumber(low), limitNumber(high));
            },
            [&] {
                if (s[field] > high)
                    s[field] = high;
                if (s[field] < low)
                    s[field] = low;
            });
    };
    // These three are not counted in steps, so a return of 0 does not prove that no field changed.
    bound(ManualSpeed, LimitPairs::Speed);
    bound(ManualAccel, LimitPairs::Acceleration);
    bound(ManualDecel, LimitPairs::Acceleration);
    return steps;
}

// Joins the pairs inverted now with those a repair would invert. Accelerations of 300 to 900 look
// right, but a DeadmanDecel of 200 cuts the maximum to 200, so the pair is refused. The repair
// runs on a copy; the object stays as it is.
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
    // The parameter hides the method of the same name, hence this->.
    const LimitPairs own = this->pairs();
    SoftLimits repaired = *this;
    QMap<int, QString> why;
    repaired.repair(&why);
    const LimitPairs after = repaired.pairs();
    QStringList clauses;
    for (const int pair : pairs) {
        if (pair < 0 || pair >= LimitPairs::PairCount)
            continue;
        if (own.isInverted(pair)) {
            clauses << own.describe({pair});
            continue;
        }
        // Inverted by the repair: the end it moved says why.
        QString clause = after.describe({pair});
        // Looks at the minimum first and takes the first end that has a reason. For 300 to 900
        // with a DeadmanDecel of 200 the clause reads "the acceleration limits (min 300, max 200),
        // as the dead-man deceleration 200 caps the maximum acceleration".
        for (const int end : SoftLimitEnds[pair]) {
            if (why.contains(end)) {
                clause += QStringLiteral(", as ") + why.value(end);
                break;
            }
        }
        clauses << clause;
    }
    return clauses.join(QStringLiteral(" and "));
}

QString SoftLimits::repairLoaded()
{
    // Taken before the repair, as the message quotes the loaded values.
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
            // A pair already listed keeps its loaded values in the message; only a newly inverted
            // one is shown with what the first repair left.
            if (!reset.contains(pair)) {
                reset.append(pair);
                shown.set(pair, once.minimum(pair), once.maximum(pair));
            }
        }
        // For 300 to 900 with a DeadmanDecel of 200, the first repair leaves 300 to 200 and this
        // one resets to 0 to 1000. The message then names min 300, max 200 as the inverted values.
        repair();
    }
    // An empty text means that no pair was reset. Single fields, such as a capped deceleration or
    // a manual speed, may still have changed.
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

namespace {

// stored is a parameter by value, so setIfChanged writes into a local copy and only its verdict is
// used.
bool differs(double value, double stored)
{
    bool changed = false;
    Utils::setIfChanged(value, stored, changed);
    return changed;
}

} // namespace

// Tries the changes on copies of the stored limits and withdraws offending ones until the rest
// survives a repair unchanged. Neither stored nor changes is modified; the caller learns from kept
// which fields not to send. Unknown fields are dropped at the start and do not appear in kept.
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
    // The outcome of one trial. The DriveRules given to the two members are just initial values:
    // verdictOf assigns copies of stored over them, rules included.
    struct Verdict
    {
        QList<int> pairs;    // refused pairs
        QList<int> replaced; // named fields the repair replaces (no pair refused)
        QMap<int, QString> why;
        SoftLimits set{DriveRules};
        SoftLimits repaired{DriveRules};
    };
    const auto verdictOf = [&](const QMap<int, double> &values) {
        Verdict v;
        v.set = withChanges(values);
        for (const int pair : v.set.refusedPairs()) {
            // Tells a pair the changes reach from one that was already bad. An untouched pair is
            // held against the changes only if the stored values did not have it refused before.
            bool touched = false;
            for (auto it = values.constBegin(); it != values.constEnd() && !touched; ++it)
                touched = pairOf(it.key()) == pair;
            if (touched || !storedRefused.contains(pair))
                v.pairs.append(pair);
        }
        v.repaired = v.set;
        v.repaired.repair(&v.why);
        // Single fields are compared only when no pair is refused, since a pair reset would
        // overwrite many of them and hide the real reason. Setting EstopDecel to 4000 beside an
        // ErrorDecel of 3000 lands here, as the repair would make it 3000.
        if (v.pairs.isEmpty()) {
            for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
                if (differs(v.repaired.m_values[it.key()], v.set.m_values[it.key()]))
                    v.replaced.append(it.key());
            }
        }
        return v;
    };

    // The refused pairs keep their stored ends; when the acceleration pair
    // is still refused, the decelerations that clamp it are kept too; when
    // a pair is refused after that, no change applies. The values the repair
    // would replace keep theirs. Each step is judged again, as keeping a
    // value can refuse another (a min acceleration set beside a max
    // acceleration that is kept).
    QStringList replacedClauses;
    QStringList pairClauses;
    // Each round that does not break removes at least one change, so the loop ends by itself
    // within the bound.
    for (int round = 0; round <= FieldCount + 1 && !applied.isEmpty(); ++round) {
        const Verdict v = verdictOf(applied);
        // A pair refused in several rounds is worded once, with the values of the round that first
        // refused it.
        QList<int> fresh;
        for (const int pair : v.pairs) {
            if (!judgement.refused.contains(pair))
                fresh.append(pair);
        }
        if (!fresh.isEmpty()) {
            judgement.refused += fresh;
            pairClauses << v.set.describeRefused(fresh);
        }
        if (!v.pairs.isEmpty()) {
            const int before = applied.size();
            for (auto it = applied.begin(); it != applied.end();) {
                if (v.pairs.contains(pairOf(it.key())))
                    it = applied.erase(it);
                else
                    ++it;
            }
            // Covers a pair refused through fields outside it. With stored limits of 300 to 900, a
            // change of DeadmanDecel to 200 refuses the acceleration pair, yet the loop above
            // finds no end of it to erase.
            if (applied.size() == before && v.pairs.contains(LimitPairs::Acceleration)) {
                for (const int field : {int(EstopDecel), int(ErrorDecel), int(DeadmanDecel)})
                    applied.remove(field);
            }
            // Dropping everything when nothing else shrank the set is what guarantees progress.
            if (applied.size() == before)
                applied.clear();
            continue;
        }
        // No pair refused and no field replaced: what is left in applied is accepted.
        if (v.replaced.isEmpty())
            break;
        for (const int field : v.replaced) {
            applied.remove(field);
            if (judgement.replaced.contains(field))
                continue;
            judgement.replaced.append(field);
            replacedClauses << QStringLiteral("the %1 %2 (it would become %3: %4)")
                                   .arg(fieldName(field), limitNumber(v.set.m_values[field]),
                                        limitNumber(v.repaired.m_values[field]), v.why.value(field));
        }
    }
    if (!applied.isEmpty()) {
        // Past the bound of the rounds nothing that is still refused applies.
        const Verdict last = verdictOf(applied);
        if (!last.pairs.isEmpty() || !last.replaced.isEmpty())
            applied.clear();
    }
    // The lists are sorted for the caller, while the texts keep the order in which the rounds
    // found them.
    std::sort(judgement.refused.begin(), judgement.refused.end());
    judgement.what = pairClauses.join(QStringLiteral(" and "));
    std::sort(judgement.replaced.begin(), judgement.replaced.end());
    judgement.replacedWhat = replacedClauses.join(QStringLiteral("; "));
    // Goes over the original changes, so kept holds fields withdrawn for either cause, in
    // ascending order, as QMap iterates by key.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.key() >= 0 && it.key() < FieldCount && !applied.contains(it.key()))
            judgement.kept.append(it.key());
    }
    QStringList stays;
    if (!judgement.refused.isEmpty())
        stays << QStringLiteral("the limits stay: ") + stored.pairs().range(judgement.refused);
    for (const int field : qAsConst(judgement.replaced))
        stays << QStringLiteral("the %1 stays %2").arg(fieldName(field), limitNumber(stored.m_values[field]));
    judgement.stays = stays.join(QStringLiteral("; "));

    // What the accepted changes narrow beyond what they name.
    if (!applied.isEmpty()) {
        // Compared with the repaired stored values, so that what a repair would do without the
        // changes is not blamed on them.
        SoftLimits before = stored;
        before.repair();
        const Verdict v = verdictOf(applied);
        QStringList narrowed;
        // Finds side effects on fields not named. Lowering ErrorDecel from 3000 to 1500 with both
        // other decelerations at 2000 is accepted, and those two are listed as becoming 1500.
        // Fields from ManualSpeed on are left out.
        for (int field = 0; field < ManualSpeed; ++field) {
            if (applied.contains(field) || !differs(v.repaired.m_values[field], before.m_values[field]))
                continue;
            judgement.narrowed.append(field);
            narrowed << QStringLiteral("the %1 becomes %2 (it was %3): %4")
                            .arg(fieldName(field), limitNumber(v.repaired.m_values[field]),
                                 limitNumber(before.m_values[field]), v.why.value(field));
        }
        judgement.narrowedWhat = narrowed.join(QStringLiteral("; "));
    }
    return judgement;
}

// Worded to follow "refused for", as refusedCommandText and refusedLine use it; it is empty when
// nothing was refused or replaced.
QString SoftLimits::Judgement::reason() const
{
    QStringList parts;
    if (!refused.isEmpty())
        parts << what + QStringLiteral(": they would be inverted");
    if (!replaced.isEmpty())
        parts << replacedWhat;
    return parts.join(QStringLiteral("; "));
}

// Translates setting numbers to fields and back: with a firstIndex of 40, setting 43 is judged as
// field 3 and reported as 43. Settings outside the block are ignored.
SoftLimits::Judgement SoftLimits::judgeSettings(const SoftLimits &stored, const QMap<int, double> &changes,
                                                int firstIndex)
{
    QMap<int, double> fields;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.key() >= firstIndex && it.key() < firstIndex + FieldCount)
            fields.insert(it.key() - firstIndex, it.value());
    }
    Judgement judgement = judge(stored, fields);
    // refused is absent on purpose: it holds pair indexes, which must not be shifted. The pointers
    // let the loop change the lists in place.
    for (QList<int> *list : {&judgement.kept, &judgement.replaced, &judgement.narrowed}) {
        for (int &field : *list)
            field += firstIndex;
    }
    return judgement;
}

QString SoftLimits::refusedCommandText(const QString &command, const Judgement &judgement)
{
    // Both texts go in through one arg call, so a "%2" inside the command is not taken for a
    // placeholder.
    return QStringLiteral("\"%1\" refused for %2; they stay as they are").arg(command, judgement.reason());
}

QString SoftLimits::refusedLine(const Judgement &judgement)
{
    return QStringLiteral("Settings refused for ") + judgement.reason() +
           QStringLiteral("; they stay as they are");
}

// With refused and replaced both empty the middle of the sentence would be blank, so call it only
// for a judgement that turned something down.
QString SoftLimits::refusedEditText(const QString &owner, const Judgement &judgement)
{
    QStringList parts;
    if (!judgement.refused.isEmpty())
        parts << QStringLiteral("this edit would invert ") + judgement.what;
    if (!judgement.replaced.isEmpty())
        parts << QStringLiteral("the repair would not keep ") + judgement.replacedWhat;
    return QStringLiteral("%1: %2. It is not sent; %3.")
        .arg(owner, parts.join(QStringLiteral("; ")), judgement.stays);
}

QString SoftLimits::narrowedEditText(const QString &owner, const Judgement &judgement)
{
    // An empty text tells the caller that there is no side effect to show.
    if (judgement.narrowed.isEmpty())
        return QString();
    return QStringLiteral("%1: %2.").arg(owner, judgement.narrowedWhat);
}

// A maximum widens upward and a minimum downward: -100 to -120 widens a minimum, -100 to -80 does
// not. Fields in no pair, such as the decelerations, give false whatever the value.
bool SoftLimits::widens(int field, double stored, double value)
{
    const int pair = pairOf(field);
    if (pair < 0 || !differs(value, stored))
        return false;
    const bool maximum = SoftLimitEnds[pair][1] == field;
    return maximum ? value > stored : value < stored;
}

// Words the question without testing the direction, so ask widens first. The verb follows from the
// end alone: a maximum gives "Raise", anything else "Lower", even when the new value goes the
// other way.
QString SoftLimits::wideningQuestion(const QString &owner, int field, double stored, double value,
                                     const QString &unit)
{
    const bool maximum = pairOf(field) >= 0 && SoftLimitEnds[pairOf(field)][1] == field;
    // The space belongs to the unit, so that without one the question mark follows the number
    // directly.
    const QString suffix = unit.isEmpty() ? QString() : QStringLiteral(" ") + unit;
    return QStringLiteral("%1 the %2 of %3 from %4 to %5%6?")
        .arg(maximum ? QStringLiteral("Raise") : QStringLiteral("Lower"), fieldName(field), owner,
             limitNumber(stored), limitNumber(value), suffix);
}
