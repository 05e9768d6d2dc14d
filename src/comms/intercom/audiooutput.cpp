/*
 * Plays float sample blocks on an output device from a thread of its own. A written block goes
 * through the resampler into resampledData, which converts it to the device's samples and appends
 * it to m_buffer; play then moves whole periods from there to the device. Playback waits for a
 * pre-buffer level, which can grow when blocks arrive too slowly or the first fill runs short,
 * while a timer empties a buffer that has grown too long. All this state is touched only in the
 * object's thread, so no lock is needed.
 */
#include "comms/intercom/audiooutput.h"

#include "comms/intercom/audiodevice.h"
#include "comms/intercom/audiodevicebackend.h"
#include "comms/intercom/audioformattext.h"
#include "comms/intercom/audiosampleformat.h"
#include "comms/intercom/r8brain.h"

#include <QIODevice>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// 1/√2 in single precision: the factor of volume 100.
constexpr float audioOutputUnitVolume = 0.70710677f;

// Truncates toward zero, so positive and negative samples shrink alike: at the factor of volume
// 100, 1000 becomes 707 and -1000 becomes -707.
template <typename T> T audioOutputScaled(T sample, float factor)
{
    // In double for 32-bit samples, whose largest value a float cannot
    // hold; clamped, since a factor of 1.0 still rounds up to 2^31 there.
    const double scaled = std::trunc(static_cast<double>(static_cast<float>(sample) * factor));
    if (scaled >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(scaled);
}

template <typename T> void audioOutputScale(QByteArray &bytes, float factor)
{
    const int count = bytes.size() / static_cast<int>(sizeof(T));
    char *data = bytes.data();
    for (int i = 0; i < count; ++i) {
        T sample;
        // Copied with memcpy because the byte array promises no alignment for T.
        std::memcpy(&sample, data + i * sizeof(T), sizeof(T));
        sample = audioOutputScaled(sample, factor);
        std::memcpy(data + i * sizeof(T), &sample, sizeof(T));
    }
}

} // namespace

// No QObject parent is set, since an object with one cannot change threads; the owner's destroyed
// signal drives the teardown instead.
AudioOutput::AudioOutput(QObject *parent) : QObject(nullptr), m_volumeFactor(audioOutputUnitVolume)
{
    qRegisterMetaType<QAudioDeviceInfo>();
    qRegisterMetaType<QAudioFormat>();
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("AudioOutput"));
    moveToThread(thread);
    thread->start(QThread::InheritPriority);
    if (parent) {
        // Runs in the owner's thread while the owner is destroyed.
        connect(parent, &QObject::destroyed, [this, thread]() {
            // The order matters: release everything in the object's thread, end that thread, then
            // delete the object, and the thread last because the destructor uses it.
            QMetaObject::invokeMethod(this, "shutdownPrivate", Qt::BlockingQueuedConnection);
            thread->quit();
            thread->wait();
            delete this;
            delete thread;
        });
    }
}

AudioOutput::~AudioOutput()
{
    thread()->quit();
}

void AudioOutput::start(QAudioDeviceInfo devinfo, QAudioFormat format, int time_to_buffer,
                        bool is_very_output_enabled)
{
    QMetaObject::invokeMethod(this, "startPrivate", Qt::QueuedConnection, Q_ARG(QAudioDeviceInfo, devinfo),
                              Q_ARG(QAudioFormat, format), Q_ARG(int, time_to_buffer),
                              Q_ARG(bool, is_very_output_enabled));
}

void AudioOutput::setVolume(int volume)
{
    QMetaObject::invokeMethod(this, "setVolumePrivate", Qt::QueuedConnection, Q_ARG(int, volume));
}

void AudioOutput::write(QByteArray data)
{
    QMetaObject::invokeMethod(this, "writePrivate", Qt::QueuedConnection, Q_ARG(QByteArray, data));
}

void AudioOutput::stop()
{
    QTimer::singleShot(0, this, &AudioOutput::stopPrivate);
}

// Takes a consistent snapshot by running the lambda in the object's thread while the caller
// blocks, which also keeps the reference to the local state valid. Calling it from the object's
// own thread would deadlock.
AudioOutput::BufferState AudioOutput::bufferState()
{
    Q_ASSERT(QThread::currentThread() != thread());
    BufferState state;
    QMetaObject::invokeMethod(
        this,
        [this, &state]() {
            state.bufferedBytes = m_buffer.size();
            state.preBufferBytes = m_preBufferBytes;
            state.overflowBytes = m_overflowBytes;
            state.timeToBuffer = m_timeToBuffer;
            state.underrunReserveBytes = m_underrunReserveBytes;
            state.verifyIntervalMs = m_verifyTimer ? m_verifyTimer->interval() : -1;
            state.started = m_started;
            state.waiting = m_waiting;
            state.adaptive = m_adaptive;
            state.initialFill = m_initialFill;
            state.deviceOpen = m_device && m_output;
            state.volumeFactor = m_volumeFactor;
        },
        Qt::BlockingQueuedConnection);
    return state;
}

