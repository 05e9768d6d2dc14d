/*
 * Bytes stay in two memory buffers: arrive() fills the one that readData() drains from the front,
 * and writeData() appends to the other.
 */
#include "fuzzsocket.h"

#include <cstring>

FuzzSocket::FuzzSocket(QObject *parent) : QTcpSocket(parent)
{
    QIODevice::open(QIODevice::ReadWrite);
    setSocketState(QAbstractSocket::ConnectedState);
}

void FuzzSocket::arrive(const QByteArray &bytes)
{
    m_incoming.append(bytes);
    emit readyRead();
}

qint64 FuzzSocket::bytesAvailable() const
{
    // The base count covers bytes QIODevice already holds in its own buffer.
    return QIODevice::bytesAvailable() + m_incoming.size();
}

qint64 FuzzSocket::readData(char *data, qint64 maxSize)
{
    // Empty means 0 while connected, so a reader may try again, and -1 once disconnected.
    if (m_incoming.isEmpty())
        return state() == QAbstractSocket::ConnectedState ? 0 : -1;
    const int count = int(qMin<qint64>(maxSize, m_incoming.size()));
    std::memcpy(data, m_incoming.constData(), size_t(count));
    m_incoming.remove(0, count);
    return count;
}

qint64 FuzzSocket::writeData(const char *data, qint64 size)
{
    if (state() != QAbstractSocket::ConnectedState)
        return -1;
    m_written.append(data, int(size));
    return size;
}
