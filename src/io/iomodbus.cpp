/*
 * Runs one device's Modbus TCP link on its own thread: each turn of run() either works through the
 * request queue on the open connection or makes one attempt to connect, then pauses. Other threads
 * queue requests under a mutex; the link thread takes them one by one, sends a frame, checks the
 * reply and emits the values. Control changes set an atomic flag first and wake the thread after
 * it. The log helpers lock the queue mutex through host(), so they must be called with it free. A
 * link ends by a stop and a wait, in the destructor or, after release(), from the main thread.
 */
#include "io/iomodbus.h"

#include "platform/logcategories.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QString Net = QStringLiteral("KX-NET");

// Released links not yet deleted. They all live in the main thread, so they
// are deleted there: by their deleteLater once their thread has finished,
// or by the application's clean-up below, whichever comes first.
QMutex releasedMutex;
QSet<IOModbus *> released; // guarded by releasedMutex

std::atomic<bool> modbusLinkThreadsStart{true};

// Runs in the main thread while the application object is destroyed: the
// links still running are stopped, waited for and deleted before the
// application's event dispatcher, network and other globals go. (Their
// deleteLater would never be delivered now.)
void deleteReleasedLinks()
{
    // Repeats until the set is found empty, because another link may be released while this batch
    // is waited for.
    forever
    {
        QSet<IOModbus *> links;
        {
            QMutexLocker locker(&releasedMutex);
            links.swap(released);
        }
        if (links.isEmpty())
            return;
        for (IOModbus *link : qAsConst(links)) {
            // The mutex is free by now, and has to be: the destructor locks releasedMutex itself,
            // so a delete under the lock would hang.
            link->stopThread();
            link->wait();
            delete link;
        }
    }
}

} // namespace

// Each request names its own unit (addRequest, addWriteRequest); the link has none.
IOModbus::IOModbus(QObject *parent, const QString &host, int port, int /*unit*/, int period)
    : QThread(parent), m_period(qMax(period, MinimumPeriod)), m_host(host), m_port(port)
{
    qCDebug(lcIo) << "@IOModbus Create From working thread: " << QThread::currentThreadId();
    // run() may begin before the constructor returns. The members are initialised before the body
    // and the class is final, so nothing is left to build.
    if (modbusLinkThreadsStart.load())
        start(QThread::HighPriority);
}

void IOModbus::setThreadsStartForTests(bool start)
{
    modbusLinkThreadsStart.store(start);
}

IOModbus::~IOModbus()
{
    {
        // Leaves the set first, so that deleteReleasedLinks() cannot pick up a link already being
        // destroyed.
        QMutexLocker locker(&releasedMutex);
        released.remove(this);
    }
    stopThread();
    // run() uses the members, and Qt aborts the program when a running QThread is destroyed. For a
    // thread that never started this returns at once.
    wait();
    QMutexLocker locker(&m_queueMutex);
    m_queue.clear();
}

void IOModbus::setHost(const QString &host, int port)
{
    {
        QMutexLocker locker(&m_queueMutex);
        if (host == m_host && port == m_port)
            return;
        m_host = host;
        m_port = port;
    }
    // Set before wake(): a pause woken while the flag was still clear would lead to a turn that
    // sees no change.
    m_reconnect = true;
    wake();
}

void IOModbus::setActive(bool active)
{
    // Switching off takes the same path as a new address: the next turn drops the connection, and
    // turn() makes no attempt while m_inactive is set.
    m_inactive = !active;
    m_reconnect = true;
    wake();
}

void IOModbus::stopThread()
{
    // Nothing sets this back to true, so a stopped link cannot be restarted.
    m_running = false;
    wake();
}

void IOModbus::release()
{
    stopThread();
    // moveToThread() refuses an object that has a parent, and the old parent would still delete
    // the link.
    setParent(nullptr);
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        // No event loop will ever delete it: wait here (the loop ends within
        // one socket wait slice).
        wait();
        delete this;
        return;
    }
    // The owner's thread (often the core worker) may end before this
    // thread does and would never deliver the deleteLater; the main thread
    // outlives every link.
    moveToThread(application->thread());
    {
        QMutexLocker locker(&releasedMutex);
        static const bool registered = [] {
            qAddPostRoutine(deleteReleasedLinks);
            return true;
        }();
        Q_UNUSED(registered)
        released.insert(this);
    }
    // Connected before isRunning() is tested, so a thread ending in between is not missed. If both
    // ask for deletion, Qt still deletes once.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // Finished already, or never started (setThreadsStartForTests).
    if (!isRunning())
        deleteLater();
}

QString IOModbus::host() const
{
    QMutexLocker locker(&m_queueMutex);
    return m_host;
}

