/*
 * Follows the decoded LTC time for the show timer and keeps the load state that says whether the
 * timer is to use it. The reader's signals arrive in the slots, which update the fields and emit
 * timerChanged or timerValueChanged; the constructor turns those two signals into flags, and
 * statusJson(false) reports the flagged parts and clears them. Load and release called with remote
 * set just send a request; otherwise they change the state, echo the command and tell the timer.
 * The mirror gets its state through statusFromJson.
 */
#include "cues/timecodes.h"

#include "core/utils.h"
#include "cues/ltcreader.h"
#include "cues/timerengine.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QStringList>

#include <cmath>

namespace {
const QString kLoad = QStringLiteral("timecode-load");
const QString kRelease = QStringLiteral("timecode-release");
constexpr int kStoreLoaded = Utils::StoreLoaded;
constexpr int kStoreReleased = Utils::StoreReleased;
// Largest time a status may carry: whole ms a double holds exactly.
constexpr double kLargestTimeMs = 9007199254740992.0;
} // namespace

Timecodes::Timecodes(int clientMode, TimerEngine *timerEngine, QObject *parent)
    : QObject(parent), m_mode(clientMode), m_timer(timerEngine)
{
    m_reader = new LtcReader(m_mode, this);
    // The mirror has a reader too, but none of its signals are connected, so no time, input change
    // or interruption reaches this object there and the two flags below stay false.
    if (m_mode != 0)
        return;
    connect(m_reader->clock(), &CommonClock::timeChanged, this, &Timecodes::onReaderTimeChanged);
    connect(m_reader, &LtcReader::sequenceInterrupted, this, &Timecodes::onSequenceInterrupted);
    connect(m_reader, &LtcReader::inputChanged, this, &Timecodes::onInputChanged);
    connect(m_reader, &LtcReader::activeChanged, this, &Timecodes::onInputChanged);
    connect(m_reader, &LtcReader::log, this, &Timecodes::processLog);
    // Each emission of these two signals, from whichever method, marks its part of the status as
    // due, so a method that emits need not touch the flags itself.
    connect(this, &Timecodes::timerChanged, this, [this] { m_timerChangedFlag = true; });
    connect(this, &Timecodes::timerValueChanged, this, [this] { m_timerValueChangedFlag = true; });
}

// Emits only on a real change, so a text that is to go out with the new state must be assigned
// before the call, as load and release do.
void Timecodes::setStatus(int status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit timerChanged();
}

void Timecodes::load(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(kLoad, QJsonObject());
        return;
    }
    // A repeated load ends here, so it sends no second echo and does not reach the timer.
    if (m_loaded)
        return;
    m_loaded = true;
    m_statusText = QStringLiteral("Timecode Loaded");
    setStatus(kStoreLoaded);
    emit serverRemoteCommand(kLoad, QJsonObject());
    if (m_timer)
        m_timer->setTimecodeLoaded(true);
}

void Timecodes::release(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(kRelease, QJsonObject());
        return;
    }
    if (!m_loaded)
        return;
    m_loaded = false;
    m_statusText = QStringLiteral("Timecode Released");
    setStatus(kStoreReleased);
    emit serverRemoteCommand(kRelease, QJsonObject());
    if (m_timer)
        m_timer->setTimecodeLoaded(false);
}

void Timecodes::onReaderTimeChanged(CommonTime time)
{
    Q_UNUSED(time) // queued: the clock may have moved on since
    const qint64 ms = ticksToMs(m_reader->clock()->time(), m_reader->timeCodeType());
    // Compares with the previous time, so it must run before m_currentTime is overwritten. From
    // 1000 ms, a step to 1250 differs by 250 and keeps the module loaded; 1251 or 749 differs by
    // 251 and releases it.
    if (qAbs(m_currentTime - ms) > JumpReleaseMs)
        release(false);
    if (ms != m_currentTime) {
        m_currentTime = ms;
        emit timerValueChanged();
    }
    // Passed on even when the ms value is unchanged or the module is released. A release caused by
    // a jump has reached the timer before this new time does.
    if (m_timer)
        m_timer->setTimecodeTime(ms);
}

// Serves both inputChanged and activeChanged, so one switch of the input may call it twice; the
// comparison with the stored pair lets only a real difference through.
void Timecodes::onInputChanged()
{
    const bool enabled = m_reader->isReading();
    const QString name = m_reader->inputName();
    if (enabled == m_enabled && name == m_inputName)
        return;
    m_enabled = enabled;
    m_inputName = name;
    emit timerChanged();
}

void Timecodes::onSequenceInterrupted()
{
    release(false);
}

void Timecodes::processCommand(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(data)
    const QStringList parts = command.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    // With KeepEmptyParts the list has at least one entry even for an empty command, so first() is
    // valid.
    if (parts.first() != QLatin1String("timecode") || m_mode != 0)
        return;
    if (command == kLoad)
        load(false);
    else if (command == kRelease)
        release(false);
}

void Timecodes::clear() {}

QJsonObject Timecodes::toJson() const
{
    return QJsonObject();
}

void Timecodes::fromJson(const QJsonObject &json)
{
    Q_UNUSED(json)
}

// A full report leaves both flags set, so the next partial one still carries the pending changes.
// With nothing flagged, a partial report is the empty object.
QJsonObject Timecodes::statusJson(bool full)
{
    QJsonObject status;
    if (full || m_timerChangedFlag) {
        status.insert(QStringLiteral("status"), Utils::storeStateName(m_status));
        status.insert(QStringLiteral("enabled"), m_reader->isReading());
        status.insert(QStringLiteral("status-text"), m_statusText);
        if (!full)
            m_timerChangedFlag = false;
    }
    if (full || m_timerValueChangedFlag) {
        status.insert(QStringLiteral("current-time"), m_currentTime);
        if (!full)
            m_timerValueChangedFlag = false;
    }
    return status;
}

// Each key is optional: one that is missing or has the wrong type leaves its field alone, which is
// what lets partial reports work. A status that changes several fields emits timerChanged once for
// each.
void Timecodes::statusFromJson(const QJsonObject &status)
{
    const QJsonValue state = status.value(QStringLiteral("status"));
    if (state.isString()) {
        const int value = Utils::storeStateFromName(state.toString());
        if (value != m_status) {
            m_status = value;
            emit timerChanged();
        }
    }
    const QJsonValue text = status.value(QStringLiteral("status-text"));
    if (text.isString() && text.toString() != m_statusText) {
        m_statusText = text.toString();
        emit timerChanged();
    }
    const QJsonValue time = status.value(QStringLiteral("current-time"));
    if (time.isDouble()) {
        const double ms = time.toDouble();
        // Tested before the casts below, because converting a double outside the qint64 range is
        // undefined. The cast drops a fraction: 1500.7 becomes 1500, which is no change if the
        // time was already 1500.
        if (!std::isfinite(ms) || std::fabs(ms) > kLargestTimeMs) {
            qCWarning(lcCues) << "Timecodes:"
                              << "status time out of range; ignored";
        } else if (qint64(ms) != m_currentTime) {
            m_currentTime = qint64(ms);
            emit timerChanged();
        }
    }
    const QJsonValue enabled = status.value(QStringLiteral("enabled"));
    if (enabled.isBool() && enabled.toBool() != m_enabled) {
        m_enabled = enabled.toBool();
        emit timerChanged();
    }
}

void Timecodes::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(command, jsonObject);
}

void Timecodes::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}

void Timecodes::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}
