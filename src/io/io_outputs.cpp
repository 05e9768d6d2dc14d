// Digital outputs of an IO device: one small state machine per cell with a
// delay timer and a pulse timer, and the Modbus write or MQTT message that
// carries the value to the device.
#include "io/io.h"

#include "io/iomodbus.h"
#include "platform/logcategories.h"
#include "platform/mqtt/mqttclient.h"

#include <QDebug>

#include <atomic>
#include <cmath>

namespace {

// Message ids of output messages, one counter for all devices.
std::atomic<quint16> nextMessageId{0};

// The longest time a timer takes, in s.
constexpr double MaxSeconds = 2000000.0;

// Cuts toward zero, so 2.9 gives 2 and 0.7 gives 0; NaN, infinity, zero and negative times give 0.
// The cap keeps a later multiplication by 1000 inside int: 2,000,000 s is 2,000,000,000 ms, below
// the limit of 2,147,483,647.
int wholeSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? int(qMin(seconds, MaxSeconds)) : 0;
}

} // namespace

// Can be called again for a known cell: its timers, running state and value stay, and just the
// format is refreshed.
void IO::createCellTimers(const QUuid &datablockUuid, const QUuid &cellUuid)
{
    if (!m_digitalOutputs.contains(cellUuid)) {
        DigitalOutput output;
        output.datablockUuid = datablockUuid;
        const QString uuidText = Utils::uuidToText(cellUuid);
        // Precise: a coarse timer may end up to 5 % early, and an output
        // must never switch before its delay or pulse time.
        output.pulseTimer = new QTimer(this);
        output.pulseTimer->setTimerType(Qt::PreciseTimer);
        // All cells share the two timeout slots, so the timer itself has to carry the uuid by
        // which the slot finds its cell.
        output.pulseTimer->setProperty("uuid", uuidText);
        connect(output.pulseTimer, &QTimer::timeout, this, &IO::pulseTrigger);
        output.delayTimer = new QTimer(this);
        output.delayTimer->setTimerType(Qt::PreciseTimer);
        output.delayTimer->setProperty("uuid", uuidText);
        output.delayTimer->setSingleShot(true);
        connect(output.delayTimer, &QTimer::timeout, this, &IO::delayTrigger);
        // The map holds a copy of the struct, but the copied pointers still refer to the same two
        // timers, which are children of this object.
        m_digitalOutputs.insert(cellUuid, output);
    }
    if (!m_cellValues.contains(cellUuid)) {
        m_cellValues.insert(cellUuid, CellValue());
        m_statusOrderStale = true;
    }
    // The format comes from the datablock list, so the cell has to be in its datablock before this
    // call; otherwise the old format stays.
    if (const IOCommon::Cell *cell = IOCommon::findCell(datablockUuid, cellUuid, m_datablocks))
        m_cellValues[cellUuid].format = cell->format;
}

void IO::removeCellTimers(const QUuid &cellUuid)
{
    const auto found = m_digitalOutputs.find(cellUuid);
    if (found != m_digitalOutputs.end()) {
        // Erasing the entry would not free the timers, because the struct holds plain pointers.
        // Left alive, they would keep firing for a cell that is gone.
        delete found->pulseTimer;
        delete found->delayTimer;
        m_digitalOutputs.erase(found);
    }
    if (m_cellValues.remove(cellUuid) > 0)
        m_statusOrderStale = true;
}

const IO::DigitalOutput *IO::digitalOutput(const QUuid &cellUuid) const
{
    const auto found = m_digitalOutputs.constFind(cellUuid);
    return found == m_digitalOutputs.constEnd() ? nullptr : &found.value();
}

bool IO::getDigitalOutputActive(const QUuid &cell) const
{
    const DigitalOutput *output = digitalOutput(cell);
    return output && output->active;
}

void IO::stopDigitalOutputTimer(const QUuid &cell)
{
    const auto found = m_digitalOutputs.find(cell);
    if (found == m_digitalOutputs.end())
        return;
    found->delayTimer->stop();
    found->pulseTimer->stop();
}

