#include "motion/limitpairs.h"

#include "core/utils.h"

#include <QStringList>

LimitPairs::LimitPairs(bool equalLoadAllowed) : m_equalLoadAllowed(equalLoadAllowed) {}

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
    if (pair == Load && m_equalLoadAllowed)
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
                       .arg(name(pair), QString::number(m_minimum[pair], 'g', 10),
                            QString::number(m_maximum[pair], 'g', 10));
    }
    return clauses.join(QStringLiteral(" and "));
}

LimitPairs LimitPairs::of(const Ends &ends, bool equalLoadAllowed, const std::function<double(int)> &value,
                          const QHash<int, double> &changes)
{
    const auto result = [&value, &changes](int index) {
        double stored = value(index);
        const auto change = changes.constFind(index);
        if (change != changes.constEnd()) {
            bool changed = false;
            Utils::setIfChanged(change.value(), stored, changed);
        }
        return stored;
    };
    LimitPairs pairs(equalLoadAllowed);
    for (int pair = 0; pair < PairCount; ++pair)
        pairs.set(pair, result(ends[pair][0]), result(ends[pair][1]));
    return pairs;
}

int LimitPairs::pairOf(const Ends &ends, int index)
{
    for (int pair = 0; pair < PairCount; ++pair) {
        if (ends[pair][0] == index || ends[pair][1] == index)
            return pair;
    }
    return -1;
}

QList<int> LimitPairs::touchedBy(const Ends &ends, const QHash<int, double> &changes)
{
    QList<int> touched;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        const int pair = pairOf(ends, it.key());
        if (pair >= 0 && !touched.contains(pair))
            touched.append(pair);
    }
    return touched;
}

QString LimitPairs::resetLine(const LimitPairs &before, const LimitPairs &after, const QList<int> &inverted)
{
    QStringList now;
    for (const int pair : inverted) {
        now << QStringLiteral("%1 %2 ... %3")
                   .arg(name(pair), QString::number(after.minimum(pair), 'g', 10),
                        QString::number(after.maximum(pair), 'g', 10));
    }
    return QStringLiteral("Limits reset on loading: ") + before.describe(inverted) +
           QStringLiteral(" were inverted; now ") + now.join(QStringLiteral(", "));
}
