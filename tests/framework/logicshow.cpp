/*
 * Sets up a back-end show with simulated devices and its mirror for logic tests, with time moved
 * by hand. The constructor prepares the simulators and the engine, loads the show into the back
 * end and only then connects the mirror. After that step() advances the engine, and rulesEqual()
 * compares the rules of the two copies.
 */
#include "framework/logicshow.h"

#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "framework/backendshow.h"
#include "logic/rules.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>

namespace {
// Ticks are made by hand only.
int installTickedSimulators()
{
    BackEndShow::installSimulatorDrivers();
    Engine::setStartDelayForTests(Engine::StepByHand);
    // The value means nothing; it lets the call stand in the constructor's initializer list.
    return 0;
}
} // namespace

// The comma operator runs the installation before the pair is built, so the driver factory and the
// start delay are in place before either show exists.
LogicShow::LogicShow(int devices) : m_pair((installTickedSimulators(), QStringLiteral("operator")))
{
    // The logic module on, as every show that holds logic objects has it.
    QJsonObject show =
        BackEndShow::deviceShow(devices, QStringLiteral("Logic Test")).value("show").toObject();
    // JSON objects are values, so the changed settings have to be inserted into the show again,
    // and the show wrapped again for applyNewShow().
    QJsonObject settings = show.value("show_settings").toObject();
    settings.insert(QStringLiteral("logic-module"), true);
    show.insert(QStringLiteral("show_settings"), settings);
    backEnd()->applyNewShow(QJsonObject{{QStringLiteral("show"), show}});
    m_pair.connectMirror();
}

LogicShow::~LogicShow() = default;

Device *LogicShow::device(int index) const
{
    return backEnd()->items()->devices()->value(index, nullptr);
}

Playback *LogicShow::playback(int number) const
{
    // Playback 1 is at index 0; a number outside the list gives nullptr.
    return backEnd()->pbHolder()->playbacks().value(number - 1, nullptr);
}

void LogicShow::step(int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        backEnd()->engine()->tick(Engine::DefaultPeriod);
        // Delivers posted events only and runs no event loop, so the pair's 100 ms status timer
        // does not fire here. A test that checks the mirror's status has to let that timer run or
        // sync the status itself.
        QCoreApplication::sendPostedEvents();
    }
}

Cue *LogicShow::loadMove(int number, Device *device, double position)
{
    Cue *cue = backEnd()->simpleCue()->addCue(false, nullptr);
    cue->setDeviceTargetValue(device, Target::Position, position, false);
    // The playback is used unchecked, so number must be one that exists.
    playback(number)->setMasterCue(cue, false);
    return cue;
}

bool LogicShow::rulesEqual() const
{
    Rules *back = backEnd()->rules();
    Rules *front = mirror()->rules();
    const QJsonObject backSettings = back->toJson(), frontSettings = front->toJson();
    // The full status, not a delta, is compared. Nothing is delivered here, so messages still
    // queued between the copies can make them differ.
    const QJsonObject backStatus = back->statusToJson(true), frontStatus = front->statusToJson(true);
    if (backSettings == frontSettings && backStatus == frontStatus)
        return true;
    qWarning().noquote() << "LogicShow: copies differ\nback end:" << QJsonDocument(backSettings).toJson()
                         << QJsonDocument(backStatus).toJson()
                         << "\nmirror:" << QJsonDocument(frontSettings).toJson()
                         << QJsonDocument(frontStatus).toJson();
    return false;
}
