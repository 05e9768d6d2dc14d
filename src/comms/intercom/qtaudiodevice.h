#pragma once

#include "comms/intercom/audiodevice.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QPointer>

class QAudioInput;
class QAudioOutput;

// A sound device through Qt Multimedia's QAudioInput or QAudioOutput
// (pull mode for input, push mode for output).
class QtAudioDevice final : public AudioDevice
{
public:
    QtAudioDevice(const QAudioDeviceInfo &device, const QAudioFormat &format, QAudio::Mode mode);
    ~QtAudioDevice() override;

    QIODevice *start() override;
    int periodSize() const override;
    int bytesFree() const override;
    QAudio::State state() const override;
    void stop() override;
    void setBufferSize(int bytes) override;
    void setStateHandler(std::function<void(QAudio::State)> handler) override;

private:
    QAudioInput *m_input = nullptr;
    QAudioOutput *m_output = nullptr;
    QPointer<QIODevice> m_io;
    std::function<void(QAudio::State)> m_stateHandler;
};
