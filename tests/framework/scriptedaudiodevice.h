#pragma once

#include "comms/intercom/audiodevice.h"
#include "comms/intercom/audiodevicebackend.h"

#include <QIODevice>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

// A sound device backend for the intercom tests, installed while it
// exists: scripted supported and nearest formats and open failures; input
// devices deliver the bytes the test feeds (in the device's thread).
// Header-only: only the tests that link the intercom include it.
class ScriptedAudioDeviceBackend final : public AudioDeviceBackend
{
public:
    // The bytes of one started device.
    class Stream final : public QIODevice
    {
    public:
        Stream() { open(QIODevice::ReadWrite); }
        qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }
        bool isSequential() const override { return true; }
        void feed(const QByteArray &bytes)
        {
            m_pending += bytes;
            emit readyRead();
        }

    protected:
        qint64 readData(char *data, qint64 maxSize) override
        {
            const qint64 n = qMin<qint64>(maxSize, m_pending.size());
            memcpy(data, m_pending.constData(), static_cast<size_t>(n));
            m_pending.remove(0, static_cast<int>(n));
            return n;
        }
        qint64 writeData(const char *, qint64 maxSize) override { return maxSize; }

    private:
        QByteArray m_pending;
    };

    ScriptedAudioDeviceBackend() { install(this); }
    ~ScriptedAudioDeviceBackend() override { uninstall(this); }

    // Script.
    void setSupported(const QList<QAudioFormat> &formats)
    {
        QMutexLocker lock(&m_mutex);
        m_supported = formats;
    }
    void setNearest(const QAudioFormat &format)
    {
        QMutexLocker lock(&m_mutex);
        m_nearest = format;
    }
    void setStartFails(bool fails)
    {
        QMutexLocker lock(&m_mutex);
        m_startFails = fails;
    }

    // Observations.
    QList<QAudioFormat> createdFormats() const
    {
        QMutexLocker lock(&m_mutex);
        return m_created;
    }
    int liveDevices() const
    {
        QMutexLocker lock(&m_mutex);
        return m_live;
    }
    // Bytes fed to the newest started device and not yet read; -1 when
    // it is gone.
    qint64 unreadBytes() const
    {
        QMutexLocker lock(&m_mutex);
        if (!m_latest)
            return -1;
        qint64 n = -1;
        QMetaObject::invokeMethod(
            m_latest, [&]() { n = m_latest->bytesAvailable(); }, Qt::BlockingQueuedConnection);
        return n;
    }
    // Feeds bytes to the newest started device, in its thread.
    void feed(const QByteArray &bytes)
    {
        QMutexLocker lock(&m_mutex);
        if (m_latest) {
            QPointer<Stream> stream = m_latest;
            QMetaObject::invokeMethod(
                m_latest,
                [stream, bytes]() {
                    if (stream)
                        stream->feed(bytes);
                },
                Qt::QueuedConnection);
        }
    }

    bool isFormatSupported(const QAudioDeviceInfo &, const QAudioFormat &format) override
    {
        QMutexLocker lock(&m_mutex);
        return m_supported.contains(format);
    }
    QAudioFormat nearestFormat(const QAudioDeviceInfo &, const QAudioFormat &) override
    {
        QMutexLocker lock(&m_mutex);
        return m_nearest;
    }
    std::unique_ptr<AudioDevice> create(const QAudioDeviceInfo &, const QAudioFormat &format,
                                        QAudio::Mode) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_created.append(format);
        }
        return std::unique_ptr<AudioDevice>(new Device(this));
    }

private:
    class Device final : public AudioDevice
    {
    public:
        explicit Device(ScriptedAudioDeviceBackend *backend) : m_backend(backend)
        {
            QMutexLocker lock(&m_backend->m_mutex);
            ++m_backend->m_live;
        }
        ~Device() override
        {
            QMutexLocker lock(&m_backend->m_mutex);
            --m_backend->m_live;
            delete m_stream;
        }
        QIODevice *start() override
        {
            QMutexLocker lock(&m_backend->m_mutex);
            if (m_backend->m_startFails)
                return nullptr;
            if (!m_stream)
                m_stream = new Stream;
            m_backend->m_latest = m_stream;
            m_state = QAudio::ActiveState;
            return m_stream;
        }
        int periodSize() const override { return 1764; }
        int bytesFree() const override { return 0; }
        QAudio::State state() const override { return m_state; }
        void stop() override { m_state = QAudio::StoppedState; }

    private:
        ScriptedAudioDeviceBackend *m_backend;
        Stream *m_stream = nullptr;
        QAudio::State m_state = QAudio::StoppedState;
    };

    mutable QMutex m_mutex; // guards everything below
    QList<QAudioFormat> m_supported;
    QAudioFormat m_nearest;
    bool m_startFails = false;
    QList<QAudioFormat> m_created;
    int m_live = 0;
    QPointer<Stream> m_latest;
};