int IOModbus::port() const
{
    QMutexLocker locker(&m_queueMutex);
    return m_port;
}

int IOModbus::queuedCount() const
{
    QMutexLocker locker(&m_queueMutex);
    return m_queue.size();
}

// A 32-bit parameter fills two registers: 125 / 2 gives 62 parameters, or 124 registers. For
// writes, 123 / 2 gives 61.
int IOModbus::maxReadCount(bool controlTechniques)
{
    return controlTechniques ? MaxReadRegisters / 2 : MaxReadRegisters;
}

int IOModbus::maxWriteCount(bool controlTechniques)
{
    return controlTechniques ? MaxWriteRegisters / 2 : MaxWriteRegisters;
}

bool IOModbus::addRequest(const QString &uuid, int unit, int address, int count, int kind, bool correction,
                          bool controlTechniques)
{
    if (count <= 0)
        return false;
    // Tested as int, before the casts below: register 65537 cast to quint16 would become 1.
    if (count > maxReadCount(controlTechniques) || unit < 0 || unit > 255 || address < 0 ||
        address > 0xFFFF) {
        qCWarning(lcIo) << "@IOModbus read of" << count << "values at" << address << "unit" << unit << "for"
                        << uuid << "cannot go in one request; not queued";
        return false;
    }
    Request request;
    request.readStart = quint16(address);
    request.readCount = quint16(count);
    request.readInputRegisters = kind == 0;
    request.readCorrection = correction;
    request.readIs32Bit = controlTechniques;
    request.receivedAt = QDateTime::currentDateTime();
    request.unitId = quint16(unit);
    request.uuid = uuid;

    QMutexLocker locker(&m_queueMutex);
    for (Request &waiting : m_queue) {
        // Waiting writes of the datablock are passed over. The new read keeps the old one's place,
        // so frequent polling does not push it to the back.
        if (waiting.uuid == uuid && waiting.writeValues.isEmpty()) {
            waiting = request; // one waiting read per datablock: the newer poll replaces it
            return true;
        }
    }
    m_queue.append(request);
    return true;
}

bool IOModbus::addWriteRequest(const QString &uuid, int unit, int address, const QVector<qint32> &values,
                               bool correction, bool controlTechniques)
{
    if (values.isEmpty())
        return false;
    if (values.size() > maxWriteCount(controlTechniques) || unit < 0 || unit > 255 || address < 0 ||
        address > 0xFFFF) {
        qCWarning(lcIo) << "@IOModbus write of" << values.size() << "values at" << address << "unit" << unit
                        << "for" << uuid << "cannot go in one request; not queued";
        return false;
    }
    Request request;
    request.readCount = 0;
    request.writeStart = quint16(address);
    request.writeValues = values;
    request.writeCorrection = correction;
    request.writeIs32Bit = controlTechniques;
    request.unitId = quint16(unit);
    request.uuid = uuid;

    QMutexLocker locker(&m_queueMutex);
    // Runs backwards so that removeAt() does not shift entries still to be visited. Only the first
    // registers are compared: a write at 102 leaves a waiting read of 100 to 109 queued. A
    // replaced write goes without writeDropped, since the newer values supersede it, and the new
    // write joins the end of the queue.
    for (int i = m_queue.size() - 1; i >= 0; --i) {
        const Request &waiting = m_queue.at(i);
        if (waiting.unitId == request.unitId &&
            ((waiting.readCount > 0 && waiting.readStart == request.writeStart) ||
             (!waiting.writeValues.isEmpty() && waiting.writeStart == request.writeStart)))
            m_queue.removeAt(i);
    }
    m_queue.append(request);
    return true;
}

// --- link thread -------------------------------------------------------------

void IOModbus::run()
{
    qCDebug(lcIo) << "@IOModbus Run From working thread: " << QThread::currentThreadId() << " IP: " << host();
    QTcpSocket socket;
    m_socket = &socket;

    while (m_running)
        turn();

    if (socket.state() != QAbstractSocket::UnconnectedState) {
        qCDebug(lcIo) << "@IOModbus Disconnecting -> IP: " << host();
        socket.abort();
    }
    qCDebug(lcIo) << "@IOModbus Bye -> IP: " << host();
    m_socket = nullptr;
}

