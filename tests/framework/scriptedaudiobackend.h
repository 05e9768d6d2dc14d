#pragma once

#include "cues/audioinputbackend.h"

#include <QMutex>
#include <QVector>

// An audio input backend for tests: a scripted device list and scripted
// failures, and streams that receive the buffers the test pushes (in the
// pushing thread). Installs itself while it exists.
class ScriptedAudioBackend final : public AudioInputBackend
{
public:
    ScriptedAudioBackend();
    ~ScriptedAudioBackend() override;

    // Script (set before the input uses it).
    bool initialiseResult = true;
    bool openResult = true;
    bool startResult = true;
    QVector<Device> deviceList;
    int defaultDevice = -1;

    // Observations.
    int initialiseCalls() const;
    int terminateCalls() const;
    int openCalls() const;
    int lastOpenedDevice() const;
    StreamFormat lastFormat() const;
    int openStreams() const;

    // Feeds samples to every started stream in buffers of the stream's
    // size; a remainder shorter than a buffer waits for the next push.
    void push(const QVector<qint16> &samples);
    // Feeds the waiting remainder as one short buffer.
    void flush();

    bool initialise() override;
    void terminate() override;
    QVector<Device> devices() override;
    int defaultInputDevice() override;
    Stream openInputStream(int device, const StreamFormat &format, LtcAudioCommon *owner) override;
    bool startStream(Stream stream) override;
    void closeStream(Stream stream) override;

private:
    struct ScriptedStream
    {
        LtcAudioCommon *owner = nullptr;
        unsigned long framesPerBuffer = 512;
        bool started = false;
    };
    QVector<ScriptedStream *> startedStreams() const;

    mutable QMutex m_mutex; // guards everything below
    int m_initialiseCalls = 0;
    int m_terminateCalls = 0;
    int m_openCalls = 0;
    int m_lastOpenedDevice = -1;
    StreamFormat m_lastFormat;
    QVector<ScriptedStream *> m_streams;
    QVector<qint16> m_pending;
};
