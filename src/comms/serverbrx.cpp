#include "comms/serverbrx.h"

#include "comms/backupwriter.h"
#include "comms/statusencoder.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "motion/items.h"
#include "platform/logcategories.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cerrno>
#include <vector>

#include <poll.h>

namespace {
const char *const kServerBrxPrefix = "ServerBRX:";
const QString kServerBrxFrom = QStringLiteral("Show server");

// The show name as a file name of its own: no separator or control
// character, no leading dot, never empty.
QString safeFileStem(const QString &name)
{
    QString stem;
    stem.reserve(name.size());
    for (const QChar c : name) {
        const bool unsafe = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
                            c.category() == QChar::Other_Control;
        stem.append(unsafe ? QLatin1Char('_') : c);
    }
    while (stem.startsWith(QLatin1Char('.')))
        stem.remove(0, 1);
    stem = stem.trimmed();
    if (stem.isEmpty())
        stem = QStringLiteral("show");
    return stem.left(120);
}

} // namespace

ServerBRX::ServerBRX(ShowData *show, AppProperties *settings, Access *access, Logger *logger, QObject *parent)
    : ServerBRX(show, settings, access, logger, parent, Options())
{
}

ServerBRX::ServerBRX(ShowData *show, AppProperties *settings, Access *access, Logger *logger, QObject *parent,
                     const Options &options)
    : QObject(parent), m_show(show), m_settings(settings), m_access(access), m_logger(logger),
      m_options(options)
{
    m_shared.limits = m_options.limits;
    if (!m_options.monotonicMs) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_options.monotonicMs = [clock] { return clock->elapsed(); };
    }
    m_backupFolder = m_options.backupFolder;
    if (m_backupFolder.isEmpty()) {
        m_backupFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                         QStringLiteral("/backups");
    }
    if (!QDir().mkpath(m_backupFolder))
        qCWarning(lcLink) << kServerBrxPrefix << "cannot create the backup folder" << m_backupFolder;

    m_announceSocket = new QUdpSocket(this);
    m_announceTimer = new QTimer(this);
    m_announceTimer->setInterval(m_options.announcePeriodMs);
    connect(m_announceTimer, &QTimer::timeout, this, &ServerBRX::broadcastServerInfo);
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    m_statusTimer->setTimerType(Qt::PreciseTimer);
    m_statusTimer->setInterval(m_options.statusPeriodMs);
    connect(m_statusTimer, &QTimer::timeout, this, &ServerBRX::prepareNewData);
    m_backupTimer = new QTimer(this);
    m_backupTimer->setSingleShot(true);
    m_backupTimer->setInterval(m_options.backupDelayMs);
    connect(m_backupTimer, &QTimer::timeout, this, &ServerBRX::delayedBackup);
    m_backupWriter = new BackupWriter(this);
    connect(m_backupWriter, &BackupWriter::resultsReady, this, &ServerBRX::takeBackupResults,
            Qt::QueuedConnection);
    m_cycleClock.start();
}

ServerBRX::~ServerBRX()
{
    // A delayed backup in hand is finished and its setting stored.
    m_backupWriter->waitForWritten();
    takeBackupResults();
}

quint16 ServerBRX::serverPort() const
{
    return m_tcpServer && m_tcpServer->isListening() ? m_tcpServer->serverPort() : 0;
}

bool ServerBRX::isListening() const
{
    return m_tcpServer && m_tcpServer->isListening();
}

void ServerBRX::start()
{
    if (m_started)
        return;
    m_started = true;
    const QString lastBackup = m_settings->serverLastBackup();
    if (!lastBackup.isEmpty()) {
        if (m_show->readFile(lastBackup, false))
            // It may hold edits no station ever saved: front ends ask
            // before they replace it.
            m_show->markUnsaved();
        else
            qCWarning(lcLink) << kServerBrxPrefix << "the last backup" << lastBackup
                              << "was not loaded; the show stays as it is";
    }
    // No network session is needed on this platform: listen at once.
    sessionOpened();
}

