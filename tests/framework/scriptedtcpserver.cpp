/*
 * Cuts each socket's byte stream into frames, asks the responder for a script per frame and plays
 * the scripts back. onReadyRead() buffers, cuts and queues; startNext() picks a script when the
 * connection is idle; runScript() walks through its steps and calls startNext() again at the end.
 * The buffer, the queue and the busy flag live per socket in m_connectionsState, from the first
 * data until the disconnect.
 */
#include "framework/scriptedtcpserver.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Reads a word with the high byte first: 01 02 gives 258. A word that is not wholly inside the
// buffer reads as 0. The quint8 casts keep bytes above 127 from being sign-extended.
quint16 scriptedWordAt(const QByteArray &bytes, int index)
{
    if (index + 1 >= bytes.size())
        return 0;
    return quint16((quint8(bytes.at(index)) << 8) | quint8(bytes.at(index + 1)));
}

void appendWord(QByteArray &bytes, quint16 word)
{
    bytes.append(char(word >> 8));
    bytes.append(char(word & 0xFF));
}

// Header for a PDU (without unit id) of the request's transaction and unit.
QByteArray frameFor(const QByteArray &request, const QByteArray &pdu)
{
    QByteArray frame;
    appendWord(frame, scriptedWordAt(request, 0));
    appendWord(frame, 0);
    // The length field counts the unit id as well as the PDU: a PDU of 5 bytes gives 6.
    appendWord(frame, quint16(pdu.size() + 1));
    frame.append(request.size() > 6 ? request.at(6) : char(0));
    frame.append(pdu);
    return frame;
}

} // namespace

ScriptedTcpServer::ScriptedTcpServer(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_framing(&ScriptedTcpServer::modbusFrameSize)
{
    connect(m_server, &QTcpServer::newConnection, this, &ScriptedTcpServer::onNewConnection);
    m_responder = [](const QByteArray &request, int) { return Script{send(modbusReply(request))}; };
}

ScriptedTcpServer::~ScriptedTcpServer() = default;

bool ScriptedTcpServer::listen(const QHostAddress &address, quint16 port)
{
    if (m_server->listen(address, port))
        return true;
    qWarning() << "ScriptedTcpServer: cannot listen on" << address << port << m_server->errorString();
    return false;
}

quint16 ScriptedTcpServer::serverPort() const
{
    return m_server->serverPort();
}

void ScriptedTcpServer::close()
{
    // Closing the server only stops the listening. Accepted sockets are its children, so they are
    // found and aborted here, and their disconnected handlers clear the state.
    m_server->close();
    for (QTcpSocket *socket : m_server->findChildren<QTcpSocket *>())
        socket->abort();
}

void ScriptedTcpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connectionsState.remove(socket);
            // Deletion is deferred because the socket is still emitting this signal.
            socket->deleteLater();
        });
    }
}

void ScriptedTcpServer::onReadyRead(QTcpSocket *socket)
{
    Connection &connection = m_connectionsState[socket];
    connection.buffer += socket->readAll();
    for (;;) {
        // One read may bring several frames or part of one. With 20 bytes buffered and a first
        // frame of 12, 12 are cut off and 8 stay for the next read.
        const int size = m_framing(connection.buffer);
        if (size <= 0 || connection.buffer.size() < size)
            break;
        const QByteArray request = connection.buffer.left(size);
        connection.buffer.remove(0, size);
        // Taken before the append, so the index is also the request's position in requests().
        const int index = m_requests.size();
        m_requests.append(request);
        emit requestReceived(index);
        connection.waiting.append(m_responder(request, index));
    }
    startNext(socket);
}

void ScriptedTcpServer::startNext(QTcpSocket *socket)
{
    auto found = m_connectionsState.find(socket);
    if (found == m_connectionsState.end() || found->busy || found->waiting.isEmpty())
        return;
    // Must be set before the script runs: a script without delays finishes inside this call and
    // clears the flag itself.
    found->busy = true;
    runScript(socket, found->waiting.takeFirst(), 0);
}

// The QPointer turns null if the socket is deleted while a delayed step is waiting.
void ScriptedTcpServer::runScript(QPointer<QTcpSocket> socket, Script script, int step)
{
    if (!socket)
        return;
    // Also reached at once by an empty script, which leaves a request unanswered and lets the next
    // one proceed.
    if (step >= script.size()) {
        auto found = m_connectionsState.find(socket.data());
        if (found != m_connectionsState.end())
            found->busy = false;
        startNext(socket.data());
        return;
    }
    const Step current = script.at(step);
    auto act = [this, socket, script, step, current] {
        if (!socket)
            return;
        if (current.kind == Step::Close) {
            // Drops the steps that follow. The flag stays set, as the disconnected handler removes
            // the whole entry.
            socket->abort();
            return;
        }
        socket->write(current.bytes);
        // Pushes the bytes out now, so pieces from separate steps do not gather in the socket's
        // buffer.
        socket->flush();
        runScript(socket, script, step + 1);
    };
    if (current.delayMs > 0)
        QTimer::singleShot(current.delayMs, this, act);
    else
        act();
}

int ScriptedTcpServer::modbusFrameSize(const QByteArray &buffer)
{
    if (buffer.size() < 6)
        return 0;
    // The length field ends at byte 6 and counts what follows: a length of 6 gives a frame of 12.
    // The result may exceed the buffer, so the caller compares the two.
    return 6 + scriptedWordAt(buffer, 4);
}

QByteArray ScriptedTcpServer::modbusReply(const QByteArray &request, const QVector<qint32> &values)
{
    const quint8 function = request.size() > 7 ? quint8(request.at(7)) : 0;
    QByteArray pdu;
    pdu.append(char(function));
    if (function == 3 || function == 23) {
        const int quantity = scriptedWordAt(request, 10);
        pdu.append(char((quantity * 2) & 0xFF));
        // Each value fills two registers. A quantity of 4 gives a byte count of 8 and two values;
        // 0x00010002 goes out as the words 1 and 2.
        for (int i = 0; i < quantity / 2; ++i) {
            const quint32 value = quint32(i < values.size() ? values.at(i) : 0);
            appendWord(pdu, quint16(value >> 16));
            appendWord(pdu, quint16(value & 0xFFFF));
        }
    } else if (function == 6 || function == 16) {
        pdu.append(request.mid(8, 4)); // address and quantity (or value)
    }
    return frameFor(request, pdu);
}

QByteArray ScriptedTcpServer::modbusException(const QByteArray &request, quint8 code)
{
    const quint8 function = request.size() > 7 ? quint8(request.at(7)) : 0;
    QByteArray pdu;
    // Function 3 comes back as 0x83.
    pdu.append(char(function | 0x80));
    pdu.append(char(code));
    return frameFor(request, pdu);
}

QByteArray ScriptedTcpServer::withUnit(QByteArray reply, quint8 unitId)
{
    // The unit id is byte 6; a shorter reply is returned unchanged.
    if (reply.size() > 6)
        reply[6] = char(unitId);
    return reply;
}
