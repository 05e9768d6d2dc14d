#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

struct _modbus;
struct _modbus_mapping_t;

// A drive controller on loopback, built on libmodbus (an independent
// Modbus TCP server), so that the drive link is proven against someone
// else's reading of the protocol. It listens on port 502 and/or 503 of its
// own 127.0.0.x address, answers functions 3, 6, 16 and 23 and records each
// request it received.
//
// It holds drive parameters, not a flat register array: an access at
// register (p - 1) | 0x4000 with quantity 2n means the 32-bit parameters
// p .. p + n - 1, two registers each, high word first (an address without
// bit 14 means 16-bit parameters, one register each). For every request
// libmodbus parses the frame and builds the reply over a register window
// filled from the parameters; written values go back into the parameters.
// Unknown parameters read as 0.
//
// It runs in its own thread; all public functions are thread-safe. Binding
// ports below 1024 needs root, as in the tests' private network namespace.
class FakeDrive final
{
public:
    enum Port { Port502 = 0x1, Port503 = 0x2 };

    // One received request, decoded by the fake itself.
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

    explicit FakeDrive(const QString &address, int ports = Port502);
    ~FakeDrive();
    FakeDrive(const FakeDrive &) = delete;
    FakeDrive &operator=(const FakeDrive &) = delete;

    // Binds and starts serving; false (with a warning) when a port cannot be bound.
    bool start();
    void stop();
    QString address() const { return m_address; }

    void setParameter(int parameter, qint32 value);
    qint32 parameter(int parameter) const;

    QVector<Received> received() const;
    // The values of each write request at the register address, in order.
    QVector<QVector<qint32>> writesAt(quint16 address) const;
    // The register address of the 32-bit parameter.
    static quint16 parameterRegister(int parameter) { return quint16(((parameter - 1) & 0xFFFF) | 0x4000); }
    int receivedCount() const;
    void clearReceived();
    // Keep no record (long benchmark runs).
    void setRecording(bool on) { m_recording = on; }
    int connectionCount() const { return m_connections; }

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
    void fillWindow(_modbus_mapping_t *window, quint16 address, quint16 quantity) const;
    void storeWrite(quint16 address, const QVector<quint16> &registers);

    QString m_address;
    int m_ports = Port502;
    QVector<Listener> m_listeners;
    mutable std::mutex m_mutex; // guards the parameters and the record
    std::map<int, qint32> m_parameters;
    QVector<Received> m_received;
    std::atomic_bool m_recording{true};
    std::atomic_bool m_running{false};
    std::atomic_int m_connections{0};
    std::thread m_thread;
};
