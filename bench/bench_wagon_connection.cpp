// Wagon server connection benchmark, against an in-process responder on
// loopback (a UDP socket and a TCP listener that confirm the registration
// and answer status requests as scripted).
// - processPacket of a status confirmation datagram, through dispatch to
//   its handler. Every polled wagon brings 25 a second. Target: at most
//   10 us.
// - A silent server with 50 wagons polled at 25 Hz: the reply handler
//   table's largest size (cap 4,096) and the resident memory at the start,
//   once the table is full (after 10 s) and at the end. Target: the table
//   at or under its cap, memory flat from 10 s to the end.
// - checkServerWagons for a status that lists 200 new wagons. Target: at
//   most 5 ms (0.5 % of the 1,000 ms keep-alive).
// Prints the median, p95 and maximum of the timed ones, with the load
// average.
//
//   ../shared/tools/isolated build/bench/bench_wagon_connection [runs, default 1000] [silent seconds, default
//   60]

#include "benchstats.h"

#include "wagon/dkserverconnection.h"

#include "ClientServerMessages.pb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace kd::dornbeck::client_server_messages;

namespace {

const char *const benchHost = "127.0.0.1";

void printRow(const char *what, const char *unit, const std::vector<double> &values, double target)
{
    const double p50 = percentile(values, 0.5);
    std::printf("%-44s %-4s %9.3f %9.3f %9.3f %9.1f  %s\n", what, unit, p50, percentile(values, 0.95),
                percentile(values, 1.0), target, p50 <= target ? "met" : "MISSED");
}

// Resident memory of this process in KiB.
long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * 4 : -1;
}

// Confirms registrations; answers status requests while `answerStatus`,
// with `wagons` listed; else silent.
class Responder
{
public:
    Responder()
    {
        udp.bind(QHostAddress(QString::fromLatin1(benchHost)), 0);
        tcp.listen(QHostAddress(QString::fromLatin1(benchHost)), 0);
        QObject::connect(&tcp, &QTcpServer::newConnection,
                         [this] { link.reset(tcp.nextPendingConnection()); });
        QObject::connect(&udp, &QUdpSocket::readyRead, [this] { read(); });
    }

    void read()
    {
        while (udp.hasPendingDatagrams()) {
            QByteArray data(int(udp.pendingDatagramSize()), Qt::Uninitialized);
            QHostAddress from;
            quint16 port = 0;
            data.truncate(int(udp.readDatagram(data.data(), data.size(), &from, &port)));
            codec.decodeMessages(data, [&](const QByteArray &record) {
                Request request;
                if (!request.ParseFromArray(record.constData(), record.size()))
                    return;
                Response reply;
                reply.set_sequence_number(request.sequence_number());
                if (request.global_request().has_register_client_req()) {
                    reply.mutable_global_response()->mutable_register_client_cnf()->set_client_name(
                        request.global_request().register_client_req().client_name());
                } else if (answerStatus && request.client_request().has_server_status_req()) {
                    ServerStatusCnf *status = reply.mutable_client_response()->mutable_server_status_cnf();
                    status->set_status(5);
                    for (quint32 id = 1; id <= wagons; ++id)
                        status->add_available_wagons(id);
                } else {
                    return;
                }
                const std::string frame = codec.encodeMessage(reply);
                udp.writeDatagram(frame.data(), qint64(frame.size()), from, port);
            });
        }
    }

    KX::DKServerConnection codec;
    QUdpSocket udp;
    QTcpServer tcp;
    std::unique_ptr<QTcpSocket> link;
    bool answerStatus = false;
    quint32 wagons = 0;
};

bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("bench-desk"));
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    const int silentSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;

    Responder responder;
    KX::DKServerConnection connection;
    connection.connectToServer(QString::fromLatin1(benchHost), responder.udp.localPort(),
                               responder.tcp.serverPort());
    if (!runUntil([&] { return connection.state() == KX::DKServerConnection::Registered; }, 30000)) {
        std::fprintf(stderr, "bench_wagon_connection: not registered\n");
        return 1;
    }
    std::printf("%s\n", loadAverageText().c_str());
    std::printf("%-44s %-4s %9s %9s %9s %9s\n", "", "unit", "median", "p95", "max", "target");

    // processPacket of a status confirmation to its handler.
    std::vector<double> packetUs;
    int handled = 0;
    Response reply;
    reply.mutable_client_wagon_response()->set_client_name("bench-desk");
    reply.mutable_client_wagon_response()->set_wagon_id(17);
    reply.mutable_client_wagon_response()->mutable_wagon_status_cnf()->set_status(65559);
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        Request request;
        request.mutable_client_wagon_request()->set_client_name("bench-desk");
        request.mutable_client_wagon_request()->set_wagon_id(17);
        request.mutable_client_wagon_request()->mutable_wagon_status_req();
        connection.sendRequest(request, false, [&handled](const Response &) { ++handled; });
        reply.set_sequence_number(request.sequence_number());
        const QByteArray datagram = QByteArray::fromStdString(connection.encodeMessage(reply));
        timer.start();
        connection.processPacket(datagram);
        packetUs.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    if (handled != runs)
        std::fprintf(stderr, "bench_wagon_connection: %d of %d replies handled\n", handled, runs);
    printRow("processPacket, status confirmation", "us", packetUs, 10.0);

    // checkServerWagons for 200 new wagons.
    responder.answerStatus = true;
    responder.wagons = 200;
    connection.requestServerStatus();
    if (!runUntil([&] { return connection.serverStatus().availableWagons.size() == 200; }, 30000)) {
        std::fprintf(stderr, "bench_wagon_connection: no status reply\n");
        return 1;
    }
    responder.answerStatus = false;
    std::vector<double> checkMs;
    for (int run = 0; run < std::max(10, runs / 20); ++run) {
        connection.clearWagons();
        timer.start();
        connection.checkServerWagons();
        checkMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    printRow("checkServerWagons, 200 new wagons", "ms", checkMs, 5.0);

    // A silent server, 50 wagons polled at 25 Hz.
    const long startKiB = residentKiB();
    long steadyKiB = -1;
    int most = 0;
    long sent = 0;
    QElapsedTimer whole;
    whole.start();
    qint64 nextPoll = 0;
    while (whole.elapsed() < qint64(silentSeconds) * 1000) {
        if (steadyKiB < 0 && whole.elapsed() >= 10000)
            steadyKiB = residentKiB();
        if (whole.elapsed() >= nextPoll) {
            nextPoll += 40;
            for (quint32 id = 1; id <= 50; ++id) {
                Request request;
                request.mutable_client_wagon_request()->set_client_name("bench-desk");
                request.mutable_client_wagon_request()->set_wagon_id(id);
                request.mutable_client_wagon_request()->mutable_wagon_status_req();
                connection.sendRequest(request, false, [](const Response &) {});
                ++sent;
                most = std::max(most, connection.pendingResponseCount());
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const long endKiB = residentKiB();
    std::printf(
        "silent server, 50 wagons at 25 Hz for %d s: %ld requests, largest handler table %d (cap %d, %s), "
        "resident %ld KiB at start, %ld KiB at 10 s, %ld KiB at end\n",
        silentSeconds, sent, most, KX::DKServerConnection::maximumHandlers,
        most <= KX::DKServerConnection::maximumHandlers ? "met" : "MISSED", startKiB, steadyKiB, endKiB);
    connection.clearWagons();
    return 0;
}
