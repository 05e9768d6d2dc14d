// Wagon controller discovery and auto-joystick benchmark, against an
// in-process responder on loopback (a UDP socket and a TCP listener that
// confirm the registration, answer status requests, confirm scan requests
// without results and confirm binds).
// - scanForControllers of third octets 1-254 and fourth octets 1-254: all
//   127 requests built and the first one sent. Target: at most 50 ms; the
//   largest scan datagram the responder received, target at most 8 KiB.
// - processScanForControllersConfirmation of 500 new controllers, with
//   their 500 bind requests and wagons. Target: at most 20 ms (a fiftieth
//   of the 1,000 ms keep-alive period).
// - The auto-joystick's datagrams as the responder receives them, for
//   [joystick seconds] (60 by default), the host giving new speeds every
//   100 ms. Target: the 99th percentile of the intervals within 50 +- 5 ms;
//   the maximum printed with it. Run it beside other work to see it loaded.
// Prints the median, p95 / p99 and maximum, with the load average.
//
//   ../shared/tools/isolated build/bench/bench_wagon_discovery [runs, default 20] [joystick seconds, default
//   60]

#include "benchstats.h"

#include "wagon/dkserverconnection.h"

#include "ClientServerMessages.pb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace kd::dornbeck::client_server_messages;

namespace {

const char *const benchHost = "127.0.0.1";

void dropDebugLines(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void printRow(const char *what, const char *unit, const std::vector<double> &values, double high,
              double target, bool met)
{
    std::printf("%-46s %-4s %9.3f %9.3f %9.3f %9.1f  %s\n", what, unit, percentile(values, 0.5), high,
                percentile(values, 1.0), target, met ? "met" : "MISSED");
}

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
        clock.start();
    }

