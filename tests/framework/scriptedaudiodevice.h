#pragma once

#include "comms/intercom/audiodevice.h"
#include "comms/intercom/audiodevicebackend.h"

#include <QIODevice>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <functional>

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
        qint64 writeData(const char *data, qint64 maxSize) override
        {
            if (m_sink)
                m_sink(data, maxSize);
            return maxSize;
        }

    private:
        friend class ScriptedAudioDeviceBackend;
        QByteArray m_pending;
        std::function<void(const char *, qint64)> m_sink;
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

    // The devices listed (none unless set).
    void setDevices(const QList<QAudioDeviceInfo> &devices)
    {
        QMutexLocker lock(&m_mutex);
        m_devices = devices;
    }
    QList<QAudioDeviceInfo> availableDevices(QAudio::Mode) override
    {
        QMutexLocker lock(&m_mutex);
        return m_devices;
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

    // Output devices. Every device reports this period size (bytes).
    void setPeriodSize(int bytes)
    {
        QMutexLocker lock(&m_mutex);
        m_periodSize = bytes;
    }
    // The free bytes of the output devices: each write takes its length
    // off, until the test sets them again (the device has played).
    void setBytesFree(int bytes)
    {
        QMutexLocker lock(&m_mutex);
        m_bytesFree = bytes;
    }
    int bytesFree() const
    {
        QMutexLocker lock(&m_mutex);
        return m_bytesFree;
    }
    // Every byte written to an output device, in order.
    QByteArray written() const
    {
        QMutexLocker lock(&m_mutex);
        return m_written;
    }
    // How many bytes were written to output devices in all.
    qint64 writtenBytes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_writtenBytes;
    }
    // Keeps no copy of what is written from now on (long runs).
    void setKeepWritten(bool keep)
    {
        QMutexLocker lock(&m_mutex);
        m_keepWritten = keep;
    }
    QList<int> bufferSizes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_bufferSizes;
    }
    // While held, a stopped device stays in its stopping phase (it takes
    // no bytes, its state unchanged) until releaseStop.
    void setStopHeld(bool held)
    {
        QMutexLocker lock(&m_mutex);
        m_stopHeld = held;
    }
    // Ends the stopping phase of the device being stopped, in its thread.
    void releaseStop()
    {
        QPointer<Stream> context;
        {
            QMutexLocker lock(&m_mutex);
            m_stopHeld = false;
            if (m_stopping)
                context = m_stopping->m_stream;
        }
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context,
            [this]() {
                Device *device = nullptr;
                {
                    QMutexLocker lock(&m_mutex);
                    device = m_stopping;
                    m_stopping = nullptr;
                }
                if (device)
                    device->setState(QAudio::StoppedState);
            },
            Qt::BlockingQueuedConnection);
    }
    // The clock the playback reads: stepped by hand from 0.
    void advanceClock(qint64 ms)
    {
        QMutexLocker lock(&m_mutex);
        m_clock += ms;
    }
    qint64 clockMs() override
    {
        QMutexLocker lock(&m_mutex);
        return m_clock;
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
            {
                QMutexLocker lock(&m_backend->m_mutex);
                --m_backend->m_live;
                if (m_backend->m_stopping == this)
                    m_backend->m_stopping = nullptr;
            }
            delete m_stream;
        }
        QIODevice *start() override
        {
            {
                QMutexLocker lock(&m_backend->m_mutex);
                if (m_backend->m_startFails)
                    return nullptr;
                if (!m_stream) {
                    m_stream = new Stream;
                    ScriptedAudioDeviceBackend *backend = m_backend;
                    m_stream->m_sink = [backend](const char *data, qint64 n) {
                        QMutexLocker lock(&backend->m_mutex);
                        if (backend->m_keepWritten)
                            backend->m_written.append(data, static_cast<int>(n));
                        backend->m_writtenBytes += n;
                        backend->m_bytesFree = qMax(0, backend->m_bytesFree - static_cast<int>(n));
                    };
                }
                m_backend->m_latest = m_stream;
            }
            setState(QAudio::ActiveState);
            return m_stream;
        }
        int periodSize() const override
        {
            QMutexLocker lock(&m_backend->m_mutex);
            return m_backend->m_periodSize;
        }
        int bytesFree() const override
        {
            QMutexLocker lock(&m_backend->m_mutex);
            if (m_state == QAudio::StoppedState || m_backend->m_stopping == this)
                return 0;
            return m_backend->m_bytesFree;
        }
        QAudio::State state() const override { return m_state; }
        void stop() override
        {
            {
                QMutexLocker lock(&m_backend->m_mutex);
                if (m_state != QAudio::StoppedState && m_backend->m_stopHeld) {
                    m_backend->m_stopping = this;
                    return;
                }
            }
            setState(QAudio::StoppedState);
        }
        void setBufferSize(int bytes) override
        {
            QMutexLocker lock(&m_backend->m_mutex);
            m_backend->m_bufferSizes.append(bytes);
        }
        void setStateHandler(std::function<void(QAudio::State)> handler) override
        {
            m_handler = std::move(handler);
        }
        void setState(QAudio::State state)
        {
            if (state == m_state)
                return;
            m_state = state;
            if (m_handler)
                m_handler(state);
        }

    private:
        friend class ScriptedAudioDeviceBackend;
        ScriptedAudioDeviceBackend *m_backend;
        Stream *m_stream = nullptr;
        QAudio::State m_state = QAudio::StoppedState;
        std::function<void(QAudio::State)> m_handler;
    };

    mutable QMutex m_mutex; // guards everything below
    QList<QAudioFormat> m_supported;
    QAudioFormat m_nearest;
    bool m_startFails = false;
    QList<QAudioDeviceInfo> m_devices;
    QList<QAudioFormat> m_created;
    int m_live = 0;
    QPointer<Stream> m_latest;
    int m_periodSize = 1764;
    int m_bytesFree = 0;
    QByteArray m_written;
    qint64 m_writtenBytes = 0;
    bool m_keepWritten = true;
    QList<int> m_bufferSizes;
    bool m_stopHeld = false;
    Device *m_stopping = nullptr;
    qint64 m_clock = 0;
};
