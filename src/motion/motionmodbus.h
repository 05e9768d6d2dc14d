#pragma once

#include "core/prioritymutex.h"
#include "io/linkpause.h"
#include "io/modbusframe.h"
#include "io/modbusstream.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <initializer_list>

class QTcpSocket;

// Drive link: one thread per drive controller, talking Modbus TCP.
//
// The link connects to the controller's IP address, trying port 502
// (register map 1, unit 1) and port 503 (register map 2, unit 0) in turn;
// while connected it sends, every period, the one pending motion command
// and a status poll, plus the one-off requests its device queued (settings,
// single parameters, APC values, diagnostics), and reports the decoded
// replies through its signals (a status only when it changed). After every
// (re)connection and after every failed cycle the first command it sends is
// a stop: motion commands that were waiting then are dropped (and logged),
// never sent late.
//
// Threads: run() and everything it calls (the socket, the transaction
// counter, the receive buffer, the online flag, the announced pair) belong
// to the link thread. The device's thread constructs the link, calls the
// setters, the request* command operations and the queueing operations.
// Everything the two threads share (queue, command operands and flags,
// simulated/connected flags, status record, address, port, unit id, map,
// period) is guarded by m_mutex, which is held only to copy or change those
// fields, never across an exchange or a sleep; it inherits priorities
// (PriorityMutex), since the link thread and the engine, which hands a
// streamed or universal-time set point over every tick, run in real time.
// Signals are emitted on the link thread; connect them with automatic
// (hence queued) connections.
class MotionModbus final : public QThread
{
    Q_OBJECT

public:
    using Request = ModbusRequest;

    enum RegisterMap { NoMap = 0, Map1 = 1, Map2 = 2 };

    // Drive status words decoded from one status reply.
    struct StatusData
    {
        qint32 position = 0;
        qint32 speed = 0;
        qint32 load = 0;
        qint32 alarmWord = 0;
        qint32 stateWord = 0;
        qint32 version = 0;

        bool operator==(const StatusData &other) const
        {
            return position == other.position && speed == other.speed && load == other.load &&
                   alarmWord == other.alarmWord && stateWord == other.stateWord && version == other.version;
        }
        bool operator!=(const StatusData &other) const { return !(*this == other); }
    };

    // Command operands and flags shared with the device. Operands are in the
    // drive's units (device unit, per second, per second squared); the
    // timed-move offset in ms.
    struct Command
    {
        qint32 position = 0;
        qint32 speed = 0;
        qint32 acceleration = 0;
        qint32 deceleration = 0; // also the deceleration of a controlled stop
        qint32 referencePosition = 0;
        qint32 timedMoveOffset = 0;
        bool move = false;
        bool restartTimeBase = true;
        bool timedMove = false;
        bool controlledStop = false;
        bool reference = false;
        bool reset = false;
        bool bypassSoftLimits = false;
        bool enableSoftLimits = false;
        bool pending = true; // a command goes out at the next cycle; with no flag set it is a stop
    };

    static constexpr int MinimumPeriod = 5;        // ms
    static constexpr int ReplyWait = 500;          // ms, wait for a reply
    static constexpr int WriteWait = 30000;        // ms, wait for a frame to be written
    static constexpr int ConnectWait = 1000;       // ms, wait for a connection
    static constexpr int SimulatedPause = 500;     // ms, idle pass while simulated
    static constexpr quint16 MaxParameter = 16384; // highest parameter the 32-bit addressing can reach

    // Starts the link thread from the owner's event loop right after the
    // constructing code returns (so the owner connects its signals first).
    // The device passes its own address and port, unit id 1 and period
    // 20 ms; the period is raised to at least 5.
    MotionModbus(QObject *parent, const QString &ipAddress, int port, int unitId, int period);
    // Stops the thread and waits for it to end; the connection closes.
    ~MotionModbus() override;

    void setPeriod(int ms);
    int period() const;
    // Stores a new address or port and drops the connection to reconnect;
    // the same address and port change nothing.
    void setHost(const QString &ipAddress, int port);
    QString ipAddress() const;
    int port() const;
    int unitId() const;
    RegisterMap registerMap() const;
    // Leaves the run loop at the end of the current pass.
    void stopThread();

    // A simulated link neither connects nor sends, except that switching a
    // connected link to simulation first sends it one stop; motion commands
    // waiting then are dropped, and the first cycle after the simulation is
    // a stop too. Queued requests, and the reset and soft-limit commands
    // asked for while simulated, wait until simulation is switched off.
    void setSimulated(bool simulated);
    bool isSimulated() const;
    bool isConnected() const;
    // The record of the last status reply (zeros before the first one).
    StatusData status() const;
    // The status the drive reported on the present connection: false, and
    // out untouched, from every (re)connect or failed cycle until the next
    // good status reply, so nobody takes a record the drive never sent (or
    // an old one) for its present state.
    bool currentStatus(StatusData &out) const;
    // The last status any reply carried in the link's life, even when the
    // connection has gone since; false before the first one.
    bool lastReceivedStatus(StatusData &out) const;
    Command command() const;
    // Good status replies decoded in the link's life, signalled or not.
    // Diagnostics and benchmarks; any thread.
    quint32 statusReplies() const { return m_statusReplies.load(std::memory_order_relaxed); }

