#include "io/modbusstream.h"

#include "io/modbusframe.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTcpSocket>

bool ModbusStream::waitSliced(int waitMs, const KeepWaiting &keepWaiting,
                              const std::function<bool(int)> &step)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        if (keepWaiting && !keepWaiting())
            return false;
        const qint64 remaining = waitMs - elapsed.elapsed();
        if (remaining <= 0)
            return false;
        if (step(int(qMin<qint64>(remaining, WaitSlice))))
            return true;
    }
}

bool ModbusStream::writeFrame(QTcpSocket *socket, const QByteArray &frame, int waitMs,
                              const KeepWaiting &keepWaiting)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (socket->write(frame) != frame.size())
        return false;
    return waitSliced(waitMs, keepWaiting, [socket](int ms) {
        if (socket->bytesToWrite() == 0)
            return true;
        socket->waitForBytesWritten(ms);
        return socket->bytesToWrite() == 0;
    });
}

bool ModbusStream::receiveReply(QTcpSocket *socket, quint16 transactionId, int waitMs, QByteArray &reply,
                                bool &dataArrived, const KeepWaiting &keepWaiting)
{
    QElapsedTimer wait;
    wait.start();
    dataArrived = false;
    const bool buffered = !(socket->openMode() & QIODevice::Unbuffered);

    for (;;) {
        // Take every complete frame from the front of the buffer.
        for (;;) {
            const int size = ModbusFrame::frameSize(m_buffer);
            if (size < 0) {
                // The stream is out of step; nothing in it can be trusted.
                qCDebug(lcIo) << "@ModbusStream" << socket->peerName() << "discarding" << m_buffer.size()
                              << "bytes that start no Modbus TCP frame";
                m_buffer.clear();
                return false;
            }
            if (size == 0 || m_buffer.size() < size)
                break;
            const quint16 received = ModbusFrame::transactionId(m_buffer);
            if (received == transactionId) {
                if (size == m_buffer.size()) {
                    // The usual case, the reply and nothing else: the two
                    // buffers trade storage instead of copying.
                    reply.swap(m_buffer);
                    m_buffer.resize(0);
                    reserveBuffer();
                } else {
                    reply = m_buffer.left(size);
                    m_buffer.remove(0, size);
                }
                return true;
            }
            m_buffer.remove(0, size);
            qCDebug(lcIo) << "@ModbusStream" << socket->peerName() << "discarding a reply of transaction"
                          << received << "while waiting for" << transactionId;
        }

        // An unbuffered socket has no bytes of its own: asking would cost a
        // system call, and the wait returns at once when bytes are there.
        if (!buffered || socket->bytesAvailable() == 0) {
            const int remaining = int(waitMs - wait.elapsed());
            const bool ready = waitSliced(remaining, keepWaiting, [socket, buffered](int ms) {
                return socket->waitForReadyRead(ms) || (buffered && socket->bytesAvailable() > 0) ||
                       socket->state() != QAbstractSocket::ConnectedState;
            });
            if (!ready)
                return false;
        }
        // Read straight behind the buffered bytes: no chunk of its own. At
        // least one byte is asked for, so that an unbuffered socket whose
        // peer has closed notices it here (the read fails, the socket
        // becomes unconnected); a buffered one has noticed it in the wait.
        const qint64 wanted = buffered ? qBound<qint64>(1, socket->bytesAvailable(), MaxRead)
                                       : qint64(ModbusFrame::MaxFrameLength);
        const int start = m_buffer.size();
        m_buffer.resize(start + int(wanted));
        const qint64 got = socket->read(m_buffer.data() + start, wanted);
        m_buffer.resize(start + int(qMax<qint64>(got, 0)));
        if (got <= 0)
            return false;
        dataArrived = true;
    }
}

void ModbusStream::reserveBuffer()
{
    if (m_buffer.capacity() < ModbusFrame::MaxFrameLength)
        m_buffer.reserve(ModbusFrame::MaxFrameLength);
}
