#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A scripted TCP peer for what a healthy server never does: replies that
// are wrong, split in pieces, late or missing, and dropped connections.
// Incoming bytes are cut into frames (by default Modbus TCP frames, by the
// length in their header); for every frame the responder returns a script
// of steps, run one after another on the server's event loop. Scripts of one
// connection run in the order of their requests, each after the previous
// one has finished, as a real server answers: a late reply delays the
// replies behind it, and frames never interleave. Lives in the
// thread that creates it (the test's thread), which must spin its event
// loop (QTRY_*, QSignalSpy::wait).
class ScriptedTcpServer final : public QObject
{
    Q_OBJECT

public:
    struct Step
    {
        enum Kind { Send, Close };
        Kind kind = Send;
        QByteArray bytes;
        int delayMs = 0; // after the previous step
    };
    using Script = QVector<Step>;
    // request: one whole frame; index: its number from 0 over the server's life.
    using Responder = std::function<Script(const QByteArray &request, int index)>;
    // Size of the first frame in a buffer; 0 while incomplete.
    using Framing = std::function<int(const QByteArray &buffer)>;

    explicit ScriptedTcpServer(QObject *parent = nullptr);
    ~ScriptedTcpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    // The port listened on (a free one when listen was given 0).
    quint16 serverPort() const;
    void close();
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    void setFraming(Framing framing) { m_framing = std::move(framing); }

    QVector<QByteArray> requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

    static Step send(const QByteArray &bytes, int delayMs = 0) { return {Step::Send, bytes, delayMs}; }
    static Step closeConnection(int delayMs = 0) { return {Step::Close, {}, delayMs}; }

    // Modbus TCP helpers for responders. A healthy reply to a request of
    // function 3, 6, 16 or 23: the same transaction and unit id, read
    // values (32-bit, high word first; missing ones are 0) or the echo of a
    // write.
    static QByteArray modbusReply(const QByteArray &request, const QVector<qint32> &values = {});
    // An exception reply: function code with bit 7 set and the exception code.
    static QByteArray modbusException(const QByteArray &request, quint8 code = 2);
    // The reply with another unit id.
    static QByteArray withUnit(QByteArray reply, quint8 unitId);
    static int modbusFrameSize(const QByteArray &buffer);

signals:
    void requestReceived(int index);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    struct Connection
    {
        QByteArray buffer;
        QList<Script> waiting;
        bool busy = false;
    };
    void startNext(QTcpSocket *socket);
    void runScript(QPointer<QTcpSocket> socket, Script script, int step);

    QTcpServer *m_server = nullptr;
    Responder m_responder;
    Framing m_framing;
    QVector<QByteArray> m_requests;
    QHash<QTcpSocket *, Connection> m_connectionsState;
    int m_connections = 0;
};
