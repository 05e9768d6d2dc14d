// Memory per login: the server program, in a process of its own with the
// demo show and a 32 KiB wallpaper, serves rounds of 50 front ends that
// connect, log in and drop abruptly (the connection reset, no goodbye).
//
// Five ways of dropping, each against a server of its own:
//  - "received": the front end drops once the show and the reply are in;
//  - "unread":   it drops right after sending its login, while the server
//                still writes the show to it;
//  - "no login": it drops right after the welcome, never logging in;
//  - "outside":  it does what a front end does: waits for the welcome,
//                sends its login, reads the show, holds the link about
//                half a second (reading the status meanwhile) and then
//                closes it, every other one with a FIN, the others with a
//                reset;
//  - "peer":     the same done by a front end written against the wire
//                alone (tests/comms/outside_logins.py, Python's standard
//                library): the 50 connect from four source addresses,
//                half read during the hold and half do not, and all close
//                in the same instant, every other one with a reset.
//
// Prints, for each: the server's resident size when it first answered and
// once fully started (its motion engine running) and through a warm-up round
// of 50 logins, its growth over the next logins (500 by default) and the
// growth per login (target: less than 4 MB for 500 logins), and the
// sockets the server program still holds after the last round beyond those
// it held after the warm-up (0: every closed connection was let go). What
// the start adds after the first answer (the window, the engine) is no
// login's.
//
//   TARVEL_SOURCE_DIR=<source> bench_server_logins [logins after the warm-up, default 500]
//                                                  [one way of dropping: received, unread, "no login",
//                                                  outside, peer]
//                              (run it under the loopback-only namespace)
//
// TARVEL_BENCH_SERVER_WRAPPER runs the server program under a tool, e.g.
// "heaptrack -o logins" (Debian's valgrind cannot read the debug
// information clang writes); the resident size is then read from the server
// program's process below the tool.
// TARVEL_BENCH_SERVER_END=kill ends the server program with SIGKILL after
// the figures: heaptrack's "leaked" allocations are then what it held at
// that moment (compare a run of 50 logins with one of 500).

#include "core/appproperties.h"
#include "core/systemconfig.h"
#include "framework/rawshowclient.h"
#include "framework/serverprogramprofile.h"
#include "framework/testenv.h"
#include "show/access.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace {

// Runs the event loop until the condition holds or the limit passed.
bool waitFor(const std::function<bool()> &condition, int limitMs)
{
    return TestEnv::waitByClock(condition, limitMs, 5);
}
const QHostAddress kAddress(QStringLiteral("127.0.23.20"));
constexpr int kRound = 50;

enum class Drop { Received, Unread, NoLogin, Outside, Peer };
// The peer's clients connect from these (the server listens on kAddress).
const char *const kPeerSources = "127.0.23.21,127.0.23.22,127.0.23.23,127.0.23.24";

QJsonObject administratorCredentials()
{
    AppProperties signerSettings;
    Access signer(&signerSettings, true);
    signer.logIn(QStringLiteral("admin"), SystemConfig::global().adminPassword());
    return signer.credentialsToJson();
}

bool holdsShow(const RawShowClient &client)
{
    for (const QJsonObject &message : client.messages()) {
        if (message.value("commands").toArray().first().toObject().value("command").toString() == "newshow")
            return true;
    }
    return false;
}

// The sockets a process holds open (its descriptors that are sockets).
int openSockets(qint64 pid)
{
    const QString folder = QString("/proc/%1/fd").arg(pid);
    int sockets = 0;
    for (const QString &name : QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray link = QFile::encodeName(folder + QLatin1Char('/') + name);
        char target[64] = {};
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 &&
            QByteArray(target).startsWith("socket:"))
            ++sockets;
    }
    return sockets;
}

// The server program's process: the started one, or below a wrapper tool
// the descendant that runs the program.
qint64 serverPid(qint64 started, const QString &program)
{
    const QString name = QFileInfo(program).fileName().left(15); // comm is cut at 15
    std::vector<qint64> queue{started};
    while (!queue.empty()) {
        const qint64 pid = queue.front();
        queue.erase(queue.begin());
        QFile comm(QString("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toLocal8Bit())
            return pid;
        const QStringList tasks =
            QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            QFile children(QString("/proc/%1/task/%2/children").arg(pid).arg(task));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().simplified().split(' ')) {
                if (!child.isEmpty())
                    queue.push_back(child.toLongLong());
            }
        }
    }
    return started;
}

