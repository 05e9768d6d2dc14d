// The library store: sealing and opening of 1 KB, 1 MB and 50 MB (MB/s,
// peak RSS against 4 × the payload), loadLocal and saveLocal of 2,000 small
// entries (target 500 ms each: the GUI thread is blocked meanwhile), a
// 500-entry download from a library server on loopback (time to emptyQue,
// requests made) and findOneLib over 10,000 entries.
//
//   TARVEL_SOURCE_DIR=<source> bench_library   (under the isolated tool)
//
// Entry kinds: toJson and fromJson of an IO entry with 100 datablocks x 50
// cells and of a mesh entry carrying a 50 MB model (time; peak RSS over the
// RSS before, against 4 x the model), and imageUrl / meshUrl: the first call
// (writes the copy) against later calls (target 10 us each, asked at every
// visualiser refresh).
//
// The data location and the cache location are temporary folders of their
// own.

#include "benchstats.h"
#include "core/sealbox.h"
#include "core/systemconfig.h"
#include "core/utils.h"
#include "framework/kxzippeer.h"
#include "framework/libraryserver.h"
#include "motion/library/configlib.h"
#include "motion/library/downloadmanager.h"
#include "motion/library/imagelib.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "motion/library/meshlib.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Drops debug and info messages so that logging doesn't mix with the results. Warnings and worse
// still reach stderr, while the figures go to stdout.
void benchLibraryQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The value is the highest resident size of the whole process so far and doesn't fall when memory
// is freed. A difference of two readings therefore shows only growth beyond the earlier peak.
double benchLibraryPeakRssMb()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kB on Linux
}

