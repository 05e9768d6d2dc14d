/*
 * Runs a Python web server as a child process and reports what it was asked for. Statuses, stalled
 * paths and TLS files are collected first and become command-line arguments in start(), so setting
 * them later has no effect on a running server. The child prints its port on standard output,
 * which start() waits for, and requests() reads the log file whose path the child was given.
 */
#include "framework/libraryserver.h"

#include "framework/kxzippeer.h"
#include "framework/testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <signal.h>

// The random part of the log name keeps servers that run at the same time from sharing a file.
LibraryServer::LibraryServer(const QString &root)
    : m_root(root), m_log(QDir::tempPath() + QStringLiteral("/library-server-") +
                          QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".log"))
{
}

LibraryServer::~LibraryServer()
{
    // The child has to be gone before its log is removed.
    stop();
    QFile::remove(m_log);
}

bool LibraryServer::useTls(const QString &folder, QString *error)
{
    m_cert = folder + QStringLiteral("/server.crt");
    m_key = folder + QStringLiteral("/server.key");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-keyout"), m_key, QStringLiteral("-out"), m_cert});
    // waitForFinished() is also false when openssl could not be started or took longer than a
    // minute.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        *error =
            QStringLiteral("openssl req failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    return true;
}

bool LibraryServer::start(QString *error)
{
    QStringList arguments{TestEnv::sourceDir() + QStringLiteral("/tests/framework/library_server.py"),
                          QStringLiteral("--root"), m_root, QStringLiteral("--log"), m_log};
    // Each entry becomes one pair of arguments, such as "--status" and "/a=404".
    for (auto it = m_statuses.cbegin(); it != m_statuses.cend(); ++it)
        arguments << QStringLiteral("--status") << it.key() + QLatin1Char('=') + QString::number(it.value());
    for (const QString &path : m_stalls)
        arguments << QStringLiteral("--stall") << path;
    // A certificate path is what marks the server as using TLS, here and in baseUrl().
    if (!m_cert.isEmpty())
        arguments << QStringLiteral("--tls") << m_cert << m_key;
    // The child's error output shows up in the test's own, while standard output stays readable
    // here for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(KxzipPeer::python(), arguments);
    if (!m_process.waitForStarted(30000)) {
        *error = m_process.errorString();
        return false;
    }
    // Output can arrive in pieces, so the loop goes on until a whole line is there, with one
    // deadline of 30 s for all the waits together. It ends early when the child exits or closes
    // its output.
    QDeadlineTimer deadline(30000);
    while (!m_process.canReadLine() && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("port ")) {
        *error = QStringLiteral("the library server printed no port");
        stop();
        return false;
    }
    // Skips the five characters of "port ", so "port 40123" gives 40123.
    m_port = line.mid(5).toInt();
    return m_port > 0;
}

void LibraryServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // A child that ignores SIGTERM for 10 s is killed, so the wait is bounded at about 15 s.
    if (!m_process.waitForFinished(10000)) {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }
}

QString LibraryServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/")
        .arg(m_cert.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(m_port);
}

QStringList LibraryServer::requests() const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts drops the one after the final line break. A log that cannot be opened
    // counts as no requests.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
