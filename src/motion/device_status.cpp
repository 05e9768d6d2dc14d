// Drive status of a device and the switch between drive link and simulator.
//
// The status slots run on the device's thread and receive each record as a
// copy (queued from the drive link thread, and from the engine thread or the
// device's own thread for the simulator), so a record is always read whole.

#include "motion/device.h"

#include "core/utils.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QHash>

namespace {

const QString DeviceStatusKxNet = QStringLiteral("KX-NET");

constexpr qint32 AllOnes = qint32(0xFFFFFFFF);
constexpr quint32 SimulationBit = 0x80000000u;
constexpr quint32 ErrorAlarms = 0xFFE3FFEFu; // every alarm but 4, 18, 19 and 20
constexpr quint32 MotionBits = 0xFF00u;      // any of them makes a device Active

// Words of the alarm bits 0-30; null where a bit has none.
const char *const AlarmWords[31] = {"INHIBIT UP",      "INHIBIT DOWN", "ABORT",          "BRAKE FUSE FAULT",
                                    "DMH (FASTSTOP2)", nullptr,        "POSITION ERROR", "BRAKE SENSE FAULT",
                                    "X GROOVE",        nullptr,        "OVERLOAD",       "UNDERLOAD",
                                    "HARD UP",         "HARD DOWN",    "ULT UP",         "ULT DOWN",
                                    "ESTOP",           "FASTSTOP1",    "DISABLED",       "LOCAL CONTROL",
                                    "REMOTE CONTROL",  "NO COMMS",     "TRIPPED",        "RESETTING",
                                    "PCB WATCHDOG",    "OVERSPEED",    "UNDERSPEED",     "POWER OFF",
                                    "ENCODER FAULT",   "EXT TRIP",     "DIGILOCK"};

// State bits in the order of the text.
struct StateWord
{
    int bit;
    const char *word;
};
const StateWord StateWords[] = {{8, "MOVING UP"}, {9, "MOVING DOWN"}, {10, "ACCEL"},
                                {11, "CRUISING"}, {12, "DECEL"},      {13, "BRAKING"},
                                {0, "SOFT UP"},   {1, "SOFT DOWN"},   {2, "LIMITS BYPASSED"}};

QString deviceStatusNum(double value)
{
    return QString::number(value, 'f', 0);
}

} // namespace

QString Device::statusText(qint32 alarmWord, qint32 stateWord, bool simulator)
{
    // A moving drive or simulator changes its words many times a second,
    // among few combinations: their texts are kept per thread (shared
    // strings, no lock), at most StatusTextCacheSize of them.
    constexpr int StatusTextCacheSize = 256;
    quint32 stateBits = 0;
    for (const StateWord &s : StateWords)
        stateBits |= 1u << s.bit;
    if (simulator)
        stateBits |= SimulationBit;
    const quint32 alarm = quint32(alarmWord) & 0x7FFFFFFFu;
    const quint32 state = quint32(stateWord) & stateBits;
    const quint64 key = (quint64(alarm) << 33) | (quint64(state) << 1) | (simulator ? 1u : 0u);
    thread_local QHash<quint64, QString> cache;
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found.value();
    if (cache.size() >= StatusTextCacheSize)
        cache.clear();
    QString text;
    for (int bit = 0; bit < 31; ++bit) {
        if ((alarm & (1u << bit)) && AlarmWords[bit])
            text += QLatin1String(AlarmWords[bit]) + QLatin1String(" | ");
    }
    for (const StateWord &s : StateWords) {
        if (state & (1u << s.bit))
            text += QLatin1String(s.word) + QLatin1String(" | ");
    }
    if (simulator && (state & SimulationBit))
        text += QLatin1String("SIMULATION | ");
    if (text.size() > 3)
        text.chop(3);
    if (text.isEmpty())
        text = QStringLiteral("OK");
    cache.insert(key, text);
    return text;
}