// Works out whether the link is in order (ok) and reports a change. The turn that opens the
// connection still counts as not ok, so true comes one turn later at the earliest, after
// processRequests() has run. m_lastReported starts as true, so the first turn, which begins
// unconnected, reports false unless the link is stopping.
void IOModbus::turn()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_reconnect)
        dropConnection();

    bool ok = false;
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        switch (processRequests()) {
        case Pass::Succeeded:
            m_failedSinceSuccess = false;
            ok = true;
            break;
        case Pass::Failed:
            m_failedSinceSuccess = true;
            break;
        case Pass::Empty:
            // Nothing was exchanged, so the last result stands: after a time-out, empty passes
            // stay false until the device answers or the connection is remade.
            ok = !m_failedSinceSuccess;
            break;
        }
        pause(m_period);
    } else {
        if (!m_inactive)
            connectAttempt();
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_wasConnected = true;
            m_reconnect = false;
            m_failedSinceSuccess = false;
            logFromNet(QStringLiteral("Connected"));
        }
        pause(ConnectPause);
    }
    if (!m_running)
        return;
    if (ok != m_lastReported) {
        m_lastReported = ok;
        emit connectionChanged(ok);
    }
}

void IOModbus::dropConnection()
{
    m_lastReported = false;
    emit connectionChanged(false);
    logToNet(QStringLiteral("Disconnecting from guest"));
    m_socket->disconnectFromHost();
    ModbusStream::waitSliced(
        CloseWait, [this] { return keepWaiting(); },
        [this](int ms) {
            // The state is tested first because waitForDisconnected() returns false on a socket
            // that is already closed, which would look like more waiting to do.
            return m_socket->state() == QAbstractSocket::UnconnectedState ||
                   m_socket->waitForDisconnected(ms);
        });
    m_socket->abort();
    m_stream.clear();
    m_reconnect = false;
    m_wasConnected = false;
    dropQueued(true, QStringLiteral("the connection was dropped"));
}

