#pragma once

#include <QHostAddress>
#include <QThread>

#include <atomic>

class Access;
class AppProperties;
class RadioServerSocket;

// The intercom server of a back end: a thread whose event loop runs the
// listener, the stations' connections and the relay (RadioServerSocket).
// Starts at construction.
//
// Thread: the object belongs to the thread that made it (the core's
// worker), where its destructor blocks until the server thread ended. The
// settings and the back-end access are borrowed and called from the server
// thread (both are safe to call from any thread).
class RadioServer final : public QThread
{
    Q_OBJECT
public:
    // address and port: where to listen (every address, 1026 in a show).
    RadioServer(AppProperties *properties, Access *access, QObject *parent = nullptr,
                const QHostAddress &address = QHostAddress::Any, quint16 port = 1026);
    ~RadioServer() override;

    // The port listened on; 0 until listening (or when listening failed).
    quint16 serverPort() const { return m_serverPort.load(); }
    // Whether the listening attempt was made (successful or not).
    bool listenAttempted() const { return m_listenAttempted.load(); }

protected:
    void run() override;

private:
    AppProperties *m_properties = nullptr;
    Access *m_access = nullptr;
    QHostAddress m_address;
    quint16 m_port = 1026;
    std::atomic<quint16> m_serverPort{0};
    std::atomic_bool m_listenAttempted{false};
};
