#pragma once

#include "framework/cueworld.h"
#include "logic/logic.h"

#include <QJsonObject>

class PBHolder;
class SimpleCue;
class TimeCue;
class TimeLine;
class TimerEngine;

// What conditions and effects reach in a back-end show, without the show
// document: the targets of a CueWorld, the tree cues, the time cues, the
// timelines, the 32 playbacks and the show timer, and the Models record
// over them. Nothing opens a socket; the engine does not run (tests step
// what they need by hand).
struct LogicWorld : CueWorld
{
    LogicWorld();
    ~LogicWorld();
    LogicWorld(const LogicWorld &) = delete;
    LogicWorld &operator=(const LogicWorld &) = delete;

    Logic::Models models() const;

    SimpleCue *simpleCue = nullptr;
    TimeCue *timeCue = nullptr;
    TimeLine *timeLine = nullptr;
    PBHolder *pbHolder = nullptr;
    TimerEngine *timer = nullptr;
};

// The status group a device reports, as its mirror reads it (position in
// mm, the status level by number).
QJsonObject deviceStatusGroup(double position, int level);