void ServerBRX::sessionOpened()
{
    if (m_tcpServer)
        return;
    m_tcpServer = new QTcpServer(this);
    if (!m_tcpServer->listen(m_options.listenAddress, m_options.port))
        qCWarning(lcLink).noquote() << "Unable to start the server: " + m_tcpServer->errorString();
    else
        qCInfo(lcLink).noquote() << kServerBrxPrefix << "show link listening on"
                                 << m_tcpServer->serverAddress().toString() + QStringLiteral(" port ") +
                                        QString::number(m_tcpServer->serverPort());
    connect(m_tcpServer, &QTcpServer::newConnection, this, &ServerBRX::sendFortune);
    prepareNewData();
    m_announceTimer->start();
}

void ServerBRX::sendFortune()
{
    while (QTcpSocket *socket = m_tcpServer->nextPendingConnection()) {
        auto *slot = new ServerSlot(socket, m_show, m_access, m_logger, m_settings, &m_shared, this);
        m_connections.append(slot);
        connect(slot, &ServerSlot::settingsChanged, this, &ServerBRX::settingsChanged);
        // A slot is held no longer than it exists (its guard is cleared by
        // then): while the show's status stays still no status write tidies
        // the list, and front ends come and go for weeks.
        connect(slot, &QObject::destroyed, this, [this] {
            m_connections.removeAll(QPointer<ServerSlot>());
            m_linkedCount.store(int(m_connections.size()), std::memory_order_relaxed);
        });
    }
    m_linkedCount.store(int(m_connections.size()), std::memory_order_relaxed);
}

void ServerBRX::prepareNewData()
{
    // Re-armed first, so that the cycle keeps its period whatever follows.
    m_statusTimer->start();
    // A delta still being gathered goes on; it takes in these changes too.
    if (m_gather.active)
        return;
    m_gather = Gather();
    m_gather.active = true;
    m_gather.startNs = m_cycleClock.nsecsElapsed();
    // Room for about as much as last time, so that the text is not copied
    // on and on while it grows.
    m_gather.devices.reserve(m_lastDevicesBytes + m_lastDevicesBytes / 8);
    gatherStatus();
}

void ServerBRX::gatherStatus()
{
    // Devices read between two looks for a waiting command: a few tenths of
    // a millisecond on a loaded machine.
    constexpr int kDevicesPerStep = 50;
    const qint64 stepStartNs = m_cycleClock.nsecsElapsed();
    Items *items = m_show->items();
    for (;;) {
        m_gather.next =
            items->appendDeviceStatusText(m_gather.next, kDevicesPerStep, false, m_gather.devices);
        if (m_gather.next >= items->devices()->size())
            break;
        if (inputWaiting()) {
            m_gather.threadNs += m_cycleClock.nsecsElapsed() - stepStartNs;
            QMetaObject::invokeMethod(this, &ServerBRX::gatherStatus, Qt::QueuedConnection);
            return;
        }
    }
    // Written straight as text here: cheaper than handing an object to the
    // encoder's thread and waiting for it to come back.
    QByteArray text;
    const bool changed = m_show->appendStatusText(false, text, &m_gather.devices);
    m_gather.active = false;
    m_lastDevicesBytes = m_gather.devices.size();
    m_gather.devices = QByteArray();
    // Numbered once gathered, even when empty: a full status written from
    // now on holds everything gathered so far. (One written between the
    // steps may be followed by this delta, whose devices read before it
    // can be a cycle older; their newer values are flagged for the next.)
    const quint64 build = ++m_shared.statusBuilds;
    const QByteArray packet = changed ? StatusEncoder::packetFromText(text) : QByteArray();
    if (m_options.cycleObserver) {
        const qint64 nowNs = m_cycleClock.nsecsElapsed();
        const qint64 threadNs = m_gather.threadNs + nowNs - stepStartNs;
        if (!changed)
            m_options.cycleObserver(nowNs - m_gather.startNs, threadNs, 0);
        else
            m_pendingCycles.append({build, m_gather.startNs, threadNs});
    }
    if (!changed)
        return;
    writeStatus(build, packet);
}

