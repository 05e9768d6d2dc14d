// The link thread: run loop, connection attempts, the per-cycle command and
// status poll, sending the queue and decoding the replies.
#include "motion/motionmodbus.h"

#include "core/realtimescheduling.h"
#include "platform/logcategories.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QJsonValue>
#include <QTcpSocket>

#include <algorithm>

namespace {

constexpr qint64 OneDay = 86400000; // ms; a timed-move time base older than this restarts
constexpr qint32 Watchdog = 500;    // written to C+5 every cycle

// Command words go to the register four above the start of the command block, so 7204 + 4 = 7208
// with map 1 and 2021 + 4 = 2025 with map 2. The watchdog value takes the register after it.
constexpr qint32 WordMove = 10;
constexpr qint32 WordStop = 11;
constexpr qint32 WordTimedMoveStart = 20;
constexpr qint32 WordTimedMove = 21;
constexpr qint32 WordReference = 50;
constexpr qint32 WordSoftLimits = 51;
constexpr qint32 WordReset = 52;

} // namespace

// Turns a register map into its start addresses and reply indexes, so the callers need no branches
// of their own. An index counts from statusStart: the map 1 version at index 11 is register 2025 +
// 11 = 2036, and the map 2 version at index 6 is 2030 + 6 = 2036. NoMap gives an all-zero layout,
// which addresses no real block; the cycle code runs only once connectPass() has chosen a map.
const MotionModbus::MapLayout &MotionModbus::layoutOf(RegisterMap map)
{
    static const MapLayout none{0, 0, 0, 0, 0, 0, 0, 0, 0};
    static const MapLayout map1{2025, 12, 7204, 0, 1, 5, 3, 4, 11};
    static const MapLayout map2{2030, 7, 2021, 0, 1, 5, 3, 4, 6};
    switch (map) {
    case Map1:
        return map1;
    case Map2:
        return map2;
    case NoMap:
        break;
    }
    return none;
}

void MotionModbus::pause(int ms)
{
    m_pause.pause(ms, m_running);
}

void MotionModbus::wake()
{
    m_pause.wake();
}

// Body of the link thread. The socket is built here, not in the constructor, so that it belongs to
// this thread; m_socket points at a local and is valid only until this method returns.
void MotionModbus::run()
{
    qCDebug(lcDrive) << "@MotionModbus Run From working thread: " << QThread::currentThreadId()
                     << " IP: " << ipAddress();
    RealtimeScheduling::applyToCurrentThread(RealtimeScheduling::DriveLink);
    QTcpSocket socket;
    m_socket = &socket;

    while (m_running)
        runPass();

    if (socket.state() != QAbstractSocket::UnconnectedState) {
        qCDebug(lcDrive) << "@MotionModbus Disconnecting -> IP: " << ipAddress();
        // Cuts the socket's signal connections first, so that the abort below triggers no slots
        // while the thread is ending.
        socket.disconnect();
        socket.abort();
    }
    qCDebug(lcDrive) << "@MotionModbus Bye -> IP: " << ipAddress();
    m_socket = nullptr;
}

// One turn of the loop, which takes one of three courses: idle while simulated, attempt a
// connection while there is none, or run a command-and-poll cycle. Shared fields are copied under
// the mutex and the lock is released before any network call or pause, because those can last from
// milliseconds to seconds and the device's thread needs the same mutex.
void MotionModbus::runPass()
{
    bool reconnect = false;
    int period = MinimumPeriod;
    {
        PriorityMutexLocker locker(&m_mutex);
        if (m_simulated) {
            // The flag is taken and cleared in one locked step, so one switch to simulation sends
            // at most one stop. If the socket is not connected by then, the stop is simply not
            // sent.
            const bool handOver = m_handOverStop;
            m_handOverStop = false;
            locker.unlock();
            if (handOver && m_socket->state() == QAbstractSocket::ConnectedState)
                sendHandOverStop();
            pause(SimulatedPause);
            // Returning here keeps queueCycle() and processRequests() from running, which is why
            // queued requests and the pending flag survive the simulation.
            return;
        }
        reconnect = m_reconnectRequested;
        period = m_period;
    }

    if (m_socket->state() == QAbstractSocket::ConnectedState && reconnect) {
        emit deviceIsOffline();
        logToNet(QStringLiteral("Disconnecting from guest"));
        m_socket->disconnect();
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(WriteWait);
        // Whatever the outcome of the orderly close, the socket is unconnected after this. The
        // check below therefore goes straight to connectPass(), which reads the new address.
        m_socket->abort();
        PriorityMutexLocker locker(&m_mutex);
        m_reconnectRequested = false;
        m_connected = false;
        m_statusCurrent = false;
    }

    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        connectPass();
        return;
    }

    int unitId = 0;
    int port = 0;
    {
        PriorityMutexLocker locker(&m_mutex);
        unitId = m_unitId;
        port = m_port;
    }
    // The announced pair starts as unit 1, port 502, so a first connection on map 1 emits nothing,
    // while one on map 2 (unit 0, port 503) does. Comparing here, after the connection check,
    // means that attempts which fail are never announced.
    if (unitId != m_announcedUnitId || port != m_announcedPort) {
        m_announcedUnitId = unitId;
        m_announcedPort = port;
        emit connectionChanged(uint(unitId), uint(port));
    }

    queueCycle();
    // False means that an exchange failed and the rest of the cycle was thrown away. The status
    // record then stops being current, so the next good reply is signalled even if its values are
    // unchanged.
    const bool ok = processRequests();
    if (!ok) {
        PriorityMutexLocker locker(&m_mutex);
        m_statusCurrent = false;
    }
    pause(period);
    // Only a change from online to offline is signalled, so a drive that fails cycle after cycle
    // is reported once. A good cycle sets the flag again without a signal.
    if (ok != m_online) {
        m_online = ok;
        if (!ok)
            emit deviceIsOffline();
    }
}

