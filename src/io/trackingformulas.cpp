#include "io/trackingformulas.h"

#include <QScriptEngine>
#include <QScriptEngineAgent>
#include <QScriptProgram>
#include <QScriptSyntaxCheckResult>

#include <cmath>
#include <ctime>

// Aborts an evaluation that runs too long or nests too deep; attached to
// the engine of one TrackingFormulas.
class FormulaGuard final : public QScriptEngineAgent
{
public:
    explicit FormulaGuard(QScriptEngine *engine) : QScriptEngineAgent(engine) {}

    void start()
    {
        m_depth = 0;
        m_aborted = false;
        m_checks = 0;
        m_deadline = threadMilliseconds() + TrackingFormulas::MaxMilliseconds;
    }
    bool aborted() const { return m_aborted; }

    void positionChange(qint64, int, int) override
    {
        // The clock is read every few statements: a formula is a handful.
        if ((++m_checks & 7) == 0 && threadMilliseconds() > m_deadline)
            abort();
    }
    void functionEntry(qint64) override
    {
        if (++m_depth > TrackingFormulas::MaxDepth)
            abort();
    }
    void functionExit(qint64, const QScriptValue &) override { --m_depth; }

private:
    void abort()
    {
        if (m_aborted)
            return;
        m_aborted = true;
        engine()->abortEvaluation();
    }
    // Processor time of this thread: a loaded machine does not abort a formula
    // that was only waiting for a core.
    static double threadMilliseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
    }

    int m_depth = 0;
    unsigned m_checks = 0;
    bool m_aborted = false;
    double m_deadline = 0;
};

TrackingFormulas::TrackingFormulas() = default;

TrackingFormulas::~TrackingFormulas()
{
    for (auto &program : m_programs)
        program.reset();
    m_engine.reset(); // deletes the guard
}

void TrackingFormulas::ensureEngine()
{
    if (m_engine)
        return;
    m_engine = std::make_unique<QScriptEngine>();
    m_guard = new FormulaGuard(m_engine.get());
    m_engine->setAgent(m_guard);
}

bool TrackingFormulas::accepts(const QString &expression, QString *why)
{
    QString reason;
    if (expression.size() > MaxLength) {
        reason = QStringLiteral("is longer than %1 characters").arg(MaxLength);
    } else if (!expression.trimmed().isEmpty()) {
        const QScriptSyntaxCheckResult check = QScriptEngine::checkSyntax(expression);
        if (check.state() != QScriptSyntaxCheckResult::Valid) {
            reason = QStringLiteral("is not a valid formula (%1)").arg(check.errorMessage());
        } else {
            bool aborted = false;
            run(QScriptProgram(expression), Values{{0, 0, 0, 0, 0, 0}}, &aborted);
            if (aborted)
                reason = QStringLiteral("runs too long or nests too deep");
        }
    }
    if (why)
        *why = reason;
    return reason.isEmpty();
}

void TrackingFormulas::setExpression(int index, const QString &expression)
{
    if (index < 0 || index > 5)
        return;
    m_expressions[index] = expression;
    if (expression.isEmpty())
        m_programs[index].reset();
    else
        m_programs[index] = std::make_unique<QScriptProgram>(expression);
}

QString TrackingFormulas::expression(int index) const
{
    return index >= 0 && index <= 5 ? m_expressions[index] : QString();
}

qint32 TrackingFormulas::evaluate(int index, const Values &raw)
{
    if (index < 0 || index > 5)
        return Invalid;
    if (!m_programs[index])
        return raw[size_t(index)];
    bool aborted = false;
    return run(*m_programs[index], raw, &aborted);
}

qint32 TrackingFormulas::run(const QScriptProgram &program, const Values &raw, bool *aborted)
{
    ensureEngine();
    static const char *const names[6] = {"x", "y", "z", "p", "t", "r"};
    // A context of its own per evaluation: the formula's own variables
    // do not outlive it.
    QScriptContext *context = m_engine->pushContext();
    QScriptValue scope = context->activationObject();
    for (int i = 0; i < 6; ++i)
        scope.setProperty(QLatin1String(names[i]), QScriptValue(double(raw[size_t(i)])));
    m_guard->start();
    const QScriptValue result = m_engine->evaluate(program);
    *aborted = m_guard->aborted();
    m_engine->popContext();
    if (m_engine->hasUncaughtException())
        m_engine->clearExceptions();
    if (*aborted || !result.isNumber())
        return Invalid;
    const double number = std::trunc(result.toNumber());
    if (!std::isfinite(number) || number < -2147483648.0 || number > 2147483647.0)
        return Invalid;
    return qint32(number);
}
