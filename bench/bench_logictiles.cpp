// The indicator panel and the keypad under a status stream: 200 indicators
// and 100 buttons of a front-end mirror in their two views. Each 100 ms
// status delta switches 50 of them (25 indicators, 25 buttons). Prints the
// GUI-thread time of one delta (applying it to the containers, the tiles'
// refresh, layout and paint) as a share of the 100 ms period (target at
// most 10 %), how many state labels were restyled per delta (target: the
// 50 switched, no others) and how many tiles were rebuilt (target 0); then
// one resize of a 1,000-tile panel, split into the flow layout's
// heightForWidth and setGeometry (target at most 10 ms).
//
//   QT_QPA_PLATFORM=offscreen bench_logictiles [deltas]   (under the isolated tool)

#include "benchcommon.h"
#include "core/ui/flowlayout.h"
#include "core/utils.h"
#include "logic/button.h"
#include "logic/indicator.h"
#include "logic/keypad.h"
#include "logic/paneldisplay.h"
#include "logic/ui/buttontile.h"
#include "logic/ui/buttonview.h"
#include "logic/ui/indicatortile.h"
#include "logic/ui/indicatorview.h"
#include "show/showdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
const int kIndicators = 200;
const int kButtons = 100;
const int kSwitchedEach = 25; // of each kind per delta

double logicTilesCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void logicTilesSettle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Status objects switching `count` members from `first` on (wrapping).
QJsonArray switchedStatus(const QList<QUuid> &uuids, int first, int count, bool active)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        const QUuid uuid = uuids.at((first + i) % uuids.size());
        array.append(QJsonObject{{"uuid", Utils::uuidToText(uuid)}, {"is-active", active}});
    }
    return array;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

double average(const std::vector<double> &values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    BenchCommon::SimulatedDevicesSession session;
    QApplication app(argc, argv);
    const int deltas = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    ShowData show(ShowData::FrontEnd, QStringLiteral("bench"));
    PanelDisplay *display = show.panelDisplay();
    Keypad *keypad = show.keypad();
    QList<QUuid> indicatorUuids;
    QList<QUuid> buttonUuids;
    for (int i = 0; i < kIndicators; ++i) {
        Indicator *indicator = display->addIndicator(new Indicator(
            display, QStringLiteral("Indicator %1").arg(i + 1), {}, 1, display->getDataManager(), QString()));
        indicatorUuids << indicator->getUuid();
    }
    for (int i = 0; i < kButtons; ++i) {
        Button *button =
            keypad->addButton(new Button(keypad, QStringLiteral("Button %1").arg(i + 1), {}, 1, QString()));
        buttonUuids << button->getUuid();
    }

    IndicatorView indicatorView;
    indicatorView.setPanelDisplay(display, 0, false);
    indicatorView.resize(1200, 900);
    indicatorView.show();
    ButtonView buttonView;
    buttonView.setKeypad(keypad, 0, false);
    buttonView.resize(1200, 600);
    buttonView.show();
    logicTilesSettle();
    const QList<IndicatorTile *> indicatorTiles = indicatorView.tiles();
    const QList<ButtonTile *> buttonTiles = buttonView.tiles();
    auto restyles = [&] {
        long total = 0;
        for (IndicatorTile *tile : indicatorView.tiles())
            total += tile->restyleCount();
        for (ButtonTile *tile : buttonView.tiles())
            total += tile->restyleCount();
        return total;
    };

    // Each delta switches the next 25 of each kind: on in one pass, off in
    // the next over the same members.
    std::vector<double> wall;
    std::vector<double> cpu;
    long restyled = 0;
    for (int d = 0; d < deltas; ++d) {
        const int pass = d / 2;
        const bool on = d % 2 == 0;
        const QJsonObject indicatorDelta{
            {"indicators", switchedStatus(indicatorUuids, pass * kSwitchedEach, kSwitchedEach, on)}};
        const QJsonObject buttonDelta{
            {"buttons", switchedStatus(buttonUuids, pass * kSwitchedEach, kSwitchedEach, on)}};
        const long before = restyles();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = logicTilesCpuMs();
        display->statusFromJson(indicatorDelta);
        keypad->statusFromJson(buttonDelta);
        logicTilesSettle();
        cpu.push_back(logicTilesCpuMs() - cpuStart);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        restyled += restyles() - before;
    }
    const bool rebuilt = indicatorView.tiles() != indicatorTiles || buttonView.tiles() != buttonTiles;
    std::printf("logic tiles: %d indicators, %d buttons, %d deltas of %d switches each\n", kIndicators,
                kButtons, deltas, 2 * kSwitchedEach);
    std::printf("  delta    wall mean %6.2f ms  p95 %6.2f ms  (%5.2f %% of 100 ms; target <= 10 %%)\n",
                average(wall), percentile(wall, 0.95), average(wall));
    std::printf("           thread CPU mean %6.2f ms  p95 %6.2f ms\n", average(cpu), percentile(cpu, 0.95));
    std::printf("  restyled state labels per delta %.1f (switched %d)   tiles rebuilt: %s\n",
                double(restyled) / deltas, 2 * kSwitchedEach, rebuilt ? "YES" : "0");

    // One resize of a 1,000-tile panel: the flow layout's two passes.
    for (int i = kIndicators; i < 1000; ++i)
        display->addIndicator(new Indicator(display, QStringLiteral("Indicator %1").arg(i + 1), {}, 1,
                                            display->getDataManager(), QString()));
    logicTilesSettle();
    auto *flow = static_cast<FlowLayout *>(indicatorView.content()->layout());
    std::vector<double> heightMs;
    std::vector<double> geometryMs;
    for (int i = 0; i < 50; ++i) {
        const int width = 900 + (i % 2) * 300;
        QElapsedTimer timer;
        timer.start();
        const int height = flow->heightForWidth(width);
        heightMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        flow->setGeometry(QRect(0, 0, width, height));
        geometryMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("  1,000-tile resize: heightForWidth mean %.3f ms, setGeometry mean %.3f ms, "
                "sum p95 %.3f ms (target <= 10 ms)\n",
                average(heightMs), average(geometryMs),
                percentile(heightMs, 0.95) + percentile(geometryMs, 0.95));
    return 0;
}
