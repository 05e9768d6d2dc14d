#pragma once

#include "framework/cueworld.h"
#include "logic/logic.h"

#include <QJsonObject>

class PBHolder;
class SimpleCue;
class TimeCue;

// A CueWorld with the cue parts the logic objects look their sources and
// targets up in (tree cues, time cues, the playback holder), and the models
// record that hands them over. Everything runs in the test's thread.
struct LogicWorld : CueWorld
{
    LogicWorld();
    ~LogicWorld();

    Logic::Models models() const;

    SimpleCue *simpleCue = nullptr;
    TimeCue *timeCue = nullptr;
    PBHolder *pbHolder = nullptr;
};

// The status group a device reports, as its mirror reads it (position in
// mm, the status level by number).
QJsonObject deviceStatusGroup(double position, int level);
