/*
 * Builds the cue models, playbacks and timer that logic objects work on, over the items and
 * settings of the base class, and hands them out as one record. Later objects take earlier ones as
 * arguments, which fixes the order.
 */
#include "framework/logicworld.h"

#include "core/utils.h"
#include "cues/pbholder.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/timeline.h"
#include "cues/timerengine.h"

LogicWorld::LogicWorld()
{
    simpleCue = new SimpleCue(&items, &settings, nullptr);
    timeCue = new TimeCue(&items, &settings, nullptr);
    timeLine = new TimeLine(&items, &settings, nullptr);
    pbHolder = new PBHolder(simpleCue, timeCue, &settings, nullptr);
    timer = new TimerEngine(0, timeCue, timeLine, nullptr);
}

LogicWorld::~LogicWorld()
{
    // Reverse order of creation, so nothing outlives the objects it was given.
    delete timer;
    delete pbHolder;
    delete timeLine;
    delete timeCue;
    delete simpleCue;
}

Logic::Models LogicWorld::models() const
{
    // The record only borrows the pointers and must not be used after this world is gone.
    Logic::Models m;
    m.items = const_cast<Items *>(&items);
    m.simpleCue = simpleCue;
    m.timeCue = timeCue;
    m.timerEngine = timer;
    m.pbHolder = pbHolder;
    return m;
}

QJsonObject deviceStatusGroup(double position, int level)
{
    return QJsonObject{{"position", position}, {"speed", 0.0},   {"accel", 0.0},
                       {"weight", 0.0},        {"status", "OK"}, {"info", Utils::statusName(level)}};
}
