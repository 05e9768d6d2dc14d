#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// A scripted HTTP/1.1 server on a loopback address, standing in for the web
// services the system posts to (account service, measurement servers).
//
// Every request is recorded (method, path with query, headers, body). Each
// request takes the next scripted response, or the default response when the
// script is empty. A response can answer at once, answer after a delay,
// close the connection without answering, or never answer. Every answer
// closes its connection ("Connection: close").
//
// Lives in and answers from the thread that owns it (the test's thread), so
// tests wait on `requestReceived` with QSignalSpy::wait.
class HttpStub : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;                       // with the query, as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    enum class Action {
        Answer, // send the status and body (after `delayMs`)
        Close,  // close the connection without a reply
        Hold,   // keep the connection open and never answer
    };

    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
        Action action = Action::Answer;
    };

    explicit HttpStub(QObject *parent = nullptr);
    ~HttpStub() override;

    // Listens on the address (loopback only) and a free port when port is 0.
    bool listen(const QHostAddress &address = QHostAddress(QStringLiteral("127.0.0.1")), quint16 port = 0);
    // Stops accepting; connections already open are dropped.
    void close();
    quint16 port() const;
    // "http://<address>:<port>"
    QUrl url() const;

    void enqueue(const Response &response);
    void enqueue(int status, const QByteArray &body) { enqueue(Response{status, body}); }
    void setDefaultResponse(const Response &response) { m_default = response; }
    // Largest request (headers and body) taken; a larger one drops its
    // connection. 4 MiB unless set.
    void setMaxRequestBytes(int bytes) { m_maxRequestBytes = bytes; }

    QList<Request> requests() const { return m_requests; }
    int requestCount() const { return m_requests.size(); }
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(int index);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Response &response);

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QQueue<Response> m_script;
    Response m_default{404, QByteArray(), "text/plain"};
    QList<Request> m_requests;
    int m_maxRequestBytes = 4 * 1024 * 1024;
};
