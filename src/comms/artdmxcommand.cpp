/*
 * Turns received DMX levels into moves and stops of devices and axes. For each packet,
 * dmxMessageReceived() gathers the changed slots in m_pending, re-arms the watchdogs of the
 * packet's Net and passes the gathered slots to handleSlot(). That decodes the channels, lets
 * moveValues() fit them to the limits of each bound object and stores the record for readers in
 * other threads. Independently, timeout() counts the watchdogs down and stops what is bound to an
 * expired slot. m_mutex covers only the slot records and is released before a device or an axis is
 * called.
 */
#include "comms/artdmxcommand.h"

#include "comms/artnetcodec.h"
#include "comms/artnetserver.h"
#include "comms/dmxbindingindex.h"
#include "motion/axis.h"
#include "motion/device.h"
#include "motion/items.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const char *const kArtDmxCommandPrefix = "ArtDMXCommand:";
constexpr double PositionFullScale = 4294967295.0;
constexpr double WordFullScale = 65535.0;

// A setting value truncated toward zero and held to the int range.
double truncated(double value)
{
    // NaN and infinity become 0 here, because qBound() cannot hold a NaN to a range.
    if (!std::isfinite(value))
        return 0;
    // Examples: -2.7 gives -2, and 1e12 gives 2147483647, so a later conversion to int stays in
    // range.
    return std::trunc(
        qBound(double(std::numeric_limits<int>::min()), value, double(std::numeric_limits<int>::max())));
}

double settingNumber(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? truncated(number) : 0;
}

// Reads two channels high byte first: 0x12, 0x34 gives 0x1234 (4660). Bytes past the end read as
// 0, which also covers a store that is still empty.
quint16 word(const QByteArray &store, int at)
{
    const auto byte = [&](int i) { return i < store.size() ? quint8(store.at(i)) : quint8(0); };
    return quint16(byte(at) << 8 | byte(at + 1));
}
} // namespace

ArtDMXCommand::ArtDMXCommand(ArtNetServer *server, Items *items, QObject *parent)
    : QObject(parent), m_server(server), m_items(items), m_slots(SlotCount)
{
    connect(server, &ArtNetServer::dmxMessageReceived, this, &ArtDMXCommand::dmxMessageReceived);
    connect(server, &ArtNetServer::dmxPackedPerSecondUpdated, this,
            &ArtDMXCommand::dmxPackedPerSecondUpdated);
    m_bindings = new DmxBindingIndex(items, this);
    m_watchdogTimer = new QTimer(this);
    // Precise, so that 15 ticks never come in under 1.4 s.
    m_watchdogTimer->setTimerType(Qt::PreciseTimer);
    m_watchdogTimer->setInterval(WatchdogTickMs);
    connect(m_watchdogTimer, &QTimer::timeout, this, &ArtDMXCommand::timeout);
    m_watchdogTimer->start();
}

ArtDMXCommand::~ArtDMXCommand() = default;

DmxCommandSlot ArtDMXCommand::commandSlot(int id) const
{
    QMutexLocker lock(&m_mutex);
    return id >= 0 && id < SlotCount ? m_slots.at(id) : DmxCommandSlot();
}

QVector<DmxCommandSlot> ArtDMXCommand::commandSlots() const
{
    QMutexLocker lock(&m_mutex);
    return m_slots;
}

void ArtDMXCommand::setAcceptedSources(const QStringList &sources)
{
    m_sourceTexts.clear();
    m_sources.clear();
    // Forgets the cached answer, so that the new list also applies to a packet whose sender was
    // already checked.
    m_acceptedPacket = 0;
    for (const QString &text : sources) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            continue;
        m_sourceTexts << trimmed;
        const QHostAddress address(trimmed);
        if (address.isNull())
            qCWarning(lcLink) << kArtDmxCommandPrefix << "accepted source" << trimmed
                              << "is not an address; it matches no sender";
        else
            m_sources << address;
    }
}

bool ArtDMXCommand::senderAccepted() const
{
    // Tests the texts, not the parsed addresses: a list holding only unusable entries then refuses
    // every sender instead of accepting every one.
    if (m_sourceTexts.isEmpty())
        return true;
    const quint64 packet = m_server->currentPacket();
    // Packet number 0 means that none has been counted yet, so it never matches a cached answer.
    if (packet != 0 && packet == m_acceptedPacket)
        return m_accepted;
    const QHostAddress sender = m_server->currentSender();
    // The conversion lets an IPv4 sender reported in IPv4-mapped IPv6 form match a plain IPv4
    // entry.
    m_accepted = std::any_of(m_sources.cbegin(), m_sources.cend(), [&sender](const QHostAddress &source) {
        return source.isEqual(sender, QHostAddress::ConvertV4MappedToIPv4);
    });
    m_acceptedPacket = packet;
    return m_accepted;
}

