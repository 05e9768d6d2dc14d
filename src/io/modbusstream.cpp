#include "io/modbusstream.h"

#include "io/modbusframe.h"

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

    for (;;) {
        // Take every complete frame from the front of the buffer.
        for (;;) {
            const int size = ModbusFrame::frameSize(m_buffer);
            if (size < 0) {
                // The stream is out of step; nothing in it can be trusted.
                qDebug() << "@ModbusStream" << socket->peerName() << "discarding" << m_buffer.size()
                         << "bytes that start no Modbus TCP frame";
                m_buffer.clear();
                return false;
            }
            if (size == 0 || m_buffer.size() < size)
                break;
            const QByteArray frame = m_buffer.left(size);
            m_buffer.remove(0, size);
            if (ModbusFrame::transactionId(frame) == transactionId) {
                reply = frame;
                return true;
            }
            qDebug() << "@ModbusStream" << socket->peerName() << "discarding a reply of transaction"
                     << ModbusFrame::transactionId(frame) << "while waiting for" << transactionId;
        }

        if (socket->bytesAvailable() == 0) {
            const int remaining = int(waitMs - wait.elapsed());
            const bool ready = waitSliced(remaining, keepWaiting, [socket](int ms) {
                return socket->waitForReadyRead(ms) || socket->bytesAvailable() > 0 ||
                       socket->state() != QAbstractSocket::ConnectedState;
            });
            if (!ready || socket->bytesAvailable() == 0)
                return false;
        }
        const QByteArray chunk = socket->readAll();
        if (!chunk.isEmpty()) {
            dataArrived = true;
            m_buffer += chunk;
        }
    }
}
