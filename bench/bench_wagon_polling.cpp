// Wagon status polling benchmark: 50 wagons polled at 25 Hz through one
// server connection, against an in-process responder on loopback (its own
// thread, its own framing) that confirms the registration, lists the 50
// wagons in its server status and answers every status request with a full
// confirmation whose position changes.
// - Our CPU per confirmation: the connection thread's CPU time over the run
//   (timers, requests sent, datagrams read, dispatch, parse, log, signal)
//   divided by the confirmations handled, and processPacket of one status
//   confirmation timed alone (dispatch, parse, log, signal). Target: at
//   most 0.1 ms.
// - The connection thread's CPU over the run, in % of one core. Target: at
//   most 15 %.
// - Requests per wagon per second as the responder counts them (target
//   25 +- 1) with the spread of the intervals between one wagon's requests.
// Prints the figures with the load average.
//
//   ../shared/tools/isolated build/bench/bench_wagon_polling [seconds, default 20]

#include "wagonbenchframes.h"

#include "benchstats.h"

#include "wagon/dkserverconnection.h"
#include "wagon/dkwagon.h"
#include "wagon/logging/logmanager.h"
#include "wagon/messagesamples.h"

#include "ClientServerMessages.pb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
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
#include <map>
#include <memory>
#include <vector>

using namespace kd::dornbeck::client_server_messages;
using namespace WagonBench;

namespace {

const char *const benchHost = "127.0.0.1";
constexpr quint32 wagonCount = 50;

// Lives in its own thread; answers as described above and records the
// arrival time of every status request per wagon.
class Responder : public QObject
{
public:
    void setup()
    {
        udp = new QUdpSocket(this);
        tcp = new QTcpServer(this);
        udp->bind(QHostAddress(QString::fromLatin1(benchHost)), 0);
        tcp->listen(QHostAddress(QString::fromLatin1(benchHost)), 0);
        connect(tcp, &QTcpServer::newConnection, this, [this] { link = tcp->nextPendingConnection(); });
        connect(udp, &QUdpSocket::readyRead, this, [this] { read(); });
        sample = MessageSamples::status();
        clock.start();
        QMutexLocker lock(&mutex);
        udpPort = udp->localPort();
        tcpPort = tcp->serverPort();
    }

    void read()
    {
        while (udp->hasPendingDatagrams()) {
            QByteArray data(int(udp->pendingDatagramSize()), Qt::Uninitialized);
            QHostAddress from;
            quint16 port = 0;
            data.truncate(int(udp->readDatagram(data.data(), data.size(), &from, &port)));
            for (const QByteArray &record : recordsOf(data)) {
                Request request;
                if (!request.ParseFromArray(record.constData(), record.size()))
                    continue;
                Response reply;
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
                } else if (request.client_wagon_request().has_wagon_status_req() && answerStatus) {
                    const quint32 id = request.client_wagon_request().wagon_id();
                    {
                        QMutexLocker lock(&mutex);
                        arrivals[id].push_back(clock.nsecsElapsed());
                    }
                    auto *group = reply.mutable_client_wagon_response();
                    group->set_client_name(request.client_wagon_request().client_name());
                    group->set_wagon_id(id);
                    WagonStatusCnf *cnf = group->mutable_wagon_status_cnf();
                    *cnf = sample;
                    ++moves;
                    cnf->mutable_actual_position()->mutable_x()->set_value(float(moves % 100000));
                    cnf->mutable_actual_position()->mutable_y()->set_value(float(id));
                } else {
                    continue;
                }
                const QByteArray frame = frameOf(reply);
                udp->writeDatagram(frame, from, port);
            }
        }
    }

    QUdpSocket *udp = nullptr;
    QTcpServer *tcp = nullptr;
    QTcpSocket *link = nullptr;
    WagonStatusCnf sample;
    quint64 moves = 0;
    std::atomic<bool> answerStatus{true};
    QElapsedTimer clock;

    QMutex mutex; // guards the members below
    quint16 udpPort = 0;
    quint16 tcpPort = 0;
    std::map<quint32, std::vector<qint64>> arrivals; // ns since setup
};

// Runs the event loop (sleeping while there is nothing to do) until `done`
// or the timeout; `done` is checked every 10 ms.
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

void printRow(const char *what, const char *unit, const std::vector<double> &values, const char *target,
              const char *verdict)
{
    std::printf("%-46s %-5s %9.3f %9.3f %9.3f %9.3f  %-9s %s\n", what, unit, percentile(values, 0.05),
                percentile(values, 0.5), percentile(values, 0.95), percentile(values, 1.0), target, verdict);
}

