// Construction, setters, command flags and one-off requests of the drive
// link; all of it runs on the device's thread, under m_mutex.
#include "motion/motionmodbus.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonValue>

#include <cmath>
#include <limits>

// One pause for the whole class. setConnectPauseForTests() writes it without any link's mutex, so
// it has to be atomic; a negative value is stored as 0.
std::atomic_int MotionModbus::s_connectPause{1000};

namespace {

// The order is the parameter order in the drive: sendSettings() writes the 13 values as one block
// from 7501, so "maxposition" goes to 7501 and "maxweight" to 7513. Inserting or moving a key
// shifts the values after it to other parameters.
const QStringList &map1SettingsKeys()
{
    static const QStringList keys{"maxposition", "minposition", "maxspeed", "minspeed", "maxaccel",
                                  "minaccel",    "estopdecel",  "premove",  "postmove", "encoderscale",
                                  "loadscale",   "minweight",   "maxweight"};
    return keys;
}

// A device setting as the drive takes it: the number truncated toward zero,
// held to the int32 range; a missing key or a non-number gives 0.
qint32 settingValue(const QJsonObject &settings, const QString &key)
{
    const double value = settings.value(key).toDouble(0.0);
    if (!std::isfinite(value))
        return 0;
    // The range is checked before the conversion, because casting a double outside the int32 range
    // is undefined. A setting of 3e9 comes out as 2147483647, while -2.7 passes on to the
    // truncation and gives -2.
    if (value >= double(std::numeric_limits<qint32>::max()) ||
        value <= double(std::numeric_limits<qint32>::min())) {
        qCWarning(lcDrive) << "@MotionModbus setting" << key << "=" << value
                           << "is outside the drive's range; clamped";
        return value > 0 ? std::numeric_limits<qint32>::max() : std::numeric_limits<qint32>::min();
    }
    return qint32(std::trunc(value));
}

} // namespace

// A period below MinimumPeriod is raised to it, here and in setPeriod(), so m_period never falls
// under that floor.
MotionModbus::MotionModbus(QObject *parent, const QString &ipAddress, int port, int unitId, int period)
    : QThread(parent), m_ipAddress(ipAddress), m_port(port), m_unitId(unitId),
      m_period(qMax(period, MinimumPeriod))
{
    qRegisterMetaType<MotionModbus::StatusData>("MotionModbus::StatusData");
    qCDebug(lcDrive) << "@MotionModbus Create From working thread: " << QThread::currentThreadId();
    // Set before the start is queued, because the queued call checks it: a stopThread() in between
    // clears it and the call then does nothing.
    m_running = true;
    // The thread starts from the owner's event loop, as soon as the code
    // that built the link has returned: by then the owner has connected the
    // signals, and nothing the thread reports at once (the first offline
    // report, the first log lines) is emitted to nobody. A stop or the
    // destruction before that start is kept: the thread then never starts.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_running)
                start(QThread::HighPriority);
        },
        Qt::QueuedConnection);
}

// The flag is cleared before wake(), so that a woken thread finds it already false. The mutex is
// taken after wait(), since holding it while waiting would block a thread that still needs it to
// finish. Requests left in the queue are discarded unsent.
MotionModbus::~MotionModbus()
{
    m_running = false;
    wake();
    wait();
    PriorityMutexLocker locker(&m_mutex);
    m_queue.clear();
}

void MotionModbus::setConnectPauseForTests(int ms)
{
    s_connectPause = qMax(ms, 0);
}

void MotionModbus::setPeriod(int ms)
{
    PriorityMutexLocker locker(&m_mutex);
    m_period = qMax(ms, MinimumPeriod);
}

int MotionModbus::period() const
{
    PriorityMutexLocker locker(&m_mutex);
    return m_period;
}

void MotionModbus::setHost(const QString &ipAddress, int port)
{
    {
        PriorityMutexLocker locker(&m_mutex);
        // Setting the address already in use returns here and does not disturb the connection.
        if (ipAddress == m_ipAddress && port == m_port)
            return;
        // Address, port and the reconnect request change under one lock, so the new address is
        // never seen under the mutex together with the old port.
        m_ipAddress = ipAddress;
        m_port = port;
        m_reconnectRequested = true;
    }
    wake();
}

