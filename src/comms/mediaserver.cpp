/*
 * Runs a thread that pushes tracking packets out over UDP, under settings that other threads may
 * change at any time. Setters write atomics or the guarded address, and the loop picks the values
 * up on a later pass; a condition variable can cut its sleep short. A send copies the show into a
 * reused snapshot, has a codec turn it into packets and writes them to one destination. Names take
 * a separate path: they are copied ahead of time in the object's own thread and merged in under a
 * mutex.
 */
#include "comms/mediaserver.h"

#include "comms/kinesys.h"
#include "comms/posistagenet.h"
#include "core/appproperties.h"
#include "core/realtimescheduling.h"
#include "platform/logcategories.h"

#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QMutexLocker>
#include <QSettings>
#include <QUdpSocket>

std::atomic_int MediaServer::s_sendCounter{0};

namespace {

const QString ProtocolKey = QStringLiteral("mediaserver/protocol");
const QString EmitterKey = QStringLiteral("mediaserver/emitter");
const QString AddressKey = QStringLiteral("mediaserver/ipaddress");
const QString PortKey = QStringLiteral("mediaserver/port");

const char *const ProtocolNames[] = {"none", "posistagenet", "kinesys"};
const char *const ProtocolTexts[] = {"Off", "PosiStageNet", "Kinesys"};
const char *const EmitterNames[] = {"no-emitter", "server-app", "client-app"};
const char *const EmitterTexts[] = {"Off", "Server-app (recommended)", "Client-app (worse latency)"};

int inRange(int value)
{
    // Values outside 0 to 2 become 0, the off entry of each table, so the result can index the
    // three-element tables directly.
    return value >= 0 && value <= 2 ? value : 0;
}

int fromName(const QString &name, const char *const names[3])
{
    for (int i = 0; i < 3; ++i) {
        if (name == QLatin1String(names[i]))
            return i;
    }
    return 0;
}

} // namespace

MediaServer::MediaServer(Items *items, bool clientFlag, AppProperties *appProperties, QObject *parent)
    : QThread(parent), m_items(items), m_client(clientFlag), m_appProperties(appProperties)
{
    qCDebug(lcLink).noquote() << "@Media Create From working thread:" << QThread::currentThreadId();

    // The stored settings, read before the loop can look at them.
    QSettings settings = AppProperties::appSettings();
    // Set before the reads below, because setDefaults() picks address and port by the protocol.
    m_protocol = ProtocolPosiStageNet;
    m_emitter = settings.contains(EmitterKey) ? emitterFromName(settings.value(EmitterKey).toString()) : 0;
    if (settings.contains(AddressKey)) {
        m_address = settings.value(AddressKey).toString();
    } else {
        setDefaults();
    }
    // setDefaults() replaces address and port together, so a missing or non-numeric port also puts
    // the stored address back to the default.
    if (settings.contains(PortKey)) {
        bool ok = false;
        const int port = settings.value(PortKey).toInt(&ok);
        if (ok) {
            m_port = port;
        } else {
            qCWarning(lcLink) << "@Media stored port is not a number; the protocol's default is used";
            setDefaults();
        }
    } else {
        setDefaults();
    }

    // Names and settings must be in place before start(), since run() may use them at once.
    refreshNames();
    start(QThread::NormalPriority);
}

MediaServer::~MediaServer()
{
    // Set before stop(), so that run() does not call deleteLater() on an object already being
    // destroyed. The wait keeps the members alive until the loop has finished with them.
    m_destroying = true;
    stop();
    wait();
}

QString MediaServer::ipAddress() const
{
    QMutexLocker locker(&m_settingsMutex);
    return m_address;
}

void MediaServer::store(const QString &key, const QVariant &value)
{
    QSettings settings = AppProperties::appSettings();
    settings.setValue(key, value);
}

void MediaServer::setProtocol(int protocol)
{
    m_protocol = inRange(protocol);
    emit settingsChanged(this);
    store(ProtocolKey, protocolName(m_protocol));
}

void MediaServer::setEmitter(int emitter)
{
    m_emitter = inRange(emitter);
    emit settingsChanged(this);
    store(EmitterKey, emitterName(m_emitter));
    wake();
}

void MediaServer::setIpAddress(const QString &address)
{
    {
        // The lock ends before the signal: a directly connected slot may call ipAddress(), which
        // takes the same non-recursive mutex.
        QMutexLocker locker(&m_settingsMutex);
        m_address = address;
    }
    emit settingsChanged(this);
    store(AddressKey, address);
}

void MediaServer::setPort(int port)
{
    m_port = port;
    emit settingsChanged(this);
    store(PortKey, port);
}

void MediaServer::setDefaults()
{
    switch (m_protocol) {
    case ProtocolPosiStageNet:
        setIpAddress(PosiStageNet::defaultAddress());
        setPort(PosiStageNet::defaultPort());
        break;
    case ProtocolKinesys:
        setIpAddress(Kinesys::defaultAddress());
        setPort(Kinesys::defaultPort());
        break;
    default:
        break;
    }
}

QString MediaServer::protocolName(int protocol)
{
    return QLatin1String(ProtocolNames[inRange(protocol)]);
}

