#pragma once

#include <QString>

#include <array>
#include <memory>

class QScriptEngine;
class QScriptProgram;
class FormulaGuard;

// The six formula expressions of an IO device (x, y, z, p, t, r) and the
// one script engine that evaluates them. Each expression is compiled once
// when it is set; an evaluation binds the six raw values as the numeric
// script variables x, y, z, p, t, r and returns the result truncated toward
// zero to int32. An empty expression passes its raw value through. A result
// that is not a finite number in the int32 range, a script error, or an
// evaluation aborted by its bounds gives Invalid.
//
// Bounds: an evaluation is aborted after MaxMilliseconds of the thread's
// processor time or MaxDepth nested calls, so an expression from a show
// file or a client can neither hang nor crash the back end.
//
// Threads: one owner thread (the device's); the engine is made lazily there.
class TrackingFormulas final
{
public:
    using Values = std::array<qint32, 6>;
    static constexpr qint32 Invalid = -2147483647 - 1;
    static constexpr int MaxLength = 256;     // characters an operator may enter
    static constexpr int MaxMilliseconds = 5; // processor time per evaluation
    static constexpr int MaxDepth = 64;       // nested script calls

    TrackingFormulas();
    ~TrackingFormulas();
    TrackingFormulas(const TrackingFormulas &) = delete;
    TrackingFormulas &operator=(const TrackingFormulas &) = delete;

    // Whether an operator may set this expression: at most MaxLength
    // characters, valid script syntax, and a trial evaluation that stays
    // within the bounds. why tells the reason of a refusal.
    bool accepts(const QString &expression, QString *why);
    // Stores and compiles expression index (0 to 5); no check.
    void setExpression(int index, const QString &expression);
    QString expression(int index) const;
    // Value index from the raw values; raw[index] for an empty expression.
    qint32 evaluate(int index, const Values &raw);

private:
    qint32 run(const QScriptProgram &program, const Values &raw, bool *aborted);
    void ensureEngine();

    QString m_expressions[6];
    std::unique_ptr<QScriptProgram> m_programs[6];
    std::unique_ptr<QScriptEngine> m_engine;
    FormulaGuard *m_guard = nullptr; // owned by the engine
};
