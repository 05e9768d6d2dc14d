#pragma once

#include "framework/libmodbusserver.h"

#include <QString>
#include <QVector>

#include <map>
#include <tuple>

// Modbus IO units on loopback, on the libmodbus server: holding and input
// registers of any number of unit identifiers, addressed by wire address
// (what goes in the frame). Answers functions 3, 4, 6, 16 and 23 through
// libmodbus and takes written values from libmodbus's own decoding of the
// request; records every request. Unset registers read as 0. Listens on
// the given ports of its address (0: a free one, see port()), one peer per
// port.
class FakeIoDevice final : public LibModbusServer
{
public:
    explicit FakeIoDevice(const QString &address = QStringLiteral("127.0.0.1"),
                          const QVector<quint16> &ports = {0});
    ~FakeIoDevice() override;

    void setHolding(int unit, quint16 address, const QVector<quint16> &words);
    void setInput(int unit, quint16 address, const QVector<quint16> &words);
    QVector<quint16> holding(int unit, quint16 address, int count) const;
    // Requests to this unit get the exception reply "illegal data address".
    void setExceptionUnit(int unit);

protected:
    void answer(_modbus *context, const uint8_t *query, int length, const Received &request) override;

private:
    enum Kind { Holding = 0, Input = 1 };
    using Key = std::tuple<int, int, int>; // unit, kind, wire address
    quint16 word(int unit, Kind kind, int address) const;

    std::map<Key, quint16> m_registers; // guarded by m_mutex
    int m_exceptionUnit = -1;           // guarded by m_mutex
};
