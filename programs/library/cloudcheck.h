#pragma once

#include "core/childprocess.h"
#include "core/systemconfig.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class QProgressDialog;

// The library program's start-up check that the library server can be
// reached: it runs the configured SFTP client once with "-sftp", "-batch",
// "./" and the target "account@host:folder" (no key, no password, so nothing
// is copied) and classifies what the client prints. The exact line
// TimedOutLine on either channel means the server did not answer (state 2);
// any other output means it was reached (state 1). A progress dialog counts
// the waits; a check that never sees the server ends in the failure label,
// a pause and state 3.
//
// With no "library-upload-host" configured nothing is started and no dialog
// is shown: the check counts as reached (one debug line). The client is run
// by absolute path only ("library-upload-client", else "pscp" found on the
// search path); a relative or missing client counts as silent.
//
// Thread: GUI thread. run() blocks its caller but runs a local event loop
// during every wait and the pause, so the dialog repaints and output is
// classified as it arrives. The client is killed and reaped before run()
// returns, whatever the outcome.
class CloudCheck : public QObject
{
    Q_OBJECT
public:
    enum State { NotStarted = -1, Running = 0, Reachable = 1, TimedOut = 2, Failed = 3 };

    // Waits and pause in milliseconds; the defaults are the production
    // values (one first wait, then at most nine longer ones; the whole check
    // takes at most 19 s, then the failure pause).
    struct Options
    {
        int firstWaitMs = 1000;
        int waitMs = 2000;
        int moreWaits = 9;
        int failurePauseMs = 5000;
    };

    static const char *const TimedOutLine;
    static const char *const LongerText;
    static const char *const FailureText;

    explicit CloudCheck(const SystemConfig &config, QObject *parent = nullptr);
    CloudCheck(const SystemConfig &config, const Options &options, QObject *parent = nullptr);
    ~CloudCheck() override;

    // Runs the whole check; returns the final state (Reachable or Failed).
    int run();

    int state() const { return m_state; }
    bool isRunning() const { return m_state == Running; }
    bool isReachable() const { return m_state == Reachable; }
    bool isTimedOut() const { return m_state == TimedOut; }

    // The client's arguments for a configuration.
    static QStringList clientArguments(const SystemConfig &config);
    // The client's absolute path, or empty when none can be run.
    static QString clientProgram(const SystemConfig &config);

signals:
    // The dialog's label or value after each change (for watchers and tests).
    void progressChanged(int value, const QString &label);

private:
    void classify(QProcess::ProcessChannel channel);
    void waitStep(int ms);
    void pause(int ms);
    void setValue(int value);
    void setLabel(const QString &text);
    void endClient();

    SystemConfig m_config;
    Options m_options;
    int m_state = NotStarted;
    ChildProcess m_process; // inherits only its standard channels
    QProgressDialog *m_dialog = nullptr;
};