// Makes one connection attempt with the map that was not used last, then pauses whether it
// succeeded or not. No command is sent from here: the next pass finds the socket connected and
// starts its cycle with the stop prepared below.
void MotionModbus::connectPass()
{
    QString address;
    int port = 0;
    {
        PriorityMutexLocker locker(&m_mutex);
        const bool wasConnected = m_connected;
        m_connected = false;
        m_statusCurrent = false;
        locker.unlock();
        if (wasConnected)
            logFromNet(QStringLiteral("Disconnected from host"));
    }
    // Chooses the log text by how the previous attempt ended, since the result of the present one
    // is not known yet.
    if (m_lastConnectError == QAbstractSocket::SocketTimeoutError)
        logFromNet(QStringLiteral("Cannot find IP address"));
    else
        logToNet(QStringLiteral("Attempting to establish a connection"));

    {
        // Attempts alternate between the two maps, starting with map 1 on 502.
        PriorityMutexLocker locker(&m_mutex);
        // Map, unit id and port change together under the lock, so no reader sees a mixed set.
        // From NoMap the sequence of ports is 502, 503, 502 and so on; a link lost on 502 is
        // therefore tried on 503 first.
        if (m_registerMap == Map1) {
            m_registerMap = Map2;
            m_unitId = 0;
            m_port = 503;
        } else {
            m_registerMap = Map1;
            m_unitId = 1;
            m_port = 502;
        }
        address = m_ipAddress;
        port = m_port;
    }

    m_socket->abort();
    // Bytes left over from the old connection would otherwise be taken as the beginning of the
    // first reply on the new one.
    m_stream.clear();
    // Unbuffered: a frame goes to the descriptor at once and a reply is read
    // from it, without the socket's own buffers, notifiers and extra polls.
    m_socket->connectToHost(address, quint16(port), QIODevice::ReadWrite | QIODevice::Unbuffered,
                            QAbstractSocket::AnyIPProtocol);
    m_socket->waitForConnected(ConnectWait);

    // Only an established connection counts; an attempt still under way
    // after the wait is abandoned, so that nothing is sent on it.
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_lastConnectError = QAbstractSocket::UnknownSocketError;
        QStringList dropped;
        {
            // A new connection starts with a stop: a motion command that was
            // waiting while the drive could not be reached is stale.
            PriorityMutexLocker locker(&m_mutex);
            m_connected = true;
            m_statusCurrent = false; // no reply on this connection yet
            m_reconnectRequested = false;
            // Clearing the flags and setting pending under one lock matters: with no flag set,
            // pending makes queueCycle() fall through to its stop branch. The names are logged
            // after the lock is released.
            dropped = dropCommandFlagsLocked();
            m_command.pending = true;
        }
        logFromNet(QStringLiteral("Connected"));
        for (const QString &name : qAsConst(dropped))
            logToNet(QStringLiteral("Command dropped: ") + name);
    } else {
        // An unconnected socket has ended the attempt with an error of its own. In any other state
        // the attempt is still under way after the wait, so it is recorded as a timeout. This must
        // be read before the abort below changes the state.
        m_lastConnectError = m_socket->state() == QAbstractSocket::UnconnectedState
                                 ? m_socket->error()
                                 : QAbstractSocket::SocketTimeoutError;
        m_socket->abort();
    }

    pause(s_connectPause);
    // The flag goes down even after a successful connection, because only a good cycle counts as
    // online.
    if (m_online) {
        emit deviceIsOffline();
        m_online = false;
    }
}