void IO::setDigitalOutput(const QUuid &cell, int mode, double pulseTime, double delay, bool remote)
{
    if (remote) {
        QJsonObject data = uuidData();
        data.insert(QStringLiteral("cell-uuid"), Utils::uuidToText(cell));
        data.insert(QStringLiteral("mode"), digitalOutputModeToString(mode));
        // JSON has no NaN or infinity, so such a pulse time travels as 0.
        data.insert(QStringLiteral("pulse-time"), std::isfinite(pulseTime) ? pulseTime : 0.0);
        emit clientRemoteCommand(QStringLiteral("io-digital-output"), data);
        return;
    }
    const auto found = m_digitalOutputs.find(cell);
    if (found == m_digitalOutputs.end())
        return;
    // The range test relies on On being the lowest and NotUsed the highest mode. A number outside
    // that range becomes NotUsed.
    const DigitalOutputMode known = mode >= On && mode <= NotUsed ? DigitalOutputMode(mode) : NotUsed;
    found->active = false;
    if (std::isfinite(delay) && delay > 0) {
        // The new mode is parked here and the old one stays in place until delayTrigger copies it
        // over. A second call during the delay overwrites the parked values and restarts the
        // timer, so the last call wins.
        found->nextMode = known;
        found->nextPulseTime = wholeSeconds(pulseTime);
        found->delayTimer->setSingleShot(true);
        found->delayTimer->start(qRound(qMin(delay, MaxSeconds) * 1000.0)); // 1.537 s: 1537 ms, not 1536
        return;
    }
    found->mode = known;
    found->pulseTime = wholeSeconds(pulseTime);
    // Tells applyDigitalOutput that this is the first step of the mode; the pulse timer brings the
    // later steps.
    found->pending = false;
    applyDigitalOutput(cell);
}

void IO::delayTrigger()
{
    const QVariant uuid = sender() ? sender()->property("uuid") : QVariant();
    if (!uuid.isValid())
        return;
    const QUuid cell = Utils::textToUuid(uuid.toString());
    const auto found = m_digitalOutputs.find(cell);
    if (found == m_digitalOutputs.end())
        return;
    found->mode = found->nextMode;
    found->pulseTime = found->nextPulseTime;
    found->pending = false;
    applyDigitalOutput(cell);
}

// Leaves pending as it is, unlike delayTrigger, so applyDigitalOutput sees that the mode has
// already begun and takes its next step.
void IO::pulseTrigger()
{
    const QVariant uuid = sender() ? sender()->property("uuid") : QVariant();
    if (uuid.isValid())
        applyDigitalOutput(Utils::textToUuid(uuid.toString()));
}

// Runs one step of the cell's mode. MomentaryOn with a pulse time of 2 sends true and starts a
// 2000 ms timer; pulseTrigger then calls again with pending set, which sends false and marks the
// output active.
void IO::applyDigitalOutput(const QUuid &cell)
{
    const auto found = m_digitalOutputs.find(cell);
    if (found == m_digitalOutputs.end())
        return;
    DigitalOutput &output = *found;
    const auto stopBoth = [&output] {
        output.pulseTimer->stop();
        output.delayTimer->stop();
    };
    bool value = false;
    switch (output.mode) {
    case On:
    case Off:
        stopBoth();
        output.active = true;
        value = output.mode == On;
        break;
    case MomentaryOn:
    case MomentaryOff:
        stopBoth();
        if (!output.pending) {
            output.pending = true;
            // Set at each start because Pulse uses the same timer in repeating mode.
            output.pulseTimer->setSingleShot(true);
            output.pulseTimer->start(output.pulseTime * 1000);
            value = output.mode == MomentaryOn;
        } else {
            output.active = true;
            value = output.mode == MomentaryOff;
        }
        break;
    case Pulse:
        // A pulse period below a second would write at every turn of the
        // event loop.
        output.pulseTimer->setInterval(qMax(output.pulseTime, MinimumPulse) * 1000);
        // The first step starts the repeating timer, and the output counts as active from the
        // second switch on.
        if (!output.pending) {
            output.pending = true;
            output.pulseTimer->setSingleShot(false);
            output.pulseTimer->start();
        } else {
            output.active = true;
        }
        // Toggles from the last value sent, so a pulse that follows On begins with false.
        value = !output.value;
        break;
    default:
        value = false;
        break;
    }
    output.value = value;
    // The value and the active flag must be set before this call, which reads the one and clears
    // the other when sending fails. The signal comes last so that listeners see the final flag.
    sendDigitalOutput(cell);
    emit onTarget(this);
}

