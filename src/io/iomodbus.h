#pragma once

#include "io/linkpause.h"
#include "io/modbusframe.h"
#include "io/modbusstream.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>

class QTcpSocket;

// Modbus TCP client of one IO device: a thread of its own that keeps one
// connection to the device, reconnects when it drops or when the address
// changes, and runs the queued transactions one at a time (functions 3, 4,
// 6, 16; frames from ModbusFrame). Created inactive; the IO device switches
// it on for the Modbus protocols.
//
// Queue rules: at most one waiting read per datablock (a new poll replaces
// it); a write replaces any waiting read or write of the same unit and
// register. A transport failure (frame not written, no reply, reply refused)
// drops the waiting reads and reports false; waiting writes stay until they
// are sent or the connection is lost (each dropped write is logged with its
// datablock). A well-formed exception reply fails only its own request.
// The link reports true after a pass whose exchanges succeeded, false after
// a failed one; a pass over an empty queue reports true on a new connection
// and otherwise keeps what the last exchange showed.
//
// Threads: run() and everything it calls (the socket, the stream, the
// transaction counter, wasConnected, lastReported) belong to the link
// thread. The IO device's thread constructs and deletes the link and calls
// setHost, setActive, stopThread and the add* functions. m_queueMutex
// guards the queue, host and port; it is held only to change or copy them,
// never across an exchange or a sleep. Signals are emitted on the link
// thread and arrive queued at the device.
class IOModbus final : public QThread
{
    Q_OBJECT

public:
    using Request = ModbusRequest;

    static constexpr int MinimumPeriod = 5;       // ms between passes while connected
    static constexpr int ReplyWait = 500;         // ms
    static constexpr int WriteWait = 30000;       // ms
    static constexpr int ConnectWait = 1000;      // ms
    static constexpr int CloseWait = 30000;       // ms
    static constexpr int ConnectPause = 1000;     // ms after each connection attempt
    static constexpr int MaxReadRegisters = 125;  // largest read of one request
    static constexpr int MaxWriteRegisters = 123; // largest write of one request

    // Starts the thread at once (high priority; see setThreadsStartForTests),
    // inactive. The period is
    // raised to at least MinimumPeriod.
    IOModbus(QObject *parent, const QString &host, int port, int unit, int period);
    // Stops the thread and waits for it (its waits are cut short).
    ~IOModbus() override;

    // A new address or port drops a live connection at the next turn.
    void setHost(const QString &host, int port);
    // Also when nothing changes, a live connection is dropped and remade.
    void setActive(bool active);
    // The loop ends soon: every socket wait is cut short.
    void stopThread();
    // In place of deleting, in the owner's thread: stops the thread, lets go
    // of the parent and hands the link to the main thread, which deletes it
    // once the thread has finished. Links still there when the application
    // object is destroyed are waited for and deleted then. The caller must
    // not use the link afterwards.
    void release();

    // For fuzz targets, which make and drop IO devices by the thousand with
    // no device to answer: links made while this is false never start their
    // thread (requests queue and are never sent, no connection is ever
    // reported), so that an input's result does not depend on a thread's
    // timing. True unless set.
    static void setThreadsStartForTests(bool start);

    // Registers (or 32-bit parameters under Control Techniques) a request of
    // this size can carry; larger datablocks are refused.
    static int maxReadCount(bool controlTechniques);
    static int maxWriteCount(bool controlTechniques);

    // Queues a read of count values; kind 1 holding registers (function 3),
    // 0 input registers (function 4). A waiting read of the same datablock
    // is replaced. False (nothing queued) for a count of 0 or above
    // maxReadCount.
    bool addRequest(const QString &uuid, int unit, int address, int count, int kind, bool correction,
                    bool controlTechniques);
    // Queues a write of one value per register (per parameter under
    // Control Techniques), replacing waiting requests of the same unit and
    // register. False for no values or more than maxWriteCount.
    bool addWriteRequest(const QString &uuid, int unit, int address, const QVector<qint32> &values,
                         bool correction, bool controlTechniques);

    QString host() const;
    int port() const;
    int period() const { return m_period; }
    bool isActive() const { return !m_inactive; }
    int queuedCount() const;

signals:
    // "io-received-registers" {"register-uuid", "data": values read}.
    void procesExternalRegister(QString command, QJsonObject dataObject);
    void connectionChanged(bool connected);
    // A queued write of this datablock was dropped before it reached the device.
    void writeDropped(QString uuid);
    void log(QString from, QString to, QString data);

protected:
    void run() override;

private:
    enum class Outcome { Done, Exception, Failed };
    enum class Pass { Empty, Succeeded, Failed };

    // Link thread.
    void turn();
    void dropConnection();
    void connectAttempt();
    Pass processRequests();
    Outcome transaction(Request &request);
    void dropQueued(bool writesToo, const QString &reason);
    void pause(int ms);
    void wake();
    bool keepWaiting() const { return m_running; }
    void logToNet(const QString &data);
    void logFromNet(const QString &data);
    void emitLog(const QString &from, const QString &to, const QString &data);
    static QString describe(const Request &request);

    const int m_period;

    mutable QMutex m_queueMutex; // guards m_host, m_port and m_queue
    QString m_host;
    int m_port = 502;
    QList<Request> m_queue;

    std::atomic_bool m_inactive{true};
    std::atomic_bool m_reconnect{false};
    std::atomic_bool m_running{true};

    // Link thread only.
    bool m_wasConnected = false;
    bool m_lastReported = true;
    bool m_lastAttemptTimedOut = false;
    bool m_failedSinceSuccess = false; // no exchange succeeded since the last failure
    quint16 m_transactionCounter = 0;
    QTcpSocket *m_socket = nullptr;
    ModbusStream m_stream;
    QString m_lastLog; // the last line emitted; a repeat is not logged again

    LinkPause m_pause; // interruptible sleeps of the link thread
};
