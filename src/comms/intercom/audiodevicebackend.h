#pragma once

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QList>

#include <memory>

class AudioDevice;

// Where the intercom's capture and playback get their sound devices: Qt
// Multimedia unless another backend (a test's scripted one) is installed.
// The installed backend is called from the capture and playback threads.
class AudioDeviceBackend
{
public:
    virtual ~AudioDeviceBackend() = default;

    virtual bool isFormatSupported(const QAudioDeviceInfo &device, const QAudioFormat &format) = 0;
    virtual QAudioFormat nearestFormat(const QAudioDeviceInfo &device, const QAudioFormat &format) = 0;
    // A device on `device` in `format`, not yet started.
    virtual std::unique_ptr<AudioDevice> create(const QAudioDeviceInfo &device, const QAudioFormat &format,
                                                QAudio::Mode mode) = 0;

    // A monotonic clock (ms) by which the playback measures how fast
    // blocks arrive; the steady clock unless a test steps its own.
    virtual qint64 clockMs();
    // The devices of one direction, in the order Qt Multimedia lists them
    // unless the installed backend has its own list.
    virtual QList<QAudioDeviceInfo> availableDevices(QAudio::Mode mode);

    // The installed backend, or Qt Multimedia's.
    static AudioDeviceBackend *current();

protected:
    // While installed, `backend` is the current one (one at a time).
    static void install(AudioDeviceBackend *backend);
    static void uninstall(AudioDeviceBackend *backend);
};