// One round of the outside peer's count clients; true once all were served
// and went.
bool peerRound(const QJsonObject &credentials, quint16 port, int count)
{
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(TestEnv::python3(),
               {TestEnv::sourceDir() + QStringLiteral("/tests/comms/outside_logins.py"), "--address",
                kAddress.toString(), "--port", QString::number(port), "--count", QString::number(count),
                "--sources", QString::fromLatin1(kPeerSources), "--credentials",
                QString::fromUtf8(QJsonDocument(credentials).toJson(QJsonDocument::Compact))});
    // The probe's link is served meanwhile (an event loop, not a blocking wait).
    if (!peer.waitForStarted(30000) ||
        !waitFor([&peer] { return peer.state() == QProcess::NotRunning; }, 300000)) {
        peer.kill();
        peer.waitForFinished(30000);
        return false;
    }
    const QByteArray said = peer.readAllStandardOutput();
    if (peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0) {
        std::fprintf(stderr, "bench_server_logins: the outside peer failed: %s\n", said.constData());
        return false;
    }
    return true;
}

// One round: count front ends connect, do their part and drop; true once
// the server answered the probe's message sent after they went.
bool loginRound(RawShowClient *probe, const QJsonObject &credentials, Drop drop, quint16 port, int count)
{
    if (drop == Drop::Peer && !peerRound(credentials, port, count))
        return false;
    if (drop != Drop::Peer) {
        std::vector<std::unique_ptr<RawShowClient>> clients;
        for (int i = 0; i < count; ++i) {
            clients.emplace_back(new RawShowClient);
            if (!clients.back()->connectTo(kAddress, port, 30000))
                return false;
            if (drop != Drop::NoLogin && drop != Drop::Outside)
                clients.back()->send(QJsonObject{{"access", credentials}, {"force-view", false}});
        }
        if (drop == Drop::Outside) {
            // Each logs in once its welcome is in (connectTo waited for it).
            for (const auto &client : clients)
                client->send(QJsonObject{{"access", credentials}, {"force-view", false}});
            for (const auto &client : clients) {
                RawShowClient *c = client.get();
                if (!waitFor([c] { return holdsShow(*c) && !c->withKey("access-credentials").isEmpty(); },
                             30000))
                    return false;
            }
            // The link held, the status read meanwhile.
            waitFor([] { return false; }, 500);
            for (std::size_t i = 0; i < clients.size(); ++i) {
                if (i % 2)
                    clients[i]->socket()->abort();
                else
                    clients[i]->socket()->disconnectFromHost();
            }
        } else if (drop == Drop::Received) {
            for (const auto &client : clients) {
                RawShowClient *c = client.get();
                if (!waitFor([c] { return holdsShow(*c) && !c->withKey("access-credentials").isEmpty(); },
                             30000))
                    return false;
            }
        } else if (drop == Drop::Unread) {
            // The logins reach the server before the drops.
            for (const auto &client : clients)
                client->socket()->flush();
        }
        // The clients abort their connections here.
    }
    const int before = probe->withKey("access-credentials").size();
    probe->send(QJsonObject{});
    if (!waitFor([&] { return probe->withKey("access-credentials").size() > before; }, 30000))
        return false;
    // Connections delete themselves once the server's event loop comes round.
    waitFor([] { return false; }, 300);
    probe->clear();
    return true;
}

struct Figures
{
    qint64 firstAnswerKiB = -1;
    qint64 baselineKiB = -1;
    qint64 afterKiB = -1;
    int baselineSockets = -1;
    int afterSockets = -1;
};

