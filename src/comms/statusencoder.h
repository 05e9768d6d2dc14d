#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QThread>

// Turns status objects into show-protocol packets ({"data": status}, compact,
// framed as Utils::jsonToPacket does) on a thread of its own, so that the
// thread that gathers them, which also answers the front ends' commands, is
// not held while a large status is written out.
//
// Thread: made, used and deleted in one owner thread; encode() is called
// there. encoded() is emitted in the encoder's thread, once per encode() and
// in the order of the calls; receivers in the owner thread get it queued.
// Deleting the encoder waits for the packet in hand and drops the rest.
class StatusEncoder final : public QObject
{
    Q_OBJECT
public:
    explicit StatusEncoder(QObject *parent = nullptr);
    ~StatusEncoder() override;

    // Queues one status; `build` comes back with its packet.
    void encode(quint64 build, const QJsonObject &status);

    // The packet for a status, as encode() makes it (any thread).
    static QByteArray packet(const QJsonObject &status);
    // The same packet from the status's compact JSON text (as
    // ShowData::appendStatusText writes it); statusText is used up.
    static QByteArray packetFromText(QByteArray &statusText);

signals:
    void encoded(quint64 build, const QByteArray &packet);

private:
    QThread m_thread;
    QObject *m_context = nullptr; // lives in m_thread
};