QString MotionModbus::ipAddress() const
{
    PriorityMutexLocker locker(&m_mutex);
    return m_ipAddress;
}

int MotionModbus::port() const
{
    PriorityMutexLocker locker(&m_mutex);
    return m_port;
}

int MotionModbus::unitId() const
{
    PriorityMutexLocker locker(&m_mutex);
    return m_unitId;
}

MotionModbus::RegisterMap MotionModbus::registerMap() const
{
    PriorityMutexLocker locker(&m_mutex);
    return m_registerMap;
}

// Only asks the thread to end and returns at once; the destructor is what waits for it.
void MotionModbus::stopThread()
{
    m_running = false;
    wake();
}

void MotionModbus::setSimulated(bool simulated)
{
    // The names are collected under the lock but logged after it is released, because logToNet()
    // takes the mutex itself through linkName() and emits a signal to receivers that may call back
    // into the link.
    QStringList dropped;
    {
        PriorityMutexLocker locker(&m_mutex);
        // A repeated call with the same value ends here, so the hand-over stop is requested once
        // per change to simulation. Leaving simulation only clears the flag and wakes the thread.
        if (m_simulated == simulated)
            return;
        m_simulated = simulated;
        if (simulated) {
            // From now on the device's stops reach only its simulator, so a
            // connected drive is stopped before the link goes idle, and a
            // motion command still waiting must never go out later. The
            // stop stays pending for the first cycle after the simulation.
            dropped = dropCommandFlagsLocked();
            m_command.pending = true;
            m_handOverStop = true;
        }
    }
    for (const QString &name : qAsConst(dropped))
        logToNet(QStringLiteral("Command dropped: ") + name);
    wake();
}

bool MotionModbus::isSimulated() const
{
    PriorityMutexLocker locker(&m_mutex);
    return m_simulated;
}

bool MotionModbus::isConnected() const
{
    PriorityMutexLocker locker(&m_mutex);
    return m_connected;
}

MotionModbus::StatusData MotionModbus::status() const
{
    PriorityMutexLocker locker(&m_mutex);
    return m_status;
}

// On false, out is left untouched, so the caller must check the result before using it.
bool MotionModbus::currentStatus(StatusData &out) const
{
    PriorityMutexLocker locker(&m_mutex);
    if (!m_connected || !m_statusCurrent)
        return false;
    out = m_status;
    return true;
}

// Does not look at the connection: after a loss of the link it can still give the last record,
// where currentStatus() gives none.
bool MotionModbus::lastReceivedStatus(StatusData &out) const
{
    PriorityMutexLocker locker(&m_mutex);
    if (!m_statusReceived)
        return false;
    out = m_status;
    return true;
}

MotionModbus::Command MotionModbus::command() const
{
    PriorityMutexLocker locker(&m_mutex);
    return m_command;
}

bool MotionModbus::isMoveFlagSet() const
{
    PriorityMutexLocker locker(&m_mutex);
    return m_command.move;
}

// There is one command slot, not a queue: a second move requested before the first is taken
// replaces its operands. Operands and flags change under one lock, so a half-written move cannot
// be read under the mutex.
void MotionModbus::requestMove(qint32 position, qint32 speed, qint32 acceleration, qint32 deceleration)
{
    PriorityMutexLocker locker(&m_mutex);
    m_command.position = position;
    m_command.speed = speed;
    m_command.acceleration = acceleration;
    m_command.deceleration = deceleration;
    // A controlled stop still waiting is overtaken: its deceleration operand
    // now holds the move's and must not turn a later stop into a slow one.
    m_command.controlledStop = false;
    m_command.move = true;
    m_command.pending = true;
}