QString MediaServer::protocolText(int protocol)
{
    return QLatin1String(ProtocolTexts[inRange(protocol)]);
}

int MediaServer::protocolFromName(const QString &name)
{
    return fromName(name, ProtocolNames);
}

QString MediaServer::emitterName(int emitter)
{
    return QLatin1String(EmitterNames[inRange(emitter)]);
}

QString MediaServer::emitterText(int emitter)
{
    return QLatin1String(EmitterTexts[inRange(emitter)]);
}

int MediaServer::emitterFromName(const QString &name)
{
    return fromName(name, EmitterNames);
}

void MediaServer::refreshNames()
{
    // Collected before the lock is taken, so the sender thread waits at most for the move.
    TrackingSnapshot names = TrackingSnapshot::collect(m_items, true);
    QMutexLocker locker(&m_namesMutex);
    m_names = std::move(names);
}

void MediaServer::stop()
{
    m_quit = true;
    wake();
}

void MediaServer::wake()
{
    // The flag is set under the mutex, so a wake that comes before pause() starts waiting is kept
    // and ends that pause at once.
    QMutexLocker locker(&m_wakeMutex);
    m_wakeRequested = true;
    m_wakeCondition.wakeAll();
}

void MediaServer::pause(int ms)
{
    QMutexLocker locker(&m_wakeMutex);
    if (!m_wakeRequested && !m_quit)
        m_wakeCondition.wait(&m_wakeMutex, ulong(ms));
    m_wakeRequested = false;
}

bool MediaServer::emitterAgrees() const
{
    // One read, so both comparisons see the same value while a setter changes it.
    const int emitter = m_emitter;
    return (emitter == ServerApp && !m_client) || (emitter == ClientApp && m_client);
}

void MediaServer::run()
{
    qCDebug(lcLink).noquote() << "@Media Server Run From working thread:" << QThread::currentThreadId();
    // Real time below the engine and the links where the process may have
    // it: a copy under the engine mutex is never stretched by ordinary work.
    RealtimeScheduling::applyToCurrentThread(RealtimeScheduling::TrackingSender);
    Kinesys kinesys(m_items, nullptr);
    PosiStageNet psn(m_items, nullptr);
    QUdpSocket socket;

    while (!m_quit) {
        if (emitterAgrees()) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // With the last send at 1000 ms, a pass at 1049 does not send and one at 1050 does.
            // The time is noted before sending, so the duration of a send is not added to the
            // interval.
            if (now - m_lastSend > SendIntervalMs) {
                m_lastSend = now;
                const int sent = sendDatagram(&socket, &psn, &kinesys);
                if (m_sendObserver)
                    m_sendObserver(now, sent);
            }
            pause(SendingPassMs);
        } else {
            pause(IdlePassMs);
        }
    }
    qCDebug(lcLink).noquote() << "@Media Bye";
    // After a plain stop() the object deletes itself through the event loop of the thread it lives
    // in, so callers must not keep using the pointer.
    if (!m_destroying)
        deleteLater();
}

int MediaServer::sendDatagram(QUdpSocket *socket, PosiStageNet *psn, Kinesys *kinesys)
{
    QList<QByteArray> packets;
    switch (m_protocol) {
    case ProtocolPosiStageNet: {
        // INFO with the 1001st send, then every 1001st.
        const int counter = s_sendCounter;
        const bool info = counter > InfoEvery - 1;
        s_sendCounter = info ? 0 : counter + 1;
        // At 980, which is 20 sends or about a second before the INFO send at 1000, the copy is
        // queued to the thread this object lives in; the sender does not wait for it.
        if (counter == InfoEvery - NameLead) // INFO is near: the show's thread copies the names
            QMetaObject::invokeMethod(
                this, [this] { refreshNames(); }, Qt::QueuedConnection);
        TrackingSnapshot::collect(m_items, false, m_snapshot);
        if (info) {
            {
                QMutexLocker locker(&m_namesMutex);
                m_snapshot.applyNames(m_names);
            }
            const QString name = m_appProperties ? m_appProperties->appName() : QString();
            packets = psn->infoPackets(name.toUtf8(), m_snapshot);
        }
        packets += psn->dataPackets(m_snapshot);
        break;
    }
    case ProtocolKinesys:
        TrackingSnapshot::collect(m_items, false, m_snapshot);
        packets = kinesys->writePackets(m_snapshot);
        break;
    default:
        break;
    }
    if (packets.isEmpty())
        return 0;

    const QString text = ipAddress();
    const QHostAddress address(text);
    if (address.isNull()) {
        // Remembering the text keeps a bad address from being logged again at every send.
        if (m_badAddressWarned != text) {
            m_badAddressWarned = text;
            qCWarning(lcLink) << "@Media destination" << text << "is not an address; nothing is sent";
        }
        return 0;
    }
    const quint16 port = quint16(m_port & 0xFFFF);
    int sent = 0;
    for (const QByteArray &packet : qAsConst(packets)) {
        // A datagram that fails is left out of the count, and the rest are still sent.
        if (socket->writeDatagram(packet, address, port) == packet.size())
            ++sent;
    }
    return sent;
}