void ServerBRX::writeStatus(quint64 build, const QByteArray &packet)
{
    m_connections.removeAll(QPointer<ServerSlot>());
    m_linkedCount.store(int(m_connections.size()), std::memory_order_relaxed);
    StatusWrite write;
    write.build = build;
    write.packet = packet;
    write.to = m_connections;
    m_statusWrites.append(write);
    if (!m_writeQueued)
        writeQueuedStatus();
}

bool ServerBRX::inputWaiting() const
{
    // Messages read and not yet handled, or bytes the kernel holds that no
    // notifier has passed on yet (one poll over every connection, no wait).
    std::vector<pollfd> descriptors;
    descriptors.reserve(size_t(m_connections.size()));
    for (const QPointer<ServerSlot> &slot : m_connections) {
        if (!slot)
            continue;
        if (slot->hasPendingInput())
            return true;
        const qintptr descriptor = slot->socket()->socketDescriptor();
        if (descriptor >= 0)
            descriptors.push_back({int(descriptor), POLLIN, 0});
    }
    if (descriptors.empty())
        return false;
    int ready = 0;
    do {
        ready = ::poll(descriptors.data(), nfds_t(descriptors.size()), 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void ServerBRX::writeQueuedStatus()
{
    // Each write copies the packet into the connection's output buffer and
    // hands it to the kernel. A turn writes at least one connection, then
    // goes on while no command waits on any connection: one that arrives is
    // handled (and answered) after the connection being written, not after
    // the whole delta. However quiet the connections, a turn ends after
    // this long (wall time), so that nothing else queued in this thread
    // waits longer for it.
    constexpr qint64 kTurnLimitNs = 10000000;
    m_writeQueued = false;
    const qint64 turnStartNs = m_cycleClock.nsecsElapsed();
    bool wroteAny = false;
    while (!m_statusWrites.isEmpty()) {
        StatusWrite &write = m_statusWrites.first();
        if (write.next < write.to.size()) {
            const qint64 startNs = m_cycleClock.nsecsElapsed();
            if (wroteAny && (startNs - turnStartNs >= kTurnLimitNs || inputWaiting())) {
                write.threadNs += m_cycleClock.nsecsElapsed() - startNs;
                break;
            }
            if (ServerSlot *slot = write.to.at(write.next))
                slot->addDataPacket(write.build, write.packet);
            ++write.next;
            wroteAny = true;
            write.threadNs += m_cycleClock.nsecsElapsed() - startNs;
            continue;
        }
        if (m_options.cycleObserver) {
            const qint64 endNs = m_cycleClock.nsecsElapsed();
            while (!m_pendingCycles.isEmpty() && m_pendingCycles.first().build <= write.build) {
                const PendingCycle cycle = m_pendingCycles.takeFirst();
                if (cycle.build == write.build)
                    m_options.cycleObserver(endNs - cycle.startNs, cycle.threadNs + write.threadNs,
                                            write.packet.size());
            }
        }
        m_statusWrites.removeFirst();
    }
    if (!m_statusWrites.isEmpty()) {
        m_writeQueued = true;
        QMetaObject::invokeMethod(this, &ServerBRX::writeQueuedStatus, Qt::QueuedConnection);
    }
}

void ServerBRX::broadcastServerInfo()
{
    m_announceSocket->writeDatagram(ShowProtocol::announcement(m_settings->appName()),
                                    m_options.announceAddress, m_options.announcePort);
}

void ServerBRX::setCustomBackupPath(QString path)
{
    m_customBackupPath = path;
}

void ServerBRX::settingsChanged()
{
    ++m_changesSinceBackup;
    if (!m_backupTaken) {
        m_backupTaken = true;
        backupFile();
        return;
    }
    const qint64 sinceMs = monotonicMs() - m_lastBackupMs;
    const bool due = sinceMs >= 120000 || (m_changesSinceBackup > 10 && sinceMs >= m_options.backupDelayMs);
    if (!due) {
        // Counted from the first unsaved command, so a steady stream of
        // commands less than the delay apart is still saved in time.
        if (!m_backupTimer->isActive())
            m_backupTimer->start();
        return;
    }
    // Gathered after the rest of this read's commands, which it then holds.
    if (!m_ruleBackupQueued) {
        m_ruleBackupQueued = true;
        QMetaObject::invokeMethod(this, &ServerBRX::ruleBackup, Qt::QueuedConnection);
    }
}

void ServerBRX::ruleBackup()
{
    m_ruleBackupQueued = false;
    if (m_changesSinceBackup > 0)
        delayedBackup();
}

bool ServerBRX::backupFile()
{
    // A delayed backup still being written goes first: files and the
    // last-backup setting keep their order.
    m_backupWriter->waitForWritten();
    takeBackupResults();
    // Whatever was applied so far is in the file written now.
    m_backupTimer->stop();
    m_lastBackupMs = monotonicMs();
    m_changesSinceBackup = 0;
    const QString name = backupName(m_show->showSettings()->name());
    const QString primary = QDir(m_backupFolder).filePath(name);
    const QByteArray bytes = m_show->writeFile(primary);
    if (bytes.isEmpty()) {
        logInternal(QStringLiteral("Backup failed: ") + primary);
        return false;
    }
    m_settings->setServerLastBackup(primary);
    m_lastBackupPath = primary;
    if (!m_customBackupPath.isEmpty()) {
        const QString copy = QDir(m_customBackupPath).filePath(backupName(m_show->showSettings()->name()));
        if (!QDir().mkpath(m_customBackupPath) || !BackupWriter::writeAtomically(copy, bytes))
            logInternal(QStringLiteral("Backup copy failed: ") + copy);
    }
    return true;
}

void ServerBRX::delayedBackup()
{
    m_backupTimer->stop();
    m_lastBackupMs = monotonicMs();
    m_changesSinceBackup = 0;
    const QString primary = QDir(m_backupFolder).filePath(backupName(m_show->showSettings()->name()));
    const QString copy = m_customBackupPath.isEmpty()
                             ? QString()
                             : QDir(m_customBackupPath).filePath(backupName(m_show->showSettings()->name()));
    // Gathering the show holds this thread (about as long as last time, a
    // large show for tens of milliseconds): a status cycle due within that
    // runs first, a little early, so that the deltas keep their period.
    if (m_statusTimer->isActive() && m_statusTimer->remainingTime() <= m_lastBackupGatherMs)
        prepareNewData();
    QElapsedTimer gather;
    gather.start();
    const QJsonObject show = m_show->toJson();
    m_lastBackupGatherMs = gather.elapsed();
    m_backupWriter->write(show, primary, copy);
}

void ServerBRX::takeBackupResults()
{
    for (const BackupWriter::Result &result : m_backupWriter->takeResults()) {
        if (!result.primaryWritten) {
            logInternal(QStringLiteral("Backup failed: ") + result.primary);
            continue;
        }
        m_settings->setServerLastBackup(result.primary);
        m_lastBackupPath = result.primary;
        if (!result.copy.isEmpty() && !result.copyWritten)
            logInternal(QStringLiteral("Backup copy failed: ") + result.copy);
    }
}

QString ServerBRX::backupName(const QString &showName) const
{
    const QDateTime time = now();
    return safeFileStem(showName) + QLatin1Char('_') + time.date().toString(Qt::ISODate) + QLatin1Char('_') +
           time.time().toString(QStringLiteral("hh-mm-ss")) + QStringLiteral(".kx");
}

QDateTime ServerBRX::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

qint64 ServerBRX::monotonicMs() const
{
    return m_options.monotonicMs();
}

void ServerBRX::logInternal(const QString &text)
{
    qCWarning(lcLink).noquote() << kServerBrxPrefix << text;
    if (m_logger)
        m_logger->processLog(kServerBrxFrom, QString(), text);
}
