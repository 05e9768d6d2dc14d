// Show link benchmark: one back end (worker thread, 500 simulated devices,
// 499 of them in a universal-time motion so every status cycle carries a
// large delta) serving 20 front ends over loopback.
//
// Prints:
//  - the load average of the machine before and after the run;
//  - the status cycle (delta build and write to every connection) as a
//    share of its 100 ms budget, p50 / p99 / max (target p99 <= 10 %), and
//    the part of it the server's thread itself spent;
//  - the "device-move" round trip: to its reply, and to the first status
//    delta that shows the moved device, p50 / p99 (target p99 <= 20 ms);
//  - the process memory added per connection (both ends live in this
//    process, so this is an upper bound of the server's share);
//
// The front ends run in the main thread, which sleeps until something
// arrives, so that they take no processor from the server while idle.
//  - with one front end not reading for the stall period: the other front
//    ends' delta interval p99 (target <= 110 ms), the largest process
//    memory seen, and whether the stalled front end was dropped.
//
//   ../shared/tools/isolated build/bench/bench_showlink [stall s, default 60] [run s, default 10]
//                                                       [front ends, default 20]

#include "framework/loopbackshowserver.h"

#include "core/appproperties.h"
#include "core/utils.h"
#include "motion/device.h"
#include "motion/items.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {
const QHostAddress kAddress("127.0.15.50");
// Devices 0 to 498 are set in motion below; the last one, index 499, stays idle so that its
// commanded moves stand out in the deltas.
constexpr int kDevices = 500;

// One monotonic clock stamps both the sends in main() and the arrivals in LightFrontEnd::read(),
// so the two can be subtracted. It must be started before the first stamp is taken.
QElapsedTimer g_clock;

// Sorts its own copy, so the caller's sample order survives. The rank is rounded to the nearest
// sample: 200 values at p = 0.99 give 0.99 * 199 + 0.5 = 197.51, thus index 197; p = 1.0 gives the
// maximum. An empty set yields 0, so a printed 0.00 can also mean that nothing was measured.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Takes the number from a line such as "VmRSS:   51200 kB": the label's six characters are cut,
// the padding trimmed and the first field parsed. Returns 0 when the file or the line is not
// available.
qint64 residentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

QByteArray loadAverage()
{
    QFile file("/proc/loadavg");
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? fields[0] + " " + fields[1] + " " + fields[2] : QByteArray("unknown");
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type >= QtWarningMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// A front end that only frames what it receives and notes when deltas and
// replies arrive (no JSON parsing, so that it costs little).
class LightFrontEnd final : public QObject
{
public:
    // The uuid must be given exactly as it is spelled in the packets, since it is searched for as
    // raw bytes.
    explicit LightFrontEnd(const QByteArray &watchedUuid) : m_watched(watchedUuid)
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] { read(); });
    }
    // Skipping readAll() alone would not stall the link, because QTcpSocket would go on draining
    // the kernel into its own unlimited buffer. With the buffer capped at 4096 bytes the kernel's
    // receive buffer fills up, and the back pressure reaches the server.
    void stall()
    {
        m_stalled = true;
        socket.setReadBufferSize(4096);
    }
    // Size 0 means unlimited again. read() is called directly because bytes that already wait in
    // the socket need not raise another readyRead.
    void resume()
    {
        m_stalled = false;
        socket.setReadBufferSize(0);
        read();
    }
    // Cuts the stream at the "{_}" that ends each packet. An incomplete tail stays in m_buffer and
    // is searched again from its start next time, so a terminator split between two reads is still
    // found.
    void read()
    {
        if (m_stalled)
            return;
        m_buffer += socket.readAll();
        int from = 0;
        for (int at = m_buffer.indexOf("{_}"); at >= 0; at = m_buffer.indexOf("{_}", from)) {
            // The first key tells the kind of packet, so a short piece of its start is enough and
            // the body need not be parsed.
            const QByteArray head = m_buffer.mid(from, 32).trimmed();
            const qint64 now = g_clock.nsecsElapsed();
            if (head.startsWith("{\"data\"")) {
                deltaTimes.push_back(now);
                // The uuid has to lie before this packet's terminator; otherwise a hit in a later
                // packet of the same buffer would be credited to this one. Clearing moveSentAt
                // afterwards lets only the first matching delta count for a move.
                if (moveSentAt > 0 && m_buffer.indexOf(m_watched, from) >= 0 &&
                    m_buffer.indexOf(m_watched, from) < at) {
                    moveToDelta.push_back(double(now - moveSentAt) / 1e6);
                    moveSentAt = 0;
                }
            } else if (head.startsWith("{\"access-credentials\"")) {
                // Logins and moves are answered with the same key. The count lets main() wait for
                // the logins; these are not timed, since replySentAt is still 0 then.
                ++replies;
                if (replySentAt > 0) {
                    moveToReply.push_back(double(now - replySentAt) / 1e6);
                    replySentAt = 0;
                }
            }
            from = at + 3;
        }
        // All finished packets are removed in one go, which shifts the remaining bytes once
        // instead of once per packet.
        m_buffer.remove(0, from);
    }

    QTcpSocket socket;
    // Arrival times in nanoseconds of g_clock, in ascending order as intervalsMs() expects.
    std::vector<qint64> deltaTimes;
    std::vector<double> moveToReply;
    std::vector<double> moveToDelta;
    // Both send stamps use 0 for "nothing pending"; main() sets them and read() clears them.
    qint64 moveSentAt = 0;
    qint64 replySentAt = 0;
    int replies = 0;

