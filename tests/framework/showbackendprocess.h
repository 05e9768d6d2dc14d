#pragma once

#include <QHostAddress>
#include <QObject>
#include <QStringList>

class QProcess;

// Runs the test back end (tarvel_show_backend, built beside the tests) in
// its own process on a loopback address, and stops it by its process id.
class ShowBackEndProcess final : public QObject
{
    Q_OBJECT
public:
    explicit ShowBackEndProcess(QObject *parent = nullptr);
    // Kills the process if it still runs.
    ~ShowBackEndProcess() override;

    // Starts it with the given devices and extra arguments and waits (up to
    // timeoutMs) until it listens. False when it did not come up.
    bool start(const QHostAddress &address, int devices, const QStringList &extraArguments = {},
               int timeoutMs = 30000);
    // SIGKILL to the process id, then waits for it to end.
    void kill();

    quint16 port() const { return m_port; }
    QHostAddress address() const { return m_address; }
    qint64 pid() const;
    // Everything the program wrote to its error output so far.
    QByteArray errorOutput();

private:
    QProcess *m_process = nullptr;
    QHostAddress m_address;
    quint16 m_port = 0;
};