    // Motion commands: operands first, then the command's flag, then
    // pending, all under the link's mutex. One command goes out per cycle.
    // A move (timed or not) overtakes a controlled stop that is still
    // waiting, since it overwrites the deceleration operand.
    void requestMove(qint32 position, qint32 speed, qint32 acceleration, qint32 deceleration);
    // A streamed set point; restartTimeBase (set while the device is not
    // active) starts a new time base with command word 20.
    void requestTimedMove(qint32 position, qint32 speed, qint32 acceleration, qint32 deceleration,
                          qint32 offsetMs, bool restartTimeBase);
    // Stops pre-empt: both clear every other waiting command flag so that the
    // stop is the next command sent. A quick stop sends deceleration 0 (the
    // drive's own), unless a controlled stop is still waiting.
    void requestQuickStop();
    void requestControlledStop(qint32 deceleration);
    // These act only while the move flag is clear; false when dropped.
    bool requestReference(qint32 position);
    bool requestReset();
    bool requestBypassSoftLimits();
    bool requestEnableSoftLimits();
    bool isMoveFlagSet() const;

    // One-off requests, sent ahead of the next cycle's own requests.
    void receiveSettings();
    void sendSettings(const QJsonObject &settings);

    // Test seam: the pause after each connection attempt (1000 ms). Set it
    // before creating links; production code never calls this.
    static void setConnectPauseForTests(int ms);

public slots:
    void receiveInternalDiagnostics();
    void receiveAPC();
    void receiveParameter(int parameter);
    void sendParameter(int parameter, int value);

signals:
    // The status decoded from a status reply, when it differs from the last
    // one received or is the first on this connection (after a connect, a
    // reconnect or a failed cycle). An unchanged status is not signalled
    // again: every cycle still polls it (statusReplies counts the replies).
    void messageReceived(MotionModbus::StatusData current);
    // Decoded settings, parameter, APC and diagnostics replies; the object
    // carries no "uuid".
    void procesExternalRegister(QString command, QJsonObject dataObject);
    void deviceIsOffline();
    // address is the Modbus unit id; emitted when the link connected with
    // another (unit id, port) than it last announced.
    void connectionChanged(uint address, uint port);
    void log(QString from, QString to, QString data);

protected:
    void run() override;

private:
    struct MapLayout
    {
        quint16 statusStart;
        quint16 statusCount;
        quint16 commandBlock;
        int position, speed, load, alarmWord, stateWord, version; // indexes in the status reply
    };
    static const MapLayout &layoutOf(RegisterMap map);

    // Link thread.
    void runPass();
    void connectPass();
    // Builds this cycle's command and status poll into m_cycle.
    void queueCycle();
    void sendHandOverStop();
    bool processRequests();
    void decodeReply(const Request &request);
    bool transaction(Request &request);
    void pause(int ms);
    void wake();
    void report(const QString &command, const QStringList &keys, const QVector<int> &positions,
                const Request &request);

    // Device thread (and link thread), m_mutex held by the caller.
    Request readRequestLocked(quint16 start, quint16 count, RegisterMap map) const;
    Request writeRequestLocked(quint16 start, const QVector<qint32> &values, RegisterMap map) const;
    Request statusRequestLocked(quint16 writeStart, const QVector<qint32> &values) const;
    // Link thread, m_mutex held: the next slot of m_cycle set, in place, to a
    // write of values at writeStart, with the status poll when poll is set.
    void addCycleRequestLocked(quint16 writeStart, std::initializer_list<qint32> values, bool poll);
    void clearCommandFlagsLocked();
    // Clears the motion flags like clearCommandFlagsLocked and names those
    // that were set.
    QStringList dropCommandFlagsLocked();
    QString linkNameLocked() const { return QStringLiteral("MotionModbus: ") + m_ipAddress; }

    QString linkName() const;
    void logToNet(const QString &data);   // link -> "KX-NET"
    void logFromNet(const QString &data); // "KX-NET" -> link
    static QString requestName(const Request &request);
    static bool validParameter(int parameter);

    mutable PriorityMutex m_mutex; // guards every field below up to the link-thread section
    QString m_ipAddress;
    int m_port = 502;
    int m_unitId = 1;
    int m_period = 20;
    bool m_reconnectRequested = false;
    bool m_simulated = false;
    bool m_handOverStop = false; // a stop is owed to the drive before the simulated link idles
    bool m_connected = false;
    Command m_command;
    StatusData m_status;
    bool m_statusReceived = false; // m_status came from a reply at some time
    bool m_statusCurrent = false;  // ... on this connection, with no failed cycle since
    RegisterMap m_registerMap = NoMap;
    QList<Request> m_queue;
    QElapsedTimer m_timeBase; // base of timed moves; used by the cycle only

    std::atomic_bool m_running{false};

    // Link thread only.
    int m_announcedUnitId = 1;
    int m_announcedPort = 502;
    bool m_online = true;
    quint16 m_transactionCounter = 0;
    QTcpSocket *m_socket = nullptr;
    QAbstractSocket::SocketError m_lastConnectError = QAbstractSocket::UnknownSocketError;
    ModbusStream m_stream; // received bytes not yet taken as a reply
    // The cycle's own requests (a command, then the status poll), rebuilt in
    // place every cycle so that their buffers are reused; sent after the
    // m_oneOffsBeforeCycle requests that were queued before them.
    Request m_cycle[2];
    int m_cycleCount = 0;
    int m_oneOffsBeforeCycle = 0;
    QByteArray m_frame; // the request frame being sent
    QByteArray m_reply; // the reply taken from m_stream

    std::atomic<quint32> m_statusReplies{0};

    LinkPause m_pause; // interruptible sleeps of the link thread

    static std::atomic_int s_connectPause;
};

Q_DECLARE_METATYPE(MotionModbus::StatusData)
