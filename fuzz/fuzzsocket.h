#pragma once

#include <QByteArray>
#include <QTcpSocket>

// A connected TCP socket without a network: what arrive() hands it is read
// as the peer's bytes, and what is written to it is kept for written(). No
// socket engine is ever made, so nothing is sent or received.
//
// Thread: the thread that built it, as any QTcpSocket.
class FuzzSocket final : public QTcpSocket
{
    Q_OBJECT
public:
    // Opened for reading and writing, in the connected state.
    explicit FuzzSocket(QObject *parent = nullptr);

    // Makes bytes readable and emits readyRead, as a network read would.
    void arrive(const QByteArray &bytes);
    // Everything written since it was built or since the last clearWritten().
    QByteArray written() const { return m_written; }
    void clearWritten() { m_written.clear(); }

    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override { return 0; }
    bool waitForReadyRead(int) override { return false; }
    bool waitForBytesWritten(int) override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QByteArray m_incoming;
    QByteArray m_written;
};
