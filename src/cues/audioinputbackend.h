#pragma once

#include <QString>
#include <QVector>

class LtcAudioCommon;

// The audio library behind the timecode input, reduced to what the input
// needs: initialise and terminate, the list of devices, the default input,
// and one capture stream that calls back with each buffer.
//
// The real one is PortAudio (PortAudioBackend); tests install a scripted one
// that pushes buffers. An input object keeps the backend that was current
// when it was made, so install a backend before making inputs and remove it
// only after they are gone.
//
// Threads: every call may come from any thread; implementations serialise
// their library calls. The stream callback runs in the library's own thread.
class AudioInputBackend
{
public:
    struct Device
    {
        QString name; // read as Latin-1
        int inputChannels = 0;
    };

    // Capture format of the stream: signed 16-bit samples.
    struct StreamFormat
    {
        int channels = 1;
        double sampleRate = 48000.0;
        unsigned long framesPerBuffer = 512;
        double suggestedLatency = 0.02; // s
    };

    using Stream = void *;

    virtual ~AudioInputBackend() = default;

    virtual bool initialise() = 0;
    // Undoes one successful initialise().
    virtual void terminate() = 0;
    // Every device in the library's order; empty when there is none.
    virtual QVector<Device> devices() = 0;
    // Index into devices(), or -1 when the library has no default input.
    virtual int defaultInputDevice() = 0;
    // Opens an input-only stream on the device that calls
    // owner->processBuffer(input, nullptr, frames) for every buffer and goes
    // on while that returns 0. Null when it could not be opened.
    virtual Stream openInputStream(int device, const StreamFormat &format, LtcAudioCommon *owner) = 0;
    virtual bool startStream(Stream stream) = 0;
    // Stops and closes; no callback runs once it returned.
    virtual void closeStream(Stream stream) = 0;

    // The backend new inputs use: the installed one, else PortAudio.
    static AudioInputBackend *current();
    // Installs a backend (null: PortAudio again). Not owned.
    static void install(AudioInputBackend *backend);
};