int ArtDMXCommand::boundSlot(const QVariant &setting)
{
    const double value = settingNumber(setting);
    // Settings count from 1 and slots from 0: 1 gives slot 0, 512.9 is truncated to 512 and gives
    // slot 511, and 0.9 becomes 0 and gives -1.
    return value >= 1 && value <= SlotCount ? int(value) - 1 : -1;
}

int ArtDMXCommand::scale(double raw, double fullScale, double min, double max)
{
    const double low = truncated(min);
    // Kept as a double, because the span of two int limits can be about twice the int range.
    const double span = truncated(max) - low;
    // The offset is truncated, not the sum. With limits -100 to 100, a raw speed of 16384 gives
    // 16384 / 65535 * 200 = 50.0008, cut to 50, so the result is -50. A raw value at full scale
    // gives exactly max.
    return int(low + std::trunc(raw / fullScale * span));
}

// Devices and axes name their limit settings alike (with their own indexes).
template <typename Object> ArtDMXCommand::Limits ArtDMXCommand::limitsOf(const Object *object)
{
    return {settingNumber(object->getSetting(Object::MinPosition)),
            settingNumber(object->getSetting(Object::MaxPosition)),
            settingNumber(object->getSetting(Object::MinSpeed)),
            settingNumber(object->getSetting(Object::MaxSpeed)),
            settingNumber(object->getSetting(Object::MinAccel)),
            settingNumber(object->getSetting(Object::MaxAccel))};
}

void ArtDMXCommand::dmxStorageUpdated(int id)
{
    if (id < 0 || id >= SlotCount * SlotWidth)
        return;
    // Store channel 530 is Net 1, channel 18, and belongs to slot 530 / 16 = 33.
    const int slot = id / SlotWidth;
    if (!senderAccepted()) {
        // The level is already in the store, so the accepted sender's next packet may differ from
        // it or not. The mark makes dmxMessageReceived() handle the slot again in either case.
        m_foreign[slot] = true;
        return;
    }
    // Several changed channels of one slot queue it once, at the place of its first change.
    if (!m_isPending[slot]) {
        m_isPending[slot] = true;
        m_pending.append(slot);
    }
}

void ArtDMXCommand::dmxMessageReceived()
{
    // The packet's changed channels, taken here in one pass rather than
    // through one dmxStorageUpdated signal each.
    for (int id : m_server->currentChanged())
        dmxStorageUpdated(id);
    // Packets from other senders end here, after marking their slots: they neither re-arm a
    // watchdog nor cause a move or stop.
    if (!senderAccepted())
        return;
    const int net = m_server->currentNet();
    // Net 15 is the last one with slots (15 * 32 = 480); a higher Net skips the re-arming. All 32
    // slots of the Net are re-armed, even those whose channels did not change or lie beyond a
    // short packet. Re-arming alone does not repeat a slot's command.
    if (net >= 0 && net * SlotsPerNet < SlotCount) {
        const int first = net * SlotsPerNet;
        {
            QMutexLocker lock(&m_mutex);
            for (int s = first; s < first + SlotsPerNet; ++s)
                m_slots[s].watchdog = WatchdogMs;
        }
        // A slot another sender wrote is handled again once a packet of this
        // sender covers all its channels, and not acted on before.
        const int covered = qMin(m_server->currentLength(), ArtNetCodec::BlockSize) / SlotWidth;
        // Only marked slots need work here. With a Length of 24, covered is 24 / 16 = 1: a marked
        // slot at i = 0 is queued even if unchanged, while one at i = 1 is taken off the queue,
        // since half its channels may still hold the other sender's levels. It keeps its mark for
        // a later packet.
        for (int i = 0; i < SlotsPerNet; ++i) {
            const int s = first + i;
            if (!m_foreign[s])
                continue;
            if (i < covered) {
                m_foreign[s] = false;
                if (!m_isPending[s]) {
                    m_isPending[s] = true;
                    m_pending.append(s);
                }
            } else if (m_isPending[s]) {
                m_isPending[s] = false;
                m_pending.removeOne(s);
            }
        }
    }
    if (m_pending.isEmpty())
        return;

    // The queue and its flags are emptied before any slot is handled, so that a slot queued
    // meanwhile is kept for the next round.
    const QList<int> pending = m_pending;
    m_pending.clear();
    for (int s : pending)
        m_isPending[s] = false;
    m_bindings->refresh();
    // One copy serves all slots of the packet, so they are decoded from the same levels.
    const QByteArray store = m_server->dmxStore();
    for (int s : pending)
        handleSlot(s, store);
}