void MotionModbus::requestTimedMove(qint32 position, qint32 speed, qint32 acceleration, qint32 deceleration,
                                    qint32 offsetMs, bool restartTimeBase)
{
    PriorityMutexLocker locker(&m_mutex);
    m_command.position = position;
    m_command.speed = speed;
    m_command.acceleration = acceleration;
    m_command.deceleration = deceleration;
    m_command.timedMoveOffset = offsetMs;
    // Only ever set here, not assigned from the argument: a restart asked for by a timed move
    // still waiting survives a second timed move that comes without one.
    if (restartTimeBase)
        m_command.restartTimeBase = true;
    m_command.controlledStop = false; // overtaken, as by requestMove
    m_command.timedMove = true;
    m_command.pending = true;
}

// The caller holds m_mutex. The operands and the pending flag stay as they are, so callers that
// need a stop sent set pending again themselves.
void MotionModbus::clearCommandFlagsLocked()
{
    m_command.move = false;
    m_command.timedMove = false;
    m_command.reference = false;
    m_command.reset = false;
    m_command.bypassSoftLimits = false;
    m_command.enableSoftLimits = false;
}

QStringList MotionModbus::dropCommandFlagsLocked()
{
    // The names are gathered before the flags are cleared, since c refers to the live command. A
    // waiting move and reset give "move" and "reset".
    QStringList names;
    const Command &c = m_command;
    const QVector<QPair<bool, const char *>> flags{{c.timedMove, "timed move"},
                                                   {c.move, "move"},
                                                   {c.reference, "reference"},
                                                   {c.reset, "reset"},
                                                   {c.bypassSoftLimits, "bypass soft limits"},
                                                   {c.enableSoftLimits, "enable soft limits"}};
    for (const auto &flag : flags) {
        if (flag.first)
            names << QString::fromLatin1(flag.second);
    }
    clearCommandFlagsLocked();
    return names;
}

// A quick stop has no flag of its own: the waiting commands are dropped and pending alone is set.
void MotionModbus::requestQuickStop()
{
    PriorityMutexLocker locker(&m_mutex);
    clearCommandFlagsLocked();
    m_command.pending = true;
}

void MotionModbus::requestControlledStop(qint32 deceleration)
{
    PriorityMutexLocker locker(&m_mutex);
    clearCommandFlagsLocked();
    // Moves use this same operand. Overwriting it does no harm here because the waiting moves were
    // dropped just before, under the same lock.
    m_command.deceleration = deceleration;
    m_command.controlledStop = true;
    m_command.pending = true;
}

bool MotionModbus::requestReference(qint32 position)
{
    PriorityMutexLocker locker(&m_mutex);
    // While a move is flagged the request is refused and nothing is stored, so the caller has to
    // ask again later. The reset and the two soft-limit requests follow the same rule.
    if (m_command.move)
        return false;
    // Kept apart from the move's position operand, so a reference never changes a move's target.
    m_command.referencePosition = position;
    m_command.reference = true;
    m_command.pending = true;
    return true;
}

bool MotionModbus::requestReset()
{
    PriorityMutexLocker locker(&m_mutex);
    if (m_command.move)
        return false;
    m_command.reset = true;
    m_command.pending = true;
    return true;
}

bool MotionModbus::requestBypassSoftLimits()
{
    PriorityMutexLocker locker(&m_mutex);
    if (m_command.move)
        return false;
    m_command.bypassSoftLimits = true;
    m_command.pending = true;
    return true;
}

bool MotionModbus::requestEnableSoftLimits()
{
    PriorityMutexLocker locker(&m_mutex);
    if (m_command.move)
        return false;
    m_command.enableSoftLimits = true;
    m_command.pending = true;
    return true;
}

// The write part stays unset; requestName() recognises a pure read by its empty writeValues, and a
// pure write by a read count of 0.
MotionModbus::Request MotionModbus::readRequestLocked(quint16 start, quint16 count, RegisterMap map) const
{
    Request request;
    request.readStart = start;
    request.readCount = count;
    request.registerMap = quint8(map);
    return request;
}

MotionModbus::Request MotionModbus::writeRequestLocked(quint16 start, const QVector<qint32> &values,
                                                       RegisterMap map) const
{
    Request request;
    request.writeStart = start;
    request.writeValues = values;
    request.registerMap = quint8(map);
    return request;
}

