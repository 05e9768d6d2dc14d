// The device editor under library and settings traffic: 20 editors open,
// each bound to its own device of a front-end mirror, over a library of 500
// configuration entries. Printed: the GUI-thread time of one libChanged
// (every editor brings its configuration combo up to date, refreshes its
// fields and asks for fresh APC values) as a share of the 100 ms status
// period (target 10 %), the time of one editor's refresh after a settings
// echo of its device (target 1 %), a libChanged that adds an entry (a new
// item in every combo), and the commands the editors sent meanwhile.
//
//   QT_QPA_PLATFORM=offscreen bench_device_editor [repeats]   (under the isolated tool)

#include "benchstats.h"
#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/library/configlib.h"
#include "motion/library/library.h"
#include "motion/ui/devicesettings.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
void benchDeviceEditorQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

constexpr int kEditors = 20;
constexpr int kEntries = 500;
constexpr double kStatusPeriodMs = 100.0;
} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(benchDeviceEditorQuiet);
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? qMax(1, atoi(argv[1])) : 50;

    MirrorPair::holdDevicesIdle();
    auto pair = std::make_unique<MirrorPair>();
    pair->connectMirror();
    Items *back = pair->backEnd()->items();
    for (int i = 0; i < kEditors; ++i)
        back->addDevice(false);
    QElapsedTimer wait;
    wait.start();
    while (pair->mirror()->items()->devices()->size() < kEditors && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QList<Device *> devices = *pair->mirror()->items()->devices();
    if (devices.size() < kEditors) {
        std::fprintf(stderr, "the mirror did not receive the devices\n");
        return 1;
    }

    Library library;
    for (int i = 0; i < kEntries; ++i) {
        auto *entry = static_cast<ConfigLib *>(library.createOneLib(OneLib::ConfigLib));
        entry->setId(i + 1);
        for (int k = 0; k < ConfigLib::NumberCount; ++k)
            entry->setSetting(k, 100.0 + k);
    }
    for (int i = 0; i < kEditors; ++i)
        devices.at(i)->setSetting(Device::Type, Utils::uuidToText(library.libsOfType(0).at(i * 7)->uuid()),
                                  false);

    std::vector<std::unique_ptr<DeviceSettings>> editors;
    for (int i = 0; i < kEditors; ++i) {
        editors.push_back(std::make_unique<DeviceSettings>(&library));
        editors.back()->setDevice(devices.at(i));
    }
    QCoreApplication::processEvents();

    QMap<QString, int> sent;
    for (Device *device : devices)
        QObject::connect(device, &Device::clientRemoteCommand,
                         [&sent](const QString &command, const QJsonObject &) { ++sent[command]; });

    // The library tells its users of a burst of changes 500 ms later, from
    // its timers; each run emits the notice at once instead, so that the
    // time taken is that of the editors' handling of it.
    // One libChanged: a rename of an entry.
    OneLib *renamed = library.libsOfType(0).last();
    std::vector<double> libChanged;
    QElapsedTimer clock;
    for (int r = 0; r < repeats; ++r) {
        clock.start();
        renamed->setName(QStringLiteral("Entry %1").arg(r));
        emit library.libChanged();
        libChanged.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // A libChanged that adds an entry: a new item in every combo.
    std::vector<double> refill;
    for (int r = 0; r < qMax(1, repeats / 5); ++r) {
        clock.start();
        library.createOneLib(OneLib::ConfigLib);
        emit library.libChanged();
        refill.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const int libChangedRuns = repeats + int(refill.size());
    const QMap<QString, int> afterLibrary = sent;

    // One refresh after a settings echo of the device of the first editor
    // (the device's settingsChanged, as its settings timer emits it).
    std::vector<double> refresh;
    Device *echoed = devices.first();
    for (int r = 0; r < repeats; ++r) {
        clock.start();
        emit echoed->settingsChanged(echoed);
        refresh.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    const double libMedian = percentile(libChanged, 0.5);
    const double libP95 = percentile(libChanged, 0.95);
    const double refreshMedian = percentile(refresh, 0.5);
    const double refreshP95 = percentile(refresh, 0.95);
    std::printf("bench_device_editor: %d editors, %d configuration entries, %d repeats, %s\n", kEditors,
                kEntries, repeats, loadAverageText().c_str());
    std::printf("  one libChanged (refill, refresh, APC requests): median %.3f ms (%.2f %% of %.0f ms), "
                "p95 %.3f ms (%.2f %%), target <= 10 %%\n",
                libMedian, 100.0 * libMedian / kStatusPeriodMs, kStatusPeriodMs, libP95,
                100.0 * libP95 / kStatusPeriodMs);
    std::printf(
        "  one libChanged by a new entry (a new item in every combo): median %.3f ms (%.2f %%), %d runs\n",
        percentile(refill, 0.5), 100.0 * percentile(refill, 0.5) / kStatusPeriodMs, int(refill.size()));
    std::printf("  one refresh after a settings echo: median %.4f ms (%.3f %% of %.0f ms), p95 %.4f ms "
                "(%.3f %%), target <= 1 %%\n",
                refreshMedian, 100.0 * refreshMedian / kStatusPeriodMs, kStatusPeriodMs, refreshP95,
                100.0 * refreshP95 / kStatusPeriodMs);
    std::printf("  commands sent by the editors during the libChanged runs:");
    for (auto it = afterLibrary.cbegin(); it != afterLibrary.cend(); ++it)
        std::printf(" %s %d (%.1f per libChanged)", qPrintable(it.key()), it.value(),
                    double(it.value()) / libChangedRuns);
    std::printf("\n  commands sent during the refresh runs:");
    int refreshCommands = 0;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        refreshCommands += it.value() - afterLibrary.value(it.key());
    std::printf(" %d\n", refreshCommands);

    editors.clear();
    pair.reset();
    MirrorPair::releaseDevices();
    return 0;
}
