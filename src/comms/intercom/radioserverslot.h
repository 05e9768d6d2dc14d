#pragma once

#include "show/access.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class AppProperties;
class QTcpSocket;

// The intercom server's side of one station's connection: splits what the
// station sends into packets, checks the server password and the
// credentials every packet carries, and hands the audio or chat of a
// logged-in station to the relay. Relayed packets reach the station only
// while its last packet logged it in.
//
// An unfinished packet longer than MaxUnfinishedBytes (no separator yet)
// closes the connection: audio packets are a few tens of kB.
//
// Thread: lives in the intercom server's thread with its socket; deletes
// itself (and the socket) after the socket disconnected.
class RadioServerSlot final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MaxUnfinishedBytes = 1024 * 1024;

    // Takes the socket over (it becomes a child).
    RadioServerSlot(QTcpSocket *socket, Access *access, AppProperties *properties, QObject *parent);

    Access::AccessType level() const { return m_user.type; }
    QTcpSocket *socket() const { return m_socket; }

signals:
    // Decoded samples (32-bit float, mono, 44100 Hz) of a logged-in station.
    void audioData(QByteArray audioData, Access::UserAccess clientAccess, RadioServerSlot *slot);
    void messageData(QString messageData, Access::UserAccess clientAccess, RadioServerSlot *slot);
    void disconnected(RadioServerSlot *slot);

public slots:
    void readyRead();
    // Writes a relayed packet unless the station is not logged in.
    void writeData(QByteArray data);
    void clientDisconnected();

private:
    void handlePacket(const QByteArray &piece);

    QTcpSocket *m_socket = nullptr;
    AppProperties *m_properties = nullptr;
    Access *m_access = nullptr;
    // The last credential check; its password is never kept.
    Access::UserAccess m_user;
    QByteArray m_buffer;
    bool m_gone = false;
};
