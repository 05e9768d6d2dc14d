#pragma once

#include "cues/audioinputbackend.h"

#include <QMutex>

#include <atomic>

// The audio input backend on PortAudio.
//
// Initialising PortAudio probes every device of every host (ALSA, JACK,
// OSS): the sound libraries' messages go to SoundLibraryMessages, installed
// before each initialisation, and one line about them is logged per run.
//
// PortAudio's calls are not thread-safe, so every call here takes one mutex
// shared by all users; the stream callback takes none.
class PortAudioBackend final : public AudioInputBackend
{
public:
    static PortAudioBackend *instance();

    bool initialise() override;
    void terminate() override;
    QVector<Device> devices() override;
    int defaultInputDevice() override;
    Stream openInputStream(int device, const StreamFormat &format, LtcAudioCommon *owner) override;
    bool startStream(Stream stream) override;
    void closeStream(Stream stream) override;

    // Calls of initialise() since the program started (whether or not they
    // succeeded): the number of times the devices were probed.
    int initialisations() const { return m_initialisations.load(); }

private:
    PortAudioBackend() = default;
    QMutex m_mutex;
    std::atomic<int> m_initialisations{0};
};