int Device::driveLevel(qint32 alarmWord, qint32 stateWord)
{
    const quint32 alarm = quint32(alarmWord);
    const quint32 state = quint32(stateWord);
    if (alarm & ErrorAlarms)
        return Utils::StatusError;
    if (state & MotionBits)
        return Utils::StatusActive;
    if (alarm)
        return Utils::StatusWarning; // only bits 4, 18, 19 and 20 are left
    if (state)
        return Utils::StatusInfo;
    return Utils::StatusOK;
}

void Device::logFromNet(const QString &data)
{
    emit log(DeviceStatusKxNet, deviceName(), data);
}

void Device::endUniversalMotion()
{
    if (m_clientMode)
        return;
    PriorityMutexLocker locker(&m_motionMutex);
    m_universalActive = false;
}

void Device::dropDelayedMove()
{
    if (m_clientMode)
        return;
    bool dropped = false;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        dropped = m_moveDelay > 0;
        m_moveDelay = 0;
    }
    if (dropped)
        qCWarning(lcMotion) << "Device:" << m_name << "drops its delayed move: the drive reports" << m_info;
}

void Device::logStatusChange()
{
    const QString values =
        QStringLiteral("[%1u %2u/s] (%3)").arg(deviceStatusNum(m_position), deviceStatusNum(m_speed), m_info);
    switch (m_status) {
    case Utils::StatusOK:
        logFromNet(QStringLiteral("Is at Rest: ") + values);
        break;
    case Utils::StatusError:
        logFromNet(QStringLiteral("Error Activated: [%1u %2u/s] (%3)")
                       .arg(deviceStatusNum(m_position), 7)
                       .arg(deviceStatusNum(m_speed), 5)
                       .arg(m_info));
        break;
    case Utils::StatusWarning:
        logFromNet(QStringLiteral("Warning Activated: ") + values);
        break;
    case Utils::StatusOffline:
        logFromNet(QStringLiteral("Is Offline"));
        break;
    case Utils::StatusActive:
        logFromNet(QStringLiteral("Is Active: ") + values);
        break;
    default: // Info: no line
        break;
    }
}

void Device::modbusStatusUpdated(const MotionModbus::StatusData &current)
{
    if (m_clientMode || isSimulated())
        return;
    bool changed = false;

    if (double(current.position) != m_position) {
        m_rawPosition = current.position;
        m_position = current.position;
        if (!isUniversalActive() && checkOnTarget())
            emit onTarget(this);
        emit positionChanged(this);
        changed = true;
    }
    if (current.speed != m_rawSpeed) {
        m_rawSpeed = current.speed;
        m_speed = current.speed;
        changed = true;
    }
    if (current.version != m_rawVersion) {
        m_rawVersion = current.version;
        m_version = current.version;
        changed = true;
    }
    if (current.load != m_rawLoad) {
        m_rawLoad = current.load;
        m_weight = current.load;
        emit loadChanged(this);
        changed = true;
    }
    // A record from the drive while the device is Offline always sets the
    // level again: a reachable drive must not stay Offline because its words
    // happen to equal the last ones stored.
    if (current.alarmWord != m_alarmWord || current.stateWord != m_stateWord ||
        m_status == Utils::StatusOffline) {
        const int previous = m_status;
        m_alarmWord = current.alarmWord;
        m_stateWord = current.stateWord;
        m_info = statusText(m_alarmWord, m_stateWord, false);
        m_status = driveLevel(m_alarmWord, m_stateWord);
        if (m_status == Utils::StatusError || m_status == Utils::StatusWarning) {
            endUniversalMotion();
            if (m_status == Utils::StatusError)
                dropDelayedMove();
            emit error(this);
        }
        if (m_status == Utils::StatusOK && previous == Utils::StatusActive) {
            if (m_link)
                m_link->receiveInternalDiagnostics();
        } else if (previous == Utils::StatusOffline) {
            // Back in touch with the drive: read its APC values and diagnostics.
            receiveApc(false);
        }
        emit statusAlarmsUpdate(this);
        logStatusChange();
        changed = true;
    }
    if (changed)
        emit statusUpdate(this);
}

