// Wagon manager benchmark: 50 wagons polled at 25 Hz through the wagon
// manager against an in-process responder on loopback (its own thread, its
// own framing) that confirms the registration and the scans, lists the 50
// wagons in its server status and answers every status request with a full
// confirmation whose position moves.
// - The manager's work per confirmation (JSON of changes, position compare,
//   wagonChanged and wagonMoved): the status signal of one wagon emitted
//   with two moving records and timed alone. Target: at most 20 us.
// - The library and the manager together: the manager thread's CPU over
//   the run in % of one core. Target: at most 20 %.
// - Resident memory, printed every minute (and at the end): flat within the
//   log store's caps once they are reached.
// Prints the figures with the load average.
//
// The process runs the manager's source against the client library (not
// the manager library), so that the responder and the timing can use the
// client classes; a process must not load both libraries.
//
//   ../shared/tools/isolated build/bench/bench_wagon_manager [seconds, default 600]

#include "wagonbenchframes.h"

#include "benchstats.h"

#include "kxwagonmanager.h"
#include "wagon/dkclientservercommunication.h"
#include "wagon/dkserverconnection.h"
#include "wagon/dkwagon.h"
#include "wagon/messagesamples.h"

#include "ClientServerMessages.pb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

using namespace kd::dornbeck::client_server_messages;
using namespace WagonBench;

namespace {

const char *const benchHost = "127.0.0.1";
// The responder lists the ids 1 to 50 and main waits for as many wagonAdded signals, so both sides
// must use this constant.
constexpr quint32 wagonCount = 50;

// Takes the VmRSS line of Linux's /proc, which is in kB: "VmRSS:   51200 kB" is cut to "51200 kB",
// its first word is 51200, and the result 50.0. Returns 0.0 if the file cannot be opened or has no
// such line.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

// Lives in its own thread and answers as described above.
class Responder : public QObject
{
public:
    // Must run in the responder's own thread: the sockets are created here as children of this
    // object and belong to the thread that creates them. Port 0 lets the system pick free ports,
    // which are then published under the mutex for main to read.
    void setup()
    {
        udp = new QUdpSocket(this);
        tcp = new QTcpServer(this);
        udp->bind(QHostAddress(QString::fromLatin1(benchHost)), 0);
        tcp->listen(QHostAddress(QString::fromLatin1(benchHost)), 0);
        connect(tcp, &QTcpServer::newConnection, this, [this] { link = tcp->nextPendingConnection(); });
        connect(udp, &QUdpSocket::readyRead, this, [this] { read(); });
        sample = MessageSamples::status();
        QMutexLocker lock(&mutex);
        udpPort = udp->localPort();
        tcpPort = tcp->serverPort();
    }

    // Drains every waiting datagram, since one readyRead may stand for several. Each record that
    // parses and is of a known kind gets its own reply datagram, sent to the address and port the
    // request came from.
    void read()
    {
        while (udp->hasPendingDatagrams()) {
            QByteArray data(int(udp->pendingDatagramSize()), Qt::Uninitialized);
            QHostAddress from;
            quint16 port = 0;
            data.truncate(int(udp->readDatagram(data.data(), data.size(), &from, &port)));
            for (const QByteArray &record : recordsOf(data)) {
                Request request;
                // A record that does not parse is skipped; the others in the same datagram are
                // still answered.
                if (!request.ParseFromArray(record.constData(), record.size()))
                    continue;
                Response reply;
                // The reply carries the request's sequence number, which ties the two together.
                reply.set_sequence_number(request.sequence_number());
                if (request.global_request().has_register_client_req()) {
                    reply.mutable_global_response()->mutable_register_client_cnf()->set_client_name(
                        request.global_request().register_client_req().client_name());
                } else if (request.client_request().has_server_status_req()) {
                    reply.mutable_client_response()->set_client_name(request.client_request().client_name());
                    ServerStatusCnf *status = reply.mutable_client_response()->mutable_server_status_cnf();
                    status->set_status(5);
                    for (quint32 id = 1; id <= wagonCount; ++id)
                        status->add_available_wagons(id);
                } else if (request.client_request().has_scan_for_controllers_req()) {
                    reply.mutable_client_response()->set_client_name(request.client_request().client_name());
                    // Calling the mutable accessor is enough to mark the confirmation as present,
                    // so the reply is a confirmation with no results.
                    reply.mutable_client_response()->mutable_scan_for_controllers_cnf();
                } else if (request.client_request().has_unregister_client_req()) {
                    reply.mutable_client_response()->set_client_name(request.client_request().client_name());
                    reply.mutable_client_response()->mutable_unregister_client_cnf();
                } else if (request.client_wagon_request().has_wagon_status_req()) {
                    const quint32 id = request.client_wagon_request().wagon_id();
                    auto *group = reply.mutable_client_wagon_response();
                    group->set_client_name(request.client_wagon_request().client_name());
                    group->set_wagon_id(id);
                    WagonStatusCnf *cnf = group->mutable_wagon_status_cnf();
                    *cnf = sample;
                    // The counter is shared by all wagons, so x differs between successive replies
                    // to one wagon: with 50 wagons polled in turn it grows by about 50 per poll.
                    // The modulo keeps x below 100,000, where a float still holds whole numbers
                    // exactly.
                    ++moves;
                    cnf->mutable_actual_position()->mutable_x()->set_value(float(moves % 100000));
                    cnf->mutable_actual_position()->mutable_y()->set_value(float(id));
                } else {
                    // Other requests get no reply.
                    continue;
                }
                udp->writeDatagram(frameOf(reply), from, port);
            }
        }
    }

