#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into the signal `requested()` in the thread that
// built the watcher (through a socket pair, the only thing the handler
// touches). Signals are caught from construction but reported only once
// arm() was called, so that one arriving while the program is still being
// built (when nothing is connected yet) is served, not lost. One watcher per
// process; the default handlers come back when it is destroyed.
class UnixSignalWatcher final : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignalWatcher(QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    // Starts reporting (also the signals caught so far).
    void arm();

signals:
    void requested(int signalNumber);

private:
    static void handle(int signalNumber);
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};
