#include "framework/fakedrive.h"

#include <QDebug>

#include <modbus/modbus.h>

#include <cerrno>
#include <cstring>
#include <sys/select.h>
#include <unistd.h>

namespace {

quint16 wordAt(const uint8_t *bytes, int index)
{
    return quint16((bytes[index] << 8) | bytes[index + 1]);
}

} // namespace

QVector<qint32> FakeDrive::Received::writeValues() const
{
    QVector<qint32> values;
    for (int i = 0; i + 1 < writeRegisters.size(); i += 2)
        values.append(qint32((quint32(writeRegisters.at(i)) << 16) | writeRegisters.at(i + 1)));
    return values;
}

QVector<QVector<qint32>> FakeDrive::writesAt(quint16 address) const
{
    QVector<QVector<qint32>> writes;
    for (const Received &r : received()) {
        if (r.writeQuantity > 0 && r.writeAddress == address)
            writes << r.writeValues();
    }
    return writes;
}

FakeDrive::FakeDrive(const QString &address, int ports) : m_address(address), m_ports(ports) {}

FakeDrive::~FakeDrive()
{
    stop();
}

bool FakeDrive::start()
{
    if (m_running)
        return true;
    const QByteArray host = m_address.toLatin1();
    for (quint16 port : {quint16(502), quint16(503)}) {
        if (!(m_ports & (port == 502 ? Port502 : Port503)))
            continue;
        Listener listener;
        listener.port = port;
        listener.context = modbus_new_tcp(host.constData(), port);
        if (listener.context)
            listener.listenSocket = modbus_tcp_listen(listener.context, 4);
        if (listener.listenSocket < 0) {
            qWarning() << "FakeDrive: cannot listen on" << m_address << port << std::strerror(errno);
            if (listener.context)
                modbus_free(listener.context);
            for (Listener &open : m_listeners) {
                ::close(open.listenSocket);
                modbus_free(open.context);
            }
            m_listeners.clear();
            return false;
        }
        m_listeners.append(listener);
    }
    m_running = true;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void FakeDrive::stop()
{
    if (!m_running)
        return;
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    for (Listener &listener : m_listeners) {
        if (listener.clientSocket >= 0)
            ::close(listener.clientSocket);
        ::close(listener.listenSocket);
        modbus_free(listener.context);
    }
    m_listeners.clear();
}

void FakeDrive::serve()
{
    while (m_running) {
        fd_set readable;
        FD_ZERO(&readable);
        int highest = -1;
        for (const Listener &listener : qAsConst(m_listeners)) {
            FD_SET(listener.listenSocket, &readable);
            highest = qMax(highest, listener.listenSocket);
            if (listener.clientSocket >= 0) {
                FD_SET(listener.clientSocket, &readable);
                highest = qMax(highest, listener.clientSocket);
            }
        }
        timeval timeout{0, 20000};
        if (::select(highest + 1, &readable, nullptr, nullptr, &timeout) <= 0)
            continue;
        for (Listener &listener : m_listeners) {
            if (FD_ISSET(listener.listenSocket, &readable)) {
                // One peer per port: a new connection replaces the old one.
                if (listener.clientSocket >= 0)
                    ::close(listener.clientSocket);
                int listenSocket = listener.listenSocket;
                listener.clientSocket = modbus_tcp_accept(listener.context, &listenSocket);
                if (listener.clientSocket >= 0)
                    ++m_connections;
                continue;
            }
            if (listener.clientSocket >= 0 && FD_ISSET(listener.clientSocket, &readable))
                handleRequest(listener);
        }
    }
}

void FakeDrive::handleRequest(Listener &listener)
{
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    modbus_set_socket(listener.context, listener.clientSocket);
    const int length = modbus_receive(listener.context, query);
    if (length < 0) {
        ::close(listener.clientSocket);
        listener.clientSocket = -1;
        return;
    }
    if (length < 8)
        return;

    Received request;
    request.transactionId = wordAt(query, 0);
    request.unitId = query[6];
    request.function = query[7];
    request.port = listener.port;
    request.frame = QByteArray(reinterpret_cast<const char *>(query), length);
    switch (request.function) {
    case 3:
        request.readAddress = wordAt(query, 8);
        request.readQuantity = wordAt(query, 10);
        break;
    case 6:
        request.writeAddress = wordAt(query, 8);
        request.writeQuantity = 1;
        request.writeRegisters.append(wordAt(query, 10));
        break;
    case 16:
        request.writeAddress = wordAt(query, 8);
        request.writeQuantity = wordAt(query, 10);
        for (int i = 0; i < request.writeQuantity && 13 + 2 * i + 1 < length; ++i)
            request.writeRegisters.append(wordAt(query, 13 + 2 * i));
        break;
    case 23:
        request.readAddress = wordAt(query, 8);
        request.readQuantity = wordAt(query, 10);
        request.writeAddress = wordAt(query, 12);
        request.writeQuantity = wordAt(query, 14);
        for (int i = 0; i < request.writeQuantity && 17 + 2 * i + 1 < length; ++i)
            request.writeRegisters.append(wordAt(query, 17 + 2 * i));
        break;
    default:
        break;
    }

    // The register window the request touches, filled from the parameters.
    int first = 0xFFFF;
    int last = 0;
    auto cover = [&](quint16 address, quint16 quantity) {
        if (quantity == 0)
            return;
        first = qMin(first, int(address));
        last = qMax(last, int(address) + quantity);
    };
    cover(request.readAddress, request.readQuantity);
    cover(request.writeAddress, request.writeQuantity);
    if (last <= first)
        first = last = 0;

    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recording)
        m_received.append(request);
    modbus_mapping_t *window =
        modbus_mapping_new_start_address(0, 0, 0, 0, unsigned(first), unsigned(last - first), 0, 0);
    if (!window)
        return;
    fillWindow(window, request.readAddress, request.readQuantity);
    modbus_reply(listener.context, query, length, window);
    modbus_mapping_free(window);
    if (request.writeQuantity > 0)
        storeWrite(request.writeAddress, request.writeRegisters);
}

void FakeDrive::fillWindow(modbus_mapping_t *window, quint16 address, quint16 quantity) const
{
    const bool is32Bit = address & 0x4000;
    const int parameter = (address & (is32Bit ? 0x3FFF : 0xFFFF)) + 1;
    for (int i = 0; i < quantity; ++i) {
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
        for (int i = 0; i < registers.size(); ++i)
            m_parameters[parameter + i] = qint16(registers.at(i));
        return;
    }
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

QVector<FakeDrive::Received> FakeDrive::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

int FakeDrive::receivedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received.size();
}

void FakeDrive::clearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
}
