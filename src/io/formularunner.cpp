/*
 * Evaluates script formulas on a thread of its own, one job at a time. evaluate hands the samples
 * over under m_mutex and sleeps until m_doneId reaches its job id; run copies the job, computes
 * without the lock and publishes the results. The Guard agent and a watchdog timer share one check
 * of processor time, and the agent also counts nesting. setExpressions only stores the texts,
 * which run compiles at the next job.
 */
#include "io/formularunner.h"

#include "core/unreportedallocations.h"
#include "platform/logcategories.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QScriptEngine>
#include <QScriptEngineAgent>
#include <QScriptProgram>
#include <QTimer>

#include <cmath>
#include <ctime>
#include <optional>

namespace {

// Processor time of the calling thread in ms.
double threadMilliseconds()
{
    // The clock belongs to the calling thread, so a deadline and its checks must come from the
    // same thread. For example, 2 s and 500000 ns give 2000.5 ms.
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
        // Everything counted for one evaluation starts afresh, so the depth or abort of one
        // formula does not carry over to the next.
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
        // Reads the clock only at every 16th statement, which keeps the cost per statement low.
        if ((++m_checks & 15) == 0)
            checkTime();
    }
    void functionEntry(qint64) override
    {
        // 64 nested entries are allowed; the 65th aborts.
        if (++m_depth > FormulaRunner::MaxDepth)
            abort();
    }
    void functionExit(qint64, const QScriptValue &) override { --m_depth; }

private:
    void abort()
    {
        // Aborts the engine once per evaluation. The flag stays set until the next start, which is
        // how evaluateOne learns that the result does not count.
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
    // Truncates towards zero before the range check: -3.7 becomes -3, and 2147483647.9 still fits
    // as 2147483647. NaN and infinities give Invalid, and results that are not numbers are refused
    // above without conversion.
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
        // The flag is set under the mutex, so run cannot miss the wake-up between testing it and
        // going to sleep. The lock is released before wait(), because run needs the mutex to
        // finish; a job in progress is completed first.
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

QVector<FormulaRunner::Values> FormulaRunner::evaluate(const QVector<Values> &raws, const QString *trial,
                                                       bool *aborted)
{
    // One row per sample, so a failed call returns as many rows as a successful one.
    const QVector<Values> invalid(raws.size(),
                                  Values{{Invalid, Invalid, Invalid, Invalid, Invalid, Invalid}});
    QMutexLocker locker(&m_mutex);
    if (m_doneId != m_jobId) {
        // A job that outlived its caller's wait still runs: no new one.
        if (aborted)
            *aborted = true;
        return invalid;
    }
    const quint64 id = ++m_jobId;
    m_raws = raws;
    m_trial = trial != nullptr;
    // The text is copied, because the job may still be running after the caller has timed out and
    // its string is gone.
    m_trialExpression = trial ? *trial : QString();
    m_jobReady.wakeAll();
    const QDeadlineTimer deadline(CallerWait);
    // Waiting releases the mutex, which lets the runner take the job. The loop rechecks the id
    // after each wake-up, and the fixed deadline keeps repeated wake-ups from extending the wait.
    while (m_doneId != id && !deadline.hasExpired())
        m_jobDone.wait(&m_mutex, deadline);
    if (m_doneId != id) {
        qCWarning(lcIo) << "@FormulaRunner an evaluation did not end within" << CallerWait << "ms";
        if (aborted)
            *aborted = true;
        return invalid;
    }
    if (aborted)
        *aborted = m_aborted;
    return m_results;
}

void FormulaRunner::run()
{
    // Qt Script's constructor sets up per-thread tables of its script
    // engine that are never freed, even when the engine is deleted.
    std::optional<QScriptEngine> engineHolder;
    {
        const UnreportedAllocations perThreadTables;
        engineHolder.emplace();
    }
    QScriptEngine &engine = *engineHolder;
    // The engine takes ownership of its agent, hence no delete here.
    auto *guard = new Guard(&engine);
    engine.setAgent(guard);
    // Lets the watchdog run during loops that pass no statement.
    engine.setProcessEventsInterval(1);
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    watchdog.setInterval(1);
    // Runs all the time; it fires only in the engine's event processing,
    // that is during an evaluation, and checks that evaluation's deadline.
    QObject::connect(&watchdog, &QTimer::timeout, &engine, [guard] { guard->checkTime(); });
    watchdog.start();
    static const char *const names[6] = {"x", "y", "z", "p", "t", "r"};
    QScriptProgram programs[6];
    bool disabled[6] = {false, false, false, false, false, false}; // hit a bound
    quint64 version = 0;

    // One context per sample: the formula's own variables do not outlive
    // it. The raw values are bound again before each formula, so one
    // formula's assignment to them never reaches the next.
    QScriptValue rawValues[6];
    const auto evaluateOne = [&](QScriptValue &scope, const QScriptProgram &program, bool *aborted) {
        for (int i = 0; i < 6; ++i)
            scope.setProperty(QLatin1String(names[i]), rawValues[i]);
        // Started after the raw values are bound, so that binding does not use up the formula's
        // time.
        guard->start();
        const QScriptValue result = engine.evaluate(program);
        // Clears a script error so that it does not remain on the engine for the next formula.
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
        // The job is copied under the lock, since the evaluation below runs without it.
        const quint64 id = m_jobId;
        const QVector<Values> raws = m_raws;
        const bool trial = m_trial;
        const QString trialExpression = m_trialExpression;
        if (version != m_version) {
            for (int i = 0; i < 6; ++i) {
                // Only a changed text is compiled again and enabled again. A disabled formula
                // stays disabled when just another one of the six changes.
                if (programs[i].sourceCode() != m_expressions[size_t(i)]) {
                    programs[i] = QScriptProgram(m_expressions[size_t(i)]);
                    disabled[i] = false;
                }
            }
            version = m_version;
        }
        // Released during the scripts, so that a caller whose wait expires can take the mutex back
        // and return.
        locker.unlock();

        // Starts as a copy of the raw samples, so an empty expression, and values 1 to 5 of a
        // trial, pass through untouched.
        QVector<Values> results = raws;
        bool aborted = false;
        const QScriptProgram trialProgram(trialExpression);
        for (Values &values : results) {
            // Taken before any result is written into the row, so the formula for y sees the raw x
            // and not the computed one.
            for (int i = 0; i < 6; ++i)
                rawValues[i] = QScriptValue(double(values[size_t(i)]));
            QScriptValue scope = engine.pushContext()->activationObject();
            for (int i = 0; i < 6; ++i) {
                const QScriptProgram &program = trial ? trialProgram : programs[i];
                if (trial && i > 0)
                    break;
                if (program.sourceCode().isEmpty())
                    continue;
                // Also takes effect within a job: if a formula hits a bound at the first of 100
                // samples, the other 99 get Invalid without running it.
                if (!trial && disabled[i]) {
                    values[size_t(i)] = Invalid;
                    continue;
                }
                bool hitBound = false;
                values[size_t(i)] = evaluateOne(scope, program, &hitBound);
                if (hitBound && !trial) {
                    disabled[i] = true;
                    qCWarning(lcIo).noquote()
                        << "@FormulaRunner formula" << program.sourceCode().left(80)
                        << "runs too long or nests too deep; it gives no value until it changes";
                }
                aborted = aborted || hitBound;
            }
            engine.popContext();
        }

        locker.relock();
        // Results and id change under one lock, so a caller that sees its id finds the matching
        // results. evaluate accepts no new job before this point, so m_jobId still equals id.
        m_results = results;
        m_aborted = aborted;
        m_doneId = id;
        m_jobDone.wakeAll();
    }
}
