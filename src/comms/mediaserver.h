#pragma once

#include "comms/trackingsnapshot.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

class AppProperties;
class Items;
class Kinesys;
class PosiStageNet;
class QUdpSocket;

// The tracking sender: a thread that sends the positions of the show's
// objects with media output about twenty times a second, as PosiStageNet
// or Kinesys packets, by UDP to one address and port (a multicast group by
// default). Of the processes on one computer only the one the emitter
// setting names sends: server-app the back end (client flag false),
// client-app the client program (client flag true).
//
// Settings ("mediaserver/protocol", "emitter", "ipaddress", "port") are read
// when the sender is built: the protocol is PosiStageNet whatever is stored
// (a protocol set later lasts until the next start), a missing address or
// port takes the protocol's defaults, which are stored. Every setter stores
// its key, emits settingsChanged in the caller's thread and takes effect at
// the next pass of the loop; a new emitter wakes an idle loop at once.
//
// Loop: while the emitter and the client flag agree, a pass every 10 ms
// sends when more than 49 ms passed since the last send; otherwise a pass
// every 5 s. Every 1001st PosiStageNet send of the process carries the INFO
// packets (station name) before the DATA packets.
//
// Threads: built and set in the GUI or worker thread; the socket, the
// codecs and the sends belong to the sender thread. The settings cross as
// atomics (the address under m_settingsMutex). Each send copies what it
// needs of the show under the engine mutex and builds the packets outside
// it; the thread asks for real-time scheduling (RealtimeScheduling's
// TrackingSender role, below the engine and the drive links), so that no
// ordinary thread preempts it while it holds that mutex. Names are QStrings
// of the show's thread: they are copied there, NameLead sends before each
// INFO send (and when the sender is built), never by the sender thread.
// stop() ends the loop at once (never in the middle of a send); destroying
// the object stops it and waits for the thread. The item
// container must outlive the thread (stop and wait before the show goes).
// Object values (positions, names) are read as the engine reads them,
// without their objects' own locks.
class MediaServer final : public QThread
{
    Q_OBJECT
public:
    enum Protocol { ProtocolNone = 0, ProtocolPosiStageNet = 1, ProtocolKinesys = 2 };
    enum Emitter { NoEmitter = 0, ServerApp = 1, ClientApp = 2 };

    static constexpr int SendIntervalMs = 49; // a send once more than this passed
    static constexpr int SendingPassMs = 10;
    static constexpr int IdlePassMs = 5000;
    static constexpr int InfoEvery = 1000; // INFO after this many DATA-only sends
    static constexpr int NameLead = 20;    // sends between fetching the names and the INFO send

    // Called in the sender thread after each send with its clock time (ms
    // since the epoch) and the number of datagrams sent. Tests and
    // diagnostics; set it before any send can happen.
    using SendObserver = std::function<void(qint64 timeMs, int datagrams)>;

    // Build it in the thread of the item container (the back end's worker
    // thread, or the GUI thread for a mirror).
    MediaServer(Items *items, bool clientFlag, AppProperties *appProperties, QObject *parent = nullptr);
    ~MediaServer() override;

    int protocol() const { return m_protocol; }
    int emitter() const { return m_emitter; }
    QString ipAddress() const;
    int port() const { return m_port; }
    bool isClient() const { return m_client; }

    void setProtocol(int protocol);
    void setEmitter(int emitter);
    void setIpAddress(const QString &address);
    void setPort(int port);
    // Address and port of the current protocol's defaults; nothing for none.
    void setDefaults();

    static QString protocolName(int protocol);
    static QString protocolText(int protocol);
    static int protocolFromName(const QString &name);
    static QString emitterName(int emitter);
    static QString emitterText(int emitter);
    static int emitterFromName(const QString &name);

    // Ends the loop at once; returns without waiting for the thread.
    void stop();

    // The process-wide send counter that paces the INFO packets.
    static int sendCounter() { return s_sendCounter; }
    static void setSendCounter(int value) { s_sendCounter = value; }
    void setSendObserver(SendObserver observer) { m_sendObserver = std::move(observer); }

signals:
    void settingsChanged(MediaServer *mediaServer);

protected:
    void run() override;

private:
    bool emitterAgrees() const;
    // Waits up to ms or until stop() or a new emitter wakes the loop.
    void pause(int ms);
    void wake();
    // One send: builds the packets of the protocol and sends them.
    int sendDatagram(QUdpSocket *socket, PosiStageNet *psn, Kinesys *kinesys);
    void store(const QString &key, const QVariant &value);
    // The item container's thread: copies the names of the objects with
    // media output for the next INFO send.
    void refreshNames();

    static std::atomic_int s_sendCounter;

    Items *const m_items; // not owned; read under its engine mutex
    const bool m_client;
    AppProperties *const m_appProperties; // not owned; appName() is thread-safe
    std::atomic_int m_protocol{ProtocolPosiStageNet};
    std::atomic_int m_emitter{NoEmitter};
    std::atomic_int m_port{0};
    mutable QMutex m_settingsMutex; // guards m_address
    QString m_address;

    QMutex m_namesMutex; // guards m_names
    TrackingSnapshot m_names;

    // Sender thread.
    qint64 m_lastSend = 0; // ms since the epoch
    QString m_badAddressWarned;
    SendObserver m_sendObserver;
    // Refilled by every send and kept between sends for its capacity, so
    // that the copy under the engine mutex allocates nothing.
    TrackingSnapshot m_snapshot;

    // The loop's sleep and its wake-up.
    QMutex m_wakeMutex;
    QWaitCondition m_wakeCondition;
    bool m_wakeRequested = false; // under m_wakeMutex
    std::atomic_bool m_quit{false};
    std::atomic_bool m_destroying{false};
};