private:
    QByteArray m_buffer;
    QByteArray m_watched;
    bool m_stalled = false;
};

// Handles events for ms, sleeping while there are none.
void spin(int ms)
{
    QEventLoop loop;
    // A precise timer, since Qt's default coarse one may be off by about 5 percent.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Takes nanoseconds, returns milliseconds. An interval counts only if both its ends lie in the
// window: arrivals at 0, 100, 200 and 350 ms with a window of 100 to 300 ms give the single
// interval 100.
std::vector<double> intervalsMs(const std::vector<qint64> &times, qint64 from, qint64 to)
{
    std::vector<double> intervals;
    for (size_t i = 1; i < times.size(); ++i) {
        if (times[i - 1] >= from && times[i] <= to)
            intervals.push_back(double(times[i] - times[i - 1]) / 1e6);
    }
    return intervals;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietMessages);
    const int stallSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    const int runSeconds = argc > 2 ? std::max(2, atoi(argv[2])) : 10;
    // At least two, because the first front end sends the moves and the last one stalls, and the
    // stall figures come from all but the last.
    const int kFrontEnds = argc > 3 ? std::max(2, atoi(argv[3])) : 20;
    g_clock.start();
    const QByteArray loadBefore = loadAverage();
    QTemporaryDir dir;

    BackEndShow::installSimulatorDrivers();
    QMutex cycleMutex;
    // Holds milliseconds. With a budget of 100 ms a value is also its own percentage, so 3.2 ms is
    // printed as 3.2 % too.
    std::vector<double> cycleShares;
    std::vector<double> cycleThreadShares;
    std::vector<double> cycleBytes;
    ServerBRX::Options options = loopbackServerOptions(kAddress, 0, dir.filePath("backups"));
    // Called from the server's side while main() clears and copies the vectors, hence the mutex.
    // It captures by reference, so the mutex and vectors are declared before the worker and
    // outlive it.
    options.cycleObserver = [&](qint64 ns, qint64 threadNs, int bytes) {
        QMutexLocker lock(&cycleMutex);
        cycleShares.push_back(double(ns) / 1e6);
        cycleThreadShares.push_back(double(threadNs) / 1e6);
        cycleBytes.push_back(bytes);
    };
    WorkerBackEnd worker(kDevices, dir.path(), options);
    bool listening = false;
    quint16 port = 0;
    // The results are read right after this call, so it relies on run() returning only when the
    // function has finished.
    worker.run([&] {
        const QList<Device *> devices = *worker.backEnd()->show()->items()->devices();
        for (int i = 0; i < devices.size() - 1; ++i) {
            devices.at(i)->reference(0, false);
            devices.at(i)->move(QUuid(), 0, 800, 1000, 1000, 0, false);
            // The first argument cycles through eight values, 0 to 0.875 in steps of 0.125; device
            // 9 gets 0.125 like device 1.
            devices.at(i)->setUniversalTimer(double(i % 8) / 8.0, 500, 4000, false);
        }
        worker.server()->start();
        listening = worker.server()->isListening();
        port = worker.server()->serverPort();
    });
    if (!listening) {
        std::fprintf(stderr, "bench_showlink: the server does not listen\n");
        return 1;
    }
    const QString idleDevice = BackEndShow::deviceUuid(kDevices - 1);

    AppProperties clientSettings;
    Access signer(&clientSettings, true);
    signer.logIn("designer", "designer-pass");
    const QJsonObject credentials = signer.credentialsToJson();

    spin(1000);
    // Taken before any front end exists, so the later difference covers both ends of each
    // connection.
    const qint64 rssBefore = residentKiB();
    std::vector<std::unique_ptr<LightFrontEnd>> frontEnds;
    for (int i = 0; i < kFrontEnds; ++i) {
        frontEnds.emplace_back(new LightFrontEnd(idleDevice.toLatin1()));
        frontEnds.back()->socket.connectToHost(kAddress, port);
    }
    // connectToHost() only begins connecting; the event loop has to run for the connections to
    // complete before the logins are written.
    spin(1000);
    for (auto &front : frontEnds)
        front->socket.write(Utils::jsonToPacket(QJsonObject{{"access", credentials}}));
    QElapsedTimer wait;
    wait.start();
    // Gives up after 60 s and carries on with whatever has been answered by then.
    while (wait.elapsed() < 60000 &&
           std::any_of(frontEnds.begin(), frontEnds.end(), [](const auto &f) { return f->replies < 1; }))
        spin(50);
    spin(2000);
    const qint64 rssConnected = residentKiB();
    {
        // Drops the cycles recorded during start and login, so that the figures describe the
        // steady state only.
        QMutexLocker lock(&cycleMutex);
        cycleShares.clear();
        cycleThreadShares.clear();
        cycleBytes.clear();
    }

    // Steady state: moves of the idle device from front end 0.
    LightFrontEnd &mover = *frontEnds.front();
    QElapsedTimer run;
    run.start();
    qint64 rssSteadyMax = residentKiB();
    double target = 0;
    while (run.elapsed() < runSeconds * 1000) {
        // Alternates 200, 0, 200 and so on, so each command asks for a position different from the
        // previous one.
        target = target > 0 ? 0 : 200;
        const QJsonObject move{
            {"access", credentials},
            {"commands",
             QJsonArray{QJsonObject{{"command", "device-move"},
                                    {"data", QJsonObject{{"uuid", idleDevice},
                                                         {"driver-uuid", Utils::uuidToText(QUuid())},
                                                         {"position", target},
                                                         {"speed", 5000},
                                                         {"accel", 20000},
                                                         {"decel", 20000}}}}}}};
        // Stamped before the packet is built and written, so that work is part of the round trip.
        mover.moveSentAt = mover.replySentAt = g_clock.nsecsElapsed();
        mover.socket.write(Utils::jsonToPacket(move));
        // Leaves room for two status periods of 100 ms before the next move sets new stamps; a 10
        // s run makes about 40 moves.
        spin(250);
        rssSteadyMax = std::max(rssSteadyMax, residentKiB());
    }
    std::vector<double> shares, threadShares, bytes;
    {
        // Copied under the lock and evaluated later without it, so sorting does not hold up the
        // observer. Cycles of the stall period are not in these copies.
        QMutexLocker lock(&cycleMutex);
        shares = cycleShares;
        threadShares = cycleThreadShares;
        bytes = cycleBytes;
    }
    std::vector<double> steadyIntervals;
    for (auto &front : frontEnds) {
        // The window reaches back runSeconds from now. The cast comes before the multiplication
        // because 10 * 1000000000 would overflow an int.
        const auto i =
            intervalsMs(front->deltaTimes, g_clock.nsecsElapsed() - qint64(runSeconds) * 1000000000,
                        g_clock.nsecsElapsed());
        // The intervals are formed per front end and only then pooled, so none spans two
        // connections.
        steadyIntervals.insert(steadyIntervals.end(), i.begin(), i.end());
    }

    // Stall: the last front end stops reading.
    LightFrontEnd &stalled = *frontEnds.back();
    stalled.stall();
    const qint64 stallStart = g_clock.nsecsElapsed();
    qint64 rssMax = residentKiB();
    QElapsedTimer stall;
    stall.start();
    while (stall.elapsed() < stallSeconds * 1000) {
        spin(1000);
        rssMax = std::max(rssMax, residentKiB());
    }
    const qint64 stallEnd = g_clock.nsecsElapsed();
    qint64 largestUnsent = 0;
    // The sockets belong to the server's thread and are therefore queried there. This happens
    // before resume(), which would let the backlog drain.
    worker.run([&] {
        for (const ServerSlot *slot : worker.server()->findChildren<ServerSlot *>())
            largestUnsent = std::max(largestUnsent, slot->socket()->bytesToWrite());
    });
    std::vector<double> stallIntervals;
    for (size_t i = 0; i + 1 < frontEnds.size(); ++i) {
        const auto part = intervalsMs(frontEnds[i]->deltaTimes, stallStart, stallEnd);
        stallIntervals.insert(stallIntervals.end(), part.begin(), part.end());
    }
    // Also read before resume(), which empties the socket's buffer.
    const qint64 stalledBuffered = stalled.socket.bytesAvailable();
    stalled.resume();
    // A socket that has stopped reading may not notice that the peer closed. It first has to read
    // through the queued data, so the state is checked only after this pause.
    spin(2000);
    const bool stalledDropped = stalled.socket.state() != QAbstractSocket::ConnectedState;

    std::printf("show link: %d front ends, %d simulated devices (%d moving), %d s steady, %d s stall\n",
                kFrontEnds, kDevices, kDevices - 1, runSeconds, stallSeconds);
    std::printf("  load average before %s, after %s\n", loadBefore.constData(), loadAverage().constData());
    std::printf("  status cycle (build + write to all)  p50 %.2f ms  p99 %.2f ms  max %.2f ms"
                "  = p99 %.1f %% of 100 ms   (delta %.0f bytes avg, %zu cycles)\n",
                percentile(shares, 0.5), percentile(shares, 0.99), percentile(shares, 1.0),
                percentile(shares, 0.99),
                bytes.empty() ? 0.0 : std::accumulate(bytes.begin(), bytes.end(), 0.0) / double(bytes.size()),
                shares.size());
    std::printf("  of which in the server's thread      p50 %.2f ms  p99 %.2f ms  max %.2f ms\n",
                percentile(threadShares, 0.5), percentile(threadShares, 0.99), percentile(threadShares, 1.0));
    std::printf("  device-move to reply                p50 %.2f ms  p99 %.2f ms  (%zu moves)\n",
                percentile(mover.moveToReply, 0.5), percentile(mover.moveToReply, 0.99),
                mover.moveToReply.size());
    std::printf("  device-move to first delta with it  p50 %.2f ms  p99 %.2f ms  (%zu moves)\n",
                percentile(mover.moveToDelta, 0.5), percentile(mover.moveToDelta, 0.99),
                mover.moveToDelta.size());
    std::printf("  memory per connection (both ends)   %.0f KiB\n",
                double(rssConnected - rssBefore) / kFrontEnds);
    std::printf("  delta interval, steady              p50 %.1f ms  p99 %.1f ms\n",
                percentile(steadyIntervals, 0.5), percentile(steadyIntervals, 0.99));
    std::printf("  delta interval, one front end stalled  p50 %.1f ms  p99 %.1f ms  max %.1f ms\n",
                percentile(stallIntervals, 0.5), percentile(stallIntervals, 0.99),
                percentile(stallIntervals, 1.0));
    std::printf("  process memory: connected %lld KiB, largest in the steady run %lld KiB, largest during "
                "the stall %lld KiB;"
                " stalled front end %s\n",
                rssConnected, rssSteadyMax, rssMax, stalledDropped ? "dropped" : "still connected");
    std::printf("  largest unsent output of a connection at the end of the stall: %lld KiB"
                " (the stalled front end holds %lld KiB unread)\n",
                largestUnsent / 1024, stalledBuffered / 1024);

    // Closes the connections while the server still runs. mover and stalled refer to elements of
    // this vector and must not be used afterwards.
    frontEnds.clear();
    return 0;
}
