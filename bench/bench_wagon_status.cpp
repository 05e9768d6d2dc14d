// Wagon status benchmark.
// - One status confirmation as a polled wagon's reply handler takes it: a
//   copy of the previous record, DKWagonStatus::parse, saveDiffToJson
//   against the previous record and DKWagon::logStatus into the
//   process-wide log store. The confirmation is full (4 drive units x 2
//   axes, queue and navigation status present) and every value in it
//   changes from one confirmation to the next, so every quantity is a new
//   sample. 50 wagons take turns. Every polled wagon brings 25 a second.
//   Target: at most 50 us together (50 wagons at most 6 % of one core).
//   Measured from an empty store (every series growing) and again after
//   the simulated time below (from 3 minutes on every series is at its
//   cap: the steady state), as wall time and as the thread's CPU time.
// - LogManager::value with one connected listener, every sample a change,
//   over 1,000 names. Target: at most 1 us a sample.
// - Memory of the log store after a simulated hour (or the given minutes)
//   of 50 wagons at 25 confirmations a second with every value changing:
//   the heap in use before and after, and the store's own count of its
//   record arrays. Target: at most 256 MB.
//
//   ../shared/tools/isolated build/bench/bench_wagon_status [runs, default 200] [minutes, default 60]

#include "benchstats.h"
#include "wagon/dkwagon.h"
#include "wagon/dkwagonstatus.h"
#include "wagon/logging/logmanager.h"
#include "wagon/messagesamples.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace kd::dornbeck::client_server_messages;

// Confirmations in a cycle whose neighbours differ in every value the
// record or the log reads (the cycle's length is a multiple of every
// modulus below, so the step from the last back to the first differs too).
constexpr int benchStatusCycle = 60;

WagonStatusCnf benchStatusVariant(int k)
{
    WagonStatusCnf s = MessageSamples::status(4, 2, 50, 4);
    const float f = 0.001f * float(k + 1);
    s.set_status(k % 2 ? 65559u : 0x37133F7u);
    s.set_estop_status(k % 2 ? 143u : 1u);
    MessageSamples::setPose(s.mutable_actual_position(), 1500.0f + f, -2000.0f - f, 1.5f + f);
    MessageSamples::setPose(s.mutable_wagon_offset(), 10.0f + f, f, -f);
    s.mutable_actual_velocity()->mutable_x()->set_value(250.0f + f);
    s.mutable_actual_velocity()->mutable_y()->set_value(f);
    s.mutable_actual_velocity()->mutable_phi()->set_value(0.01f + f);
    for (int d = 0; d < s.drive_unit_status_size(); ++d) {
        auto *unit = s.mutable_drive_unit_status(d);
        unit->set_angle(0.5f * float(d) + f);
        unit->set_disabled(k % 2);
        int a = 0;
        for (auto &entry : *unit->mutable_axis_status()) {
            entry.second.set_state(WagonStatusCnf_DriveUnitStatus_AxisStatus_State(k % 3));
            entry.second.set_voltage(48.0f + f);
            entry.second.set_current(2.5f * float(d + 1) + f);
            entry.second.mutable_emergency_code()->set_value(0x8110u + unsigned(k % 2) + unsigned(a++));
        }
    }
    s.mutable_comm_status()->set_level(WagonStatusCnf_CommunicationStatus_CommunicationLevel(k % 5));
    s.mutable_comm_status()->set_packet_loss(unsigned(k));
    s.set_battery_voltage(51.2f + f);
    s.set_version(k % 2 ? "wagon 4.2.1" : "wagon 4.2.2");
    s.mutable_current_owner()->set_client_name(k % 2 ? "desk 1" : "desk 2");
    s.set_pressure(6.5f + f);
    s.set_following_error(0.25f + f);
    auto *queue = s.mutable_que_status();
    queue->set_nr_of_segments(120u + unsigned(k));
    queue->set_current_segment_id(17u + unsigned(k));
    queue->set_progress(unsigned(k));
    MessageSamples::setPose(queue->mutable_reverse_position(), 1000.0f + f, -2000.0f + f, 1.5f + f);
    MessageSamples::setPose(queue->mutable_forward_position(), 2000.0f + f, -2000.0f - f, 1.5f - f);
    auto *line = s.mutable_navigation_status()->mutable_line_status();
    line->set_x_status(WagonStatusCnf_LineNavigationStatus_Status(k % 5));
    line->set_y_status(WagonStatusCnf_LineNavigationStatus_Status((k + 1) % 5));
    line->set_phi_status(WagonStatusCnf_LineNavigationStatus_Status((k + 2) % 5));
    auto *laser = s.mutable_navigation_status()->mutable_laser_status();
    laser->set_d_x(0.5f + f);
    laser->set_d_y(-0.25f + f);
    laser->set_d_phi(0.001f + f);
    laser->set_performance_status(unsigned(k));
    laser->set_innovation_score(80u + unsigned(k));
    laser->set_constellation_score(90u + unsigned(k));
    laser->set_association_score(70u + unsigned(k));
    laser->set_heading_offset_1(0.02f + f);
    laser->set_heading_offset_2(-0.03f + f);
    laser->set_reflections_per_rev(100u + unsigned(k));
    laser->set_associations_per_rev(60u + unsigned(k));
    return s;
}

