/*
 * Runs the show back end as a child process and learns its port from what it prints. start()
 * returns true only once a complete READY line with a usable port has arrived; the destructor
 * kills the process, so it does not outlive its owner.
 */
#include "showbackendprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <signal.h>

ShowBackEndProcess::ShowBackEndProcess(QObject *parent) : QObject(parent)
{
    m_process = new QProcess(this);
}

ShowBackEndProcess::~ShowBackEndProcess()
{
    kill();
}

bool ShowBackEndProcess::start(const QHostAddress &address, int devices, const QStringList &extraArguments,
                               int timeoutMs)
{
    m_address = address;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/tarvel_show_backend");
    QStringList arguments{"--address", address.toString(), "--port",
                          "0",         "--devices",        QString::number(devices)};
    arguments << extraArguments;
    // Keeps error text out of the output searched below; errorOutput() reads it separately.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(timeoutMs))
        return false;
    // A new time limit: starting and getting ready may each take timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    QByteArray output;
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        m_process->waitForReadyRead(200);
        output += m_process->readAllStandardOutput();
        const int at = output.indexOf("READY ");
        const int end = output.indexOf('\n', at);
        // The line may arrive in pieces. Without waiting for its end, "READY 40" followed by "123"
        // would be read as port 40.
        if (at >= 0 && end > at) {
            m_port = quint16(output.mid(at + 6, end - at - 6).trimmed().toUInt());
            return m_port != 0;
        }
    }
    return false;
}

void ShowBackEndProcess::kill()
{
    // Also guards the signal below: without a process the id is 0, and kill() with 0 signals the
    // caller's whole process group.
    if (m_process->state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process->processId()), SIGKILL);
    m_process->waitForFinished(10000);
}

qint64 ShowBackEndProcess::pid() const
{
    return m_process->processId();
}

QByteArray ShowBackEndProcess::errorOutput()
{
    return m_process->readAllStandardError();
}
