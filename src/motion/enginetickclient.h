#pragma once

// Something the motion engine steps once per tick: the show timer, which
// sits above the motion layer. Called on the engine thread, outside the
// engine mutex, with the tick period in ms; it may route commands that take
// the engine mutex.
class EngineTickClient
{
public:
    virtual ~EngineTickClient() = default;
    virtual void engineTick(int periodMs) = 0;
};