void IO::sendDigitalOutput(const QUuid &cell)
{
    const auto found = m_digitalOutputs.find(cell);
    const auto cellValue = m_cellValues.find(cell);
    if (found == m_digitalOutputs.end() || cellValue == m_cellValues.end())
        return;
    const bool modbus = isModbus() && m_modbusLink;
    const bool mqtt = isMqtt() && m_mqttClient;
    if (!modbus && !mqtt)
        return;
    const bool value = found->value;
    const IOCommon::Datablock *datablock = IOCommon::findDatablock(found->datablockUuid, m_datablocks);
    if (!datablock)
        return;
    // An output never writes a block the device does not take writes for:
    // under an input-register block lie unrelated holding registers.
    if (!isDatablockWritable(datablock->uuid)) {
        qCWarning(lcIo).noquote() << "@IO" << m_name << "output" << Utils::uuidToText(cell)
                                  << "is in datablock" << Utils::uuidToText(datablock->uuid)
                                  << "which is not written (input registers or writing off); nothing sent";
        found->active = false;
        return;
    }
    // In MQTT, + and # are wildcards for subscriptions; a message can only be published to a
    // concrete topic.
    if (mqtt && (datablock->topic.contains(QLatin1Char('+')) || datablock->topic.contains(QLatin1Char('#')) ||
                 datablock->topic.isEmpty())) {
        qCWarning(lcIo).noquote() << "@IO" << m_name << "output" << Utils::uuidToText(cell) << "topic"
                                  << datablock->topic << "is no topic a message can go to; nothing sent";
        found->active = false;
        return;
    }
    // The cell value must be stored before sending, because writeDatablock builds the registers of
    // the whole block from the stored cell values.
    if (cellValue->format == IOCommon::Bool)
        cellValue->boolValue = value;
    else
        cellValue->intValue = value ? 1 : 0;
    // Slots of the two signals may change the datablocks or outputs. The uuid is therefore copied
    // first, and both block and output are looked up again afterwards.
    const QUuid datablockUuid = datablock->uuid;
    emit cellUpdate(cell);
    emit statusUpdate(this);
    datablock = IOCommon::findDatablock(datablockUuid, m_datablocks);
    const bool sent = datablock && (modbus ? writeDatablock(datablockUuid) : publishOutput(datablock, value));
    const auto again = m_digitalOutputs.find(cell);
    if (!sent && again != m_digitalOutputs.end()) {
        qCWarning(lcIo).noquote() << "@IO" << m_name << "output" << Utils::uuidToText(cell)
                                  << "could not be sent; it does not count as reached";
        again->active = false;
    }
}

bool IO::publishOutput(const IOCommon::Datablock *datablock, bool value)
{
    // The atomic add gives each message its own number even if devices publish from several
    // threads; after 65535 it wraps to 0.
    const quint16 id = nextMessageId.fetch_add(1);
    return m_mqttClient->publish(QMQTT::Message(
        id, datablock->topic, value ? QByteArrayLiteral("1") : QByteArrayLiteral("0"), 0, false, false));
}

void IO::onWriteDropped(QString datablockUuid)
{
    const QUuid uuid = Utils::textToUuid(datablockUuid);
    bool any = false;
    // One write carries the whole block, so a dropped one affects each active output in it.
    // Outputs still on their way to the target are already inactive and need no change.
    for (DigitalOutput &output : m_digitalOutputs) {
        if (output.datablockUuid == uuid && output.active) {
            output.active = false;
            any = true;
        }
    }
    if (any)
        qCWarning(lcIo).noquote() << "@IO" << m_name << "a write of datablock" << datablockUuid
                                  << "was dropped; its outputs do not count as reached";
}