    QUdpSocket *udp = nullptr;
    QTcpServer *tcp = nullptr;
    // Owned by the TCP server, which is the parent of the sockets it hands out.
    QTcpSocket *link = nullptr;
    // Built once in setup and copied into each status reply, so that the responder only has to
    // change the position.
    WagonStatusCnf sample;
    quint64 moves = 0;

    QMutex mutex; // guards the ports
    quint16 udpPort = 0;
    quint16 tcpPort = 0;
};

// Runs an event loop on the calling thread and tests the condition every 10 ms, so sockets and
// timers of this thread keep working during the wait. If the condition already holds, no events
// are processed. The result is tested afresh at the end, so a timeout returns false. With a
// condition that is always false it is a plain wait.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietMessages);
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("bench-desk"));
    // At least 2 s; text that is no number counts as 0 and so gives 2 as well.
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 600;

    QThread responderThread;
    Responder responder;
    // The responder has no parent and no sockets yet, so it can be moved as a whole before its
    // thread starts.
    responder.moveToThread(&responderThread);
    responderThread.start();
    // Blocks until setup has finished in the other thread, so the ports read below are already
    // set.
    QMetaObject::invokeMethod(
        &responder, [&responder] { responder.setup(); }, Qt::BlockingQueuedConnection);
    quint16 udpPort = 0, tcpPort = 0;
    {
        QMutexLocker lock(&responder.mutex);
        udpPort = responder.udpPort;
        tcpPort = responder.tcpPort;
    }

    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("settings.json"));
    // The ports are known only now, after the responder has bound them, so the settings are
    // written at run time into a temporary directory that is removed when main ends.
    const QJsonObject settings{
        {QStringLiteral("masterServer"),
         QJsonObject{{QStringLiteral("address"), QString::fromLatin1(benchHost)},
                     {QStringLiteral("udpPort"), int(udpPort)},
                     {QStringLiteral("tcpPort"), int(tcpPort)}}},
        {QStringLiteral("wagons"),
         QJsonObject{{QStringLiteral("scanThirdOctetTo"), 1}, {QStringLiteral("scanFourthOctetTo"), 4}}}};
    KX::WagonManager::saveJsonFile(settings, settingsFile);

    auto *manager = new KX::WagonManager;
    // The lambdas hold references to these counters, so the manager that raises the signals is
    // deleted before main returns.
    long added = 0, changed = 0, moved = 0;
    QObject::connect(manager, &KX::WagonManager::wagonAdded,
                     [&added](uint, const QJsonObject &) { ++added; });
    QObject::connect(manager, &KX::WagonManager::wagonChanged,
                     [&changed](uint, const QJsonObject &) { ++changed; });
    QObject::connect(manager, &KX::WagonManager::wagonMoved,
                     [&moved](uint, double, double, double) { ++moved; });
    // Measuring starts only once all 50 wagons have been added; without them in 30 s the figures
    // would mean nothing and the run ends with 1.
    if (!manager->loadFromJsonFile(settingsFile) ||
        !runUntil([&] { return added == long(wagonCount); }, 30000)) {
        std::fprintf(stderr, "bench_wagon_manager: not registered with %u wagons\n", wagonCount);
        return 1;
    }
    // A one-second wait keeps the start-up work out of the figures.
    runUntil([] { return false; }, 1000);

    std::printf("%s; %d s, %u wagons polled every 40 ms through the manager\n", loadAverageText().c_str(),
                seconds, wagonCount);
    std::printf("%-10s %12s %12s %12s\n", "minute", "RSS MiB", "confirmed", "CPU %");
    // Moves counted before the clock starts are subtracted from the total later.
    const long movedStart = moved;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = threadCpuSeconds();
    double lastCpu = cpuStart;
    long lastMoved = moved;
    qint64 lastWall = 0;
    int minute = 0;
    const double rssStart = residentMiB();
    std::printf("%-10d %12.1f %12s %12s\n", 0, rssStart, "-", "-");
    std::fflush(stdout);
    while (wall.elapsed() < qint64(seconds) * 1000) {
        // The mark is reckoned from the start and not from the last row, so delays do not add up.
        // The last one is cut to the run's length: 90 s gives rows at 60,000 and 90,000 ms.
        const qint64 next = std::min<qint64>(qint64(minute + 1) * 60000, qint64(seconds) * 1000);
        // The timeout lies 1,000 ms past the mark, so it is normally the mark that ends the wait.
        runUntil([&] { return wall.elapsed() >= next; }, int(next - wall.elapsed()) + 1000);
        ++minute;
        const double cpu = threadCpuSeconds();
        const qint64 now = wall.elapsed();
        // Both columns cover only the time since the previous row: 6 s of CPU time in 60 s is 10
        // %.
        std::printf("%-10d %12.1f %12ld %12.2f\n", minute, residentMiB(), moved - lastMoved,
                    (cpu - lastCpu) / (double(now - lastWall) / 1e3) * 100.0);
        // Shows each row at once even when the output goes to a pipe or a file.
        std::fflush(stdout);
        lastCpu = cpu;
        lastMoved = moved;
        lastWall = now;
    }
    const double cpu = threadCpuSeconds() - cpuStart;
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    // Counted through wagonMoved, so a confirmation counts only if it moved its wagon. Fifty
    // wagons polled every 40 ms make 1,250 a second at full rate.
    const long confirmations = moved - movedStart;
    const double corePercent = cpu / wallSeconds * 100.0;
    const double rssEnd = residentMiB();

    // The manager's handler alone: the status signal of wagon 1 emitted with
    // two records that differ in position (and so in the JSON of changes).
    auto *communication = manager->findChild<KX::DKClientServerCommunication *>();
    KX::DKServerConnection *master = communication->masterConnection();
    // Polling is switched off for every wagon, and replies still under way get 500 ms to arrive,
    // so that real confirmations neither disturb the timing nor add to the counts checked below.
    for (const quint32 id : master->wagonIds())
        master->wagon(id)->setAutoRequestStatus(false);
    runUntil([] { return false; }, 500);
    KX::DKWagon *first = master->wagon(1);
    DKWagonStatus a;
    a.parse(MessageSamples::status(), true);
    // The loop gives b the values 0 to 19,999, so -1 never equals them and each emission is a real
    // change of position.
    a.actualPosition.x = -1.0;
    DKWagonStatus b = a;
    std::vector<double> handlerUs;
    QElapsedTimer timer;
    const long changedBefore = changed, movedBefore = moved;
    for (int run = 0; run < 20000; ++run) {
        b.actualPosition.x = double(run);
        timer.start();
        // Emitted directly, without a datagram or a parse, so the time covers only what is
        // connected to the signal.
        emit first->statusChanged(a, b);
        handlerUs.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    // No events are processed between the emissions and this test, so the counts can reach 20,000
    // each only if the handlers ran inside the emit, where the timer saw them.
    const bool bothSignals = changed - changedBefore == 20000 && moved - movedBefore == 20000;

    std::printf("%ld confirmations moved a wagon in %.1f s (%.0f per second)\n", confirmations, wallSeconds,
                double(confirmations) / wallSeconds);
    std::printf("%-46s %-5s %9s %9s %9s %9s  %-9s\n", "", "unit", "p5", "median", "p95", "max", "target");
    // A good median is not enough for "met": each emission must also have raised both wagonChanged
    // and wagonMoved.
    std::printf("%-46s %-5s %9.3f %9.3f %9.3f %9.3f  %-9s %s\n", "manager's work per confirmation", "us",
                percentile(handlerUs, 0.05), percentile(handlerUs, 0.5), percentile(handlerUs, 0.95),
                percentile(handlerUs, 1.0), "<= 20",
                percentile(handlerUs, 0.5) <= 20.0 && bothSignals ? "met" : "MISSED");
    std::printf("%-46s %-5s %9.2f  (target <= 20: %s)\n", "library and manager, % of one core", "%",
                corePercent, corePercent <= 20.0 ? "met" : "MISSED");
    std::printf("%-46s %-5s %9.1f -> %.1f  (flat once the log store's caps are reached)\n", "resident memory",
                "MiB", rssStart, rssEnd);

    // Deleted while the responder still runs, so its sockets are open for anything sent during the
    // shutdown, such as an unregister request.
    delete manager;
    // The sockets are deleted in the thread they belong to. The link goes before its parent, the
    // TCP server: deleting the server first would delete the link too and leave a dangling pointer
    // for the second delete.
    QMetaObject::invokeMethod(
        &responder,
        [&responder] {
            delete responder.link;
            delete responder.udp;
            delete responder.tcp;
        },
        Qt::BlockingQueuedConnection);
    // The thread must have finished before its QThread object is destroyed at the end of main,
    // hence the wait after quit.
    responderThread.quit();
    responderThread.wait();
    return 0;
}
