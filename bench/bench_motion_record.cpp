// Recorded motion player: 50 items x 72,000 records (one hour at 20 Hz,
// half of them repeats of the latest location). Prints the load time, the
// memory per stored record, one tick moving every item and a seek across
// the file. Targets: load <= 2 s, tick <= 1 ms (2 % of the 50 ms tick),
// seek <= 1 ms.

#include "motionrecord.h"
#include "motionrecordobject.h"

#include "core/utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

constexpr int Items = 50;
constexpr int Records = 72000;
constexpr int Step = 50; // ms, 20 Hz

// Bytes the heap has handed out and not taken back (the resident size
// would hide what a load reuses of memory freed before it).
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

QJsonObject buildFile()
{
    QJsonArray items;
    for (int i = 0; i < Items; ++i) {
        QJsonArray records;
        for (int k = 0; k < Records; ++k) {
            // Every second record repeats the one before it.
            const int moved = k / 2;
            records.append(QJsonObject{{"time", k * Step},
                                       {"x", moved * 3 + i},
                                       {"y", moved % 1000},
                                       {"z", i * 10},
                                       {"p", 0},
                                       {"t", 0},
                                       {"r", moved % 36000}});
        }
        items.append(QJsonObject{{"uuid", Utils::uuidToText(QUuid::createUuid())},
                                 {"meshobject", QJsonArray{QJsonObject{{"name", "Cube"}}}},
                                 {"records", records}});
    }
    return {{"duration", Records * Step}, {"motionitems", items}};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The file as text, as the program reads it.
    const QByteArray text = QJsonDocument(buildFile()).toJson(QJsonDocument::Compact);
    std::printf("file: %d items x %d records, %.1f MiB of JSON\n", Items, Records, text.size() / 1048576.0);

    const double before = heapInUse();
    MotionRecord player;
    QElapsedTimer clock;
    clock.start();
    // As the program loads a file's text.
    player.loadFromText(text);
    const double loadMs = clock.nsecsElapsed() / 1e6;
    long stored = 0;
    for (MotionRecordObject *object : player.objects())
        stored += object->recordCount();
    const double after = heapInUse();
    std::printf("load of the text (read + items): %.0f ms (target <= 2000)\n", loadMs);
    std::printf("stored records: %ld, heap growth %.1f MiB, about %.0f bytes per stored record\n", stored,
                (after - before) / 1048576.0, stored ? (after - before) / stored : 0.0);

    // The reading pass alone (no items built).
    clock.restart();
    const MotionRecordReader::Content content = MotionRecordReader::fromText(text);
    std::printf("reading pass alone: %.0f ms (%d items)\n", clock.nsecsElapsed() / 1e6, content.items.size());

    // Ticks while playing: each moves every item by one record.
    std::vector<double> ticks;
    player.play();
    for (int k = 0; k < 2000; ++k) {
        clock.restart();
        player.advance(Step);
        ticks.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("tick moving all items: median %.3f ms, worst %.3f ms (target <= 1)\n", median(ticks),
                *std::max_element(ticks.begin(), ticks.end()));

    std::vector<double> seeks;
    for (int k = 0; k < 200; ++k) {
        const qint64 to = (k % 2) ? qint64(Records - 1) * Step - k : k;
        clock.restart();
        player.setPosition(to);
        seeks.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("seek across the file: median %.3f ms, worst %.3f ms (target <= 1)\n", median(seeks),
                *std::max_element(seeks.begin(), seeks.end()));
    return 0;
}
