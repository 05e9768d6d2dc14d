// The library program's index upload against the tests' SFTP server on
// loopback: throughput for a 1 MB and a 50 MB index file, memory above the
// idle process during the transfer (the file is streamed, so it should not
// grow with the size) and the GUI thread's longest event-loop stall while
// the transfer runs. Prints figures; asserts nothing.
//
// Needs TARVEL_SOURCE_DIR (the tests' SFTP server script).

#include "framework/sftpserverpeer.h"
#include "uploadermanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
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
    for (const int megabytes : {1, 50}) {
        const QString path = local.filePath(QStringLiteral("local.tlib"));
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            const QByteArray block(1024 * 1024, 'k');
            for (int i = 0; i < megabytes; ++i)
                file.write(block);
        }
        const qint64 idle = residentKiB();
        qint64 peak = idle;
        qint64 longestStallMs = 0;
        QElapsedTimer tick;
        QTimer sampler;
        sampler.setTimerType(Qt::PreciseTimer);
        sampler.setInterval(1);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            longestStallMs = qMax(longestStallMs, tick.restart());
            peak = qMax(peak, residentKiB());
        });

        UploaderManager manager;
        manager.setTarget(target);
        QSignalSpy done(&manager, &UploaderManager::done);
        QElapsedTimer clock;
        clock.start();
        tick.start();
        sampler.start();
        manager.upload(path);
        done.wait(600000);
        sampler.stop();
        const double seconds = clock.elapsed() / 1000.0;
        std::printf(
            "upload %2d MB: %s, %.2f s, %.1f MB/s, memory above idle %lld KiB, longest GUI stall %lld ms\n",
            megabytes, QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(manager.error()),
            seconds, megabytes / qMax(seconds, 0.001), peak - idle, longestStallMs);
    }
    return 0;
}
