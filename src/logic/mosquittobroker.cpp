/*
 * Keeps one broker process in line with a setting and handles its console output. The constructor,
 * each settings change and the restart timer all lead to start(), which compares the wanted state
 * with the process state and then launches, kills or does nothing. An unrequested end arrives in
 * finished(), which arms the timer with a growing delay. Output from both channels goes through
 * appendOutput(), which collects it until takeText() switches to emitting.
 */
#include "logic/mosquittobroker.h"

#include "core/appproperties.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTimer>

#include <vector>

#if defined(Q_OS_UNIX)
#include <pwd.h>
#include <unistd.h>
#endif

namespace {
const char *const kPrefix = "MosquittoBroker:";
} // namespace

// Looks up the effective user's name with the reentrant getpwuid_r, whose strings live in the
// local buffer, so the name is copied into the result before returning. A failed lookup gives an
// empty string, which writeConfiguration() drops.
QString MosquittoBroker::runAsUserLine()
{
#if defined(Q_OS_UNIX)
    const uid_t uid = ::geteuid();
    if (uid == 0)
        return QStringLiteral("user root");
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QStringLiteral("user ") + QString::fromLocal8Bit(found->pw_name);
#endif
    return QString();
}

MosquittoBroker::MosquittoBroker(AppProperties *settings, QObject *parent)
    : MosquittoBroker(settings, parent, Options())
{
}

MosquittoBroker::MosquittoBroker(AppProperties *settings, QObject *parent, const Options &options)
    : QObject(parent), m_settings(settings), m_options(options), m_restartDelayMs(options.restartFirstMs)
{
    m_process.setOwnProcessGroup(true);
    m_process.setEndsWithStarter(true);
    m_restartTimer = new QTimer(this);
    m_restartTimer->setSingleShot(true);
    connect(m_restartTimer, &QTimer::timeout, this, &MosquittoBroker::start);
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { readOutput(QProcess::StandardOutput); });
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { readOutput(QProcess::StandardError); });
    connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &MosquittoBroker::finished);
    connect(settings, &AppProperties::settingsChanged, this, &MosquittoBroker::start);
    start();
}

MosquittoBroker::~MosquittoBroker()
{
    // The handlers are detached first because waiting for the process in kill() can deliver its
    // signals while this object is being destroyed.
    m_process.disconnect(this);
    kill();
}

void MosquittoBroker::start()
{
    const bool wanted = m_settings->mqttBrokerActive();
    if (m_process.state() == QProcess::NotRunning && wanted) {
        // An unrelated settings change must not cut the back-off short. When the timer itself
        // calls in, it is single-shot and already inactive, so the launch goes ahead.
        if (m_restartTimer->isActive())
            return; // a restart is waiting for its back-off
        const QString config = writeConfiguration();
        if (config.isEmpty())
            return; // warned; the next settings change tries again
        m_stopping = false;
        m_process.start(m_options.program, QStringList{QStringLiteral("-v"), QStringLiteral("-c"), config},
                        QIODevice::ReadWrite);
    } else if (m_process.state() != QProcess::NotRunning && !wanted) {
        kill(); // also a broker still starting: it must not be left running
    }
    // Switching the setting off cancels a pending restart and puts the delay back to its first
    // value, so switching it on again launches at once.
    if (!wanted) {
        m_restartTimer->stop();
        m_restartDelayMs = m_options.restartFirstMs;
    }
}

QString MosquittoBroker::writeConfiguration()
{
    // The folder is kept between starts and the file in it is overwritten; a new folder is made
    // only when there is no valid one.
    if (!m_configDir || !m_configDir->isValid())
        m_configDir = std::make_unique<QTemporaryDir>();
    const QString path =
        m_configDir->isValid() ? m_configDir->filePath(QStringLiteral("mosquitto.conf")) : QString();
    QStringList lines{runAsUserLine()};
    lines += m_options.configuration;
    lines.removeAll(QString());
    QFile file(path);
    // The flush pushes the buffered text out, so a write error shows up here and the broker finds
    // the whole file when it opens it.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0 || !file.flush()) {
        qCWarning(lcLogic) << kPrefix << "cannot write the broker's configuration"
                           << (path.isEmpty() ? QStringLiteral("(no temporary folder)") : path)
                           << "; not started";
        return QString();
    }
    return path;
}

void MosquittoBroker::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Must be set before the waits below, since finished() may run inside them and would otherwise
    // schedule a restart.
    m_stopping = true;
    // A process still starting is given time to come up, so that the kill has a running child to
    // hit. With the wait below, the caller can block for up to 10 seconds.
    if (m_process.state() == QProcess::Starting)
        m_process.waitForStarted(5000);
    m_process.kill(); // our own child, by its process id
    m_process.waitForFinished(5000);
}

void MosquittoBroker::readOutput(QProcess::ProcessChannel channel)
{
    m_process.setReadChannel(channel);
    const QByteArray bytes = m_process.readAll();
    // Text after the first NUL of a piece is dropped: "ab", NUL, "cd" gives "ab".
    const int nul = bytes.indexOf('\0');
    appendOutput(QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul)), channel == QProcess::StandardError);
}

void MosquittoBroker::finished()
{
    appendOutput(QString(), true);
    if (m_stopping || !m_settings->mqttBrokerActive())
        return;
    qCWarning(lcLogic) << kPrefix << "the broker ended by itself (" << m_process.exitCode() << "); restart in"
                       << m_restartDelayMs << "ms";
    // The timer takes the current delay before it is doubled: with the default options the waits
    // are 5, 10, 20, 40 and then 60 seconds, as 80 is capped.
    m_restartTimer->start(m_restartDelayMs);
    m_restartDelayMs = qMin(m_restartDelayMs * 2, m_options.restartMaxMs);
}

void MosquittoBroker::appendOutput(const QString &text, bool error)
{
    {
        // The lock ends with this block, before the signal is emitted, so a directly connected
        // receiver may call takeText() without deadlocking on the non-recursive mutex.
        QMutexLocker lock(&m_mutex);
        if (!m_forward) {
            m_collected += text;
            // The oldest text goes first: at 50001 characters, 25000 are cut from the front and
            // 25001 remain.
            if (m_collected.size() > MaxCollected)
                m_collected.remove(0, DropCollected);
            return;
        }
    }
    emit updateText(text, error);
}

QString MosquittoBroker::takeText()
{
    // Switching and reading under one lock puts each piece either in the returned text or in a
    // signal, not in both. The collected text is not cleared, so a later call returns it again.
    QMutexLocker lock(&m_mutex);
    m_forward = true;
    return m_collected;
}
