#pragma once

#include <QAudio>

#include <functional>

class QIODevice;

// One opened sound device of the intercom, input or output, in the format
// it was created with. Lives in, and is used only from, the thread that
// created it (the capture or playback object's thread).
class AudioDevice
{
public:
    virtual ~AudioDevice() = default;

    // Starts the device. Input: the device to read captured bytes from
    // (readyRead when new bytes are there). Output: the device to write
    // bytes to play into. Null when the device cannot be opened. The
    // returned device belongs to this object.
    virtual QIODevice *start() = 0;
    // Bytes the device takes or delivers per period.
    virtual int periodSize() const = 0;
    // Output: bytes that can be written now without blocking.
    virtual int bytesFree() const = 0;
    virtual QAudio::State state() const = 0;
    virtual void stop() = 0;

    // Output: the device's own buffer (bytes); set before start.
    virtual void setBufferSize(int bytes) = 0;
    // Called in the device's thread with each new state, also from within
    // start and stop; a device may reach StoppedState only some time after
    // stop (while it is stopping it takes no bytes).
    virtual void setStateHandler(std::function<void(QAudio::State)> handler) = 0;
};
