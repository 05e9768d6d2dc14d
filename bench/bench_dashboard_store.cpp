// The dashboards' data path and model forms: 200 parameters fed at 10 Hz by
// a producer thread while this thread, every 100 ms, reads the newest
// sample of each and the history of 16 of them. Prints the time each
// manager call takes in both threads (the wait for the lock plus its hold,
// so an upper bound of the hold), the store operations alone (what runs
// under the lock), the cost of one tick, and the resident memory after the
// first 1024 samples of every parameter and at the end. Then 1000 display
// configurations written and read as JSON, and a project of 50 pages of 40
// elements each through fromJson and toJson.
//
//   bench_dashboard_store [seconds]       (default 20; 1024 samples take 103 s at 10 Hz,
//                                          so the producer runs faster: 100 Hz per parameter
//                                          until every window is full, then 10 Hz)

#include "benchstats.h"
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvdatastore.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvparamconfig.h"
#include "dashboard/dbvproject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kParameters = 200;
constexpr int kHistoryReads = 16;

double benchResidentMb()
{
    FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void printQuantiles(const char *what, const std::vector<double> &us)
{
    std::printf("  %-34s n=%-8zu p50 %8.2f us  p99 %8.2f us  max %8.2f us\n", what, us.size(),
                percentile(us, 0.5), percentile(us, 0.99),
                us.empty() ? 0.0 : *std::max_element(us.begin(), us.end()));
}

double benchUs(const QElapsedTimer &clock, qint64 startNs)
{
    return double(clock.nsecsElapsed() - startNs) / 1000.0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(5, atoi(argv[1])) : 20;
    std::printf("bench_dashboard_store: %d parameters, %s\n", kParameters, loadAverageText().c_str());

    DbvDataManager manager;
    QVector<QUuid> uuids;
    for (int i = 0; i < kParameters; ++i) {
        auto parameter = QSharedPointer<DataParameter>::create();
        parameter->setLabel(QStringLiteral("Parameter %1").arg(i));
        manager.addParameter(parameter);
        uuids << parameter->uuid();
    }

    // Producer: a round over every parameter, 100 Hz until the windows are
    // full, then 10 Hz.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    // Reserved and touched now, so that the memory figures show the store
    // alone.
    std::vector<double> producerUs;
    producerUs.reserve(size_t(kParameters) * size_t(DbvDataBuffer::Window + 10 * (seconds + 70)));
    producerUs.assign(producerUs.capacity(), 0.0);
    producerUs.clear();
    QThread *producer = QThread::create([&] {
        QElapsedTimer clock;
        clock.start();
        qint64 next = 0;
        while (!stop) {
            const int round = rounds.load();
            const double time = double(clock.elapsed()) / 1000.0;
            for (int i = 0; i < kParameters; ++i) {
                const qint64 t0 = clock.nsecsElapsed();
                manager.addValue(uuids.at(i), time, DbvValue::fromInt32(round * 1000 + i));
                producerUs.push_back(benchUs(clock, t0));
            }
            ++rounds;
            next += round < DbvDataBuffer::Window ? 10 : 100;
            const qint64 wait = next - clock.elapsed();
            if (wait > 0)
                QThread::msleep(ulong(wait));
        }
    });
    producer->start();

    std::vector<double> lastUs;
    lastUs.reserve(size_t(kParameters) * size_t(10 * (seconds + 70)));
    lastUs.assign(lastUs.capacity(), 0.0);
    lastUs.clear();
    std::vector<double> historyUs;
    historyUs.reserve(size_t(kHistoryReads) * size_t(10 * (seconds + 70)));
    historyUs.assign(historyUs.capacity(), 0.0);
    historyUs.clear();
    double fullMb = 0;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < (fullMb == 0 ? 60000 : qint64(seconds) * 1000)) {
        for (int i = 0; i < kParameters; ++i) {
            const qint64 t0 = clock.nsecsElapsed();
            const DbvSample sample = manager.lastSample(uuids.at(i));
            lastUs.push_back(benchUs(clock, t0));
            Q_UNUSED(sample);
        }
        for (int i = 0; i < kHistoryReads; ++i) {
            const qint64 t0 = clock.nsecsElapsed();
            const DbvDataBuffer history = manager.history(uuids.at(i));
            historyUs.push_back(benchUs(clock, t0));
            Q_UNUSED(history);
        }
        if (fullMb == 0 && rounds >= DbvDataBuffer::Window) {
            fullMb = benchResidentMb();
            run.restart(); // the measured span starts with full windows
        }
        QThread::msleep(100);
    }
    stop = true;
    producer->wait();
    delete producer;
    const double endMb = benchResidentMb();

    std::vector<double> tickUs;
    for (int i = 0; i < 200; ++i) {
        const qint64 t0 = clock.nsecsElapsed();
        manager.updateData();
        tickUs.push_back(benchUs(clock, t0));
    }

    // What runs under the lock, alone.
    DbvDataStore store;
    for (const QUuid &uuid : uuids)
        store.addParameter(uuid);
    std::vector<double> storeAddUs;
    std::vector<double> storeLastUs;
    std::vector<double> storeHistoryUs;
    for (int round = 0; round < 2000; ++round) {
        for (int i = 0; i < kParameters; ++i) {
            const qint64 t0 = clock.nsecsElapsed();
            store.addValue(uuids.at(i), round, DbvValue::fromInt32(round));
            storeAddUs.push_back(benchUs(clock, t0));
        }
        if (round % 10 == 0) {
            for (int i = 0; i < kParameters; ++i) {
                const qint64 t0 = clock.nsecsElapsed();
                const DbvSample sample = store.lastSample(uuids.at(i));
                storeLastUs.push_back(benchUs(clock, t0));
                Q_UNUSED(sample);
            }
            for (int i = 0; i < kHistoryReads; ++i) {
                const qint64 t0 = clock.nsecsElapsed();
                const DbvDataBuffer history = store.history(uuids.at(i));
                storeHistoryUs.push_back(benchUs(clock, t0));
                Q_UNUSED(history);
            }
        }
    }

    std::printf("manager calls under load (%d s with full windows, %d producer rounds):\n", seconds,
                rounds.load());
    printQuantiles("producer addValue", producerUs);
    printQuantiles("reader lastSample", lastUs);
    printQuantiles("reader history", historyUs);
    printQuantiles("tick (no sources)", tickUs);
    std::printf("store alone (the lock's hold):\n");
    printQuantiles("addValue", storeAddUs);
    printQuantiles("lastSample", storeLastUs);
    printQuantiles("history (shared copy)", storeHistoryUs);
    std::printf("resident memory: %.1f MB after 1024 samples per parameter, %.1f MB at the end\n", fullMb,
                endMb);

    // 1000 display configurations through JSON.
    QVector<QExplicitlySharedDataPointer<DbvParamConfig>> configs;
    for (int i = 0; i < 1000; ++i) {
        QExplicitlySharedDataPointer<DbvParamConfig> c(new DbvParamConfig);
        c->setLabel(QStringLiteral("Parameter %1").arg(i));
        c->setUuid(QUuid::createUuid());
        c->thresholds().addLowThreshold(10, DbvColorSetting());
        c->thresholds().addHighThreshold(90, DbvColorSetting());
        c->states().setState(true, 1, QStringLiteral("On"), DbvColorSetting());
        configs << c;
    }
    // Each configuration its own document, as the element parameters carry
    // them; the model's share (toJson, fromJson) is printed apart from Qt's
    // text writer and parser. Several passes per kind: the median, and the
    // first pass, which after the sample store's run also pays the C
    // library's consolidation of the store's freed memory.
    QElapsedTimer forms;
    constexpr int kFormPasses = 5;
    for (const int kind : {0, 1, 6}) {
        std::vector<double> written, toJson, read, fromJson;
        qint64 bytes = 0;
        for (int pass = 0; pass < kFormPasses; ++pass) {
            QVector<QJsonObject> objects;
            objects.reserve(configs.size());
            QVector<QByteArray> texts;
            texts.reserve(configs.size());
            forms.start();
            for (const auto &c : configs)
                objects.append(c->toJson(kind));
            const double toJsonMs = double(forms.nsecsElapsed()) / 1e6;
            for (const QJsonObject &object : qAsConst(objects))
                texts.append(QJsonDocument(object).toJson(QJsonDocument::Compact));
            const double writeMs = double(forms.nsecsElapsed()) / 1e6;
            bytes = 0;
            forms.restart();
            QVector<QJsonObject> parsed;
            parsed.reserve(texts.size());
            for (const QByteArray &text : qAsConst(texts)) {
                bytes += text.size();
                parsed.append(QJsonDocument::fromJson(text).object());
            }
            const double parseMs = double(forms.nsecsElapsed()) / 1e6;
            for (const QJsonObject &object : qAsConst(parsed)) {
                DbvParamConfig c;
                c.fromJson(object, kind);
            }
            const double readMs = double(forms.nsecsElapsed()) / 1e6;
            written.push_back(writeMs);
            toJson.push_back(toJsonMs);
            read.push_back(readMs);
            fromJson.push_back(readMs - parseMs);
        }
        const double firstWritten = written.front();
        const double firstRead = read.front();
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf(
            "1000 display configurations, kind %d (%d kB), median of %d: written %.1f ms (toJson %.1f ms), "
            "read %.1f ms (fromJson %.1f ms); first pass written %.1f ms, read %.1f ms (target <= 50 ms)\n",
            kind, int(bytes / 1024), kFormPasses, median(written), median(toJson), median(read),
            median(fromJson), firstWritten, firstRead);
    }

    // A project of 50 pages x 40 elements.
    QJsonArray pages;
    for (int p = 0; p < 50; ++p) {
        DbvPage page(QStringLiteral("Page %1").arg(p), QString());
        QJsonObject elements = page.pageInfoJson();
        QJsonArray list;
        for (int e = 0; e < 40; ++e)
            list.append(QJsonObject{
                {"name", "Value - Display"},
                {"el-geo", QJsonObject{{"column", e % 12}, {"row", e / 12}, {"width", 2}, {"height", 2}}},
                {"el-set", QJsonObject{{"title", QStringLiteral("Element %1").arg(e)}}},
                {"el-config", QJsonArray{QJsonObject{{"excl-config", configs.at(e)->toJson(1)}}}}});
        elements.insert("elements", list);
        QJsonObject json = page.toJson();
        json.insert("page-elements", elements);
        pages.append(json);
    }
    const QJsonObject projectJson{
        {"creation-date", ""}, {"modification-date", ""}, {"name", "Bench"}, {"pages", pages}};
    DbvProject project;
    std::vector<double> fromMs;
    std::vector<double> toMs;
    for (int i = 0; i < 10; ++i) {
        forms.restart();
        project.fromJson(projectJson);
        fromMs.push_back(double(forms.nsecsElapsed()) / 1e6);
        forms.restart();
        const QJsonObject out = project.toJson();
        toMs.push_back(double(forms.nsecsElapsed()) / 1e6);
        Q_UNUSED(out);
    }
    std::printf("project of 50 pages x 40 elements: fromJson p50 %.1f ms max %.1f ms, toJson p50 %.1f ms max "
                "%.1f ms\n",
                percentile(fromMs, 0.5), *std::max_element(fromMs.begin(), fromMs.end()),
                percentile(toMs, 0.5), *std::max_element(toMs.begin(), toMs.end()));
    return 0;
}
