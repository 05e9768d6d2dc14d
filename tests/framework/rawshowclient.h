#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <functional>

class QTcpSocket;

// A show-protocol peer that writes whatever bytes a test gives it and
// collects every message the server sends, for tests of the server's
// side of the wire. Lives in the test's thread, which must spin its event
// loop while waiting.
class RawShowClient final : public QObject
{
    Q_OBJECT
public:
    explicit RawShowClient(QObject *parent = nullptr);
    ~RawShowClient() override;

    // Caps the kernel's receive buffer of the connection (call before
    // connectTo), so that a paused reader backs the peer's output up soon.
    void limitReceiveBuffer(int bytes);
    // Connects and waits (up to timeoutMs) for the welcome.
    bool connectTo(const QHostAddress &address, quint16 port, int timeoutMs = 10000);
    void writeRaw(const QByteArray &bytes);
    // Serialises compactly and appends the separator.
    void send(const QJsonObject &message);
    // Stops reading (the socket's buffer is capped, so the peer's output
    // backs up); resume() reads again.
    void pause();
    void resume();

    bool isConnected() const;
    // Every byte received so far.
    QByteArray raw() const { return m_raw; }
    // Every message received so far, parsed (a piece that does not parse
    // is kept as {"unparsed": text}).
    QList<QJsonObject> messages() const { return m_messages; }
    int count() const { return m_messages.size(); }
    void clear();
    // Waits until pred holds (spinning the event loop); false on timeout.
    bool waitFor(const std::function<bool()> &pred, int timeoutMs = 15000);
    bool waitForCount(int count, int timeoutMs = 15000);
    bool waitForDisconnected(int timeoutMs = 15000);
    // Messages received that hold key.
    QList<QJsonObject> withKey(const QString &key) const;

    QTcpSocket *socket() const { return m_socket; }

private:
    void onReadyRead();

    QTcpSocket *m_socket = nullptr;
    QByteArray m_buffer;
    QByteArray m_raw;
    QList<QJsonObject> m_messages;
    bool m_paused = false;
};