void IOModbus::connectAttempt()
{
    // Still set only when the connection ended without dropConnection(), so a loss is logged and
    // the queue dropped once, not at each retry.
    if (m_wasConnected) {
        logFromNet(QStringLiteral("Disconnected from host"));
        dropQueued(true, QStringLiteral("the connection was lost"));
    }
    m_wasConnected = false;

    QString host;
    int port = 0;
    {
        QMutexLocker locker(&m_queueMutex);
        host = m_host;
        port = m_port;
    }
    // For example, 66038 cast to quint16 would give 502. The link keeps turning and connects once
    // setHost() brings a usable port.
    if (port < 1 || port > 0xFFFF) {
        // Never a connection to the port a wrapped number would name.
        logToNet(QStringLiteral("No connection: port %1 is not a TCP port").arg(port));
        return;
    }
    if (m_lastAttemptTimedOut)
        logFromNet(QStringLiteral("Cannot find IP address"));
    else
        logToNet(QStringLiteral("Attempting to establish a connection"));
    m_socket->abort();
    m_stream.clear();

    // A local event loop instead of waitForConnected, whose time-out would
    // end the attempt: the wait is cut short when the link stops.
    QEventLoop loop;
    // Checks the stop flag and the deadline at each slice, since wake() ends a pause but not this
    // event loop.
    QTimer slice;
    QDeadlineTimer deadline(ConnectWait);
    connect(m_socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    connect(m_socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    connect(&slice, &QTimer::timeout, &loop, [this, &loop, &deadline] {
        if (!m_running || deadline.hasExpired())
            loop.quit();
    });
    slice.start(ModbusStream::WaitSlice);
    m_socket->connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // An attempt settled inside connectToHost() has already emitted its signal, and quit() has no
    // effect on a loop that is not running yet. Entering the loop then would wait for the
    // deadline.
    if (m_socket->state() != QAbstractSocket::UnconnectedState &&
        m_socket->state() != QAbstractSocket::ConnectedState)
        loop.exec();
    m_socket->disconnect(&loop);
    slice.stop();

    m_lastAttemptTimedOut = m_socket->state() != QAbstractSocket::ConnectedState &&
                            m_socket->state() != QAbstractSocket::UnconnectedState;
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        m_socket->abort();
}

// Drains the queue, including requests added meanwhile, and stops at the first transport failure.
// The result is Empty if no request was taken, otherwise that of the last exchange.
IOModbus::Pass IOModbus::processRequests()
{
    Pass pass = Pass::Empty;
    while (m_running) {
        Request request;
        {
            QMutexLocker locker(&m_queueMutex);
            if (m_queue.isEmpty())
                return pass;
            request = m_queue.takeFirst();
        }
        request.transactionId = ++m_transactionCounter;

        switch (transaction(request)) {
        case Outcome::Done: {
            // Values beyond the count asked for are cut, and a short reply gives a shorter array.
            // An acknowledged write has readCount 0, so it reports an empty array.
            QJsonArray data;
            for (int i = 0; i < request.readValues.size() && i < request.readCount; ++i)
                data.append(request.readValues.at(i));
            emit procesExternalRegister(
                QStringLiteral("io-received-registers"),
                QJsonObject{{QStringLiteral("register-uuid"), request.uuid}, {QStringLiteral("data"), data}});
            pass = Pass::Succeeded;
            break;
        }
        case Outcome::Exception:
            pass = Pass::Succeeded; // the device answered; only this request fails
            break;
        case Outcome::Failed:
            // This write has already left the queue, so dropQueued() cannot report it. It is
            // announced here and not sent again.
            if (!request.writeValues.isEmpty()) {
                logFromNet(QStringLiteral("Write dropped: %1").arg(describe(request)));
                emit writeDropped(request.uuid);
            }
            dropQueued(false, QString());
            return Pass::Failed;
        }
    }
    return pass;
}

IOModbus::Outcome IOModbus::transaction(Request &request)
{
    const ModbusStream::KeepWaiting keep = [this] { return keepWaiting(); };
    if (!ModbusStream::writeFrame(m_socket, ModbusFrame::buildFrame(request), WriteWait, keep)) {
        logFromNet(QStringLiteral("Error writting"));
        return Outcome::Failed;
    }
    request.sentAt = QDateTime::currentDateTime();
    QByteArray reply;
    bool dataArrived = false;
    const bool complete =
        m_stream.receiveReply(m_socket, request.transactionId, ReplyWait, reply, dataArrived, keep);
    request.receivedAt = QDateTime::currentDateTime();
    // A stop cuts the reply wait short; returning here keeps that from being logged as a time-out.
    if (!m_running)
        return Outcome::Failed;

    if (!complete && !dataArrived) {
        logFromNet(QStringLiteral("Read Timeout"));
        return Outcome::Failed;
    }
    if (complete) {
        // Asked before parseReply(), which refuses exception replies and would turn the device's
        // answer into a transport failure.
        const int code = ModbusFrame::exceptionCode(reply, request);
        if (code >= 0) {
            logFromNet(QStringLiteral("Exception %1: %2").arg(code).arg(describe(request)));
            return Outcome::Exception;
        }
        if (ModbusFrame::parseReply(reply, request))
            return Outcome::Done;
        m_stream.clear(); // whatever follows a malformed reply is no frame boundary
    }
    logFromNet(QStringLiteral("Failed response in %1 ms").arg(request.sentAt.msecsTo(request.receivedAt)));
    logFromNet(QStringLiteral("Read Timeout"));
    return Outcome::Failed;
}

void IOModbus::dropQueued(bool writesToo, const QString &reason)
{
    QList<Request> droppedWrites;
    {
        QMutexLocker locker(&m_queueMutex);
        // Runs backwards so removals do not shift unvisited entries; prepend restores the queue
        // order of the dropped writes.
        for (int i = m_queue.size() - 1; i >= 0; --i) {
            const bool isWrite = !m_queue.at(i).writeValues.isEmpty();
            if (isWrite && !writesToo)
                continue;
            if (isWrite)
                droppedWrites.prepend(m_queue.at(i));
            m_queue.removeAt(i);
        }
    }
    // Done after unlocking: logFromNet() calls host(), which takes m_queueMutex, and locking it
    // twice on one thread would hang.
    for (const Request &request : qAsConst(droppedWrites)) {
        logFromNet(QStringLiteral("Write dropped, %1: %2").arg(reason, describe(request)));
        emit writeDropped(request.uuid);
    }
}

// Shows registers and counts as queued, before address correction and the doubling for 32-bit
// values, so the frame's numbers may differ.
QString IOModbus::describe(const Request &request)
{
    if (!request.writeValues.isEmpty())
        return QStringLiteral("write of %1 values at %2, unit %3, datablock %4")
            .arg(request.writeValues.size())
            .arg(request.writeStart)
            .arg(request.unitId)
            .arg(request.uuid);
    return QStringLiteral("read of %1 values at %2, unit %3, datablock %4")
        .arg(request.readCount)
        .arg(request.readStart)
        .arg(request.unitId)
        .arg(request.uuid);
}

void IOModbus::pause(int ms)
{
    m_pause.pause(ms, m_running);
}

void IOModbus::wake()
{
    m_pause.wake();
}

void IOModbus::logToNet(const QString &data)
{
    emitLog(QStringLiteral("IOModbus: ") + host(), Net, data);
}

void IOModbus::logFromNet(const QString &data)
{
    emitLog(Net, QStringLiteral("IOModbus: ") + host(), data);
}

// Compares with the last line only: an attempt that keeps failing with the same text is logged
// once, while two alternating lines are both emitted each time.
void IOModbus::emitLog(const QString &from, const QString &to, const QString &data)
{
    const QString line = from + QLatin1Char('\n') + to + QLatin1Char('\n') + data;
    if (line == m_lastLog)
        return;
    m_lastLog = line;
    emit log(from, to, data);
}