// Bytes of device audio lasting at least ms, rounded up to whole frames so that a level never
// splits a frame. At 22050 Hz, mono, 16 bits, 1 ms is 44.1 bytes, which becomes 45 and then 46.
// m_deviceFormat must be set first.
int AudioOutput::bytesFor(int ms) const
{
    const int sampleBytes = m_deviceFormat.sampleSize() / 8;
    const int frameBytes = m_deviceFormat.channelCount() * sampleBytes;
    const double perMs = m_deviceFormat.sampleRate() * m_deviceFormat.channelCount() * sampleBytes / 1000.0;
    qint64 bytes = static_cast<qint64>(std::ceil(perMs * ms));
    if (frameBytes > 0)
        bytes = (bytes + frameBytes - 1) / frameBytes * frameBytes;
    return static_cast<int>(bytes);
}

void AudioOutput::setPreBuffer(int bytes)
{
    // The overflow level keeps a second above the pre-buffer whatever the
    // pre-buffer grows to, so emptying never meets the start of playback.
    m_preBufferBytes = bytes;
    // At 48000 Hz, stereo, 16 bits, a 200 ms pre-buffer is 38400 bytes and the overflow level
    // 230400.
    m_overflowBytes = bytes + bytesFor(1000);
}

qint64 AudioOutput::rateElapsed() const
{
    return AudioDeviceBackend::current()->clockMs() - m_rateStart;
}

void AudioOutput::removeTimers()
{
    delete m_playTimer;
    m_playTimer = nullptr;
    delete m_verifyTimer;
    m_verifyTimer = nullptr;
}

void AudioOutput::startPrivate(QAudioDeviceInfo devinfo, QAudioFormat format, int time_to_buffer,
                               bool is_very_output_enabled)
{
    m_streamFormat = format;
    QString formatError;
    m_deviceFormat = chooseDeviceFormat(devinfo, format, QStringLiteral("output"), &formatError);
    if (!formatError.isEmpty()) {
        emit error(formatError);
        return;
    }
    AudioDeviceBackend *backend = AudioDeviceBackend::current();

    // A start replaces the resampler, the device and the timers of the
    // last one; the replaced resampler ends with its thread here.
    r8brain::dispose(m_resampler);
    m_resampler = new r8brain(this);
    connect(m_resampler, &r8brain::error, this, &AudioOutput::error);
    connect(m_resampler, &r8brain::resampled, this, &AudioOutput::resampledData);
    // The direction is stream to device, so everything after the resampler is counted in the
    // device's rate and channels.
    m_resampler->start(m_streamFormat.sampleRate(), m_deviceFormat.sampleRate(),
                       m_streamFormat.channelCount(), m_deviceFormat.channelCount(),
                       m_streamFormat.sampleSize());

    // The device buffer in bytes per channel, chosen by the stream's rate. A 48000 Hz stereo
    // stream on a stereo device gets 20480 bytes, about 107 ms of 16-bit samples.
    int perChannel = 4096;
    if (format.sampleRate() >= 44100)
        perChannel = 10240;
    else if (format.sampleRate() >= 24000)
        perChannel = 6144;

    // The stream belongs to the device, so it is dropped before the device is.
    m_output = nullptr;
    m_device.reset();
    m_device = backend->create(devinfo, m_deviceFormat, QAudio::AudioOutput);
    // Marks this device as the current one, so that a late state change of an earlier device is
    // ignored.
    ++m_deviceGeneration;
    m_device->setBufferSize(m_deviceFormat.channelCount() * perChannel);

    m_timeToBuffer = time_to_buffer;
    setPreBuffer(bytesFor(time_to_buffer));

    m_output = m_device->start();
    if (!m_output) {
        emit error(QStringLiteral("Failed to open output audio device"));
        return;
    }

    // A buffer time of 0 asks for automatic buffering: the pre-buffer starts at nothing and
    // follows the measured arrival rate.
    if (time_to_buffer == 0) {
        m_adaptive = true;
        m_rateStart = backend->clockMs();
        m_initialFill = true;
    }

    removeTimers();
    m_playTimer = new QTimer(this);
    m_playTimer->setTimerType(Qt::PreciseTimer);
    connect(m_playTimer, &QTimer::timeout, this, &AudioOutput::prePlay);
    // Retries every 10 ms, so the device is refilled as it drains even when no new block arrives.
    m_playTimer->start(10);
    m_verifyTimer = new QTimer(this);
    connect(m_verifyTimer, &QTimer::timeout, this, &AudioOutput::verifyBuffer);
    // At least 10 ms, since an interval of 0 would fire on every pass of the event loop.
    m_verifyTimer->start(qMax(time_to_buffer, 10));

    m_started = true;
    m_monitor = is_very_output_enabled;
}

