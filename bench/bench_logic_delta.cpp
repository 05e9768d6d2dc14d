// Logic status-delta benchmark.
//
// A back-end show of 500 simulated devices, 1,000 actions whose conditions
// watch them (action i: position of device i mod 500 greater than i mod 7;
// effect: play-and-stop on playback i mod 32 + 1, which holds no cue), 200
// indicators (indicator i: position of device (i * 5) mod 500 greater than
// 1000 mm, remote logging on) and 100 buttons (play-and-pause on playback
// i mod 32 + 1). The engine is ticked by hand: 5 ticks of 20 ms per 100 ms
// status period. A logger (timers not started, nothing uploaded) takes the
// measurements, as in the server program.
//
// 1. Status delta: the back end's ShowData::statusToJson(false), built once
//    per 100 ms period, p50 / p99 and the size of its compact JSON, with
//    nothing switched, with 100 actions, 20 indicators and 10 buttons
//    switched and with every logic object switched since the last delta
//    (target at most 5 ms, 5 % of the period, on 2 cores).
// 2. One log tick of the 200 indicators, each with a new value since the
//    last tick, through the show document into the logger.
// 3. Show load ("newshow": clear, load, announce) and clear (with the
//    deferred deletions of the logic objects), p50 of a few runs.
//
//   ../shared/tools/isolated build/bench/bench_logic_delta

#include "benchcommon.h"
#include "benchstats.h"
#include "core/appproperties.h"
#include "core/utils.h"
#include "framework/backendshow.h"
#include "logic/action.h"
#include "logic/button.h"
#include "logic/indicator.h"
#include "logic/keypad.h"
#include "logic/paneldisplay.h"
#include "logic/rules.h"
#include "motion/engine.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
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
    int indicators = 200;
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

QJsonArray indicatorsJson(const Shape &shape)
{
    QJsonArray list;
    for (int i = 0; i < shape.indicators; ++i) {
        const QJsonObject input{{"active-when", "greater"},
                                {"type", "device"},
                                {"id", target(BackEndShow::deviceUuid((i * 5) % shape.devices), 0)},
                                {"variable", "position"},
                                {"value", 1000}};
        list.append(
            QJsonObject{{"name", QStringLiteral("Indicator %1").arg(i + 1)},
                        {"display-name", QStringLiteral("Hoist %1 position").arg((i * 5) % shape.devices)},
                        {"unit", "mm"},
                        {"enable-name", true},
                        {"enable-display", true},
                        {"enable-unit", true},
                        {"enable-r-log", true},
                        {"enable-c-log", false},
                        {"log-interval", Indicator::DefaultLoggingIntervalMs},
                        {"uuid", Utils::uuidToText(QUuid::createUuid())},
                        {"input", input}});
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
    show.insert("panel_display", QJsonObject{{"indicators", indicatorsJson(shape)}});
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

// Switches `count` actions, a fifth as many indicators and a tenth as many
// buttons (from the first), alternating on and off per round, as their
// conditions and operators would.
void switchObjects(ShowData &show, int count, bool on)
{
    const QList<Action *> &actions = show.rules()->getActions();
    for (int i = 0; i < count && i < actions.size(); ++i)
        actions.at(i)->inputToggle(on);
    const QList<Button *> &buttons = show.keypad()->getButtons();
    for (int i = 0; i < count / 10 && i < buttons.size(); ++i)
        buttons.at(i)->toggle(on, false);
    const QList<Indicator *> &indicators = show.panelDisplay()->getIndicators();
    for (int i = 0; i < count / 5 && i < indicators.size(); ++i) {
        indicators.at(i)->inputNewValue(on ? 1000 + i : i);
        indicators.at(i)->inputToggle(on);
    }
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

// One log tick of every indicator, each with a new value since its last
// tick (set outside the clock), p50 / p99 over `rounds`.
void logTickRow(ShowData &show, int rounds)
{
    const QList<Indicator *> &indicators = show.panelDisplay()->getIndicators();
    // Counted besides the logger, so the row shows that every tick logged.
    qint64 measurements = 0;
    const QMetaObject::Connection counter = QObject::connect(
        &show, qOverload<MeasurementLog *>(&ShowData::log), &show, [&measurements] { ++measurements; },
        Qt::DirectConnection);
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < indicators.size(); ++i)
            indicators.at(i)->inputNewValue(r * 1000 + i + 1);
        clock.start();
        for (Indicator *indicator : indicators)
            indicator->logTick();
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    QObject::disconnect(counter);
    char what[64];
    std::snprintf(what, sizeof what, "log tick, %d indicators (remote)", int(indicators.size()));
    std::printf("%-36s p50 %8.3f ms          p99 %8.3f ms  %lld measurements a tick\n", what,
                percentile(ms, 0.5), percentile(ms, 0.99), static_cast<long long>(measurements / rounds));
}

int main(int argc, char **argv)
{
    BenchCommon::SimulatedDevicesSession session;
    QCoreApplication app(argc, argv);
    Engine::setStartDelayForTests(Engine::StepByHand); // ticked by hand
    Action::setArmingDelayForTests(0);

    const Shape shape;
    const QJsonObject showJson = buildShow(shape);
    ShowData show(ShowData::BackEnd, QUuid::createUuid());
    // The measurements' destination; its timers never start, so nothing is
    // uploaded and its files stay in a temporary folder.
    QTemporaryDir logFolder;
    AppProperties properties;
    Logger::Options loggerOptions;
    loggerOptions.dataFolder = logFolder.path();
    loggerOptions.startTimers = false;
    Logger logger(&show, &properties, nullptr, loggerOptions);

    std::printf("logic delta: %d devices, %d actions, %d indicators, %d buttons\n", shape.devices,
                shape.actions, shape.indicators, shape.buttons);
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
    deltaRow(show, "delta, 100 act., 20 ind., 10 buttons", 100, 200);
    deltaRow(show, "delta, every logic object", shape.actions, 200);
    deltaRow(show, "  its actions part alone", shape.actions, 200, true);
    clock.start();
    const QJsonObject full = show.statusToJson(true);
    const double fullMs = clock.nsecsElapsed() / 1e6;
    std::printf("%-36s     %8.3f ms          size %8lld B\n", "full status", fullMs,
                static_cast<long long>(QJsonDocument(full).toJson(QJsonDocument::Compact).size()));
    logTickRow(show, 200);
    return 0;
}