// Joins a write and the status read of the current map in one request, so the answer to a command
// also brings a status. With empty values it is a plain status read. The caller holds m_mutex,
// which keeps the map from changing while its layout is used.
MotionModbus::Request MotionModbus::statusRequestLocked(quint16 writeStart,
                                                        const QVector<qint32> &values) const
{
    const MapLayout &layout = layoutOf(m_registerMap);
    Request request = readRequestLocked(layout.statusStart, layout.statusCount, m_registerMap);
    request.writeStart = writeStart;
    request.writeValues = values;
    return request;
}

void MotionModbus::receiveSettings()
{
    PriorityMutexLocker locker(&m_mutex);
    // With the first map the settings lie in two places, 7501 to 7513 and the load tare at 1821,
    // so two reads are needed. The second map has them in one run, 1817 to 1853. Without a known
    // map nothing is queued.
    if (m_registerMap == Map1) {
        m_queue.append(readRequestLocked(7501, 13, Map1));
        m_queue.append(readRequestLocked(1821, 1, Map1));
    } else if (m_registerMap == Map2) {
        m_queue.append(readRequestLocked(1817, 37, Map2));
    }
}

void MotionModbus::sendSettings(const QJsonObject &settings)
{
    // Held for the whole sequence, so that no request from another thread gets between these
    // writes and the map cannot change halfway. With no map known the settings are dropped, not
    // kept for later.
    PriorityMutexLocker locker(&m_mutex);
    const qint32 libraryId = settingValue(settings, QStringLiteral("library-id"));
    if (m_registerMap == Map1) {
        QVector<qint32> block;
        for (const QString &key : map1SettingsKeys())
            block.append(settingValue(settings, key));
        m_queue.append(writeRequestLocked(7501, block, Map1));
        m_queue.append(writeRequestLocked(1821, {settingValue(settings, QStringLiteral("loadtare"))}, Map1));
        m_queue.append(writeRequestLocked(1912, {libraryId}, Map1));
    } else if (m_registerMap == Map2) {
        // The order differs from the first map's list and again decides which parameter a value
        // reaches: "loadtare" goes to 1817 and "maxweight" to 1829.
        static const QStringList head{"loadtare",  "deadmandecel", "errordecel", "maxspeed", "minspeed",
                                      "maxaccel",  "minaccel",     "estopdecel", "premove",  "postmove",
                                      "loadscale", "minweight",    "maxweight"};
        QVector<qint32> block;
        for (const QString &key : head)
            block.append(settingValue(settings, key)); // 1817..1829
        block.append(0);                               // 1830
        block.append(1);                               // 1831
        // A block write cannot skip parameters, so these 18 zeros fill the gap. One more or fewer
        // would move the position limits, which must land on 1851 and 1852, to the wrong
        // parameters.
        for (int i = 1832; i <= 1849; ++i)
            block.append(0);
        block.append(1); // 1850
        block.append(settingValue(settings, QStringLiteral("maxposition")));
        block.append(settingValue(settings, QStringLiteral("minposition")));
        block.append(settingValue(settings, QStringLiteral("encoderscale")));
        block.append(0); // 1854
        // The block has 38 values, 1817 to 1854: 13 from the list, 2 fixed, 18 zeros, 1 fixed, 3
        // settings and a last zero.
        m_queue.append(writeRequestLocked(1817, block, Map2));
        // Has to come after the block, which writes 0 to this same parameter and would otherwise
        // overwrite the 1000.
        m_queue.append(writeRequestLocked(1830, {1000}, Map2));
        // Queued behind the writes, to read back what the drive now holds; it ends at 1853, one
        // short of the written block.
        m_queue.append(readRequestLocked(1817, 37, Map2));
        m_queue.append(writeRequestLocked(1912, {libraryId}, Map2));
    }
}

void MotionModbus::receiveInternalDiagnostics()
{
    PriorityMutexLocker locker(&m_mutex);
    if (m_registerMap == Map2)
        m_queue.append(readRequestLocked(3003, 15, Map2));
}

