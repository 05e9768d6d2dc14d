/*
 * Runs sound capture on a thread of its own. Public calls are queued to that thread, where
 * startPrivate opens the device and sets up a resampler from device to stream format. Each
 * readyRead of the device then drains it, converts integer samples to floats and passes them to
 * the resampler, whose result comes back through resampledData and leaves as readyRead.
 */
#include "comms/intercom/audioinput.h"

#include "comms/intercom/audiodevice.h"
#include "comms/intercom/audiodevicebackend.h"
#include "comms/intercom/audioformattext.h"
#include "comms/intercom/audiosampleformat.h"
#include "comms/intercom/r8brain.h"

#include <QIODevice>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

// The object gets no QObject parent, because an object with a parent cannot be moved to another
// thread; the owner is only watched for its destruction.
AudioInput::AudioInput(QObject *parent) : QObject(nullptr)
{
    // Queued calls copy their arguments by type name, which needs both types registered.
    qRegisterMetaType<QAudioDeviceInfo>();
    qRegisterMetaType<QAudioFormat>();
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("AudioInput"));
    moveToThread(thread);
    thread->start(QThread::InheritPriority);
    if (parent) {
        // Runs in the owner's thread while the owner is destroyed.
        connect(parent, &QObject::destroyed, [this, thread]() {
            // Blocks until the device and resampler are gone in their own thread. Only then may
            // the thread end, and the thread object is deleted last because the destructor still
            // calls thread().
            QMetaObject::invokeMethod(this, "shutdownPrivate", Qt::BlockingQueuedConnection);
            thread->quit();
            thread->wait();
            delete this;
            delete thread;
        });
    }
}

AudioInput::~AudioInput()
{
    thread()->quit();
}

void AudioInput::setMute(bool mute)
{
    QMetaObject::invokeMethod(this, "setMutePrivate", Qt::QueuedConnection, Q_ARG(bool, mute));
}

void AudioInput::stop()
{
    QTimer::singleShot(0, this, &AudioInput::stopPrivate);
}

void AudioInput::start(QAudioDeviceInfo devinfo, QAudioFormat format)
{
    QMetaObject::invokeMethod(this, "startPrivate", Qt::QueuedConnection, Q_ARG(QAudioDeviceInfo, devinfo),
                              Q_ARG(QAudioFormat, format));
}

void AudioInput::closeDevice()
{
    if (!m_device)
        return;
    m_device->stop();
    m_device.reset();
    // The capture stream belonged to the device just released, and readyReadPrivate takes null as
    // closed.
    m_capture = nullptr;
}

void AudioInput::stopPrivate()
{
    // With a device open, only the device is closed and the resampler stays; a stop that finds no
    // device disposes of the resampler.
    if (m_device) {
        closeDevice();
        return;
    }
    r8brain::dispose(m_resampler);
    m_resampler = nullptr;
}

void AudioInput::shutdownPrivate()
{
    closeDevice();
    r8brain::dispose(m_resampler);
    m_resampler = nullptr;
}

void AudioInput::startPrivate(QAudioDeviceInfo devinfo, QAudioFormat format)
{
    m_streamFormat = format;
    QString formatError;
    m_deviceFormat = chooseDeviceFormat(devinfo, format, QStringLiteral("input"), &formatError);
    if (!formatError.isEmpty()) {
        emit error(formatError);
        return;
    }
    AudioDeviceBackend *backend = AudioDeviceBackend::current();

    // A start replaces the device and the resampler of the last one.
    closeDevice();
    r8brain::dispose(m_resampler);
    m_resampler = new r8brain(this);
    // Connected before start, so that nothing the resampler reports is missed.
    connect(m_resampler, &r8brain::error, this, &AudioInput::error);
    connect(m_resampler, &r8brain::resampled, this, &AudioInput::resampledData);
    m_resampler->start(m_deviceFormat.sampleRate(), m_streamFormat.sampleRate(),
                       m_deviceFormat.channelCount(), m_streamFormat.channelCount(),
                       m_streamFormat.sampleSize());

    m_device = backend->create(devinfo, m_deviceFormat, QAudio::AudioInput);
    m_capture = m_device->start();
    if (!m_capture) {
        emit error(QStringLiteral("Failed to open input audio device"));
        return;
    }
    connect(m_capture, &QIODevice::readyRead, this, &AudioInput::readyReadPrivate);
}

void AudioInput::setMutePrivate(bool mute)
{
    m_muted = mute;
}

void AudioInput::readyReadPrivate()
{
    if (!m_capture)
        return;
    // Read even while muted: otherwise old sound would pile up in the device and be heard after
    // unmuting.
    QByteArray block = m_capture->readAll();
    if (m_muted)
        return;
    // The resampler is fed floats, so a device that already delivers floats skips this step.
    if (!block.isEmpty() && m_deviceFormat.sampleType() == QAudioFormat::SignedInt)
        block = convertToFloat(block, m_deviceFormat);
    if (m_resampler)
        m_resampler->write(block);
}

void AudioInput::resampledData(QByteArray data)
{
    emit readyRead(data);
}
