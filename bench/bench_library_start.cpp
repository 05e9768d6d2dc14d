// The library program's start to its window with a reachable library
// server: the program runs as a process on an Xvfb display of its own with
// a private profile naming the tests' SFTP server (on port 22 of its own
// loopback address) as the library server. Its check client is wrapped by a
// small script that notes when the client starts and when its first output
// line arrives; the check decides on that line. Prints per run and as
// medians: the time from the program's start until its main window is
// mapped, the client's run (start to first output) and the rest, the time
// past the client's run (target <= 500 ms). Two clients: the tests'
// stand-in (prints the unknown-host-key line at once) and the real pscp.
// Asserts nothing.
//
//   bench_library_start [runs per client, default 5]
//   (under the isolated tool: the server takes port 22 of its network;
//   needs TARVEL_SOURCE_DIR for the server and stand-in scripts, Xvfb and
//   xdotool)

#include "benchstats.h"
#include "framework/sftpserverpeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const QString ServerAddress = QStringLiteral("127.0.0.61");
const QString MainTitle = QStringLiteral("TARVEL - Library - ");

// Wall-clock nanoseconds, comparable with `date +%s%N` of the wrapper.
qint64 nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 readNs(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

// An Xvfb display of the benchmark's own, stopped by pid.
struct Display
{
    QProcess xvfb;
    QString name;
    Display()
    {
        xvfb.start(QStringLiteral("Xvfb"),
                   {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1920x1080x24"});
        for (int i = 0; i < 300 && !xvfb.canReadLine() && xvfb.state() != QProcess::NotRunning; ++i)
            xvfb.waitForReadyRead(100);
        const QByteArray number = xvfb.readLine().trimmed();
        if (!number.isEmpty())
            name = QLatin1Char(':') + QString::fromLatin1(number);
    }
    ~Display()
    {
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.kill();
            xvfb.waitForFinished(10000);
        }
    }
};

bool windowMapped(const QProcessEnvironment &env)
{
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", MainTitle});
    return search.waitForFinished(30000) && search.exitCode() == 0 &&
           !search.readAllStandardOutput().isEmpty();
}

struct Run
{
    bool ok = false;
    double windowMs = 0; // program start to main window mapped
    double clientMs = 0; // client start to its first output line
    double beforeClientMs = 0;
    double afterClientMs = 0; // first output line to window
};

Run runOnce(const QString &display, const QString &client, const SftpServerPeer &server)
{
    Run run;
    QTemporaryDir root;
    for (const char *folder : {"home", "config", "data", "cache", "runtime", "tmp", "data/Ostrik/Tar-Vel"})
        QDir(root.path()).mkpath(QLatin1String(folder));

    // The wrapper: start time, then the client, its first output line
    // stamped before it is passed on (both channels, as the check reads
    // either).
    const QString wrapper = root.filePath("client.sh");
    {
        QFile script(wrapper);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\ndate +%s%N > '" + root.filePath("start").toUtf8() + "'\n'" +
                     client.toUtf8() + "' \"$@\" 2>&1 | { IFS= read -r line; date +%s%N > '" +
                     root.filePath("first").toUtf8() + "'; printf '%s\\n' \"$line\"; cat; }\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QFile system(root.filePath("data/Ostrik/Tar-Vel/system.json"));
    system.open(QIODevice::WriteOnly);
    system.write(QJsonDocument(QJsonObject{{"library-upload-host", ServerAddress},
                                           {"library-upload-client", wrapper},
                                           {"library-upload-host-key", server.hostKeyFingerprint},
                                           {"library-upload-key-file", server.clientKey}})
                     .toJson());
    system.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root.filePath("home"));
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("XDG_CACHE_HOME", root.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
    env.insert("TMPDIR", root.filePath("tmp"));
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.filePath("tmp/no-session-bus"));
    // The stand-in's script: the unknown-host-key line at once, then the end.
    env.insert("UPLOAD_STANDIN_OUT1", "The host key is not cached for this server\r\n");
    env.remove("UPLOAD_STANDIN_GATE");
    env.remove("UPLOAD_STANDIN_RECORD");

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.setStandardErrorFile(root.filePath("program.log"));
    const qint64 started = nowNs();
    program.start(QCoreApplication::applicationDirPath() + "/../programs/library/tarvel_library",
                  QStringList());
    qint64 mapped = 0;
    while (program.state() != QProcess::NotRunning && nowNs() - started < 60000000000LL) {
        if (windowMapped(env)) {
            mapped = nowNs();
            break;
        }
    }
    if (program.state() != QProcess::NotRunning) {
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished(10000);
        }
    }
    const qint64 clientStart = readNs(root.filePath("start"));
    const qint64 clientFirst = readNs(root.filePath("first"));
    if (mapped == 0 || clientStart == 0 || clientFirst == 0)
        return run;
    run.ok = true;
    run.windowMs = (mapped - started) / 1e6;
    run.clientMs = (clientFirst - clientStart) / 1e6;
    run.beforeClientMs = (clientStart - started) / 1e6;
    run.afterClientMs = (mapped - clientFirst) / 1e6;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QString::fromLatin1(argv[1]).toInt()) : 5;
    SftpServerPeer server(ServerAddress, QStringLiteral("/var/www/html/"), QStringLiteral("normal"), 22);
    if (!server.isValid()) {
        std::fprintf(stderr, "the SFTP server did not start on port 22 (run under the isolated tool)\n");
        return 1;
    }
    Display display;
    if (display.name.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QList<QPair<QString, QString>> clients{
        {QStringLiteral("stand-in"), qEnvironmentVariable("TARVEL_SOURCE_DIR") +
                                         QStringLiteral("/tests/framework/upload_client_standin.py")}};
    const QString pscp = QStandardPaths::findExecutable(QStringLiteral("pscp"));
    if (!pscp.isEmpty())
        clients << qMakePair(QStringLiteral("pscp"), pscp);

    std::printf("library program start to window, reachable server (%s)\n", loadAverageText().c_str());
    std::vector<std::vector<Run>> results(size_t(clients.size()));
    for (int i = 0; i < runs; ++i) {
        // The clients take turns, so a change in the machine's load falls
        // on both.
        for (int c = 0; c < clients.size(); ++c) {
            const Run run = runOnce(display.name, clients[c].second, server);
            if (!run.ok) {
                std::printf("  %-8s run %d: no window or no client output\n", qPrintable(clients[c].first),
                            i + 1);
                continue;
            }
            results[size_t(c)].push_back(run);
            std::printf(
                "  %-8s run %d: window %.0f ms, client run %.0f ms, past it %.0f ms (before %.0f, after "
                "%.0f)\n",
                qPrintable(clients[c].first), i + 1, run.windowMs, run.clientMs, run.windowMs - run.clientMs,
                run.beforeClientMs, run.afterClientMs);
        }
    }
    for (int c = 0; c < clients.size(); ++c) {
        std::vector<double> window, client, past, before, after;
        for (const Run &run : results[size_t(c)]) {
            window.push_back(run.windowMs);
            client.push_back(run.clientMs);
            past.push_back(run.windowMs - run.clientMs);
            before.push_back(run.beforeClientMs);
            after.push_back(run.afterClientMs);
        }
        std::printf(
            "%-8s median of %zu: start to window %.0f ms, client run %.0f ms, past the client's run %.0f ms "
            "(target <= 500; before the client %.0f, after its output %.0f)\n",
            qPrintable(clients[c].first), window.size(), percentile(window, 0.5), percentile(client, 0.5),
            percentile(past, 0.5), percentile(before, 0.5), percentile(after, 0.5));
    }
    std::printf("%s\n", loadAverageText().c_str());
    return 0;
}
