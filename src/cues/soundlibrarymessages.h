#pragma once

#include <QString>

// Takes what the sound libraries under PortAudio (ALSA, and JACK's client
// library) would print to stderr. Probing the devices of a machine without
// sound hardware makes them print about a hundred lines of errors; routed
// here, they are counted, the first one is kept, and reportOnce() logs one
// line for the whole run.
//
// Threads: the handlers run in whichever thread the library reports from,
// the audio callback thread included; they take no lock, allocate nothing
// and format only the first message. Every call here may come from any
// thread.
class SoundLibraryMessages final
{
public:
    SoundLibraryMessages() = delete;

    // Routes ALSA's error handler and JACK's error and info functions here.
    // Call before every initialisation of the audio library: PortAudio's
    // JACK host sets its own error function once it reaches a server.
    static void install();
    // Messages received since the program started.
    static int count();
    // The first message received (ALSA's in ALSA's own form), empty when
    // there was none.
    static QString first();
    // The first time messages have arrived, logs one line with their count
    // and the first one; every other call logs nothing. Returns whether it
    // logged.
    static bool reportOnce();
};
