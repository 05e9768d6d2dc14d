#pragma once

#include "cues/audioinputbackend.h"

#include <QMutex>

// The audio input backend on PortAudio.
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

private:
    PortAudioBackend() = default;
    QMutex m_mutex;
};
