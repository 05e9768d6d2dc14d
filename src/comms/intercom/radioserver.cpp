/*
 * Hosts a RadioServerSocket on a thread of its own: run() creates, serves and deletes it there,
 * and the outcome of listening reaches other threads through two atomics.
 */
#include "comms/intercom/radioserver.h"

#include "comms/intercom/radioserversocket.h"
#include "platform/logcategories.h"

#include <QDebug>

RadioServer::RadioServer(AppProperties *properties, Access *access, QObject *parent,
                         const QHostAddress &address, quint16 port)
    : QThread(parent), m_properties(properties), m_access(access), m_address(address), m_port(port)
{
    qCDebug(lcLink) << "@RadioServer Created in working thread: " << QThread::currentThreadId();
    start(QThread::NormalPriority);
}

RadioServer::~RadioServer()
{
    exit(0);
    // Repeats the request every 100 ms until run() has returned, since destroying a QThread that
    // still runs aborts the program.
    while (!wait(100))
        exit(0);
}

void RadioServer::run()
{
    qCDebug(lcLink) << "@RadioServer Running now in working thread: " << QThread::currentThreadId();
    auto *socket = new RadioServerSocket(m_properties, m_access, nullptr, m_address, m_port);
    // Connected before start(), which emits listening() before it returns. The port is stored
    // ahead of the flag, so whoever sees listenAttempted() true reads the final port.
    connect(socket, &RadioServerSocket::listening, socket, [this](quint16 port) {
        m_serverPort.store(port);
        m_listenAttempted.store(true);
    });
    socket->start();
    exec();
    delete socket;
}
