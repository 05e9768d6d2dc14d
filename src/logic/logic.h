#pragma once

class Items;
class PBHolder;
class SimpleCue;
class TimeCue;
class TimerEngine;

// The logic engine's shared definitions.
// Currently holds only what the show document and the items container use.
class Logic
{
public:
    // The model parts the logic containers and the areas act on; none owned.
    struct Models
    {
        Items *items = nullptr;
        SimpleCue *simpleCue = nullptr;
        TimeCue *timeCue = nullptr;
        TimerEngine *timerEngine = nullptr;
        PBHolder *pbHolder = nullptr;
    };
};