// Fills the next slot of m_cycle. There are two slots, and each path through queueCycle() adds at
// most two requests after resetting the count; a path adding a third would write past the array.
// The unit id and transaction number are filled in later, by processRequests().
void MotionModbus::addCycleRequestLocked(quint16 writeStart, std::initializer_list<qint32> values, bool poll)
{
    Request &request = m_cycle[m_cycleCount++];
    const MapLayout &layout = layoutOf(m_registerMap);
    request.readStart = poll ? layout.statusStart : 0;
    request.readCount = poll ? layout.statusCount : 0;
    // Resizing to zero drops the values of the last reply but keeps the buffer for reuse.
    request.readValues.resize(0);
    request.writeStart = writeStart;
    request.writeValues.resize(int(values.size()));
    std::copy(values.begin(), values.end(), request.writeValues.begin());
    request.registerMap = quint8(m_registerMap);
}

// Turns the shared command record into one or two requests. Where a command has operands, they go
// in the first request and the command word in the second: a failed first exchange ends the cycle,
// so the word never goes out on operands that were not accepted. The status poll rides on the last
// request, so every cycle asks for exactly one status.
void MotionModbus::queueCycle()
{
    PriorityMutexLocker locker(&m_mutex);
    // Remembers how many one-off requests were waiting at this moment; those queued later are sent
    // after the cycle's own.
    m_oneOffsBeforeCycle = m_queue.size();
    m_cycleCount = 0;
    const MapLayout &layout = layoutOf(m_registerMap);
    const quint16 c = layout.commandBlock;
    Command &command = m_command;

    if (!command.pending) {
        // With nothing pending the cycle still writes the watchdog value, together with the poll.
        addCycleRequestLocked(c + 5, {Watchdog}, true);
        return;
    }
    command.pending = false;

    // The order of these tests is the priority: timed move, move, reference, reset, bypassing and
    // then enabling the soft limits, and last the stop, which needs no flag.
    if (command.timedMove) {
        qint32 word = WordTimedMove;
        if (command.restartTimeBase || !m_timeBase.isValid()) {
            // The time base starts on the first timed move or on request, so the elapsed time
            // added below is then close to zero and the set point carries little more than its own
            // offset.
            m_timeBase.start();
            command.restartTimeBase = false;
            word = WordTimedMoveStart;
        }
        const qint64 time = qint64(command.timedMoveOffset) + m_timeBase.elapsed();
        // The present set point still goes out on the old base; the next timed move starts a new
        // one.
        if (time > OneDay)
            command.restartTimeBase = true;
        // Map 1 takes the time in steps of 10 ms, map 2 in ms. With an offset of 100 and 250 ms
        // elapsed, the time is 350, sent as 35 on map 1 and as 350 on map 2.
        const qint32 sent = qint32(m_registerMap == Map1 ? time / 10 : time);
        // Five values fill the block from c to c + 4, so the command word travels in the same
        // write as its operands and the second request starts at c + 5 with the watchdog.
        addCycleRequestLocked(c, {0, sent, command.speed, command.position, word}, false);
        addCycleRequestLocked(c + 5, {Watchdog}, true);
        command.timedMove = false;
        return;
    }

    qint32 word = WordStop;
    if (command.move) {
        // Operands go out in the order deceleration, acceleration, speed, position, which puts the
        // position at c + 3. The reference position, the soft-limit switch and the stop
        // deceleration use that same last register.
        addCycleRequestLocked(
            c, {command.deceleration, command.acceleration, command.speed, command.position}, false);
        word = WordMove;
        command.move = false;
    } else if (command.reference) {
        addCycleRequestLocked(c, {0, 0, 0, command.referencePosition}, false);
        word = WordReference;
        command.reference = false;
    } else if (command.reset) {
        // A reset has no operands: only the command word goes out, with the poll.
        addCycleRequestLocked(c + 4, {WordReset, Watchdog}, true);
        command.reset = false;
        return;
    } else if (command.bypassSoftLimits) {
        // Bypassing and enabling share one command word; the operand at c + 3 tells them apart, 1
        // to bypass and 0 to enable.
        addCycleRequestLocked(c, {0, 0, 0, 1}, false);
        word = WordSoftLimits;
        command.bypassSoftLimits = false;
    } else if (command.enableSoftLimits) {
        addCycleRequestLocked(c, {0, 0, 0, 0}, false);
        word = WordSoftLimits;
        command.enableSoftLimits = false;
    } else {
        // Zero selects the drive's own deceleration. The operand is used only for a controlled
        // stop, since otherwise it may still hold the value of an earlier move.
        addCycleRequestLocked(c, {0, 0, 0, command.controlledStop ? command.deceleration : 0}, false);
        command.controlledStop = false;
    }
    addCycleRequestLocked(c + 4, {word, Watchdog}, true);
}

