#include "io/formularunner.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QScriptEngine>
#include <QScriptEngineAgent>
#include <QScriptProgram>
#include <QTimer>

#include <cmath>
#include <ctime>

namespace {

// Processor time of the calling thread in ms.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

// Watches one evaluation from inside the engine: statements and calls.
class Guard final : public QScriptEngineAgent
{
public:
    explicit Guard(QScriptEngine *engine) : QScriptEngineAgent(engine) {}

    void start()
    {
        m_depth = 0;
        m_checks = 0;
        m_aborted = false;
        m_deadline = threadMilliseconds() + FormulaRunner::MaxMilliseconds;
    }
    bool aborted() const { return m_aborted; }
    // For the watchdog: true when the time is up (and the evaluation aborted).
    bool checkTime()
    {
        if (threadMilliseconds() > m_deadline)
            abort();
        return m_aborted;
    }

    void positionChange(qint64, int, int) override
    {
        if ((++m_checks & 15) == 0)
            checkTime();
    }
    void functionEntry(qint64) override
    {
        if (++m_depth > FormulaRunner::MaxDepth)
            abort();
    }
    void functionExit(qint64, const QScriptValue &) override { --m_depth; }

private:
    void abort()
    {
        if (!m_aborted) {
            m_aborted = true;
            engine()->abortEvaluation();
        }
    }

    int m_depth = 0;
    unsigned m_checks = 0;
    bool m_aborted = false;
    double m_deadline = 0;
};

qint32 toValue(const QScriptValue &result, bool aborted)
{
    if (aborted || !result.isNumber())
        return FormulaRunner::Invalid;
    const double number = std::trunc(result.toNumber());
    if (!std::isfinite(number) || number < -2147483648.0 || number > 2147483647.0)
        return FormulaRunner::Invalid;
    return qint32(number);
}

} // namespace

FormulaRunner::FormulaRunner()
{
    start();
}

FormulaRunner::~FormulaRunner()
{
    {
        QMutexLocker locker(&m_mutex);
        m_stop = true;
        m_jobReady.wakeAll();
    }
    wait();
}

void FormulaRunner::setExpressions(const std::array<QString, 6> &expressions)
{
    QMutexLocker locker(&m_mutex);
    m_expressions = expressions;
    ++m_version;
}

FormulaRunner::Values FormulaRunner::evaluate(const Values &raw, const QString *trial, bool *aborted)
{
    QMutexLocker locker(&m_mutex);
    if (m_doneId != m_jobId) {
        // A job that outlived its caller's wait still runs: no new one.
        if (aborted)
            *aborted = true;
        return Values{{Invalid, Invalid, Invalid, Invalid, Invalid, Invalid}};
    }
    const quint64 id = ++m_jobId;
    m_raw = raw;
    m_trial = trial != nullptr;
    m_trialExpression = trial ? *trial : QString();
    m_jobReady.wakeAll();
    const QDeadlineTimer deadline(CallerWait);
    while (m_doneId != id && !deadline.hasExpired())
        m_jobDone.wait(&m_mutex, deadline);
    if (m_doneId != id) {
        qWarning() << "@FormulaRunner an evaluation did not end within" << CallerWait << "ms";
        if (aborted)
            *aborted = true;
        return Values{{Invalid, Invalid, Invalid, Invalid, Invalid, Invalid}};
    }
    if (aborted)
        *aborted = m_aborted;
    return m_results;
}

void FormulaRunner::run()
{
    QScriptEngine engine;
    auto *guard = new Guard(&engine);
    engine.setAgent(guard);
    // Lets the watchdog run during loops that pass no statement.
    engine.setProcessEventsInterval(1);
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, &engine, [guard, &watchdog] {
        if (guard->checkTime())
            watchdog.stop();
    });
    static const char *const names[6] = {"x", "y", "z", "p", "t", "r"};
    QScriptProgram programs[6];
    quint64 version = 0;

    const auto evaluateOne = [&](const QScriptProgram &program, const Values &raw, bool *aborted) {
        // A context per evaluation: the formula's own variables do not outlive it.
        QScriptContext *context = engine.pushContext();
        QScriptValue scope = context->activationObject();
        for (int i = 0; i < 6; ++i)
            scope.setProperty(QLatin1String(names[i]), QScriptValue(double(raw[size_t(i)])));
        guard->start();
        watchdog.start();
        const QScriptValue result = engine.evaluate(program);
        watchdog.stop();
        engine.popContext();
        if (engine.hasUncaughtException())
            engine.clearExceptions();
        *aborted = *aborted || guard->aborted();
        return toValue(result, guard->aborted());
    };

    QMutexLocker locker(&m_mutex);
    for (;;) {
        while (!m_stop && m_doneId == m_jobId)
            m_jobReady.wait(&m_mutex);
        if (m_stop)
            return;
        const quint64 id = m_jobId;
        const Values raw = m_raw;
        const bool trial = m_trial;
        const QString trialExpression = m_trialExpression;
        if (version != m_version) {
            for (int i = 0; i < 6; ++i) {
                if (programs[i].sourceCode() != m_expressions[size_t(i)])
                    programs[i] = QScriptProgram(m_expressions[size_t(i)]);
            }
            version = m_version;
        }
        locker.unlock();

        Values results = raw;
        bool aborted = false;
        if (trial) {
            results[0] = evaluateOne(QScriptProgram(trialExpression), raw, &aborted);
        } else {
            for (int i = 0; i < 6; ++i) {
                if (!programs[i].sourceCode().isEmpty())
                    results[size_t(i)] = evaluateOne(programs[i], raw, &aborted);
            }
        }

        locker.relock();
        m_results = results;
        m_aborted = aborted;
        m_doneId = id;
        m_jobDone.wakeAll();
    }
}
