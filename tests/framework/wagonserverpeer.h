#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// The scripted wagon server (wagon_server_peer.py: Debian's python3-protobuf
// with modules generated from the wagon schema, its own framing with
// zlib.crc32), one per test, on a loopback address of the test's choosing
// with a free UDP and a free TCP port. The test scripts it line by line on
// its standard input and reads one line per request it received. Started by
// start(), stopped by its pid in stop() or the destructor.
//
// The generated modules are looked for under wagon/python beside the test
// executable (the wagon tests' build folder).
class WagonServerPeer final
{
public:
    // One request as the peer received it.
    struct Request
    {
        QString group;  // the envelope's group field ("global_request")
        QString member; // the request's field ("register_client_req", "keep_alive")
        quint32 sequenceNumber = 0;
        QByteArray frame; // the record framed alone, as the peer rebuilt it
    };

    WagonServerPeer() = default;
    ~WagonServerPeer();
    WagonServerPeer(const WagonServerPeer &) = delete;
    WagonServerPeer &operator=(const WagonServerPeer &) = delete;

    // Starts the peer on `host` (127.0.0.x) and waits (bounded) until it
    // listens. False with the reason in `error`.
    bool start(const QString &host, QString *error);
    // Ends the peer by its pid and waits for it.
    void stop();

    QString host() const { return m_host; }
    quint16 udpPort() const { return m_udpPort; }
    quint16 tcpPort() const { return m_tcpPort; }

    // Sends one script line (see the script).
    void script(const QString &line);
    // Sends a script line and waits (running the event loop) until the
    // peer has read every line before it.
    bool scriptAndSync(const QString &line, int timeoutMs = 30000);

    // Every request received so far, in arrival order.
    QList<Request> requests();
    // The requests of `member`.
    QList<Request> requests(const QString &member);
    // Runs the event loop until `count` requests of `member` (every member
    // when empty) have come, at most `timeoutMs`.
    bool waitForRequests(const QString &member, int count, int timeoutMs);
    // The peer's "EVENT" lines so far ("tcp-connected", "tcp-closed", ...).
    QStringList events();
    bool waitForEvent(const QString &event, int count, int timeoutMs);

private:
    void readLines();

    QProcess m_process;
    QString m_host;
    quint16 m_udpPort = 0;
    quint16 m_tcpPort = 0;
    QByteArray m_pending;
    QList<Request> m_requests;
    QStringList m_events;
    QStringList m_echoes;
    int m_nextEcho = 0;
};
