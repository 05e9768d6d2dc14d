#pragma once

#include <QString>

// A loopback address and port where a TCP connection attempt hangs, as it
// does towards an unreachable device: a listener with a backlog of 0 that
// never accepts, its one queue place taken by a connection of its own, so
// that the kernel drops every further SYN and the caller stays connecting.
// port 0 takes a free port; a fixed one (a client that always dials its
// protocol's port) needs the tests' private network, where it is free.
class BlackHoleListener final
{
public:
    explicit BlackHoleListener(const QString &address, quint16 port = 0);
    ~BlackHoleListener();
    BlackHoleListener(const BlackHoleListener &) = delete;
    BlackHoleListener &operator=(const BlackHoleListener &) = delete;

    bool isValid() const { return m_port != 0; }
    QString address() const { return m_address; }
    quint16 port() const { return m_port; }

private:
    QString m_address;
    quint16 m_port = 0;
    int m_listener = -1;
    int m_filler = -1;
};
