#pragma once

#include "comms/serverslot.h"
#include "comms/showprotocol.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

class Access;
class AppProperties;
class BackupWriter;
class Logger;
class QTcpServer;
class QTimer;
class QUdpSocket;
class ShowData;

// The show server of the back end: accepts front ends (one ServerSlot
// each), sends the status delta of the back-end show every 100 ms, announces
// the station every 5000 ms, reloads the last backup at start and writes
// backups after client changes.
//
// Backups ("<show name>_YYYY-MM-DD_hh-mm-ss.kx", the show name made a safe
// file name) go to the backup folder, and a copy to the user's folder when
// one is set. The first applied client command after start writes one at
// once. After that a backup falls due with the first applied command when
// at least 120,000 ms (monotonic) have passed since the last, or when more
// than ten were applied since the last and at least Options::backupDelayMs
// have passed: a burst of commands is saved at most once per delay, not
// once every eleven commands. A command that rule leaves unsaved is saved
// at most Options::backupDelayMs after it was applied (later commands join
// that backup), so that no acknowledged change older than about that is
// lost when the process dies. Every backup, whoever asked for it, starts
// the rule's count and its 120,000 ms anew. The last-backup setting is
// stored only after a good write; a failure goes to the internal log.
//
// A backup the rule calls for after the first is coalesced: it is gathered
// once the commands of the current read (every settingsChanged() emitted
// with it) are handled. It and the delayed backup are gathered in this
// thread and written out by the backup writer's thread (BackupWriter), so
// that neither holds the answers to the front ends nor the status cycle;
// their last-backup setting is stored when the write is done. The first
// backup and backupFile() write at once, after any backup still in hand;
// destruction waits for those too.
//
// Status cycle: the delta is gathered in this thread straight into the
// text of its packet (no JSON objects on the way), the devices a few dozen
// at a time, and then written to the connections one after the other. As
// soon as a command waits on any connection, gathering and writing yield
// to the event loop between two steps, so that the command is handled (and
// answered) first. Deltas reach each connection in the order they were
// gathered.
//
// Thread: lives in the core worker thread with the back-end show, its
// sockets, timers and connections; every slot runs there.
class ServerBRX final : public QObject
{
    Q_OBJECT
public:
    // Addresses, ports, periods and clocks; the defaults are the production
    // values. Set them before start().
    struct Options
    {
        QHostAddress listenAddress = QHostAddress::Any; // IPv4 and IPv6
        quint16 port = ShowProtocol::DefaultPort;
        QHostAddress announceAddress = QHostAddress::Broadcast;
        quint16 announcePort = ShowProtocol::AnnouncePort;
        int statusPeriodMs = 100;
        int announcePeriodMs = 5000;
        // Empty: "backups" in the local application-data folder.
        QString backupFolder;
        // Longest time (ms) a change the backup rule left unsaved waits for
        // its backup.
        int backupDelayMs = 1000;
        // Monotonic milliseconds for the backup rule; empty: a steady clock.
        std::function<qint64()> monotonicMs;
        // Local date and time for backup names; empty: the system clock.
        std::function<QDateTime()> now;
        ServerSlot::Limits limits;
        // Called after each status cycle with the nanoseconds from its start
        // until the packet was written to every connection (gathering,
        // encoding, and waiting for the server's thread in between), the
        // nanoseconds of that which the server's thread itself spent on it,
        // and the size of the packet (0 when nothing changed). Benchmarks
        // only; runs in the server's thread.
        std::function<void(qint64 ns, qint64 threadNs, int bytes)> cycleObserver;
    };

    ServerBRX(ShowData *show, AppProperties *settings, Access *access, Logger *logger, QObject *parent);
    ServerBRX(ShowData *show, AppProperties *settings, Access *access, Logger *logger, QObject *parent,
              const Options &options);
    ~ServerBRX() override;