// The stop that hands a connected drive over to the simulator, sent on its
// own: one-off requests in the queue keep waiting for the end of the
// simulation, and pending stays set, so the first cycle after it is a stop
// again. A failed exchange has been logged by transaction().
void MotionModbus::sendHandOverStop()
{
    // These are local requests rather than m_cycle slots, and they are sent without
    // processRequests(), so the shared queue is not touched.
    Request requests[2];
    {
        PriorityMutexLocker locker(&m_mutex);
        const quint16 c = layoutOf(m_registerMap).commandBlock;
        requests[0] = writeRequestLocked(c, {0, 0, 0, m_command.controlledStop ? m_command.deceleration : 0},
                                         m_registerMap);
        requests[1] = statusRequestLocked(c + 4, {WordStop, Watchdog});
        requests[0].unitId = requests[1].unitId = quint16(m_unitId);
    }
    for (Request &request : requests) {
        request.transactionId = ++m_transactionCounter;
        // If the operand write fails, the stop word is not sent either.
        if (!transaction(request))
            return;
        decodeReply(request);
    }
}

// Sends everything that is due and returns true once both the queue and the cycle are used up, or
// false at the first failure that ends the cycle. With A and B queued before the cycle was built
// and C added during it, the order is A, B, command, poll, C. The lock is taken anew for each
// request and is free during the exchange, so the device can go on queueing meanwhile.
bool MotionModbus::processRequests()
{
    // Sent in the order they were asked for: the one-off requests queued
    // before the cycle was built, the cycle's own, then those queued since.
    int oneOffs = m_oneOffsBeforeCycle;
    int nextCycle = 0;
    Request taken;
    for (;;) {
        Request *request = &taken;
        RegisterMap map = NoMap;
        {
            PriorityMutexLocker locker(&m_mutex);
            if (oneOffs > 0 && !m_queue.isEmpty()) {
                taken = m_queue.takeFirst();
                --oneOffs;
            } else if (nextCycle < m_cycleCount) {
                // From the first cycle request on, the early share is closed. Otherwise a request
                // queued in the middle of the cycle could slip in between the operands and their
                // command word.
                oneOffs = 0;
                request = &m_cycle[nextCycle++];
            } else if (!m_queue.isEmpty()) {
                taken = m_queue.takeFirst();
            } else {
                m_cycleCount = 0;
                return true;
            }
            map = m_registerMap;
            // Set at sending time, because the unit id may have changed with the map since the
            // request was queued.
            request->unitId = quint16(m_unitId);
        }
        if (request->registerMap != NoMap && request->registerMap != map) {
            // Built for the other register map (queued while the link was
            // trying the other port): its parameters mean something else here.
            logToNet(QStringLiteral("Request dropped: ") + requestName(*request));
            continue;
        }
        // The 16-bit counter wraps from 65535 to 0.
        request->transactionId = ++m_transactionCounter;
        if (transaction(*request)) {
            decodeReply(*request);
            continue;
        }
        if (request->readStart == 3003)
            continue; // a failed diagnostics read does not end the cycle

        QList<Request> queued;
        QStringList commands;
        {
            PriorityMutexLocker locker(&m_mutex);
            // The command that just failed had its flag cleared when the cycle was built, so it is
            // not repeated. Clearing the flags still waiting and setting pending makes the next
            // cycle start with a stop.
            commands = dropCommandFlagsLocked();
            m_command.pending = true;
            queued.swap(m_queue);
        }
        // Named in the order they would have gone out.
        QStringList dropped;
        // Splits the emptied queue at the point where the cycle would have been sent. If the
        // failure came in the cycle itself, oneOffs is already 0 and all remaining one-offs are
        // listed after it.
        const int ahead = qMin(oneOffs, queued.size());
        for (int i = 0; i < ahead; ++i)
            dropped << requestName(queued.at(i));
        for (int i = nextCycle; i < m_cycleCount; ++i)
            dropped << requestName(m_cycle[i]);
        for (int i = ahead; i < queued.size(); ++i)
            dropped << requestName(queued.at(i));
        m_cycleCount = 0;
        for (const QString &name : qAsConst(dropped))
            logToNet(QStringLiteral("Request dropped: ") + name);
        for (const QString &name : qAsConst(commands))
            logToNet(QStringLiteral("Command dropped: ") + name);
        return false;
    }
}