// One polled wagon: its record and its place in the cycle.
struct BenchWagon
{
    std::unique_ptr<KX::DKWagon> wagon;
    DKWagonStatus status;
    int next = 0;
};

// The reply handler's work per confirmation, with its parts, in batches of
// `confirmationsPerRun` spread over the wagons in turn: wall time, and the
// thread's CPU time of the whole (the two part ways on a loaded machine).
constexpr int confirmationsPerRun = 100;

struct HandlerTimes
{
    std::vector<double> totalUs, parseUs, diffUs, logUs, cpuUs;
    qint64 keys = 0;
};

double threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

HandlerTimes timeHandler(std::vector<BenchWagon> &wagons, const std::vector<WagonStatusCnf> &cycle, int runs)
{
    HandlerTimes times;
    QElapsedTimer timer;
    std::size_t turn = 0;
    for (int run = 0; run < runs; ++run) {
        qint64 parseNs = 0, diffNs = 0, logNs = 0;
        const double cpuStart = threadCpuNs();
        for (int i = 0; i < confirmationsPerRun; ++i) {
            BenchWagon &w = wagons[turn++ % wagons.size()];
            const WagonStatusCnf &confirmation = cycle[std::size_t(w.next)];
            w.next = (w.next + 1) % benchStatusCycle;
            timer.start();
            const DKWagonStatus previous = w.status;
            w.status.parse(confirmation, true);
            const qint64 parsed = timer.nsecsElapsed();
            const QJsonObject diff = w.status.saveDiffToJson(previous);
            const qint64 diffed = timer.nsecsElapsed();
            w.wagon->logStatus(confirmation);
            const qint64 logged = timer.nsecsElapsed();
            parseNs += parsed;
            diffNs += diffed - parsed;
            logNs += logged - diffed;
            times.keys += diff.size();
        }
        times.cpuUs.push_back((threadCpuNs() - cpuStart) / 1e3 / confirmationsPerRun);
        times.parseUs.push_back(double(parseNs) / 1e3 / confirmationsPerRun);
        times.diffUs.push_back(double(diffNs) / 1e3 / confirmationsPerRun);
        times.logUs.push_back(double(logNs) / 1e3 / confirmationsPerRun);
        times.totalUs.push_back(double(parseNs + diffNs + logNs) / 1e3 / confirmationsPerRun);
    }
    return times;
}

void printRow(const char *what, const char *unit, const std::vector<double> &values, double target)
{
    const double p50 = percentile(values, 0.5);
    const double p95 = percentile(values, 0.95);
    const double max = percentile(values, 1.0);
    if (target < 0) { // a part of a targeted figure, shown for itself
        std::printf("%-40s %-3s %9.3f %9.3f %9.3f %9s\n", what, unit, p50, p95, max, "-");
        return;
    }
    std::printf("%-40s %-3s %9.3f %9.3f %9.3f %9.1f  %s\n", what, unit, p50, p95, max, target,
                p50 <= target ? "met" : "MISSED");
}

