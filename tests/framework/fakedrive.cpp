/*
 * Answers Modbus requests from a map of drive parameters. For each request answer() builds a
 * temporary register window, fills the part to be read, lets libmodbus reply from it and then
 * stores the written registers as parameters. Tests reach the same map through setParameter and
 * parameter.
 */
#include "framework/fakedrive.h"

#include <modbus/modbus.h>

namespace {

QVector<quint16> drivePorts(int ports)
{
    QVector<quint16> list;
    if (ports & FakeDrive::Port502)
        list.append(502);
    if (ports & FakeDrive::Port503)
        list.append(503);
    return list;
}

} // namespace

QVector<QVector<qint32>> FakeDrive::writesAt(quint16 address) const
{
    QVector<QVector<qint32>> writes;
    for (const Received &r : received()) {
        // The quantity test keeps out requests that write nothing, whatever their writeAddress
        // holds.
        if (r.writeQuantity > 0 && r.writeAddress == address)
            writes << r.writeValues();
    }
    return writes;
}

FakeDrive::FakeDrive(const QString &address, int ports) : LibModbusServer(address, drivePorts(ports)) {}

FakeDrive::~FakeDrive()
{
    // The server must end while this object is still a FakeDrive, because serving calls answer(),
    // which uses m_parameters.
    stop();
}

// m_mutex guards the parameters and no lock is taken here, so the caller must hold it. Calling
// parameter() or setParameter() from here would then lock a non-recursive mutex twice.
void FakeDrive::answer(_modbus *context, const uint8_t *query, int length, const Received &request)
{
    // The register window the request touches, filled from the parameters.
    int first = 0;
    int last = 0;
    registerWindow(request, first, last);

    modbus_mapping_t *window =
        modbus_mapping_new_start_address(0, 0, 0, 0, unsigned(first), unsigned(last - first), 0, 0);
    if (!window)
        return;
    fillWindow(window, request.readAddress, request.readQuantity);
    modbus_reply(context, query, length, window);
    modbus_mapping_free(window);
    if (request.writeQuantity > 0)
        storeWrite(request.writeAddress, request.writeRegisters);
}

void FakeDrive::fillWindow(modbus_mapping_t *window, quint16 address, quint16 quantity) const
{
    const bool is32Bit = address & 0x4000;
    // Register 0x4063 gives 0x63 + 1 = parameter 100 in 32 bits; 0x0063 is the same parameter as
    // one 16-bit register.
    const int parameter = (address & (is32Bit ? 0x3FFF : 0xFFFF)) + 1;
    for (int i = 0; i < quantity; ++i) {
        // In 32-bit access i = 0 and 1 are the high and low word of the first parameter, 2 and 3
        // those of the next: 0x00012345 goes out as 0x0001, 0x2345.
        const int p = parameter + (is32Bit ? i / 2 : i);
        const auto found = m_parameters.find(p);
        const quint32 value = quint32(found == m_parameters.end() ? 0 : found->second);
        quint16 word = quint16(value & 0xFFFF);
        if (is32Bit && i % 2 == 0)
            word = quint16(value >> 16);
        window->tab_registers[address + i - window->start_registers] = word;
    }
}

void FakeDrive::storeWrite(quint16 address, const QVector<quint16> &registers)
{
    const bool is32Bit = address & 0x4000;
    const int parameter = (address & (is32Bit ? 0x3FFF : 0xFFFF)) + 1;
    if (!is32Bit) {
        // qint16 keeps the sign, so register 0xFFFF is stored as -1.
        for (int i = 0; i < registers.size(); ++i)
            m_parameters[parameter + i] = qint16(registers.at(i));
        return;
    }
    // Joins pairs, high word first: 0xFFFF, 0xFFFE becomes -2. A last register without a partner
    // is not stored.
    for (int i = 0; i + 1 < registers.size(); i += 2)
        m_parameters[parameter + i / 2] = qint32((quint32(registers.at(i)) << 16) | registers.at(i + 1));
}

void FakeDrive::setParameter(int parameter, qint32 value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_parameters[parameter] = value;
}

qint32 FakeDrive::parameter(int parameter) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_parameters.find(parameter);
    return found == m_parameters.end() ? 0 : found->second;
}
