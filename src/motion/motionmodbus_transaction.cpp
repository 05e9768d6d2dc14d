// One blocking request/reply exchange of the drive link (link thread only).
#include "motion/motionmodbus.h"

#include <QDebug>
#include <QTcpSocket>

bool MotionModbus::transaction(Request &request)
{
    const QByteArray frame = ModbusFrame::buildFrame(request);
    if (!ModbusStream::writeFrame(m_socket, frame, WriteWait)) {
        logFromNet(QStringLiteral("Error writting"));
        return false;
    }

    request.sentAt = QDateTime::currentDateTime();
    QByteArray reply;
    bool dataArrived = false;
    const bool complete =
        m_stream.receiveReply(m_socket, request.transactionId, ReplyWait, reply, dataArrived);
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
