/*
 * Wraps Qt's audio input and output classes as one device type and supplies the backend that
 * creates such devices. Callers reach the backend through current(), which prefers an installed
 * replacement over the built-in Qt one. A device holds either an input or an output for its whole
 * life, and its methods forward to whichever exists. State changes reach the owner through a
 * single replaceable handler.
 */
#include "comms/intercom/qtaudiodevice.h"

#include "comms/intercom/audiodevicebackend.h"

#include <QAudioInput>
#include <QAudioOutput>

#include <atomic>
#include <chrono>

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

// Null means that no replacement is installed and the Qt backend is used.
std::atomic<AudioDeviceBackend *> qtAudioInstalledBackend{nullptr};

} // namespace

// The steady clock does not follow changes of the system time; its start point is arbitrary, so
// just differences between two readings mean something.
qint64 AudioDeviceBackend::clockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QList<QAudioDeviceInfo> AudioDeviceBackend::availableDevices(QAudio::Mode mode)
{
    return QAudioDeviceInfo::availableDevices(mode);
}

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
    // Clears the slot only if it still holds this backend, so one installed later stays in place.
    // The exchange overwrites its first argument on failure, hence the local copy.
    AudioDeviceBackend *expected = backend;
    qtAudioInstalledBackend.compare_exchange_strong(expected, nullptr);
}

QtAudioDevice::QtAudioDevice(const QAudioDeviceInfo &device, const QAudioFormat &format, QAudio::Mode mode)
{
    // Exactly one of the two pointers is set here and neither changes later; the other methods
    // rely on this when they test one and use the other.
    if (mode == QAudio::AudioInput)
        m_input = new QAudioInput(device, format);
    else
        m_output = new QAudioOutput(device, format);
    // The handler is looked up at each report, so it may be set or replaced after construction;
    // without one the report is dropped.
    auto report = [this](QAudio::State state) {
        if (m_stateHandler)
            m_stateHandler(state);
    };
    if (m_input)
        QObject::connect(m_input, &QAudioInput::stateChanged, report);
    else
        QObject::connect(m_output, &QAudioOutput::stateChanged, report);
}

QtAudioDevice::~QtAudioDevice()
{
    // Stopping can raise a state change. The handler goes first so that the owner is not called
    // back while this object is being destroyed.
    m_stateHandler = nullptr;
    stop();
    delete m_input;
    delete m_output;
}

QIODevice *QtAudioDevice::start()
{
    // Qt's audio object owns the returned device; the guarded pointer turns null when that is
    // deleted.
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

// Qt ignores a buffer size set after start(), so this has to come first.
void QtAudioDevice::setBufferSize(int bytes)
{
    if (m_output)
        m_output->setBufferSize(bytes);
    else
        m_input->setBufferSize(bytes);
}

void QtAudioDevice::setStateHandler(std::function<void(QAudio::State)> handler)
{
    m_stateHandler = std::move(handler);
}
