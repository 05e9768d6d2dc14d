/*
 * Each encode() posts a lambda to m_context, which lives in m_thread, so that thread's event loop
 * builds the packet and emits the signal in posting order.
 */
#include "comms/statusencoder.h"

#include "core/utils.h"

StatusEncoder::StatusEncoder(QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("status encoder"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

StatusEncoder::~StatusEncoder()
{
    // Requested before quit(), so lambdas still run in the loop's current pass return without
    // encoding. wait() must come before the delete: m_context may be destroyed from here once its
    // thread has ended.
    m_thread.requestInterruption();
    m_thread.quit();
    m_thread.wait();
    // Posted but not run: deleted with the context, unencoded.
    delete m_context;
}

void StatusEncoder::encode(quint64 build, const QJsonObject &status)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, build, status] {
            if (m_thread.isInterruptionRequested())
                return;
            emit encoded(build, packet(status));
        },
        Qt::QueuedConnection);
}

QByteArray StatusEncoder::packet(const QJsonObject &status)
{
    return Utils::jsonToPacket(QJsonObject{{QStringLiteral("data"), status}});
}

QByteArray StatusEncoder::packetFromText(QByteArray &statusText)
{
    QByteArray packet;
    packet.reserve(statusText.size() + int(sizeof("{\"data\":} {_} ")));
    packet.append("{\"data\":").append(statusText).append('}');
    // Drops this copy of a large text before the escaping works on the packet.
    statusText.clear();
    Utils::escapePacketSeparators(packet);
    return Utils::appendPacketSeparator(packet);
}
