// Start-up and shut-down of the server program with a large show: 500
// simulated devices and 50 IO devices (every address 127.0.0.1). Prints the
// time from the start of the process until the show server answers, and
// from SIGTERM until the process has ended (final backup included).
//
//   bench_startup [runs]       (run it under the loopback-only namespace)

#include "framework/rawshowclient.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <cstdio>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.23.10"));

QByteArray largeShow()
{
    QJsonArray devices, ios;
    for (int i = 0; i < 500; ++i)
        devices.append(QJsonObject{{"name", QString("Hoist %1").arg(i + 1)},
                                   {"uuid", QString::fromLatin1(QUuid::createUuid().toRfc4122().toBase64())},
                                   {"ip", "127.0.0.1"},
                                   {"port", 502},
                                   {"simulation", true}});
    for (int i = 0; i < 50; ++i)
        ios.append(QJsonObject{{"name", QString("Panel %1").arg(i + 1)},
                               {"uuid", QString::fromLatin1(QUuid::createUuid().toRfc4122().toBase64())},
                               {"ip", "127.0.0.1"},
                               {"port", 1883},
                               {"protocol", "mqtt"},
                               {"datablocks", QJsonArray()}});
    const QJsonObject show{{"show_settings", QJsonObject{{"name", "Bench"}}},
                           {"items", QJsonObject{{"devices", devices}, {"ios", ios}}}};
    return QJsonDocument(show).toJson();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("TARVEL_ISOLATED") != QLatin1String("1")) {
        std::fprintf(stderr, "bench_startup: run it in the loopback-only namespace (TARVEL_ISOLATED=1)\n");
        return 2;
    }
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;

    std::printf("%-6s %22s %22s\n", "run", "start to listening ms", "SIGTERM to exit ms");
    for (int run = 1; run <= runs; ++run) {
        ServerProgramProfile profile;
        if (!profile.create(largeShow())) {
            std::fprintf(stderr, "bench_startup: cannot make the profile\n");
            return 1;
        }
        const quint16 port = TestEnv::freeTcpPort(kAddress);

        QProcess server;
        server.setProcessEnvironment(profile.environment(kAddress, port));
        server.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        server.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        server.start(ServerProgramProfile::programPath(), QStringList());
        RawShowClient client;
        bool up = false;
        while (!up && clock.elapsed() < 180000 && server.state() != QProcess::NotRunning) {
            up = client.connectTo(kAddress, port, 2000);
            if (!up)
                QThread::msleep(20);
        }
        const qint64 startMs = clock.elapsed();
        if (!up) {
            std::fprintf(stderr, "bench_startup: the server did not come up\n");
            server.kill();
            return 1;
        }
        clock.restart();
        ::kill(pid_t(server.processId()), SIGTERM);
        server.waitForFinished(180000);
        std::printf("%-6d %22lld %22lld\n", run, startMs, clock.elapsed());
        std::fflush(stdout);
    }
    std::printf("(the start includes the fixed 2000 ms wait of the core object)\n");
    return 0;
}
