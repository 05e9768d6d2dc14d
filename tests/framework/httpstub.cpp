/*
 * Keeps one byte buffer per open socket and turns what arrives there into recorded requests and
 * scripted replies. A new connection gets its buffer first; each batch of bytes is appended to it,
 * and nothing is parsed until the headers and the announced body are complete. The request is then
 * stored, a response chosen and the signal emitted, before the reply goes out at once, later, or
 * not at all. Membership in the buffer table marks a socket as live, so the paths that drop a
 * connection also remove its entry.
 */
#include "framework/httpstub.h"

#include <QDebug>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
const char *const kPrefix = "HttpStub:";

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}
} // namespace

HttpStub::HttpStub(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpStub::onNewConnection);
}

HttpStub::~HttpStub() = default;

bool HttpStub::listen(const QHostAddress &address, quint16 port)
{
    if (!address.isLoopback()) {
        qWarning() << kPrefix << "refuses to listen on" << address << "(loopback only)";
        return false;
    }
    return m_server->listen(address, port);
}

void HttpStub::close()
{
    m_server->close();
    // The keys are copied and the table emptied first because abort() can emit disconnected at
    // once, and that handler removes from the same table.
    const QList<QTcpSocket *> sockets = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket *socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

quint16 HttpStub::port() const
{
    return m_server->serverPort();
}

QUrl HttpStub::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_server->serverAddress().toString());
    url.setPort(m_server->serverPort());
    return url;
}

void HttpStub::enqueue(const Response &response)
{
    m_script.enqueue(response);
}

void HttpStub::onNewConnection()
{
    // One newConnection signal may stand for several waiting connections, so the loop drains them.
    // The buffer is inserted before readyRead is connected, since onReadyRead ignores sockets
    // without one.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpStub::onReadyRead(QTcpSocket *socket)
{
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (buffer.size() > m_maxRequestBytes) {
        qWarning() << kPrefix << "request too large; connection dropped";
        m_buffers.remove(socket);
        socket->abort();
        socket->deleteLater();
        return;
    }
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // value() yields an empty string when the request line has too few words, so a malformed line
    // is still recorded.
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    bool ok = true;
    // Without the header the length is 0 and the request ends at the blank line. Text that is no
    // number, or a negative one, drops the connection.
    const int length = request.headers.value("content-length", "0").toInt(&ok);
    if (!ok || length < 0) {
        qWarning() << kPrefix << "bad Content-Length; connection dropped";
        socket->abort();
        return;
    }
    // The 4 is the blank-line separator: with headerEnd 40 and a length of 10, parsing waits until
    // 54 bytes are there.
    if (buffer.size() < headerEnd + 4 + length)
        return; // the body is still coming
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();

    // Stored before the signal, so a slot can already read the request at the index it receives.
    // The response is also taken first: one enqueued from a slot serves a later request.
    m_requests.append(request);
    const Response response = m_script.isEmpty() ? m_default : m_script.dequeue();
    emit requestReceived(m_requests.size() - 1);

    switch (response.action) {
    case Action::Hold:
        return;
    case Action::Close:
        m_buffers.remove(socket);
        socket->abort();
        socket->deleteLater();
        return;
    case Action::Answer:
        break;
    }
    if (response.delayMs <= 0) {
        respond(socket, response);
        return;
    }
    // The socket may be deleted during the delay; the guarded pointer then turns null and the
    // reply is skipped.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(response.delayMs, this, [this, guard, response] {
        if (guard)
            respond(guard, response);
    });
}

void HttpStub::respond(QTcpSocket *socket, const Response &response)
{
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                       reasonPhrase(response.status) + "\r\nContent-Type: " + response.contentType +
                       "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                       "\r\nConnection: close\r\n\r\n" + response.body;
    socket->write(reply);
    // Unlike abort(), this closes only after the pending reply bytes have been written.
    socket->disconnectFromHost();
}
