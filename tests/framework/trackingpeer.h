#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

// The independent position-tracking peer (tracking_peer.py, Python standard
// library only): a writer of PosiStageNet, Kinesys and wagon datagrams and a
// reader that joins a multicast group and parses every datagram it gets.
// Loopback only, like every test.
class TrackingPeer final
{
public:
    TrackingPeer() = default;
    ~TrackingPeer();
    TrackingPeer(const TrackingPeer &) = delete;
    TrackingPeer &operator=(const TrackingPeer &) = delete;

    // Sends the datagrams of a scenario (see the script) and waits until
    // they went out. False with a reason on any failure.
    static bool write(const QJsonArray &scenario, QString *error);

    // Starts the reader; returns once it has joined the group and listens.
    bool startReader(const QString &group, quint16 port, int count, int timeoutSeconds, QString *error);
    // Waits for the reader to end (count datagrams or its timeout) and gives
    // one object per datagram, in arrival order.
    QList<QJsonObject> readerResults(QString *error);

private:
    static QString script();
    QProcess m_reader;
};