    void read()
    {
        while (udp.hasPendingDatagrams()) {
            QByteArray data(int(udp.pendingDatagramSize()), Qt::Uninitialized);
            QHostAddress from;
            quint16 port = 0;
            data.truncate(int(udp.readDatagram(data.data(), data.size(), &from, &port)));
            const qint64 arrivedNs = clock.nsecsElapsed();
            codec.decodeMessages(data, [&](const QByteArray &record) {
                Request request;
                if (!request.ParseFromArray(record.constData(), record.size()))
                    return;
                Response reply;
                reply.set_sequence_number(request.sequence_number());
                const Request_ClientRequest &client = request.client_request();
                if (request.global_request().has_register_client_req()) {
                    reply.mutable_global_response()->mutable_register_client_cnf()->set_client_name(
                        request.global_request().register_client_req().client_name());
                } else if (client.has_server_status_req()) {
                    reply.mutable_client_response()->set_client_name(client.client_name());
                    reply.mutable_client_response()->mutable_server_status_cnf()->set_status(5);
                } else if (client.has_scan_for_controllers_req()) {
                    largestScanDatagram = std::max(largestScanDatagram, data.size());
                    ++scanRequests;
                    reply.mutable_client_response()->set_client_name(client.client_name());
                    reply.mutable_client_response()->mutable_scan_for_controllers_cnf();
                } else if (client.has_bind_id_to_controller_req()) {
                    ++binds;
                    reply.mutable_client_response()->set_client_name(client.client_name());
                    BindIdToControllerCnf *cnf =
                        reply.mutable_client_response()->mutable_bind_id_to_controller_cnf();
                    cnf->set_ip_address(client.bind_id_to_controller_req().ip_address());
                    cnf->set_wagon_id(client.bind_id_to_controller_req().wagon_id());
                } else {
                    if (request.client_playback_request().has_set_joystick())
                        joystickNs.push_back(arrivedNs);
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
    QElapsedTimer clock;
    int largestScanDatagram = 0;
    int scanRequests = 0;
    int binds = 0;
    std::vector<qint64> joystickNs;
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
    qInstallMessageHandler(dropDebugLines);
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("bench-desk"));
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    const int joystickSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;

    Responder responder;
    KX::DKServerConnection connection;
    connection.connectToServer(QString::fromLatin1(benchHost), responder.udp.localPort(),
                               responder.tcp.serverPort());
    if (!runUntil([&] { return connection.state() == KX::DKServerConnection::Registered; }, 30000)) {
        std::fprintf(stderr, "bench_wagon_discovery: not registered\n");
        return 1;
    }
    // The first status reply settles the wagon list before anything is timed.
    runUntil([&] { return connection.serverStatus().serverOk; }, 30000);
    std::printf("%s\n", loadAverageText().c_str());
    std::printf("%-46s %-4s %9s %9s %9s %9s\n", "", "unit", "median", "p95/p99", "max", "target");

    // The scan of 254 x 254 addresses.
    std::vector<double> scanMs;
    bool scansEnded = true;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        bool finished = false;
        const QMetaObject::Connection watch =
            QObject::connect(&connection, &KX::DKServerConnection::scanForControllersFinished,
                             [&finished](bool) { finished = true; });
        timer.start();
        connection.scanForControllers(1, 254, 1, 254);
        scanMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        scansEnded = runUntil([&finished] { return finished; }, 120000) && scansEnded;
        QObject::disconnect(watch);
    }
    printRow("scanForControllers, 1-254 x 1-254", "ms", scanMs, percentile(scanMs, 0.95), 50.0,
             percentile(scanMs, 0.5) <= 50.0);
    std::printf(
        "  %d scan requests answered (%d per scan), largest scan datagram %d bytes (target 8192, %s)%s\n",
        responder.scanRequests, runs > 0 ? responder.scanRequests / runs : 0, responder.largestScanDatagram,
        responder.largestScanDatagram <= 8192 ? "met" : "MISSED",
        scansEnded ? "" : ", SOME SCANS DID NOT END");

    // A confirmation of 500 new controllers: records, binds, wagons.
    std::vector<double> confirmMs;
    const int bindsBefore = responder.binds;
    const int confirmRuns = std::min(runs, 120);
    for (int run = 0; run < confirmRuns; ++run) {
        ScanForControllersCnf cnf;
        for (int i = 0; i < 500; ++i) {
            const int index = run * 500 + i;
            ScanForControllersCnf_Result *result = cnf.add_result();
            result->set_ip_address("10.11." + std::to_string(index / 254) + "." +
                                   std::to_string(index % 254 + 1));
            result->set_version("1.0");
            result->set_wagon_id(0);
        }
        connection.clearWagons();
        timer.start();
        connection.processScanForControllersConfirmation(cnf);
        confirmMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (connection.wagonIds().size() != 500)
            std::fprintf(stderr, "bench_wagon_discovery: %d wagons after run %d\n",
                         int(connection.wagonIds().size()), run);
        runUntil([&] { return connection.pendingResponseCount() <= 2; }, 30000);
    }
    printRow("confirmation of 500 new controllers", "ms", confirmMs, percentile(confirmMs, 0.95), 20.0,
             percentile(confirmMs, 0.5) <= 20.0);
    // A burst of 500 datagrams overflows the responder's socket buffer on
    // loopback; the binds lost there end unanswered at the handler lifetime.
    std::printf("  %d of %d bind requests reached the responder\n", responder.binds - bindsBefore,
                confirmRuns * 500);
    connection.clearWagons();

    // The auto-joystick's intervals.
    QTimer host;
    host.setInterval(100);
    int step = 0;
    QObject::connect(&host, &QTimer::timeout, [&connection, &step] {
        ++step;
        connection.setNextJoyStick(0.001 * (step % 100), -0.5, 0, 1);
    });
    connection.setNextJoyStick(0, -0.5, 0, 1);
    host.start();
    connection.setAutoJoystick(true);
    QElapsedTimer whole;
    whole.start();
    while (whole.elapsed() < qint64(joystickSeconds) * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    connection.setAutoJoystick(false);
    host.stop();
    std::vector<double> intervalsMs;
    for (size_t i = 1; i < responder.joystickNs.size(); ++i)
        intervalsMs.push_back(double(responder.joystickNs[i] - responder.joystickNs[i - 1]) / 1e6);
    const double p99 = percentile(intervalsMs, 0.99);
    const double p01 = percentile(intervalsMs, 0.01);
    printRow("auto-joystick interval", "ms", intervalsMs, p99, 50.0, p99 <= 55.0 && p01 >= 45.0);
    std::printf("  %zu joystick datagrams in %d s, 1st percentile %.3f ms, 99th %.3f ms, maximum %.3f ms\n",
                responder.joystickNs.size(), joystickSeconds, p01, p99, percentile(intervalsMs, 1.0));
    std::printf("%s\n", loadAverageText().c_str());
    return 0;
}
