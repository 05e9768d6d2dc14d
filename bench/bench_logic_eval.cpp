// Logic condition benchmark, on one back-end items container ticked by hand
// (no engine thread), as the back end's worker thread sees it:
//  - evaluation: 1000 conditions watching 500 simulated devices (position,
//    speed and status in turn), every device in a universal-time motion so
//    that its simulator moves and reports every 20 ms tick; each condition
//    switches its own output latch (a set-and-clear digital output) on and
//    off as an action does. The work is the delivery of the simulators'
//    reports with the conditions connected minus the same delivery without
//    them. Target: at most 4 ms per tick (a fifth of the period).
//  - option lists: refilling the five choice lists of one condition, as the
//    condition editor does after each change, in a show of 500 devices and
//    50 IO devices of 64 cells, per condition type. Target: at most 50 ms.
//
// Prints p50 / p99 / max in µs and the p99 against its target.
//
//   ../shared/tools/isolated build/bench/bench_logic_eval [ticks, default 500]

#include "benchcommon.h"
#include "benchstats.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/pbholder.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "io/io.h"
#include "logic/input.h"
#include "logic/output.h"
#include "motion/device.h"
#include "motion/items.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Devices = 500;
constexpr int Conditions = 1000;
constexpr int IoDevices = 50;
constexpr int CellsPerIo = 64;
constexpr int TickMs = 20;

void row(const char *name, const std::vector<double> &us, double targetUs)
{
    const double p99 = percentile(us, 0.99);
    std::printf("%-40s %9.1f %9.1f %9.1f | p99 %6.1f %% of target %.0f µs\n", name, percentile(us, 0.5), p99,
                us.empty() ? 0.0 : *std::max_element(us.begin(), us.end()), 100.0 * p99 / targetUs, targetUs);
}

// An IO device on a receive-only protocol (nothing opens a socket) with one
// writable block of bool cells.
IO *ioDevice(Items *items, int index)
{
    QJsonArray cells;
    for (int c = 0; c < CellsPerIo; ++c)
        cells.append(QJsonObject{{"cell-uuid", Utils::uuidToText(QUuid::createUuid())},
                                 {"format", "bool"},
                                 {"name", QStringLiteral("Cell %1.%2").arg(index + 1).arg(c + 1)}});
    const QJsonObject block{{"datablock-uuid", Utils::uuidToText(QUuid::createUuid())},
                            {"cells", cells},
                            {"type", "holding-register"},
                            {"do-write", true}};
    const QJsonObject json{{"name", QStringLiteral("Rack %1").arg(index + 1)},
                           {"uuid", Utils::uuidToText(QUuid::createUuid())},
                           {"ip", "127.0.24.200"},
                           {"port", 502},
                           {"protocol", "mpr-psn"},
                           {"datablocks", QJsonArray{block}}};
    return items->appendIo(IO::fromJson(json, false, items));
}