    QString customBackupPath() const { return m_customBackupPath; }
    QString backupFolder() const { return m_backupFolder; }
    // The port listened on (the one asked for, or the one picked for 0);
    // 0 while not listening.
    quint16 serverPort() const;
    bool isListening() const;
    // The front-end connections held: each from its arrival until its slot
    // is deleted after the front end went away.
    int connectionCount() const { return int(m_connections.size()); }
    // The same count for other threads (the server program's window asks
    // it before the server is stopped): as it was when a connection last
    // came or went.
    int linkedCount() const { return m_linkedCount.load(std::memory_order_relaxed); }

public slots:
    // Once: reloads the last backup, listens, starts the status cycle and
    // the announcements. Later calls do nothing.
    void start();
    void setCustomBackupPath(QString path);
    // The backup rule, after every command a client had applied.
    void settingsChanged();
    // Writes a backup now; false when the primary file was not written.
    // Cancels the pending delayed backup either way.
    bool backupFile();
    // The primary file of the last backup written by this server; empty
    // before the first. Server's thread.
    QString lastBackupPath() const { return m_lastBackupPath; }
    void sessionOpened();
    void sendFortune();
    void prepareNewData();
    void broadcastServerInfo();

private:
    QString backupName(const QString &showName) const;
    QDateTime now() const;
    qint64 monotonicMs() const;
    void logInternal(const QString &text);
    // The delay timer's backup: the show gathered here, written by the
    // backup writer.
    void delayedBackup();
    // The rule's coalesced backup (queued by settingsChanged()): as the
    // delayed one, unless a backup since has saved every change.
    void ruleBackup();
    // Stores the setting of, or reports, each backup the writer finished.
    void takeBackupResults();
    // Gathers the delta's devices in steps, yielding to the event loop
    // between two when a command waits; then the rest of the delta, which
    // it numbers and writes.
    void gatherStatus();
    // The encoded delta of one cycle (build: its number in
    // ServerSlot::Shared::statusBuilds), serialised once for every
    // connection: queued for the connections there are now.
    void writeStatus(quint64 build, const QByteArray &packet);
    // Writes the queued deltas to the connections until a command waits
    // (at least one connection per turn) or the turn's time is up, then
    // leaves the rest to a later turn of the event loop.
    void writeQueuedStatus();
    // True when a connection holds input not handled yet: messages read, or
    // bytes waiting in its socket.
    bool inputWaiting() const;

    ShowData *m_show = nullptr;
    AppProperties *m_settings = nullptr;
    Access *m_access = nullptr;
    Logger *m_logger = nullptr;
    Options m_options;
    QString m_backupFolder;
    QTcpServer *m_tcpServer = nullptr;
    QUdpSocket *m_announceSocket = nullptr;
    QTimer *m_announceTimer = nullptr;
    QTimer *m_statusTimer = nullptr;
    QTimer *m_backupTimer = nullptr; // single shot; runs while changes are unsaved
    bool m_started = false;
    bool m_backupTaken = false;      // false until the change rule wrote one
    bool m_ruleBackupQueued = false; // ruleBackup() is queued
    qint64 m_lastBackupMs = 0;       // monotonic
    QString m_lastBackupPath;
    qint64 m_lastBackupGatherMs = 0; // the last backup's m_show->toJson()
    int m_changesSinceBackup = 0;
    QString m_customBackupPath;
    ServerSlot::Shared m_shared;
    BackupWriter *m_backupWriter = nullptr;
    QList<QPointer<ServerSlot>> m_connections;
    std::atomic_int m_linkedCount{0}; // m_connections.size(), for other threads
    // Deltas being written, oldest first; each to every connection in `to`
    // before the next one starts.
    struct StatusWrite
    {
        quint64 build = 0;
        QByteArray packet;
        QList<QPointer<ServerSlot>> to;
        int next = 0;
        qint64 threadNs = 0;
    };
    QList<StatusWrite> m_statusWrites;
    // The delta being gathered: its start (m_cycleClock ns), the server
    // thread's time spent on it in earlier steps, the next device and the
    // devices' text so far.
    struct Gather
    {
        bool active = false;
        qint64 startNs = 0;
        qint64 threadNs = 0;
        int next = 0;
        QByteArray devices;
    };
    Gather m_gather;
    int m_lastDevicesBytes = 0; // the devices' text of the last delta
    bool m_writeQueued = false;
    // Cycles gathered and not yet written (only with a cycle observer): their
    // start (m_cycleClock ns) and the server thread's time spent gathering.
    struct PendingCycle
    {
        quint64 build = 0;
        qint64 startNs = 0;
        qint64 threadNs = 0;
    };
    QList<PendingCycle> m_pendingCycles;
    QElapsedTimer m_cycleClock;
};
