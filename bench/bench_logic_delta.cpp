// Logic status-delta benchmark.
//
// A back-end show of 500 simulated devices, 1,000 actions whose conditions
// watch them (action i: position of device i mod 500 greater than i mod 7;
// effect: play-and-stop on playback i mod 32 + 1, which holds no cue) and
// 100 buttons (play-and-pause on playback i mod 32 + 1). The engine is
// ticked by hand: 5 ticks of 20 ms per 100 ms status period.
//
// 1. Status delta: the back end's ShowData::statusToJson(false), built once
//    per 100 ms period, p50 / p99 and the size of its compact JSON, with
//    nothing switched, with 100 actions and 10 buttons switched and with
//    every action and button switched since the last delta (target at most 5 ms, 5 % of the period,
//    on 2 cores).
// 2. Show load ("newshow": clear, load, announce) and clear (with the
//    deferred deletions of the logic objects), p50 of a few runs.
//
// The indicators (200, with the cost of one log tick) join at the places
// marked "INDICATORS".
//
//   ../shared/tools/isolated build/bench/bench_logic_delta

#include "benchcommon.h"
#include "benchstats.h"
#include "core/utils.h"
#include "framework/backendshow.h"
#include "logic/action.h"
#include "logic/button.h"
#include "logic/keypad.h"
#include "logic/rules.h"
#include "motion/engine.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cstdio>
#include <vector>