// One tick: every device advances its universal-time motion and its
// simulator steps, as the engine does (not measured), then the worker thread
// takes the reports, which is where the conditions run (measured).
double tick(const QList<Device *> &devices)
{
    static qint64 universalMs = 0;
    universalMs += TickMs;
    for (Device *device : devices) {
        device->updateUniversalTime(universalMs);
        device->stepSimulationDeferred(TickMs);
    }
    QElapsedTimer clock;
    clock.start();
    for (Device *device : devices)
        device->deliverSimulatorStatus();
    QCoreApplication::sendPostedEvents();
    return double(clock.nsecsElapsed()) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommon::SimulatedDevicesSession session;
    QCoreApplication app(argc, argv);
    const int ticks = argc > 1 ? qMax(100, QByteArray(argv[1]).toInt()) : 500;

    ShowSettings settings;
    Items items(false, &settings, nullptr);
    for (int i = 0; i < Devices; ++i) {
        Device *device =
            items.appendDevice(new Device(&items, QStringLiteral("Hoist %1").arg(i + 1), false, &settings,
                                          QStringLiteral("127.0.24.201"), 502, QString()));
        device->setSetting(Device::Simulation, true, false);
        device->applySimulationMode();
        device->reference(0, false);
        device->move(QUuid(), 0, 800, 1000, 1000, 0, false);
        device->setUniversalTimer(double(i % 8) / 8.0, 500, 4000, false);
    }
    for (int i = 0; i < IoDevices; ++i)
        ioDevice(&items, i);
    SimpleCue simpleCue(&items, &settings, nullptr);
    TimeCue timeCue(&items, &settings, nullptr);
    PBHolder pbHolder(&simpleCue, &timeCue, &settings, nullptr);
    for (int i = 0; i < 20; ++i)
        timeCue.addNewStore(false);
    QCoreApplication::processEvents();

    Logic::Models models;
    models.items = &items;
    models.simpleCue = &simpleCue;
    models.timeCue = &timeCue;
    models.pbHolder = &pbHolder;

    const QList<Device *> devices = *items.devices();
    const QList<IO *> ios = *items.ios();
    QObject owners;
    std::vector<Input *> inputs;
    int switched = 0; // latch switches that acted
    static const int variables[] = {Input::Position, Input::Speed, Input::Status};
    for (int i = 0; i < Conditions; ++i) {
        const QUuid owner = QUuid::createUuid();
        auto *input = new Input(models, owner, &owners);
        input->setType(Input::TypeDevice, false);
        input->setId({devices.at(i % Devices)->uuid(), -1, QUuid(), 0}, false);
        const int variable = variables[i % 3];
        input->setVariable(variable, false);
        input->setActiveWhen(variable == Input::Status ? Input::Equal : Input::Greater, false);
        input->setValue(variable == Input::Status ? Input::Active : (i % 7) * 50, false);
        IO *io = ios.at(i % IoDevices);
        const QUuid cell = io->getCells(io->getDatablocks().first()).at(i % CellsPerIo);
        auto *output = new Output(models, owner, &owners);
        output->setType(Output::TypeDigitalOutput, false);
        output->setId({io->getUuid(), -1, cell, 0}, false);
        output->setVariable(Output::SetAndClear, false);
        QObject::connect(input, &Input::toggle, output, [output, &switched](bool on) {
            if (on ? output->on() : output->off())
                ++switched;
        });
        inputs.push_back(input);
    }
    int toggles = 0;
    for (Input *input : inputs)
        QObject::connect(input, &Input::toggle, &owners, [&toggles] { ++toggles; });

    // Settle the simulators into their motion first.
    for (int i = 0; i < 50; ++i)
        tick(devices);

    std::vector<double> bare, withConditions;
    for (int i = 0; i < ticks; ++i)
        bare.push_back(tick(devices));
    for (Input *input : inputs)
        input->createConnection();
    for (int i = 0; i < ticks; ++i)
        withConditions.push_back(tick(devices));
    std::vector<double> evaluation;
    const double bareMedian = percentile(bare, 0.5);
    for (double us : withConditions)
        evaluation.push_back(std::max(0.0, us - bareMedian));

    std::printf("%d conditions on %d simulated devices, %d ticks of %d ms; %.1f evaluations and %.1f acting "
                "switches per tick\n",
                Conditions, Devices, ticks, TickMs, double(toggles) / ticks, double(switched) / ticks);
    std::printf("%-40s %9s %9s %9s\n", "per tick (µs)", "p50", "p99", "max");
    row("reports without conditions", bare, 4000);
    row("reports with conditions and latches", withConditions, 4000);
    row("evaluation and latching", evaluation, 4000);

    // The condition editor refills its five lists after every change.
    std::printf("\noption lists: %d devices, %d IO devices of %d cells, 32 playbacks, 20 stores\n", Devices,
                IoDevices, CellsPerIo);
    std::printf("%-40s %9s %9s %9s\n", "five lists of one condition (µs)", "p50", "p99", "max");
    struct Kind
    {
        const char *name;
        int type;
        Logic::TargetId id;
        int variable;
    };
    const Kind kinds[] = {
        {"digital-input", Input::TypeDigitalInput, {ios.first()->getUuid(), -1, QUuid(), 0}, Input::State},
        {"device", Input::TypeDevice, {devices.first()->uuid(), -1, QUuid(), 0}, Input::Position},
        {"playback", Input::TypePlayback, {QUuid(), -1, QUuid(), 3}, Input::Status},
        {"timestore", Input::TypeTimeStore, {}, Input::State},
    };
    int entries = 0;
    for (const Kind &kind : kinds) {
        Input input(models, QUuid::createUuid(), nullptr);
        input.setType(kind.type, false);
        input.setId(kind.id, false);
        input.setVariable(kind.variable, false);
        std::vector<double> us;
        for (int i = 0; i < 100; ++i) {
            QElapsedTimer clock;
            clock.start();
            entries += input.getActiveWhenOptions().size() + input.getTypeOptions().size() +
                       input.getIdOptions().size() + input.getVariableOptions().size() +
                       input.getValueOptions().size();
            us.push_back(double(clock.nsecsElapsed()) / 1000.0);
        }
        row(kind.name, us, 50000);
    }
    std::printf("(%d entries built)\n", entries);
    return 0;
}
