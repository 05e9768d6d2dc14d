/*
 * Opens a listening socket and a connection to it in the constructor, and closes both in the
 * destructor. The port is stored last, so isValid() turns true only when each step has worked.
 */
#include "framework/blackholelistener.h"

#include <QDebug>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

BlackHoleListener::BlackHoleListener(const QString &address, quint16 port) : m_address(address)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr) != 1)
        return;
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // getsockname writes the bound address back into `where`, so with port 0 the filler and m_port
    // get the port the kernel picked.
    socklen_t size = sizeof(where);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&where), size) != 0 ||
        ::listen(m_listener, 0) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&where), &size) != 0) {
        qWarning() << "BlackHoleListener: cannot listen on" << address;
        return;
    }
    // The kernel completes this handshake without an accept(), so the connect returns and keeps
    // the queue place.
    m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_filler < 0 || ::connect(m_filler, reinterpret_cast<sockaddr *>(&where), size) != 0) {
        qWarning() << "BlackHoleListener: cannot fill the queue of" << address;
        return;
    }
    m_port = ntohs(where.sin_port);
}

BlackHoleListener::~BlackHoleListener()
{
    if (m_filler >= 0)
        ::close(m_filler);
    if (m_listener >= 0)
        ::close(m_listener);
}