namespace {

constexpr double kPeriodMs = 100;
constexpr int kTicksPerPeriod = 5;

struct Shape
{
    int devices = 500;
    int actions = 1000;
    // INDICATORS: int indicators = 200;
    int buttons = 100;
};

QJsonObject target(const QString &uuid, int index);

QJsonArray buttonsJson(const Shape &shape)
{
    QJsonArray list;
    for (int i = 0; i < shape.buttons; ++i) {
        const QJsonObject output{{"type", "playback"},
                                 {"id", target(QString(), i % 32 + 1)},
                                 {"variable", "play-and-pause"},
                                 {"value", 0}};
        list.append(QJsonObject{{"name", QStringLiteral("Button %1").arg(i + 1)},
                                {"display-name", QString()},
                                {"hotkey", QString()},
                                {"enable-name", true},
                                {"enable-display", false},
                                {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                {"output", output}});
    }
    return list;
}

QJsonObject target(const QString &uuid, int index)
{
    return QJsonObject{{"uuid", uuid}, {"axis", "notset"}, {"sub-uuid", ""}, {"index", index}};
}

QJsonArray actionsJson(const Shape &shape)
{
    QJsonArray list;
    for (int i = 0; i < shape.actions; ++i) {
        const QJsonObject input{{"active-when", "greater"},
                                {"type", "device"},
                                {"id", target(BackEndShow::deviceUuid(i % shape.devices), 0)},
                                {"variable", "position"},
                                {"value", i % 7}};
        const QJsonObject output{{"type", "playback"},
                                 {"id", target(QString(), i % 32 + 1)},
                                 {"variable", "play-and-stop"},
                                 {"value", 0}};
        list.append(QJsonObject{{"name", QStringLiteral("Action %1").arg(i + 1)},
                                {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                {"input", input},
                                {"output", output}});
    }
    return list;
}

// {"show": ...} with the devices, the logic module on and the logic objects.
QJsonObject buildShow(const Shape &shape)
{
    QJsonObject show =
        BackEndShow::deviceShow(shape.devices, QStringLiteral("Logic Bench")).value("show").toObject();
    QJsonObject settings = show.value("show_settings").toObject();
    settings.insert("logic-module", true);
    show.insert("show_settings", settings);
    show.insert("rules", QJsonObject{{"actions", actionsJson(shape)}});
    // INDICATORS: show.insert("panel_display", {"indicators": ...});
    show.insert("keypad", QJsonObject{{"buttons", buttonsJson(shape)}});
    return QJsonObject{{"show", show}};
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void period(ShowData &show)
{
    for (int t = 0; t < kTicksPerPeriod; ++t) {
        show.engine()->tick(Engine::DefaultPeriod);
        QCoreApplication::sendPostedEvents();
    }
}

// Switches `count` actions and a tenth as many buttons (from the first),
// alternating on and off per round, as their conditions and operators would.
void switchObjects(ShowData &show, int count, bool on)
{
    const QList<Action *> &actions = show.rules()->getActions();
    for (int i = 0; i < count && i < actions.size(); ++i)
        actions.at(i)->inputToggle(on);
    const QList<Button *> &buttons = show.keypad()->getButtons();
    for (int i = 0; i < count / 10 && i < buttons.size(); ++i)
        buttons.at(i)->toggle(on, false);
    // INDICATORS: change `count` / 5 indicator values here.
}

// The whole show's delta, or (rulesOnly) the rules container's part alone.
void deltaRow(ShowData &show, const char *what, int switched, int rounds, bool rulesOnly = false)
{
    std::vector<double> ms;
    qint64 bytes = 0;
    QElapsedTimer clock;
    for (int r = 0; r < rounds; ++r) {
        period(show);
        switchObjects(show, switched, r % 2 == 0);
        clock.start();
        const QJsonObject delta = rulesOnly ? show.rules()->statusToJson(false) : show.statusToJson(false);
        ms.push_back(clock.nsecsElapsed() / 1e6);
        bytes = std::max<qint64>(bytes, QJsonDocument(delta).toJson(QJsonDocument::Compact).size());
    }
    const double p50 = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
    std::printf("%-36s p50 %8.3f ms (%5.2f %%)  p99 %8.3f ms (%5.2f %%)  size %8lld B  target 5 ms\n", what,
                p50, 100 * p50 / kPeriodMs, p99, 100 * p99 / kPeriodMs, static_cast<long long>(bytes));
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommon::SimulatedDevicesSession session;
    QCoreApplication app(argc, argv);
    Engine::setStartDelayForTests(24 * 3600 * 1000); // ticked by hand
    Action::setArmingDelayForTests(0);

    const Shape shape;
    const QJsonObject showJson = buildShow(shape);
    ShowData show(ShowData::BackEnd, QUuid::createUuid());

    std::printf("logic delta: %d devices, %d actions, %d buttons\n", shape.devices, shape.actions,
                shape.buttons);
    std::vector<double> loadMs, clearMs;
    QElapsedTimer clock;
    for (int run = 0; run < 5; ++run) {
        clock.start();
        show.applyNewShow(showJson);
        loadMs.push_back(clock.nsecsElapsed() / 1e6);
        settle();
        clock.start();
        show.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearMs.push_back(clock.nsecsElapsed() / 1e6);
        settle();
    }
    std::printf("%-36s p50 %8.1f ms\n", "load (newshow)", percentile(loadMs, 0.5));
    std::printf("%-36s p50 %8.1f ms\n", "clear", percentile(clearMs, 0.5));

    show.applyNewShow(showJson);
    settle(); // arms the actions
    for (int i = 0; i < 20; ++i)
        period(show); // the devices report their first status
    show.statusToJson(false);

    deltaRow(show, "delta, nothing switched", 0, 200);
    deltaRow(show, "delta, 100 actions, 10 buttons", 100, 200);
    deltaRow(show, "delta, every action and button", shape.actions, 200);
    deltaRow(show, "  its actions part alone", shape.actions, 200, true);
    clock.start();
    const QJsonObject full = show.statusToJson(true);
    const double fullMs = clock.nsecsElapsed() / 1e6;
    std::printf("%-36s     %8.3f ms          size %8lld B\n", "full status", fullMs,
                static_cast<long long>(QJsonDocument(full).toJson(QJsonDocument::Compact).size()));
    // INDICATORS: one log tick of 200 indicators with remote logging.
    return 0;
}
