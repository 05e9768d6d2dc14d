/*
 * Serves Modbus requests from a map of 16-bit words keyed by unit, register kind and address.
 * Tests preload holding and input registers; answer() copies the requested range into a window,
 * has libmodbus reply from it and copies written words back, where holding() finds them. The
 * public accessors lock m_mutex, but word() and answer() do not, so those two need a caller that
 * already holds it.
 */
#include "framework/fakeiodevice.h"

#include <modbus/modbus.h>

FakeIoDevice::FakeIoDevice(const QString &address, const QVector<quint16> &ports)
    : LibModbusServer(address, ports)
{
}

FakeIoDevice::~FakeIoDevice()
{
    // Serving has to end before m_registers and this class's answer() are gone.
    stop();
}

void FakeIoDevice::setHolding(int unit, quint16 address, const QVector<quint16> &words)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < words.size(); ++i)
        m_registers[Key(unit, Holding, address + i)] = words.at(i);
}

void FakeIoDevice::setInput(int unit, quint16 address, const QVector<quint16> &words)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < words.size(); ++i)
        m_registers[Key(unit, Input, address + i)] = words.at(i);
}

QVector<quint16> FakeIoDevice::holding(int unit, quint16 address, int count) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QVector<quint16> words;
    for (int i = 0; i < count; ++i)
        words.append(word(unit, Holding, address + i));
    return words;
}

void FakeIoDevice::setExceptionUnit(int unit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_exceptionUnit = unit;
}

quint16 FakeIoDevice::word(int unit, Kind kind, int address) const
{
    const auto found = m_registers.find(Key(unit, kind, address));
    // A register that was never set reads as 0, and find() does not add it to the map.
    return found == m_registers.end() ? 0 : found->second;
}

void FakeIoDevice::answer(_modbus *context, const uint8_t *query, int length, const Received &request)
{
    // Refused before a window exists, so a write to this unit changes no register.
    if (request.unitId == m_exceptionUnit) {
        modbus_reply_exception(context, query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
        return;
    }
    int first = 0;
    int last = 0;
    registerWindow(request, first, last);
    const unsigned count = unsigned(last - first);

    // Holding and input tables both start at `first`, so either kind of read finds its registers:
    // with first = 100, address 103 is at index 3.
    modbus_mapping_t *window =
        modbus_mapping_new_start_address(0, 0, 0, 0, unsigned(first), count, unsigned(first), count);
    if (!window)
        return;
    for (int address = first; address < last; ++address) {
        window->tab_registers[address - first] = word(request.unitId, Holding, address);
        window->tab_input_registers[address - first] = word(request.unitId, Input, address);
    }
    // modbus_reply also applies a write to the window, so the copy back must come after it and
    // before the window is freed.
    modbus_reply(context, query, length, window);
    // Written values as libmodbus decoded them.
    for (int i = 0; i < request.writeQuantity; ++i) {
        const int address = request.writeAddress + i;
        m_registers[Key(request.unitId, Holding, address)] = window->tab_registers[address - first];
    }
    modbus_mapping_free(window);
}