// Builds the reply object by pairing keys and positions by index, so both lists need the same
// length and each position must lie within the values read. A double holds every 32-bit value
// exactly.
void MotionModbus::report(const QString &command, const QStringList &keys, const QVector<int> &positions,
                          const Request &request)
{
    QJsonObject data;
    for (int i = 0; i < keys.size(); ++i)
        data.insert(keys.at(i), double(request.readValues.at(positions.at(i))));
    emit procesExternalRegister(command, data);
}

// Recognises a reply by the start and count of its request, as the values themselves do not say
// what they are. The order of the branches matters where a request could match more than one of
// them; a reply that matches none is ignored.
void MotionModbus::decodeReply(const Request &request)
{
    // transaction() accepts a read reply only when it carries every value
    // asked for, so each position below exists.
    auto reads = [&request](quint16 start, quint16 count) {
        return request.readStart == start && request.readCount == count;
    };
    const QVector<qint32> &values = request.readValues;
    const QString settings = QStringLiteral("device-set-settings");
    const QString apc = QStringLiteral("device-apc-read");

    if (reads(2025, 12) || reads(2030, 7)) {
        const MapLayout &layout = layoutOf(reads(2025, 12) ? Map1 : Map2);
        StatusData status;
        status.position = values.at(layout.position);
        status.speed = values.at(layout.speed);
        status.load = values.at(layout.load);
        status.alarmWord = values.at(layout.alarmWord);
        status.stateWord = values.at(layout.stateWord);
        status.version = values.at(layout.version);
        m_statusReplies.fetch_add(1, std::memory_order_relaxed);
        bool signal = false;
        {
            // The first status on a connection is always signalled: the
            // device may have gone Offline since it last heard of one.
            PriorityMutexLocker locker(&m_mutex);
            // When nothing is signalled the stored record already equals the new one, so skipping
            // the copy loses nothing. The signal itself is emitted after the lock is released.
            signal = !m_statusCurrent || status != m_status;
            if (signal)
                m_status = status;
            m_statusReceived = m_statusCurrent = true;
        }
        if (signal)
            emit messageReceived(status);
    } else if (reads(7501, 13)) {
        report(settings,
               {"maxposition", "minposition", "maxspeed", "minspeed", "maxaccel", "minaccel", "estopdecel",
                "premove", "postmove", "encoderscale", "loadscale", "minweight", "maxweight"},
               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, request);
    } else if (reads(1821, 1)) {
        report(settings, {"loadtare"}, {0}, request);
    } else if (reads(1817, 37)) {
        // One block read covers all of these settings. Positions 13 to 33 are read but not
        // reported, hence the jump to 34, which is parameter 1817 + 34 = 1851.
        report(settings,
               {"loadtare", "deadmandecel", "errordecel", "maxspeed", "minspeed", "maxaccel", "minaccel",
                "estopdecel", "premove", "postmove", "loadscale", "minweight", "maxweight", "maxposition",
                "minposition", "encoderscale"},
               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 34, 35, 36}, request);
    } else if (request.registerMap == NoMap && request.readCount == 1) {
        // A single parameter the user asked for (receiveParameter).
        QJsonObject data;
        // This branch stands before the APC ones, so a single read of 1912 that was queued with
        // NoMap is reported as a plain parameter, while one queued for a map is reported as APC
        // configuration.
        data.insert(QStringLiteral("parameter-number"), double(request.readStart));
        data.insert(QStringLiteral("parameter-value"), double(values.at(0)));
        emit procesExternalRegister(QStringLiteral("device-custom-parameter-read"), data);
    } else if (reads(3003, 15)) {
        report(QStringLiteral("device-internal-diagnostics"),
               {"status-word", "running-time", "serial-number", "3006", "brake-1-cycle", "brake-2-cycle",
                "last-maintenance-day", "watchdog", "travelled-distance-input",
                "travelled-distance-output-low", "travelled-distance-output-high", "ptc-resistance",
                "load-ua", "load-kg", "last-inspection-day"},
               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, request);
    } else if (reads(1912, 1)) {
        report(apc, {"apc-config"}, {0}, request);
    } else if (reads(1914, 1) || reads(7306, 1)) {
        // Two addresses supply the same value, and both are reported under one key, so the
        // receiver need not know which was read.
        report(apc, {"apc-machine"}, {0}, request);
    } else if (reads(1915, 1)) {
        report(apc, {"apc-controller"}, {0}, request);
    } else if (reads(1919, 1)) {
        report(apc, {"apc-safety"}, {0}, request);
    }
}