void AudioOutput::setVolumePrivate(int volume)
{
    // Volume 100 gives about 0.707 and 141 about 0.997; from 142 on the factor stays at 1.0, so
    // samples are never amplified.
    const float factor = static_cast<float>(volume) / 100.0f * audioOutputUnitVolume;
    m_volumeFactor = qMin(factor, 1.0f);
}

void AudioOutput::writePrivate(QByteArray data)
{
    if (m_resampler)
        m_resampler->write(data);
}

void AudioOutput::resampledData(QByteArray data)
{
    if (!m_started)
        return;
    // Nothing would ever play or empty what arrives while no device is
    // open (a failed start, or a device stopped and released).
    if (!m_output)
        return;
    // Converted before it is counted, so that all levels and sums below are in device bytes.
    if (!data.isEmpty() && m_deviceFormat.sampleType() == QAudioFormat::SignedInt)
        data = convertFromFloat(data, m_deviceFormat);
    const int received = data.size();

    // The initial fill lasts until a second of audio has arrived. Until then the arrival rate is
    // not judged, while play may raise the underrun reserve.
    if (m_initialFill) {
        m_initialFillBytes += received;
        if (m_initialFillBytes >= bytesFor(1000)) {
            m_initialFillBytes = 0;
            m_initialFill = false;
        }
    }

    if (m_adaptive && !m_initialFill && rateElapsed() > 499) {
        const qint64 ms = rateElapsed();
        m_rateStart = AudioDeviceBackend::current()->clockMs();
        // Scales the bytes that came before this block to a 500 ms window: 40000 bytes in 600 ms
        // become 33334. For 48000 Hz mono 16-bit, 48000 are expected and the threshold is 36000,
        // so this counts as too slow.
        const qint64 scaled = static_cast<qint64>(std::ceil(m_windowBytes * 500.0 / static_cast<double>(ms)));
        const int expected = bytesFor(500);
        const int threshold = expected * 75 / 100;
        if (scaled < threshold) {
            // Each slow window adds 100 ms, up to 1000 ms. The level never falls below the reserve
            // found during the initial fill.
            if (m_timeToBuffer <= 900) {
                m_timeToBuffer += 100;
                setPreBuffer(qMax(bytesFor(m_timeToBuffer), m_underrunReserveBytes));
            }
        } else if (m_timeToBuffer > 0) {
            // Blocks arrive fast enough again, so the extra delay is given up: the level returns
            // to the reserve and the queued audio is dropped, otherwise the delay would remain.
            m_timeToBuffer = 0;
            setPreBuffer(qMax(0, m_underrunReserveBytes));
            m_buffer.clear();
        }
        // This block was not part of the window just judged, so it opens the next one.
        m_windowBytes = received;
    } else {
        m_windowBytes += received;
    }

    m_buffer.append(data);
    if (m_started && !m_playPending)
        schedulePlay();
}

void AudioOutput::verifyBuffer()
{
    // Drops the whole backlog rather than its excess, so playback jumps to the newest sound and
    // has to fill up to the pre-buffer again once it has run empty.
    if (m_buffer.size() >= m_overflowBytes)
        m_buffer.clear();
}

void AudioOutput::prePlay()
{
    if (m_started && !m_playPending)
        schedulePlay();
}

// Blocks and the timer both ask for playback; the flag keeps at most one play call queued.
void AudioOutput::schedulePlay()
{
    m_playPending = true;
    QMetaObject::invokeMethod(this, "play", Qt::QueuedConnection);
}

QByteArray AudioOutput::applyVolume(const QByteArray &chunk) const
{
    // A shared copy that detaches when data() is called, so the caller's chunk keeps its original
    // samples.
    QByteArray out = chunk;
    if (m_deviceFormat.sampleType() == QAudioFormat::Float) {
        const int count = out.size() / 4;
        char *data = out.data();
        for (int i = 0; i < count; ++i) {
            float sample;
            std::memcpy(&sample, data + i * 4, 4);
            sample *= m_volumeFactor;
            std::memcpy(data + i * 4, &sample, 4);
        }
        return out;
    }
    switch (m_deviceFormat.sampleSize()) {
    case 8:
        audioOutputScale<qint8>(out, m_volumeFactor);
        break;
    case 16:
        audioOutputScale<qint16>(out, m_volumeFactor);
        break;
    case 32:
        audioOutputScale<qint32>(out, m_volumeFactor);
        break;
    default:
        break;
    }
    return out;
}

