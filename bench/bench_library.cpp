// The library store: sealing and opening of 1 KB, 1 MB and 50 MB (MB/s,
// peak RSS against 4 × the payload), loadLocal and saveLocal of 2,000 small
// entries (target 500 ms each: the GUI thread is blocked meanwhile), a
// 500-entry download from a library server on loopback (time to emptyQue,
// requests made) and findOneLib over 10,000 entries.
//
//   TARVEL_SOURCE_DIR=<source> bench_library   (under the isolated tool)
//
// The data location is a temporary folder of its own.

#include "benchstats.h"
#include "core/sealbox.h"
#include "core/systemconfig.h"
#include "core/utils.h"
#include "framework/kxzippeer.h"
#include "framework/libraryserver.h"
#include "motion/library/configlib.h"
#include "motion/library/downloadmanager.h"
#include "motion/library/library.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

void benchLibraryQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double benchLibraryPeakRssMb()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kB on Linux
}

void benchLibrarySeal()
{
    for (const int size : {1024, 1024 * 1024, 50 * 1024 * 1024}) {
        const double rssBefore = benchLibraryPeakRssMb();
        QByteArray data(size, 'x');
        const int repeats = size <= 1024 * 1024 ? 50 : 2;
        std::vector<double> sealMs, openMs;
        QByteArray sealed;
        for (int i = 0; i < repeats; ++i) {
            sealed = QByteArray(); // the payload and one sealed text alive at a time
            QElapsedTimer clock;
            clock.start();
            sealed = SealBox::seal(data);
            sealMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        data = QByteArray();
        for (int i = 0; i < repeats; ++i) {
            QElapsedTimer clock;
            clock.start();
            const QByteArray opened = SealBox::open(sealed);
            openMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (opened.size() != size)
                std::printf("  open gave %d bytes of %d!\n", opened.size(), size);
        }
        const double mb = double(size) / (1024.0 * 1024.0);
        const double grown = benchLibraryPeakRssMb() - rssBefore;
        std::printf("  %8d bytes: seal %.1f MB/s, open %.1f MB/s (median of %d); peak RSS grew %.1f MB "
                    "(%.2f x payload with the payload and its text, limit 4)\n",
                    size, mb / (percentile(sealMs, 0.5) / 1000.0), mb / (percentile(openMs, 0.5) / 1000.0),
                    repeats, grown, size >= 1024 * 1024 ? grown / mb : 0.0);
    }
}

void benchLibraryFiles()
{
    constexpr int kEntries = 2000;
    Library library;
    for (int i = 0; i < kEntries; ++i) {
        auto *entry = static_cast<ConfigLib *>(library.createOneLib(OneLib::ConfigLib));
        entry->setSetting(0, 100.0 + i);
        entry->setSetting(ConfigLib::UnitsIndex, "mm");
    }
    std::vector<double> save, load;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!library.saveLocal())
            std::printf("  saveLocal failed!\n");
        save.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        if (!library.loadLocal())
            std::printf("  loadLocal failed!\n");
        load.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("  %d entries: saveLocal median %.0f ms, loadLocal median %.0f ms (target 500 ms each, "
                "5 runs)\n",
                kEntries, percentile(save, 0.5), percentile(load, 0.5));
}

void benchLibraryDownload()
{
    constexpr int kEntries = 500;
    QTemporaryDir root;
    QJsonArray entries;
    for (int i = 0; i < kEntries; ++i)
        entries.append(QJsonObject{{"uuid", Utils::uuidToText(QUuid::createUuid())},
                                   {"libtype", "iolib"},
                                   {"version", 1},
                                   {"name", QStringLiteral("IO %1").arg(i)}});
    QByteArray out;
    QString error;
    if (!KxzipPeer::run({"write-library", "--folder", root.path() + "/library-app"},
                        QJsonDocument(QJsonObject{{"version", 3}, {"entries", entries}}).toJson(),
                        SystemConfig::global().sealPublicKeyHex(), {}, &out, &error)) {
        std::printf("  download: the online library was not written: %s\n", qPrintable(error));
        return;
    }
    LibraryServer server(root.path());
    if (!server.start(&error)) {
        std::printf("  download: the server did not start: %s\n", qPrintable(error));
        return;
    }
    SystemConfig config;
    config.applyJson(QJsonDocument(QJsonObject{{"library-server-url", server.baseUrl()}}).toJson(), "bench");
    SystemConfig::setGlobal(config);
    Library library(Library::Variant::LibraryApp, nullptr); // a folder of its own, empty
    library.clearAll();
    QSignalSpy empty(library.downloadManager(), &DownloadManager::emptyQue);
    const int before = server.requests().size();
    QElapsedTimer clock;
    clock.start();
    library.downloadOnlineLibrary();
    while (empty.count() == 0 && clock.elapsed() < 120000)
        empty.wait(1000);
    std::printf("  %d-entry download: emptyQue after %.0f ms, %d requests, %d entries\n", kEntries,
                double(clock.nsecsElapsed()) / 1e6, server.requests().size() - before,
                library.libsOfType(OneLib::IOLib).size());
    SystemConfig::setGlobal(SystemConfig());
}

void benchLibraryFind()
{
    constexpr int kEntries = 10000;
    Library library;
    QList<QUuid> uuids;
    for (int i = 0; i < kEntries; ++i)
        uuids.append(library.createOneLib(OneLib::MeshLib)->uuid());
    QElapsedTimer clock;
    clock.start();
    int found = 0;
    constexpr int kLookups = 2000;
    for (int i = 0; i < kLookups; ++i)
        found += library.findOneLib(OneLib::MeshLib, uuids.at((i * 7919) % kEntries)) ? 1 : 0;
    std::printf("  findOneLib over %d entries: %.1f us per lookup (%d of %d found)\n", kEntries,
                double(clock.nsecsElapsed()) / 1e3 / kLookups, found, kLookups);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchLibraryQuiet);
    std::printf("bench_library (%s)\n", loadAverageText().c_str());
    benchLibrarySeal();
    benchLibraryFiles();
    benchLibraryDownload();
    benchLibraryFind();
    return 0;
}
