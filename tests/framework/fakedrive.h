#pragma once

#include "framework/libmodbusserver.h"

#include <QString>
#include <QVector>

#include <map>

struct _modbus_mapping_t;

// A drive controller on loopback, on the libmodbus server. It listens on
// port 502 and/or 503 of its own 127.0.0.x address, answers functions 3, 6,
// 16 and 23 and records each request it received.
//
// It holds drive parameters, not a flat register array: an access at
// register (p - 1) | 0x4000 with quantity 2n means the 32-bit parameters
// p .. p + n - 1, two registers each, high word first (an address without
// bit 14 means 16-bit parameters, one register each). For every request
// libmodbus parses the frame and builds the reply over a register window
// filled from the parameters; written values go back into the parameters.
// Unknown parameters read as 0. Binding ports below 1024 needs root, as in
// the tests' private network namespace.
class FakeDrive final : public LibModbusServer
{
public:
    enum Port { Port502 = 0x1, Port503 = 0x2 };

    explicit FakeDrive(const QString &address, int ports = Port502);
    ~FakeDrive() override;

    void setParameter(int parameter, qint32 value);
    qint32 parameter(int parameter) const;

    // The values of each write request at the register address, in order.
    QVector<QVector<qint32>> writesAt(quint16 address) const;
    // The register address of the 32-bit parameter.
    static quint16 parameterRegister(int parameter) { return quint16(((parameter - 1) & 0xFFFF) | 0x4000); }

protected:
    void answer(_modbus *context, const uint8_t *query, int length, const Received &request) override;

private:
    void fillWindow(_modbus_mapping_t *window, quint16 address, quint16 quantity) const;
    void storeWrite(quint16 address, const QVector<quint16> &registers);

    std::map<int, qint32> m_parameters; // guarded by m_mutex
};