const char *verdictOf(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("bench-desk"));
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;

    QThread responderThread;
    Responder responder;
    responder.moveToThread(&responderThread);
    responderThread.start();
    QMetaObject::invokeMethod(
        &responder, [&responder] { responder.setup(); }, Qt::BlockingQueuedConnection);
    quint16 udpPort = 0, tcpPort = 0;
    {
        QMutexLocker lock(&responder.mutex);
        udpPort = responder.udpPort;
        tcpPort = responder.tcpPort;
    }

    KX::DKServerConnection connection;
    connection.connectToServer(QString::fromLatin1(benchHost), udpPort, tcpPort);
    if (!runUntil([&] { return connection.wagonIds().size() == int(wagonCount); }, 30000)) {
        std::fprintf(stderr, "bench_wagon_polling: not registered with %u wagons\n", wagonCount);
        return 1;
    }

    long confirmations = 0;
    for (const quint32 id : connection.wagonIds()) {
        QObject::connect(connection.wagon(id), &KX::DKWagon::statusChanged,
                         [&confirmations](const DKWagonStatus &, const DKWagonStatus &) { ++confirmations; });
    }
    // Warm-up: every wagon has logged and registered its names once.
    for (const quint32 id : connection.wagonIds())
        connection.wagon(id)->setAutoRequestStatus(true);
    runUntil([] { return false; }, 1000);

    {
        QMutexLocker lock(&responder.mutex);
        responder.arrivals.clear();
    }
    confirmations = 0;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = threadCpuSeconds();
    runUntil([&] { return wall.elapsed() >= qint64(seconds) * 1000; }, seconds * 1000 + 1000);
    const double cpu = threadCpuSeconds() - cpuStart;
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const long counted = confirmations;
    std::map<quint32, std::vector<qint64>> arrivals;
    {
        QMutexLocker lock(&responder.mutex);
        arrivals = responder.arrivals;
    }
    for (const quint32 id : connection.wagonIds())
        connection.wagon(id)->setAutoRequestStatus(false);
    responder.answerStatus = false;
    runUntil([] { return false; }, 500);

    // processPacket of one status confirmation for a pending status request
    // of wagon 1, timed alone; the request goes to the responder, whose
    // reply then finds no handler and is dropped.
    KX::DKWagon *first = connection.wagon(1);
    std::vector<double> packetUs;
    Response reply;
    reply.mutable_client_wagon_response()->set_client_name("bench-desk");
    reply.mutable_client_wagon_response()->set_wagon_id(1);
    *reply.mutable_client_wagon_response()->mutable_wagon_status_cnf() = MessageSamples::status();
    QElapsedTimer timer;
    for (int run = 0; run < 2000; ++run) {
        Request probe;
        probe.mutable_client_request()->set_client_name("bench-desk");
        probe.mutable_client_request()->mutable_get_messages_req();
        connection.sendRequest(probe, false, KX::DKServerConnection::ResponseCallback());
        first->requestStatus();
        reply.set_sequence_number(probe.sequence_number() + 1);
        reply.mutable_client_wagon_response()
            ->mutable_wagon_status_cnf()
            ->mutable_actual_position()
            ->mutable_x()
            ->set_value(float(run));
        const QByteArray datagram = QByteArray::fromStdString(connection.encodeMessage(reply));
        timer.start();
        connection.processPacket(datagram);
        packetUs.push_back(double(timer.nsecsElapsed()) / 1e3);
        if (run % 100 == 0)
            QCoreApplication::processEvents();
    }

    std::size_t answered = 0;
    for (const auto &entry : arrivals)
        answered += entry.second.size();
    std::vector<double> rates;
    std::vector<double> intervalsMs;
    for (const auto &entry : arrivals) {
        const std::vector<qint64> &times = entry.second;
        if (times.size() < 2)
            continue;
        rates.push_back(double(times.size() - 1) / (double(times.back() - times.front()) / 1e9));
        for (std::size_t i = 1; i < times.size(); ++i)
            intervalsMs.push_back(double(times[i] - times[i - 1]) / 1e6);
    }
    const double perConfirmationMs = counted > 0 ? cpu * 1e3 / double(counted) : 0.0;
    const double corePercent = cpu / wallSeconds * 100.0;

    std::printf("%s; %d s, %u wagons seen by the responder of %u; %zu requests answered, %ld confirmations "
                "handled (the rest lost on the way or still in flight)\n",
                loadAverageText().c_str(), seconds, unsigned(arrivals.size()), wagonCount, answered, counted);
    std::printf("%-46s %-5s %9s %9s %9s %9s  %-9s\n", "", "unit", "p5", "median", "p95", "max", "target");
    printRow(
        "processPacket, one status confirmation", "ms",
        [&] {
            std::vector<double> ms;
            for (double us : packetUs)
                ms.push_back(us / 1e3);
            return ms;
        }(),
        "<= 0.1", verdictOf(percentile(packetUs, 0.5) <= 100.0));
    std::printf("%-46s %-5s %9.4f  (thread CPU / confirmations; target <= 0.1: %s)\n",
                "connection thread CPU per confirmation", "ms", perConfirmationMs,
                perConfirmationMs <= 0.1 ? "met" : "MISSED");
    std::printf("%-46s %-5s %9.2f  (target <= 15: %s)\n", "connection thread CPU, % of one core", "%",
                corePercent, corePercent <= 15.0 ? "met" : "MISSED");
    printRow("requests per wagon per second", "1/s", rates, "25 +- 1",
             verdictOf(!rates.empty() && percentile(rates, 0.0) >= 24.0 && percentile(rates, 1.0) <= 26.0));
    printRow("interval between a wagon's requests", "ms", intervalsMs, "40", "");

    // The sockets go in the thread that made them.
    QMetaObject::invokeMethod(
        &responder,
        [&responder] {
            delete responder.udp;
            delete responder.tcp;
        },
        Qt::BlockingQueuedConnection);
    responderThread.quit();
    responderThread.wait();
    return 0;
}