void MotionModbus::receiveAPC()
{
    PriorityMutexLocker locker(&m_mutex);
    if (m_registerMap == NoMap) {
        // No map yet: the machine parameter's number is unknown, so nothing is read.
        qCDebug(lcDrive) << "@MotionModbus APC read before a register map is known; ignored";
        return;
    }
    const RegisterMap map = m_registerMap;
    m_queue.append(readRequestLocked(1912, 1, map));
    // The only one of the four parameters whose number depends on the map. They are not adjacent,
    // so each gets its own read.
    m_queue.append(readRequestLocked(map == Map1 ? 7306 : 1914, 1, map));
    m_queue.append(readRequestLocked(1915, 1, map));
    m_queue.append(readRequestLocked(1919, 1, map));
}

// For example, parameter 16385 would give 16384, whose low 14 bits are 0, the same as for
// parameter 1. The check also makes the later casts to quint16 lossless.
bool MotionModbus::validParameter(int parameter)
{
    // 32-bit addressing keeps (parameter - 1) in 14 bits; a larger number
    // would alias another parameter.
    if (parameter >= 1 && parameter <= MaxParameter)
        return true;
    qCWarning(lcDrive) << "@MotionModbus parameter" << parameter << "is outside 1 to" << MaxParameter
                       << "; ignored";
    return false;
}

void MotionModbus::receiveParameter(int parameter)
{
    if (!validParameter(parameter))
        return;
    PriorityMutexLocker locker(&m_mutex);
    // NoMap marks a read asked for by number: a single read of 1912 is then named "parameter" by
    // requestName(), where the same read with a map is named "APC".
    m_queue.append(readRequestLocked(quint16(parameter), 1, NoMap));
}

void MotionModbus::sendParameter(int parameter, int value)
{
    if (!validParameter(parameter))
        return;
    {
        PriorityMutexLocker locker(&m_mutex);
        m_queue.append(writeRequestLocked(quint16(parameter), {qint32(value)}, NoMap));
    }
    // Reads the value back after the write, so the drive's own value is reported and not the one
    // sent. It is called outside the block above because it takes the mutex itself.
    receiveParameter(parameter);
}

QString MotionModbus::linkName() const
{
    PriorityMutexLocker locker(&m_mutex);
    return linkNameLocked();
}

void MotionModbus::logToNet(const QString &data)
{
    emit log(linkName(), QStringLiteral("KX-NET"), data);
}

void MotionModbus::logFromNet(const QString &data)
{
    emit log(QStringLiteral("KX-NET"), linkName(), data);
}

// A request carries no kind, so it is worked out from the parameter numbers and the map. A new
// sort of request needs its own branch here, or it falls through to "APC" or "parameter".
QString MotionModbus::requestName(const Request &request)
{
    auto reads = [&request](quint16 start, quint16 count) {
        return request.readStart == start && request.readCount == count;
    };
    // 0 stands for no write; parameters start at 1, so it matches none of the ranges below.
    const quint16 write = request.writeValues.isEmpty() ? 0 : request.writeStart;
    QString kind;
    // The order of the tests matters: a request that writes 7204 and also reads 2025 x12 is named
    // a status poll, not a command.
    if (reads(2025, 12) || reads(2030, 7))
        kind = QStringLiteral("status poll");
    else if (write >= 7204 && write <= 7209)
        kind = QStringLiteral("command");
    else if (write >= 2021 && write <= 2026 && request.registerMap == Map2)
        kind = QStringLiteral("command");
    else if (reads(7501, 13) || reads(1821, 1) || reads(1817, 37) || write == 7501 || write == 1821 ||
             write == 1817 || write == 1830 || (write == 1912 && request.registerMap != NoMap))
        kind = QStringLiteral("settings");
    else if (reads(3003, 15))
        kind = QStringLiteral("internal diagnostics");
    else if (request.registerMap != NoMap && request.readCount == 1)
        kind = QStringLiteral("APC");
    else
        kind = QStringLiteral("parameter");

    // Both halves are listed, the write first, as in "settings (write 1821 x1)".
    QStringList parts;
    if (!request.writeValues.isEmpty())
        parts << QStringLiteral("write %1 x%2").arg(request.writeStart).arg(request.writeValues.size());
    if (request.readCount > 0)
        parts << QStringLiteral("read %1 x%2").arg(request.readStart).arg(request.readCount);
    return kind + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}