void Device::simulationStatusUpdated(const MotionControl::Current &currentStatus)
{
    if (m_clientMode || !isSimulated())
        return;
    const qint32 word = qint32(quint32(currentStatus.status) | SimulationBit);
    bool changed = false;

    if (currentStatus.position != m_position) {
        m_position = currentStatus.position;
        if (!isUniversalActive() && checkOnTarget())
            emit onTarget(this);
        emit positionChanged(this);
        changed = true;
    }
    if (currentStatus.speed != m_speed) {
        m_speed = currentStatus.speed;
        changed = true;
    }
    if (currentStatus.accel != m_accel) {
        m_accel = currentStatus.accel;
        changed = true;
    }
    if (m_weight != 0) {
        m_weight = 0;
        emit loadChanged(this);
        changed = true;
    }
    if (m_alarmWord == 0 && word == m_stateWord) {
        m_rawLoad = 0;
        if (changed)
            emit statusUpdate(this);
        return;
    }
    m_stateWord = word;
    m_alarmWord = 0;
    m_info = statusText(0, word, true);
    m_status = (quint32(word) & MotionBits) ? Utils::StatusActive : Utils::StatusInfo;
    emit statusAlarmsUpdate(this);
    logStatusChange();
    m_rawLoad = 0;
    emit statusUpdate(this);
}

void Device::simulatorPublished(const MotionControl::Current &current)
{
    if (m_simulatorMailbox.put(current))
        QMetaObject::invokeMethod(this, &Device::deliverSimulatorStatus, Qt::QueuedConnection);
}

void Device::deliverSimulatorStatus()
{
    MotionControl::Current record;
    if (m_simulatorMailbox.collect(m_motionMutex, record))
        simulationStatusUpdated(record);
}

void Device::deviceIsOffline()
{
    if (m_clientMode || isSimulated())
        return;
    if (m_status == Utils::StatusOffline && m_alarmWord == AllOnes && m_stateWord == AllOnes)
        return;
    m_alarmWord = m_stateWord = AllOnes;
    m_info = QStringLiteral("OFFLINE");
    m_status = Utils::StatusOffline;
    emit statusUpdate(this);
    endUniversalMotion();
    dropDelayedMove();
    emit error(this);
    logStatusChange();
}

void Device::updateSimulator()
{
    if (!m_clientMode)
        applySimulationMode();
}

void Device::applySimulationMode()
{
    if (m_clientMode)
        return;
    sendSimulatorSettings();
    const bool simulated = m_simulation;

    bool switched = false;
    {
        PriorityMutexLocker locker(&m_motionMutex);
        if (simulated != m_appliedSimulation) {
            m_appliedSimulation = simulated;
            switched = true;
            // A motion aimed at one side must not carry over to the other:
            // a delayed move, a streamed hold or a universal-time motion
            // ends with the switch, and a simulator left behind stops.
            endMotionLocked();
            if (!simulated && m_simulator)
                m_simulator->quickStop();
        }
    }
    MotionModbus::StatusData received;
    if (switched && simulated && m_link && m_link->lastReceivedStatus(received)) {
        // The simulator continues from the last position the drive reported;
        // with none, it stays at its own stored resting position.
        reference(received.position, false);
    }

    if (m_link) {
        m_link->setSimulated(simulated);
        // Only a status the drive actually sent on this connection counts: a
        // drive that accepted the connection but has not answered yet is
        // still Offline, not "OK at position 0".
        MotionModbus::StatusData current;
        if (m_link->currentStatus(current))
            modbusStatusUpdated(current);
        else
            deviceIsOffline();
    }
    if (m_simulator && simulated) {
        MotionControl::Current current;
        {
            PriorityMutexLocker locker(&m_motionMutex);
            current = m_simulator->current();
        }
        simulationStatusUpdated(current);
    }
}

void Device::sendSimulatorSettings()
{
    if (m_clientMode)
        return;
    PriorityMutexLocker locker(&m_motionMutex);
    if (!m_simulator)
        return;
    m_simulator->setMoveDelays(number(PreMove), number(PostMove));
    m_simulator->setLimits(number(MinPosition), number(MaxPosition), number(MinSpeed), number(MaxSpeed),
                           number(MinAccel), number(MaxAccel), number(DeadmanDecel), number(EstopDecel));
}
