// The library program's index upload against the tests' SFTP server on
// loopback: throughput for a 1 MB and a 50 MB index file, twice each,
// memory above the idle process during the transfer (the file is streamed,
// so it should not grow with the size; target <= 4 MB) and the GUI
// thread's longest event-loop stall while the transfer runs (target
// <= 10 ms). Memory is split into what the process allocates (heap and
// stacks) and the pages of the shared libraries it touches (the first SSH
// session maps the cryptography code once). A stall is shown with the GUI
// thread's processor time within it, beside the longest gap of the same
// sampling with nothing to do: a gap the thread spent descheduled is the
// machine's load, not work on the GUI thread. Prints figures; asserts
// nothing.
//
// Needs TARVEL_SOURCE_DIR (the tests' SFTP server script).

#include "benchstats.h"
#include "framework/sftpserverpeer.h"
#include "uploadermanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

struct Resident
{
    qint64 anonKiB = 0; // heap, stacks: what the upload itself allocates
    qint64 fileKiB = 0; // mapped code and data of the libraries, as touched
};

Resident resident()
{
    Resident result;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            result.anonKiB = line.mid(8).trimmed().split(' ').value(0).toLongLong();
        else if (line.startsWith("RssFile:"))
            result.fileKiB = line.mid(8).trimmed().split(' ').value(0).toLongLong();
    }
    return result;
}

// The longest gap between the ticks of a 1 ms timer on this thread, when
// (ms after the start) it ended and how much of it the thread was busy: a
// gap without processor time is the scheduler's (a loaded machine), not
// work on the thread.
struct Stall
{
    qint64 longestMs = 0;
    qint64 atMs = 0;
    double busyMs = 0;        // this thread's processor time within that gap
    double longestBusyMs = 0; // the most processor time within any one gap
    qint64 busyAtMs = 0;
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void messagesOff(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString remoteFolder = QStringLiteral("/var/www/html/test-brx-lib/");
    SftpServerPeer server(QStringLiteral("127.0.0.51"), remoteFolder, QStringLiteral("normal"));
    if (!server.isValid()) {
        std::fprintf(stderr, "the SFTP server did not start\n");
        return 1;
    }
    SftpTarget target;
    target.host = QStringLiteral("127.0.0.51");
    target.port = server.port;
    target.folder = remoteFolder;
    target.user = QStringLiteral("administrator");
    target.hostKey = server.hostKeyFingerprint;
    target.keyFile = server.clientKey;

    QTemporaryDir local;
    qInstallMessageHandler(messagesOff); // one progress line per chunk
    std::printf("library index upload over SFTP on loopback (%s)\n", loadAverageText().c_str());
    {
        // The GUI thread's share of a transfer: one progress line per chunk.
        UploaderManager probe;
        const int lines = 10000;
        const double start = threadCpuMs();
        for (int i = 0; i < lines; ++i)
            probe.uploadProgress(qlonglong(i) * 16384, 52428800);
        std::printf("GUI thread work per progress line (one 16 KiB chunk): %.2f us\n",
                    (threadCpuMs() - start) * 1000.0 / lines);
    }
    for (const int megabytes : {1, 50, 1, 50}) {
        const QString path = local.filePath(QStringLiteral("local.tlib"));
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            const QByteArray block(1024 * 1024, 'k');
            for (int i = 0; i < megabytes; ++i)
                file.write(block);
        }
        const Resident idle = resident();
        Resident peak = idle;
        Stall stall, idleStall;
        QElapsedTimer clock, tick;
        QTimer sampler;
        sampler.setTimerType(Qt::PreciseTimer);
        sampler.setInterval(1);
        Stall *current = &idleStall;
        double cpuAtTick = threadCpuMs();
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const qint64 gap = tick.restart();
            const double cpu = threadCpuMs();
            const double busy = cpu - cpuAtTick;
            if (gap > current->longestMs) {
                current->longestMs = gap;
                current->atMs = clock.elapsed();
                current->busyMs = busy;
            }
            if (busy > current->longestBusyMs) {
                current->longestBusyMs = busy;
                current->busyAtMs = clock.elapsed();
            }
            const Resident now = resident();
            peak.anonKiB = qMax(peak.anonKiB, now.anonKiB);
            peak.fileKiB = qMax(peak.fileKiB, now.fileKiB);
            cpuAtTick = threadCpuMs(); // the sampling itself is not counted
        });

        // The floor: the same sampling for a second with nothing to do
        // (a loaded machine deschedules this thread now and then).
        clock.start();
        tick.start();
        cpuAtTick = threadCpuMs();
        sampler.start();
        {
            QEventLoop idleLoop;
            QTimer::singleShot(1000, &idleLoop, &QEventLoop::quit);
            idleLoop.exec();
        }
        current = &stall;

        UploaderManager manager;
        manager.setTarget(target);
        QSignalSpy done(&manager, &UploaderManager::done);
        clock.restart();
        manager.upload(path);
        done.wait(600000);
        sampler.stop();
        const double seconds = clock.elapsed() / 1000.0;
        std::printf("upload %2d MB: %s, %.2f s, %.1f MB/s, memory above idle %lld KiB (heap and stacks; "
                    "mapped libraries %+lld KiB), longest GUI stall %lld ms at %.2f s, busy %.1f ms of it "
                    "(most busy in one gap %.1f ms at %.2f s; idle floor %lld ms)\n",
                    megabytes, QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(manager.error()),
                    seconds, megabytes / qMax(seconds, 0.001), peak.anonKiB - idle.anonKiB,
                    peak.fileKiB - idle.fileKiB, stall.longestMs, stall.atMs / 1000.0, stall.busyMs,
                    stall.longestBusyMs, stall.busyAtMs / 1000.0, idleStall.longestMs);
    }
    std::printf("%s\n", loadAverageText().c_str());
    return 0;
}
