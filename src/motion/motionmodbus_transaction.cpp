// One blocking request/reply exchange of the drive link (link thread only).
#include "motion/motionmodbus.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTcpSocket>

bool MotionModbus::transaction(Request &request)
{
    ModbusFrame::buildFrame(request, m_frame);
    if (!ModbusStream::writeFrame(m_socket, m_frame, WriteWait)) {
        logFromNet(QStringLiteral("Error writting"));
        // A connection the frame could not go out on is closed, so that the
        // next pass connects anew; one still writing after the wait is kept.
        if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() == 0)
            m_socket->abort();
        return false;
    }

    QElapsedTimer sent; // from the frame written to the end of the wait
    sent.start();
    bool dataArrived = false;
    const bool complete =
        m_stream.receiveReply(m_socket, request.transactionId, ReplyWait, m_reply, dataArrived);

    if (!dataArrived && !complete) {
        logFromNet(QStringLiteral("Read Timeout"));
        return false;
    }
    const qint64 waited = sent.elapsed();
    if (complete && ModbusFrame::parseReply(m_reply, request)) {
        // A read reply must carry every value asked for: the decoders read
        // by fixed position.
        if (request.readValues.size() >= request.readCount)
            return true;
        qCDebug(lcDrive) << "@MotionModbus" << ipAddress() << "reply carries" << request.readValues.size()
                         << "of" << request.readCount << "values";
        request.readValues.clear();
    }
    logFromNet(QStringLiteral("Failed response in %1 ms").arg(waited));
    logFromNet(QStringLiteral("Read Timeout"));
    return false;
}
