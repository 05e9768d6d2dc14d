#pragma once

#include "framework/mirrorpair.h"

class Cue;
class Device;
class Playback;

// A back-end show with the logic module on and `devices` simulated devices
// ("Hoist <n>"), and its mirror, joined as the show server joins them
// (MirrorPair). The engine thread never starts: step() makes the engine
// ticks by hand and delivers the simulators' status, so the conditions
// watching the devices evaluate exactly when the test says. Build it in the
// test's thread; the simulator driver factory and the engine's start delay
// of a day stay set for the rest of the test program.
class LogicShow final
{
public:
    explicit LogicShow(int devices = 2);
    ~LogicShow();

    MirrorPair &pair() { return m_pair; }
    ShowData *backEnd() const { return m_pair.backEnd(); }
    ShowData *mirror() const { return m_pair.mirror(); }
    Device *device(int index) const;      // back end, 0-based
    Playback *playback(int number) const; // back end, 1-32

    // n engine ticks of 20 ms, each followed by the delivery of the
    // simulators' status on this thread.
    void step(int ticks = 1);
    // A top tree cue on the back end that moves `device` to `position` mm,
    // loaded into playback `number`.
    Cue *loadMove(int number, Device *device, double position);

    // Both copies hold the same actions with the same settings, and the
    // mirror shows the back end's status (as a new front end would get it).
    bool rulesEqual() const;

private:
    MirrorPair m_pair;
};
