#include "comms/intercom/qtaudiodevice.h"

#include "comms/intercom/audiodevicebackend.h"

#include <QAudioInput>
#include <QAudioOutput>

#include <atomic>

namespace {

class QtAudioDeviceBackend final : public AudioDeviceBackend
{
public:
    bool isFormatSupported(const QAudioDeviceInfo &device, const QAudioFormat &format) override
    {
        return device.isFormatSupported(format);
    }
    QAudioFormat nearestFormat(const QAudioDeviceInfo &device, const QAudioFormat &format) override
    {
        return device.nearestFormat(format);
    }
    std::unique_ptr<AudioDevice> create(const QAudioDeviceInfo &device, const QAudioFormat &format,
                                        QAudio::Mode mode) override
    {
        return std::unique_ptr<AudioDevice>(new QtAudioDevice(device, format, mode));
    }
};

std::atomic<AudioDeviceBackend *> qtAudioInstalledBackend{nullptr};

} // namespace

AudioDeviceBackend *AudioDeviceBackend::current()
{
    static QtAudioDeviceBackend qt;
    AudioDeviceBackend *installed = qtAudioInstalledBackend.load();
    return installed ? installed : &qt;
}

void AudioDeviceBackend::install(AudioDeviceBackend *backend)
{
    qtAudioInstalledBackend.store(backend);
}

void AudioDeviceBackend::uninstall(AudioDeviceBackend *backend)
{
    AudioDeviceBackend *expected = backend;
    qtAudioInstalledBackend.compare_exchange_strong(expected, nullptr);
}

QtAudioDevice::QtAudioDevice(const QAudioDeviceInfo &device, const QAudioFormat &format, QAudio::Mode mode)
{
    if (mode == QAudio::AudioInput)
        m_input = new QAudioInput(device, format);
    else
        m_output = new QAudioOutput(device, format);
}

QtAudioDevice::~QtAudioDevice()
{
    stop();
    delete m_input;
    delete m_output;
}

QIODevice *QtAudioDevice::start()
{
    m_io = m_input ? m_input->start() : m_output->start();
    return m_io;
}

int QtAudioDevice::periodSize() const
{
    return m_input ? m_input->periodSize() : m_output->periodSize();
}

int QtAudioDevice::bytesFree() const
{
    return m_output ? m_output->bytesFree() : 0;
}

QAudio::State QtAudioDevice::state() const
{
    return m_input ? m_input->state() : m_output->state();
}

void QtAudioDevice::stop()
{
    if (m_input)
        m_input->stop();
    if (m_output)
        m_output->stop();
}
