#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

struct _modbus;

// A Modbus TCP server on loopback built on libmodbus, an independent
// implementation of the protocol, so that our links are proven against
// someone else's reading of it. It listens on one or more ports of its
// address (port 0: a free port, see port()), serves one peer per port (a
// new connection replaces the old one), records every request and leaves
// the reply to its subclass, which answers through libmodbus.
//
// It runs in its own thread; the public functions are thread-safe.
// Subclasses guard their own data with m_mutex, which is held while answer()
// runs, and call stop() in their destructor.
class LibModbusServer
{
public:
    // One received request, decoded by the server itself.
    struct Received
    {
        quint16 transactionId = 0;
        quint8 unitId = 0;
        quint8 function = 0;
        quint16 port = 0; // the port it arrived on
        quint16 readAddress = 0, readQuantity = 0;
        quint16 writeAddress = 0, writeQuantity = 0;
        QVector<quint16> writeRegisters;
        QByteArray frame; // the whole frame as received

        // The written registers as signed 32-bit values, high word first.
        QVector<qint32> writeValues() const;
    };

    LibModbusServer(const QString &address, const QVector<quint16> &ports);
    virtual ~LibModbusServer();
    LibModbusServer(const LibModbusServer &) = delete;
    LibModbusServer &operator=(const LibModbusServer &) = delete;

    // Binds and starts serving; false (with a warning) when a port cannot be bound.
    bool start();
    void stop();
    QString address() const { return m_address; }
    // The bound port of the index-th listener (after start()).
    quint16 port(int index = 0) const;

    QVector<Received> received() const;
    int receivedCount() const;
    void clearReceived();
    // Keep no record (long benchmark runs).
    void setRecording(bool on) { m_recording = on; }
    int connectionCount() const { return m_connections; }

protected:
    // Answers one request (m_mutex held): typically builds a register
    // window over the request and calls modbus_reply.
    virtual void answer(_modbus *context, const uint8_t *query, int length, const Received &request) = 0;

    // The registers [first, last) that the request reads or writes; 0, 0 for none.
    static void registerWindow(const Received &request, int &first, int &last);

    mutable std::mutex m_mutex; // guards the record and the subclass's data

private:
    struct Listener
    {
        quint16 port = 0;
        _modbus *context = nullptr;
        int listenSocket = -1;
        int clientSocket = -1;
    };

    void serve();
    void handleRequest(Listener &listener);
    void closeListeners();

    QString m_address;
    QVector<quint16> m_ports;
    QVector<Listener> m_listeners;
    QVector<Received> m_received;
    std::atomic_bool m_recording{true};
    std::atomic_bool m_running{false};
    std::atomic_int m_connections{0};
    std::thread m_thread;
};