bool run(Drop drop, int logins, const QByteArray &show, Figures *figures)
{
    ServerProgramProfile profile;
    if (!profile.create(show)) {
        std::fprintf(stderr, "bench_server_logins: cannot make the profile\n");
        return false;
    }
    const quint16 port = TestEnv::freeTcpPort(kAddress);
    QProcess server;
    QProcessEnvironment environment = profile.environment(kAddress, port);
    // "@Engine Run" is a debug trace of the motion area.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvel.motion.debug=true"));
    server.setProcessEnvironment(environment);
    server.setStandardOutputFile(QProcess::nullDevice());
    // Its error output says when the motion engine runs (read until then).
    QByteArray output;
    QObject::connect(&server, &QProcess::readyReadStandardError, [&server, &output] {
        output += server.readAllStandardError();
        if (output.size() > 1 << 20)
            output = output.right(1 << 16);
    });
    const QString program = ServerProgramProfile::programPath();
    QStringList wrapper = qEnvironmentVariable("TARVEL_BENCH_SERVER_WRAPPER").split(' ', Qt::SkipEmptyParts);
    if (wrapper.isEmpty()) {
        server.start(program, QStringList());
    } else {
        const QString tool = wrapper.takeFirst();
        server.start(tool, wrapper << program);
    }
    if (!server.waitForStarted(30000)) {
        std::fprintf(stderr, "bench_server_logins: the server program did not start\n");
        return false;
    }
    qint64 pid = server.processId();
    const bool killAtEnd = qEnvironmentVariable("TARVEL_BENCH_SERVER_END") == QLatin1String("kill");
    const auto end = [&server, &pid, killAtEnd] {
        ::kill(pid_t(pid), killAtEnd ? SIGKILL : SIGTERM);
        if (!server.waitForFinished(300000))
            server.kill();
    };
    RawShowClient probe;
    QElapsedTimer clock;
    clock.start();
    bool up = false;
    while (!up && clock.elapsed() < 300000 && server.state() != QProcess::NotRunning) {
        up = probe.connectTo(kAddress, port, 2000);
        if (!up)
            QThread::msleep(50);
    }
    if (!up) {
        output += server.readAllStandardError();
        std::fprintf(stderr, "bench_server_logins: the server did not come up:\n%s\n",
                     output.right(3000).constData());
        end();
        return false;
    }
    pid = serverPid(server.processId(), program);
    figures->firstAnswerKiB = TestEnv::residentKiB(pid);
    // Fully started: the window shown, the motion engine running.
    if (!waitFor([&output] { return output.contains("@Engine Run"); }, 300000)) {
        std::fprintf(stderr, "bench_server_logins: the motion engine did not start\n");
        end();
        return false;
    }
    const QJsonObject credentials = administratorCredentials();
    const auto round = [&](int count) {
        if (loginRound(&probe, credentials, drop, port, count))
            return true;
        std::fprintf(stderr, "bench_server_logins: a round of logins was not served\n");
        end();
        return false;
    };
    if (!round(kRound))
        return false;
    figures->baselineKiB = TestEnv::residentKiB(pid);
    figures->baselineSockets = openSockets(pid);
    for (int done = 0; done < logins; done += kRound) {
        if (!round(qMin(kRound, logins - done)))
            return false;
    }
    // Time for the last connections to go (the figures are not bounded by it).
    waitFor([] { return false; }, 2000);
    figures->afterKiB = TestEnv::residentKiB(pid);
    figures->afterSockets = openSockets(pid);
    end();
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariable("TARVEL_ISOLATED") != QLatin1String("1")) {
        std::fprintf(stderr,
                     "bench_server_logins: run it in the loopback-only namespace (TARVEL_ISOLATED=1)\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int logins = argc > 1 ? qMax(kRound, QByteArray(argv[1]).toInt()) : 500;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    QFile demo(TestEnv::sourceDir() + "/resources/demo/demo.kx");
    if (!demo.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_server_logins: cannot read the demo show (set TARVEL_SOURCE_DIR)\n");
        return 1;
    }
    QJsonObject show = QJsonDocument::fromJson(demo.readAll()).object();
    QJsonObject settings = show.value("show_settings").toObject();
    settings.insert("wallpaper-image", QString(QByteArray(32 * 1024, 'w').toBase64()));
    settings.insert("wallpaper-type", "png");
    show.insert("show_settings", settings);
    const QByteArray showText = QJsonDocument(show).toJson();

    std::printf("Server program, the demo show with a 32 KiB wallpaper: %d logins after a warm-up of %d\n",
                logins, kRound);
    std::printf("%-10s %18s %14s %14s %14s %14s %14s\n", "drop", "first answer KiB", "warm-up KiB",
                "after KiB", "growth KiB", "per login B", "sockets held");
    const struct
    {
        Drop drop;
        const char *name;
    } runs[] = {{Drop::Received, "received"},
                {Drop::Unread, "unread"},
                {Drop::NoLogin, "no login"},
                {Drop::Outside, "outside"},
                {Drop::Peer, "peer"}};
    for (const auto &entry : runs) {
        if (!only.isEmpty() && only != entry.name)
            continue;
        Figures figures;
        if (!run(entry.drop, logins, showText, &figures))
            return 1;
        const qint64 growth = figures.afterKiB - figures.baselineKiB;
        std::printf("%-10s %18lld %14lld %14lld %14lld %14lld %14d\n", entry.name, figures.firstAnswerKiB,
                    figures.baselineKiB, figures.afterKiB, growth, growth * 1024 / logins,
                    figures.afterSockets - figures.baselineSockets);
        std::fflush(stdout);
    }
    std::printf("(target: growth below 4 MB = 3906 KiB for 500 logins)\n");
    return 0;
}
