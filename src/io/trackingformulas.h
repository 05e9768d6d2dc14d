#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <array>
#include <memory>

class FormulaRunner;

// The six formula expressions of an IO device (x, y, z, p, t, r). An
// evaluation binds the six raw values as the numeric script variables x, y,
// z, p, t, r and takes the result truncated toward zero to int32; an empty
// expression passes its raw value through. A result that is not a finite
// number in the int32 range, a script error, or an evaluation aborted by
// its bounds (FormulaRunner) gives Invalid.
//
// Threads: one owner thread (the device's). The runner thread, with the
// device's one script engine, is started at the first evaluation.
class TrackingFormulas final
{
public:
    using Values = std::array<qint32, 6>;
    static constexpr qint32 Invalid = -2147483647 - 1;
    static constexpr int MaxLength = 256; // characters an operator may enter

    TrackingFormulas();
    ~TrackingFormulas();
    TrackingFormulas(const TrackingFormulas &) = delete;
    TrackingFormulas &operator=(const TrackingFormulas &) = delete;

    // Whether an operator may set this expression: at most MaxLength
    // characters, valid script syntax, and a trial evaluation within the
    // runner's bounds. why tells the reason of a refusal.
    bool accepts(const QString &expression, QString *why);
    // Stores expression index (0 to 5); no check.
    void setExpression(int index, const QString &expression);
    QString expression(int index) const;
    bool isEmpty() const;
    // All six values from the raw values; a value prepared for this raw
    // sample is taken without running the formulas again.
    Values evaluate(const Values &raw);
    // Evaluates many samples in one go and keeps their values for the
    // evaluate() calls that follow, until forgetPrepared().
    void prepare(const QVector<Values> &raws);
    void forgetPrepared() { m_prepared.clear(); }

private:
    FormulaRunner *runner();

    std::array<QString, 6> m_expressions;
    std::unique_ptr<FormulaRunner> m_runner;
    QHash<QByteArray, Values> m_prepared; // raw sample bytes -> values
};
