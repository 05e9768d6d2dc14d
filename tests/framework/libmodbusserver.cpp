/*
 * Answers Modbus TCP requests for tests from one background thread. start() opens the listening
 * sockets and then launches serve(), which waits in select() for connections and requests;
 * handleRequest() reads one request, decodes and records it, and passes it to the subclass's
 * answer(). The listener list is filled before the thread starts and emptied after it is joined,
 * so serve() uses it without a lock, while m_mutex guards the record.
 */
#include "framework/libmodbusserver.h"

#include <QDebug>

#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Modbus sends 16-bit values high byte first, so the bytes 0x12 0x34 give 0x1234. The caller makes
// sure that index + 1 lies within the buffer.
quint16 modbusWordAt(const uint8_t *bytes, int index)
{
    return quint16((bytes[index] << 8) | bytes[index + 1]);
}

} // namespace

QVector<qint32> LibModbusServer::Received::writeValues() const
{
    QVector<qint32> values;
    // Two registers make one value, and an odd register at the end is ignored. 0xFFFF followed by
    // 0xFFFE gives 0xFFFFFFFE, which is -2 as a signed value.
    for (int i = 0; i + 1 < writeRegisters.size(); i += 2)
        values.append(qint32((quint32(writeRegisters.at(i)) << 16) | writeRegisters.at(i + 1)));
    return values;
}

LibModbusServer::LibModbusServer(const QString &address, const QVector<quint16> &ports)
    : m_address(address), m_ports(ports)
{
}

LibModbusServer::~LibModbusServer()
{
    stop();
}

bool LibModbusServer::start()
{
    if (m_running)
        return true;
    const QByteArray host = m_address.toLatin1();
    for (quint16 port : qAsConst(m_ports)) {
        Listener listener;
        listener.context = modbus_new_tcp(host.constData(), port);
        if (listener.context)
            listener.listenSocket = modbus_tcp_listen(listener.context, 4);
        // Still -1 when the context could not be created, so this one test covers both failures.
        // The failed listener is not in the list yet and is freed here; closeListeners() then
        // releases the ports opened before it.
        if (listener.listenSocket < 0) {
            qWarning() << "LibModbusServer: cannot listen on" << m_address << port << std::strerror(errno);
            if (listener.context)
                modbus_free(listener.context);
            closeListeners();
            return false;
        }
        sockaddr_in bound{};
        socklen_t size = sizeof(bound);
        ::getsockname(listener.listenSocket, reinterpret_cast<sockaddr *>(&bound), &size);
        // Asked back from the socket because a requested port 0 is replaced by a free one at
        // binding.
        listener.port = ntohs(bound.sin_port);
        m_listeners.append(listener);
    }
    // Set before the thread exists; otherwise serve() could find it false and return at once.
    m_running = true;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void LibModbusServer::stop()
{
    if (!m_running)
        return;
    // The thread sees this at its next pass, and the join has to come before the sockets are
    // closed and the contexts freed, since serve() works on them until it returns.
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    closeListeners();
}

void LibModbusServer::closeListeners()
{
    for (Listener &listener : m_listeners) {
        if (listener.clientSocket >= 0)
            ::close(listener.clientSocket);
        ::close(listener.listenSocket);
        modbus_free(listener.context);
    }
    m_listeners.clear();
}

quint16 LibModbusServer::port(int index) const
{
    // Gives 0 for an index out of range, and so also before start() and after stop(), when the
    // list is empty.
    return index >= 0 && index < m_listeners.size() ? m_listeners.at(index).port : 0;
}

void LibModbusServer::serve()
{
    while (m_running) {
        // Rebuilt on each pass because select() overwrites the set with the sockets that are
        // ready.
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
        // 20 ms, which limits how long an idle thread takes to notice that stop() was called.
        timeval timeout{0, 20000};
        if (::select(highest + 1, &readable, nullptr, nullptr, &timeout) <= 0)
            continue;
        for (Listener &listener : m_listeners) {
            if (FD_ISSET(listener.listenSocket, &readable)) {
                if (listener.clientSocket >= 0)
                    ::close(listener.clientSocket);
                int listenSocket = listener.listenSocket;
                listener.clientSocket = modbus_tcp_accept(listener.context, &listenSocket);
                if (listener.clientSocket >= 0)
                    ++m_connections;
                // The old client socket was closed above and the new one may get the same number,
                // so its bit in the set can be stale. Testing it now could block in
                // modbus_receive() for a peer that has sent nothing; its requests wait for the
                // next select().
                continue;
            }
            if (listener.clientSocket >= 0 && FD_ISSET(listener.clientSocket, &readable))
                handleRequest(listener);
        }
    }
}

void LibModbusServer::handleRequest(Listener &listener)
{
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    modbus_set_socket(listener.context, listener.clientSocket);
    const int length = modbus_receive(listener.context, query);
    // Covers a peer that hung up as well as a receive error. Only the client is dropped, and the
    // listening socket stays ready for the next one.
    if (length < 0) {
        ::close(listener.clientSocket);
        listener.clientSocket = -1;
        return;
    }
    // The function code is byte 7, after the seven-byte header, so anything shorter holds no
    // request.
    if (length < 8)
        return;

    Received request;
    request.transactionId = modbusWordAt(query, 0);
    request.unitId = query[6];
    request.function = query[7];
    request.port = listener.port;
    request.frame = QByteArray(reinterpret_cast<const char *>(query), length);
    switch (request.function) {
    case 3:
    case 4:
        request.readAddress = modbusWordAt(query, 8);
        request.readQuantity = modbusWordAt(query, 10);
        break;
    case 6:
        request.writeAddress = modbusWordAt(query, 8);
        request.writeQuantity = 1;
        request.writeRegisters.append(modbusWordAt(query, 10));
        break;
    case 16:
        request.writeAddress = modbusWordAt(query, 8);
        request.writeQuantity = modbusWordAt(query, 10);
        // Byte 12 is the byte count, so the values start at 13. The second condition keeps both
        // bytes of a register inside the received frame, whatever quantity the request claims.
        for (int i = 0; i < request.writeQuantity && 13 + 2 * i + 1 < length; ++i)
            request.writeRegisters.append(modbusWordAt(query, 13 + 2 * i));
        break;
    case 23:
        request.readAddress = modbusWordAt(query, 8);
        request.readQuantity = modbusWordAt(query, 10);
        request.writeAddress = modbusWordAt(query, 12);
        request.writeQuantity = modbusWordAt(query, 14);
        // As for function 16, but the read fields come first and push the byte count to 16 and the
        // values to 17.
        for (int i = 0; i < request.writeQuantity && 17 + 2 * i + 1 < length; ++i)
            request.writeRegisters.append(modbusWordAt(query, 17 + 2 * i));
        break;
    default:
        break;
    }

    // Held to the end of the method, so answer() runs under it and must not call received(),
    // receivedCount() or clearReceived(), which lock it again. Recording before answering means
    // that a test which has its reply finds the request in the record.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recording)
        m_received.append(request);
    answer(listener.context, query, length, request);
}

void LibModbusServer::registerWindow(const Received &request, int &first, int &last)
{
    // An empty window to begin with: first lies above the highest 16-bit address, so the first
    // range covered replaces it. Reading 10 registers at 100 and writing 4 at 200 gives 100 and
    // 204, gap included.
    first = 0x10000;
    last = 0;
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
}

QVector<LibModbusServer::Received> LibModbusServer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

int LibModbusServer::receivedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received.size();
}

void LibModbusServer::clearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
}