void ArtDMXCommand::handleSlot(int slot, const QByteArray &store)
{
    const int at = slot * SlotWidth;
    // Works on a copy, so that the mutex is free while devices and axes are called.
    DmxCommandSlot record = commandSlot(slot);
    record.rawPosition = quint32(word(store, at)) << 16 | word(store, at + 2);
    record.rawSpeed = word(store, at + 4);
    record.rawAccel = word(store, at + 6);
    record.rawDecel = word(store, at + 8);
    record.command = at + 10 < store.size() ? quint8(store.at(at + 10)) : 0;

    // A copy (shared, not allocated): the walk stays whole even if a move
    // leads to a rescan.
    const DmxBindingIndex::Bound bound = m_bindings->bound(slot);
    // Each object gets values worked out from the same raw levels with its own limits. The record
    // is overwritten each time, so it ends with the values of the last object bound to the slot.
    for (Device *device : bound.devices) {
        if (moveValues(record, limitsOf(device)))
            device->move(QUuid(), record.position, record.speed, record.accel, record.decel, 0, false, false);
        else
            device->stop(QUuid(), false);
    }
    for (Axis *axis : bound.axes) {
        if (moveValues(record, limitsOf(axis)))
            axis->move(record.position, record.speed, record.accel, record.decel, 0, false, false);
        else
            axis->stop(false);
    }
    // With nothing bound there are no limits to scale to, so the worked-out values are zeroed; the
    // raw values and the command stay readable.
    if (bound.isEmpty()) {
        record.position = record.speed = record.accel = record.decel = 0;
        record.active = false;
    }
    {
        QMutexLocker lock(&m_mutex);
        // The countdown is taken from the stored record, not from the copy made at the start, so
        // that storing the record cannot set it back.
        const int watchdog = m_slots[slot].watchdog;
        m_slots[slot] = record;
        m_slots[slot].watchdog = watchdog;
    }
    emit dmxCommandUpdated(slot);
}

bool ArtDMXCommand::moveValues(DmxCommandSlot &record, const Limits &limits)
{
    // Only the commands 255 and 127 move. Any other value, including the 0 of an unwritten
    // channel, is a stop and leaves the previous position, speed, accel and decel in the record.
    if (record.command != ScaledMove && record.command != DirectMove) {
        record.active = false;
        return false;
    }
    if (record.command == ScaledMove) {
        record.position =
            scale(record.rawPosition, PositionFullScale, limits.minPosition, limits.maxPosition);
        record.speed = scale(record.rawSpeed, WordFullScale, limits.minSpeed, limits.maxSpeed);
        record.accel = scale(record.rawAccel, WordFullScale, limits.minAccel, limits.maxAccel);
        // Deceleration has no limits of its own and uses those of the acceleration.
        record.decel = scale(record.rawDecel, WordFullScale, limits.minAccel, limits.maxAccel);
    } else {
        // Direct values are held to the object's limits, as scaled ones are
        // by construction.
        const auto held = [](double value, double min, double max) {
            // The lower limit is applied last, so it wins if min is greater than max.
            return int(qMax(min, qMin(max, value)));
        };
        // The four bytes are read as a signed number, so that negative positions can be sent:
        // 0xFFFFFF9C means -100.
        record.position = held(qint32(record.rawPosition), limits.minPosition, limits.maxPosition);
        record.speed = held(record.rawSpeed, limits.minSpeed, limits.maxSpeed);
        record.accel = held(record.rawAccel, limits.minAccel, limits.maxAccel);
        record.decel = held(record.rawDecel, limits.minAccel, limits.maxAccel);
    }
    record.active = true;
    return true;
}

void ArtDMXCommand::dmxPackedPerSecondUpdated()
{
    emit dmxPkgPerSecond(m_server->packetsPerSecondValue());
}

void ArtDMXCommand::timeout()
{
    QList<int> expired;
    {
        QMutexLocker lock(&m_mutex);
        for (int s = 0; s < SlotCount; ++s) {
            DmxCommandSlot &slot = m_slots[s];
            // A slot at 0 was never armed or has already expired, so one loss of packets stops its
            // objects once, not at every tick.
            if (slot.watchdog <= 0)
                continue;
            slot.watchdog -= WatchdogTickMs;
            if (slot.watchdog <= 0) {
                slot.watchdog = 0;
                slot.active = false;
                // Only collected here; the stops follow after the mutex is released.
                expired.append(s);
            }
        }
    }
    if (expired.isEmpty())
        return;
    m_bindings->refresh();
    for (int s : qAsConst(expired)) {
        const DmxBindingIndex::Bound bound = m_bindings->bound(s);
        for (Device *device : bound.devices)
            device->stop(QUuid(), false);
        for (Axis *axis : bound.axes)
            axis->stop(false);
        // Also emitted for a slot with nothing bound, because its active flag may have changed.
        emit dmxCommandUpdated(s);
    }
}