void benchLibrarySeal()
{
    // The sizes must ascend: after the 50 MB pass the peak would already be so high that a smaller
    // size would show no growth.
    for (const int size : {1024, 1024 * 1024, 50 * 1024 * 1024}) {
        const double rssBefore = benchLibraryPeakRssMb();
        QByteArray data(size, 'x');
        const int repeats = size <= 1024 * 1024 ? 50 : 2;
        std::vector<double> sealMs, openMs;
        QByteArray sealed;
        for (int i = 0; i < repeats; ++i) {
            sealed = QByteArray(); // the payload and one sealed text alive at a time
            // The clock starts after the previous sealed text is released, so freeing up to 50 MB
            // of payload's text is not part of the sample.
            QElapsedTimer clock;
            clock.start();
            sealed = SealBox::seal(data);
            sealMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        // The payload goes before opening starts, so the opened copy takes its place instead of
        // adding a third large buffer to the peak.
        data = QByteArray();
        for (int i = 0; i < repeats; ++i) {
            QElapsedTimer clock;
            clock.start();
            const QByteArray opened = SealBox::open(sealed);
            openMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            // Only the length is compared, not the content. A mismatch is reported and the run
            // goes on.
            if (opened.size() != size)
                std::printf("  open gave %d bytes of %d!\n", opened.size(), size);
        }
        // Throughput is size over median time: 1 MB sealed in a median of 2 ms gives 1 / 0.002 =
        // 500 MB/s.
        const double mb = double(size) / (1024.0 * 1024.0);
        // rssBefore was read before the payload was allocated, so the growth includes the payload
        // and its sealed text as well as the working memory of both calls.
        const double grown = benchLibraryPeakRssMb() - rssBefore;
        // The ratio is printed as 0.00 for 1 KB, where memory growing in whole pages would make it
        // meaningless.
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
        // The cast is unchecked: it relies on createOneLib returning an object of the kind asked
        // for.
        auto *entry = static_cast<ConfigLib *>(library.createOneLib(OneLib::ConfigLib));
        // Setting 0 runs from 100 to 2099, so the entries differ in content and not only in
        // identity.
        entry->setSetting(0, 100.0 + i);
        entry->setSetting(ConfigLib::UnitsIndex, "mm");
    }
    std::vector<double> save, load;
    // Saving comes first in each pass, so that loadLocal has the 2,000 entries to read. The same
    // library is used throughout.
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        // A failed call still adds its time to the samples, so the medians count only when no
        // failure line is printed above them.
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

// Builds an online library in a temporary folder, serves it on loopback and points the global
// configuration at that server before the downloading library is created. Setup failures print a
// line and return, and both happen before the global configuration is replaced.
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
    // The public key comes from the global configuration in force here, before the benchmark's own
    // one is set.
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
    // Starts from the defaults and overrides the server address alone.
    SystemConfig config;
    config.applyJson(QJsonDocument(QJsonObject{{"library-server-url", server.baseUrl()}}).toJson(), "bench");
    SystemConfig::setGlobal(config);
    Library library(Library::Variant::LibraryApp, nullptr); // a folder of its own, empty
    library.clearAll();
    // The spy must exist before the download starts, otherwise an early emptyQue would be missed
    // and the loop below would run to its limit.
    QSignalSpy empty(library.downloadManager(), &DownloadManager::emptyQue);
    // Taken as a baseline, so that only requests made by the download are counted.
    const int before = server.requests().size();
    QElapsedTimer clock;
    clock.start();
    library.downloadOnlineLibrary();
    // wait() runs the event loop that the transfers need and returns at the signal or after 1 s.
    // After 120 s the loop gives up, and a time near 120000 ms then means that emptyQue never
    // came.
    while (empty.count() == 0 && clock.elapsed() < 120000)
        empty.wait(1000);
    // An entry count below 500 shows an incomplete download even when emptyQue arrived.
    std::printf("  %d-entry download: emptyQue after %.0f ms, %d requests, %d entries\n", kEntries,
                double(clock.nsecsElapsed()) / 1e6, server.requests().size() - before,
                library.libsOfType(OneLib::IOLib).size());
    // Puts the defaults back, because the server stops when this function returns and the later
    // benchmarks create libraries too.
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
    // 7919 shares no factor with 10,000, so the 2,000 lookups hit different entries scattered over
    // the list: 0, 7919, 5838, 3757 and so on. Neither a run of neighbours nor a repeated entry
    // can flatter the time. The largest product, about 15.8 million, fits an int.
    for (int i = 0; i < kLookups; ++i)
        found += library.findOneLib(OneLib::MeshLib, uuids.at((i * 7919) % kEntries)) ? 1 : 0;
    std::printf("  findOneLib over %d entries: %.1f us per lookup (%d of %d found)\n", kEntries,
                double(clock.nsecsElapsed()) / 1e3 / kLookups, found, kLookups);
}

// Resident set sizes from /proc/self/status, in MB: "VmRSS" now, "VmHWM"
// the peak since the last benchLibraryResetPeak().
double benchLibraryStatusMb(const char *field)
{
    // Returns 0 when the file can't be opened or the field is missing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The field is passed with its colon. "VmRSS:", a tab and "20480 kB" is cut after the tab,
        // trimmed and split at the space, which leaves 20480 and gives 20 MB.
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void benchLibraryResetPeak()
{
    // Writing 5 here makes Linux set the process's peak resident size back to its current one. If
    // the file can't be opened, the old peak stays and the next growth may read too high.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Runs op once and returns its time in ms; *grownMb the peak RSS during it
// over the RSS before it.
template <typename Op> double benchLibraryMeasure(Op op, double *grownMb)
{
    // The order matters: current size, peak reset, then the operation. Memory the process already
    // holds and reuses doesn't show up as growth.
    const double before = benchLibraryStatusMb("VmRSS:");
    benchLibraryResetPeak();
    QElapsedTimer clock;
    clock.start();
    op();
    // The time is taken before the status file is read, so that reading is not counted.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    *grownMb = benchLibraryStatusMb("VmHWM:") - before;
    return ms;
}

void benchLibraryIoEntry()
{
    Library library;
    auto *entry = static_cast<IOLib *>(library.createOneLib(OneLib::IOLib));
    for (int d = 0; d < 100; ++d) {
        const QUuid block = entry->addDatablock();
        for (int c = 0; c < 50; ++c)
            entry->addCell(block);
    }
    QJsonObject json;
    double grown = 0;
    // The result is assigned to a variable outside the lambda, so it is still alive when the peak
    // is read and counts towards it.
    const double toMs = benchLibraryMeasure([&] { json = entry->toJson(); }, &grown);
    std::printf("  IO entry 100 datablocks x 50 cells: toJson %.1f ms (peak RSS +%.1f MB)", toMs, grown);
    // A second, empty entry reads the JSON, so the 100 datablocks reported must come from
    // fromJson.
    auto *other = static_cast<IOLib *>(library.createOneLib(OneLib::IOLib));
    const double fromMs = benchLibraryMeasure([&] { other->fromJson(json); }, &grown);
    std::printf(", fromJson %.1f ms (peak RSS +%.1f MB), %d datablocks read\n", fromMs, grown,
                other->datablocks().size());
}

void benchLibraryMeshEntry()
{
    constexpr int kModel = 50 * 1024 * 1024;
    const double modelMb = kModel / (1024.0 * 1024.0);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/model.obj");
    {
        // Left uninitialised because fillRange overwrites all of it: 52,428,800 bytes are
        // 13,107,200 values of 4 bytes. The block scope frees the buffer before anything is
        // measured.
        QByteArray bytes(kModel, Qt::Uninitialized);
        // The fixed seed gives the same model on each run, and random bytes leave compression
        // nothing to gain.
        QRandomGenerator generator(58);
        generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), kModel / 4);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != kModel) {
            std::printf("  mesh entry: the model file was not written\n");
            return;
        }
    }
    Library library;
    auto *mesh = static_cast<MeshLib *>(library.createOneLib(OneLib::MeshLib));
    double grown = 0;
    const double loadMs = benchLibraryMeasure([&] { mesh->loadFile(path); }, &grown);
    std::printf("  mesh entry, 50 MB model: loadFile %.0f ms (peak RSS +%.0f MB, %.2f x model)\n", loadMs,
                grown, grown / modelMb);
    QJsonObject json;
    const double toMs = benchLibraryMeasure([&] { json = mesh->toJson(); }, &grown);
    // The 4/3 is a constant, not a measurement: about 66.7 MB for the 50 MB model, held before the
    // baseline is read and so not part of the growth.
    std::printf("    toJson %.0f ms (peak RSS +%.0f MB, %.2f x model, target 4; the entry already holds "
                "%.2f x)\n",
                toMs, grown, grown / modelMb, 4.0 / 3.0);
    auto *other = static_cast<MeshLib *>(library.createOneLib(OneLib::MeshLib));
    const double fromMs = benchLibraryMeasure([&] { other->fromJson(json); }, &grown);
    std::printf("    fromJson %.0f ms (peak RSS +%.0f MB, %.2f x model, target 4; the JSON already holds "
                "%.2f x)\n",
                fromMs, grown, grown / modelMb, 4.0 / 3.0);
    // Lets go of the large JSON before the URL calls are measured.
    json = QJsonObject();

    // The first call is measured apart because it writes the copy; averaged into the loop below it
    // would hide the cost of a later call.
    const double firstMs = benchLibraryMeasure([&] { mesh->meshUrl(); }, &grown);
    QElapsedTimer clock;
    constexpr int kCalls = 100000;
    clock.start();
    int valid = 0;
    // One call is too short to time alone, so 100,000 are averaged. The figure includes the
    // isValid() check.
    for (int i = 0; i < kCalls; ++i)
        valid += mesh->meshUrl().isValid() ? 1 : 0;
    std::printf("    meshUrl: first call %.0f ms (writes the copy; peak RSS +%.0f MB), later calls %.3f us "
                "each (target 10 us; %d of %d valid)\n",
                firstMs, grown, double(clock.nsecsElapsed()) / 1e3 / kCalls, valid, kCalls);

    auto *image = static_cast<ImageLib *>(library.createOneLib(OneLib::ImageLib));
    image->setFileName(QStringLiteral("canvas"));
    image->setFileType(QStringLiteral("png"));
    // Filler bytes rather than a real PNG; the timing needs only the amount of data.
    image->setFileData(QByteArray(512 * 1024, 'p'));
    clock.restart();
    image->imageUrl();
    const double imageFirstUs = double(clock.nsecsElapsed()) / 1e3;
    clock.restart();
    valid = 0;
    for (int i = 0; i < kCalls; ++i)
        valid += image->imageUrl().isValid() ? 1 : 0;
    std::printf("    imageUrl (512 KB image): first call %.0f us (writes the copy), later calls %.3f us each "
                "(target 10 us; %d of %d valid)\n",
                imageFirstUs, double(clock.nsecsElapsed()) / 1e3 / kCalls, valid, kCalls);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir data;
    // Both variables must be set before any library asks for its folders, or the benchmark would
    // work in the user's own data.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchLibraryQuiet);
    std::printf("bench_library (%s)\n", loadAverageText().c_str());
    // Runs first because it reads the lifetime peak: a benchmark with a higher peak before it
    // would hide its growth.
    benchLibrarySeal();
    benchLibraryFiles();
    benchLibraryDownload();
    benchLibraryFind();
    benchLibraryIoEntry();
    benchLibraryMeshEntry();
    return 0;
}