void AudioOutput::play()
{
    if (!m_started)
        return;
    // Cleared before the early returns below, which would otherwise keep further calls from being
    // scheduled.
    m_playPending = false;
    const int preBuffer = m_preBufferBytes;
    const int size = m_buffer.size();
    // With the level unchanged, an empty buffer starts a wait that ends once the level is reached
    // again. Without a wait in progress, playback goes on below the level, so a short dip does not
    // interrupt the sound.
    if (preBuffer == m_appliedPreBufferBytes) {
        if (size == 0) {
            m_waiting = true;
            return;
        }
        if (size >= preBuffer)
            m_waiting = false;
        else if (m_waiting)
            return;
    } else {
        // A changed level has to be reached once before playback goes on, even if sound was
        // playing; only then is it recorded as applied.
        if (size < preBuffer)
            return;
        m_appliedPreBufferBytes = preBuffer;
        if (size == 0) {
            m_waiting = true;
            return;
        }
        m_waiting = false;
    }

    if (!m_device || !m_output)
        return;
    const int period = m_device->periodSize();
    if (period <= 0)
        return;
    // Only whole periods that fit now are written, so the write does not block.
    const int periods = m_device->bytesFree() / period;

    // During the initial fill the buffer should hold a quarter more than the device can take. With
    // a period of 1920 bytes and 5 free periods, fewer than 12000 bytes raise the reserve by 100
    // ms. With no free period the test cannot hold.
    if (m_initialFill && size < period * periods * 125 / 100) {
        const int frameBytes = m_deviceFormat.channelCount() * (m_deviceFormat.sampleSize() / 8);
        const int reserveMs =
            static_cast<int>(m_underrunReserveBytes / (m_deviceFormat.sampleRate() * frameBytes / 1000.0));
        if (reserveMs <= 900) {
            m_underrunReserveBytes += bytesFor(100);
            // This call still plays by the old level copied above; the next one waits for the
            // raised level.
            setPreBuffer(qMax(m_preBufferBytes, m_underrunReserveBytes));
        }
    }
    if (periods == 0)
        return;

    // One period per chunk, the last one shorter when the buffer runs out.
    for (int i = 0; i < periods; ++i) {
        // With 5000 bytes, a period of 1920 and 4 free periods, the chunks are 1920, 1920 and 1160
        // bytes, and the short one ends the loop.
        const QByteArray chunk = m_buffer.left(period);
        m_buffer.remove(0, chunk.size());
        if (m_monitor) {
            // The monitor gets floats taken before the volume is applied, so the volume setting
            // does not affect them.
            emit veryOutputData(m_deviceFormat.sampleType() == QAudioFormat::SignedInt
                                    ? convertToFloat(chunk, m_deviceFormat)
                                    : chunk);
        }
        if (!chunk.isEmpty())
            m_output->write(applyVolume(chunk));
        if (chunk.size() < period)
            break;
    }
}

void AudioOutput::deviceStateChanged(quint64 generation, QAudio::State state)
{
    if (state != QAudio::StoppedState || generation != m_deviceGeneration)
        return;
    // Released once stopped, outside the device's own call.
    QTimer::singleShot(0, this, [this, generation]() {
        // Checked again because a start may have replaced the device, or restarted playback,
        // before this deferred call runs.
        if (m_device && m_deviceGeneration == generation && m_device->state() == QAudio::StoppedState) {
            m_output = nullptr;
            m_device.reset();
        }
    });
}

void AudioOutput::stopPrivate()
{
    if (m_device && m_device->state() != QAudio::StoppedState) {
        const quint64 generation = m_deviceGeneration;
        // Installed before stop, which may report the new state from within its own call. The
        // generation is captured so that the report stays tied to this device.
        m_device->setStateHandler(
            [this, generation](QAudio::State state) { deviceStateChanged(generation, state); });
        m_device->stop();
        return;
    }
    // Reached when the device is already stopped or gone; stopping a running device leaves the
    // timers and the resampler in place.
    removeTimers();
    m_output = nullptr;
    m_device.reset();
    r8brain::dispose(m_resampler);
    m_resampler = nullptr;
}

void AudioOutput::shutdownPrivate()
{
    // Unlike stopPrivate, releases everything at once without waiting for the stopped state,
    // because the thread ends right after.
    removeTimers();
    m_output = nullptr;
    m_device.reset();
    r8brain::dispose(m_resampler);
    m_resampler = nullptr;
}