double heapInUseMB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const int minutes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    constexpr int wagonCount = 50;
    constexpr int ratePerWagon = 25;

    std::vector<WagonStatusCnf> cycle;
    for (int k = 0; k < benchStatusCycle; ++k)
        cycle.push_back(benchStatusVariant(k));
    std::vector<BenchWagon> wagons(wagonCount);
    for (int w = 0; w < wagonCount; ++w) {
        wagons[std::size_t(w)].wagon = std::make_unique<KX::DKWagon>(quint32(w + 1));
        wagons[std::size_t(w)].next = w % benchStatusCycle;
    }
    KX::DKWagon::setupLogMetaData();
    KX::LogManager &store = KX::LogManager::getInstance();

    QElapsedTimer timer;
    // The reply handler's work while every series still grows.
    HandlerTimes growing = timeHandler(wagons, cycle, runs);
    if (growing.keys < qint64(runs) * confirmationsPerRun * 10) {
        std::fprintf(stderr, "bench_wagon_status: the diffs missed changed keys (%lld)\n", growing.keys);
        return 1;
    }

    // One sample a call, every one a change, one listener connected.
    std::vector<double> sampleUs;
    {
        KX::LogManager own;
        qint64 heard = 0;
        QObject::connect(&own, &KX::LogManager::valueLogged, &application,
                         [&heard](const QString &, qlonglong, double) { ++heard; });
        std::vector<QString> names;
        for (int n = 0; n < 1000; ++n)
            names.push_back(QStringLiteral("Wagon/%1/drive_unit_status/%2/axis_status/drive/voltage")
                                .arg(n / 4 + 1)
                                .arg(n % 4));
        constexpr int samplesPerRun = 10000;
        qint64 counter = 0;
        for (int run = 0; run < runs; ++run) {
            timer.start();
            for (int i = 0; i < samplesPerRun; ++i, ++counter)
                own.value(names[std::size_t(counter % 1000)], double(counter));
            sampleUs.push_back(double(timer.nsecsElapsed()) / 1e3 / samplesPerRun);
        }
        if (heard != counter) {
            std::fprintf(stderr, "bench_wagon_status: %lld of %lld samples announced\n", heard, counter);
            return 1;
        }
    }

    // The simulated hour: only the log store's work, round robin.
    store.clear();
    malloc_trim(0);
    const double heapBefore = heapInUseMB();
    const qint64 confirmations = qint64(minutes) * 60 * ratePerWagon * wagonCount;
    timer.start();
    for (qint64 i = 0; i < confirmations; ++i) {
        BenchWagon &w = wagons[std::size_t(i % wagonCount)];
        w.wagon->logStatus(cycle[std::size_t(w.next)]);
        w.next = (w.next + 1) % benchStatusCycle;
    }
    const double simulatedSeconds = double(timer.nsecsElapsed()) / 1e9;
    // The reply handler's work again, every series at its cap (from 3
    // simulated minutes on).
    const HandlerTimes full = timeHandler(wagons, cycle, runs);
    const double heapAfter = heapInUseMB();
    const double recordMB = double(store.recordBytes()) / (1024.0 * 1024.0);
    const QVector<KX::ValueSample> oneSeries =
        store.values(wagons[0].wagon->logName(QStringLiteral("pressure")));

    std::printf("wagon status: full confirmation (4 x 2 axes, queue and navigation), every value changing,"
                " %d wagons; %d runs; %s\n",
                wagonCount, runs, loadAverageText().c_str());
    std::printf("%-40s %-3s %9s %9s %9s %9s\n", "", "", "median", "p95", "max", "target");
    auto printHandler = [](const char *when, const HandlerTimes &t) {
        std::printf("%s\n", when);
        printRow("  parse", "us", t.parseUs, -1);
        printRow("  saveDiffToJson", "us", t.diffUs, -1);
        printRow("  logStatus", "us", t.logUs, -1);
        printRow("  copy + parse + diff + logStatus", "us", t.totalUs, 50.0);
        printRow("  the same, thread CPU time", "us", t.cpuUs, 50.0);
        const double share = percentile(t.totalUs, 0.5) * wagonCount * ratePerWagon / 1e6 * 100;
        std::printf(
            "  %d wagons x %d confirmations a second: %.2f %% of one core (median; target 6 %%: %s)\n",
            wagonCount, ratePerWagon, share, share <= 6.0 ? "met" : "MISSED");
    };
    printHandler("reply handler, every series growing (the first minutes):", growing);
    printHandler("reply handler, every series at its cap (steady state):", full);
    printRow("LogManager::value, one listener", "us", sampleUs, 1.0);
    std::printf("log store after %d simulated minutes of %d wagons (%lld confirmations, %.1f s):\n", minutes,
                wagonCount, confirmations, simulatedSeconds);
    std::printf("  heap in use %.1f MB -> %.1f MB: %.1f MB (target 256 MB: %s); record arrays %.1f MB;"
                " %d samples in one series (cap %zu)\n",
                heapBefore, heapAfter, heapAfter - heapBefore,
                heapAfter - heapBefore <= 256.0 ? "met" : "MISSED", recordMB, oneSeries.size(),
                KX::LogManager::maxSamplesPerSeries);
    return 0;
}
