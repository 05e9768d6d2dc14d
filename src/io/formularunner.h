#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <array>

// The thread in which the formula expressions of one IO device run, with
// their one script engine and compiled programs. Its own thread, because
// the only way to cut short a script that spins in an empty loop is to let
// the engine process events during the evaluation: there they are only
// this thread's watchdog, never the device's.
//
// Every evaluation is aborted after MaxMilliseconds of the thread's
// processor time (a formula that merely waited for a core on a loaded
// machine is not cut short) and after MaxDepth nested calls; its values
// are then Invalid.
//
// Threads: evaluate() and setExpressions() are called by the owner's thread,
// which waits for the result (at most CallerWait ms, never holding the
// mutex while it waits). m_mutex guards everything under it; the engine and
// the programs belong to the runner thread.
class FormulaRunner final : public QThread
{
    Q_OBJECT

public:
    using Values = std::array<qint32, 6>;
    static constexpr qint32 Invalid = -2147483647 - 1;
    static constexpr int MaxMilliseconds = 5; // processor time per evaluation
    static constexpr int MaxDepth = 64;       // nested script calls
    static constexpr int CallerWait = 2000;   // ms the owner waits at most

    FormulaRunner();
    ~FormulaRunner() override;

    void setExpressions(const std::array<QString, 6> &expressions);
    // The six values of each raw sample (an empty expression passes its raw
    // value), in one hand-over to the runner thread. With a trial
    // expression, only it runs, into value 0. aborted tells whether any
    // evaluation hit a bound. A formula that hits a bound gives Invalid
    // without running until the expressions change.
    QVector<Values> evaluate(const QVector<Values> &raws, const QString *trial = nullptr,
                             bool *aborted = nullptr);

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_jobReady;
    QWaitCondition m_jobDone;
    bool m_stop = false;
    std::array<QString, 6> m_expressions;
    quint64 m_version = 0; // of m_expressions
    quint64 m_jobId = 0;   // the last job handed in
    quint64 m_doneId = 0;  // the last job finished
    QVector<Values> m_raws;
    bool m_trial = false;
    QString m_trialExpression;
    QVector<Values> m_results;
    bool m_aborted = false;
};
