// The group and scenic object editors' redraws on a large front-end show.
// Group editor: 500 devices, a group of 64 members; each settings echo of
// the group redraws every field and rebuilds both device lists. Printed:
// the time of one redraw as a share of the 100 ms status period (target
// 10 %). Scenic object editor: 50 IO devices of 32 tracking cells each; a
// remote jog tick stores the offset in the mirror, whose settingsChanged
// redraws the editor (fields and the remote location list). Printed: the
// time of one tick as a share of the 50 ms scenic settings period (target
// 10 %); the list of locations is built at the first binding (printed)
// and rebuilt only when the cells change.
//
//   QT_QPA_PLATFORM=offscreen bench_group_editor [rounds]   (under the isolated tool)

#include "benchstats.h"
#include "core/utils.h"
#include "io/io.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/scenicobject.h"
#include "motion/ui/groupsettings.h"
#include "motion/ui/scenicobjectsettings.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>

#include <cstdio>
#include <vector>

namespace {

void benchGroupEditorQuiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg &&
        !message.startsWith(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

QString benchUuid()
{
    return Utils::uuidToText(QUuid::createUuid());
}

// A front-end show (no drivers, no links): 500 devices, one group of 64,
// one scenic object, 50 IO devices of 32 array cells with distinct names.
QJsonObject benchShow()
{
    QJsonArray devices;
    QJsonArray members;
    for (int i = 0; i < 500; ++i) {
        Device source(nullptr, QStringLiteral("Hoist %1").arg(i + 1), true, nullptr,
                      QStringLiteral("127.0.40.%1").arg(i % 250 + 1), 502, QString());
        devices.append(source.toJson());
        if (i % 7 == 0 && members.size() < 64)
            members.append(source.toJson().value("uuid"));
    }
    QJsonArray ios;
    for (int d = 0; d < 50; ++d) {
        QJsonArray cells;
        for (int c = 0; c < 32; ++c)
            cells.append(QJsonObject{{"cell-uuid", benchUuid()},
                                     {"name", QStringLiteral("Tag %1.%2").arg(d + 1).arg(c + 1)},
                                     {"format", c % 2 ? "array6-32" : "array3-32"}});
        ios.append(QJsonObject{
            {"name", QStringLiteral("Tracker %1").arg(d + 1)},
            {"uuid", benchUuid()},
            {"ip", "127.0.41.1"},
            {"port", 502},
            {"protocol", "modbus"},
            {"datablocks", QJsonArray{QJsonObject{{"datablock-uuid", benchUuid()}, {"cells", cells}}}}});
    }
    const QJsonObject group{{"name", "Line"}, {"uuid", benchUuid()}, {"tolerance", 100},  {"overload", 9999},
                            {"underload", 0}, {"active", true},      {"devices", members}};
    const QJsonObject scenic{{"name", "Flat"}, {"uuid", benchUuid()}};
    return QJsonObject{{"items", QJsonObject{{"devices", devices},
                                             {"ios", ios},
                                             {"groups", QJsonArray{group}},
                                             {"scenicobjects", QJsonArray{scenic}}}}};
}

void printShare(const char *what, std::vector<double> ms, double periodMs)
{
    std::printf("%-44s median %7.3f ms (%5.2f %%)  p95 %7.3f ms (%5.2f %%)  max %7.3f ms\n", what,
                percentile(ms, 0.5), 100.0 * percentile(ms, 0.5) / periodMs, percentile(ms, 0.95),
                100.0 * percentile(ms, 0.95) / periodMs, percentile(ms, 1.0));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(benchGroupEditorQuiet);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(10, QString::fromLocal8Bit(argv[1]).toInt()) : 200;

    ShowData show(ShowData::FrontEnd, QUuid::createUuid());
    show.fromJson(benchShow());
    Items *items = show.items();
    std::printf("show: %d devices, group of %d members, %d IO devices\n", int(items->devices()->size()),
                int(items->groups()->first()->devices().size()), int(items->ios()->size()));

    GroupSettings groupEditor;
    groupEditor.resize(640, 560);
    groupEditor.setGroup(items->groups()->first(), items);
    std::vector<double> groupMs;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        emit items->groups()->first()->settingsChanged(items->groups()->first());
        QCoreApplication::processEvents(); // the redraw's painting
        groupMs.push_back(timer.nsecsElapsed() / 1e6);
    }

    ScenicObjectSettings scenicEditor(items, nullptr);
    scenicEditor.resize(620, 640);
    ScenicObject *object = items->scenicObjects()->first();
    timer.start();
    scenicEditor.setScenicObject(object); // builds the list of 1601 locations
    const double firstMs = timer.nsecsElapsed() / 1e6;
    std::vector<double> jogMs;
    double value = 0;
    for (int i = 0; i < rounds; ++i) {
        value += 50;
        timer.start();
        object->setSetting(ScenicObject::PositionX, value, true);
        QCoreApplication::processEvents();
        jogMs.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::printf("%d rounds, %s\n", rounds, loadAverageText().c_str());
    printShare("group editor redraw (of 100 ms)", groupMs, 100.0);
    printShare("scenic editor jog tick, 1600 cells (of 50 ms)", jogMs, 50.0);
    std::printf("scenic editor first binding (list built once): %.3f ms\n", firstMs);
    return 0;
}
