// One blocking request/reply exchange of the drive link (link thread only).
#include "motion/motionmodbus.h"

#include <QDebug>
#include <QTcpSocket>

bool MotionModbus::writeFrame(const QByteArray &frame)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (m_socket->write(frame) != frame.size())
        return false;
    return m_socket->waitForBytesWritten(WriteWait);
}

// Collects the reply of `request` within the reply wait. The receive buffer
// holds whatever arrived and was not yet taken: complete frames of other
// transactions (a reply that came after its wait) are discarded, and a frame
// still incomplete at the end of a wait stays buffered, so that its late
// remainder is recognised as part of that old frame and never taken for the
// next reply. `dataArrived` tells whether anything arrived during this wait.
bool MotionModbus::receiveReply(Request &request, QByteArray &reply, bool &dataArrived)
{
    QElapsedTimer wait;
    wait.start();
    dataArrived = false;

    for (;;) {
        // Take every complete frame from the front of the buffer.
        for (;;) {
            const int size = ModbusFrame::frameSize(m_receiveBuffer);
            if (size < 0) {
                // The stream is out of step; nothing in it can be trusted.
                qDebug() << "@MotionModbus" << ipAddress() << "discarding" << m_receiveBuffer.size()
                         << "bytes that start no Modbus TCP frame";
                m_receiveBuffer.clear();
                return false;
            }
            if (size == 0 || m_receiveBuffer.size() < size)
                break;
            const QByteArray frame = m_receiveBuffer.left(size);
            m_receiveBuffer.remove(0, size);
            if (ModbusFrame::transactionId(frame) == request.transactionId) {
                reply = frame;
                return true;
            }
            qDebug() << "@MotionModbus" << ipAddress() << "discarding a reply of transaction"
                     << ModbusFrame::transactionId(frame) << "while waiting for" << request.transactionId;
        }

        const qint64 remaining = ReplyWait - wait.elapsed();
        if (m_socket->bytesAvailable() == 0 &&
            (remaining <= 0 || !m_socket->waitForReadyRead(int(remaining))))
            return false;
        const QByteArray chunk = m_socket->readAll();
        if (!chunk.isEmpty()) {
            dataArrived = true;
            m_receiveBuffer += chunk;
        }
    }
}

bool MotionModbus::transaction(Request &request)
{
    const QByteArray frame = ModbusFrame::buildFrame(request);
    if (!writeFrame(frame)) {
        logFromNet(QStringLiteral("Error writting"));
        return false;
    }

    request.sentAt = QDateTime::currentDateTime();
    QByteArray reply;
    bool dataArrived = false;
    const bool complete = receiveReply(request, reply, dataArrived);
    request.receivedAt = QDateTime::currentDateTime();

    if (!dataArrived && !complete) {
        logFromNet(QStringLiteral("Read Timeout"));
        return false;
    }
    if (complete && ModbusFrame::parseReply(reply, request)) {
        // A read reply must carry every value asked for: the decoders read
        // by fixed position.
        if (request.readValues.size() >= request.readCount)
            return true;
        qDebug() << "@MotionModbus" << ipAddress() << "reply carries" << request.readValues.size() << "of"
                 << request.readCount << "values";
        request.readValues.clear();
    }
    logFromNet(QStringLiteral("Failed response in %1 ms").arg(request.sentAt.msecsTo(request.receivedAt)));
    logFromNet(QStringLiteral("Read Timeout"));
    return false;
}
