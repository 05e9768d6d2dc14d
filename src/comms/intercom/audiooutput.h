#pragma once

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AudioDevice;
class QIODevice;
class QTimer;
class r8brain;

// Plays float sample blocks (32-bit IEEE floats, little endian) in the
// stream format given to start on one output device. The device is opened
// in 16-bit signed samples where it allows, with at most two channels; the
// resampler wrapper brings the blocks to the device's rate and channels.
//
// A jitter buffer sits between the arriving blocks and the device: playback
// starts once it holds the pre-buffer and waits again whenever it runs
// empty. A precise 10 ms play timer (and every arriving block) feeds the
// device one period at a time, as many as its free space takes. A verify
// timer empties the buffer whole once it reaches the overflow level, which
// is always the pre-buffer plus one second. Started with a time to buffer
// of 0, the pre-buffer adapts: underruns during the first second of audio
// raise a reserve in 100 ms steps, and audio arriving slower than three
// quarters of real time raises the time to buffer in 100 ms steps (both up
// to one second); steady arrival drops it back and discards the buffer.
// While no output device is open, arriving blocks are dropped.
//
// Self-threaded: lives in a QThread of its own; the public slots and stop
// queue their `…Private` twins there. When the owner (the parent given to
// the constructor) is destroyed, the device is stopped, the resampler
// disposed of, the thread ended and waited for, and the object deleted,
// all before the owner's destruction goes on.
class AudioOutput : public QObject
{
    Q_OBJECT
public:
    explicit AudioOutput(QObject *parent);
    ~AudioOutput() override;

    void stop();

    // The jitter buffer's figures, read in the object's thread (for
    // diagnostics and tests; never call it from that thread).
    struct BufferState
    {
        int bufferedBytes = 0;
        int preBufferBytes = 0;
        int overflowBytes = 0;
        int timeToBuffer = 0;
        int underrunReserveBytes = 0;
        int verifyIntervalMs = -1; // -1: no verify timer
        bool started = false;
        bool waiting = true;
        bool adaptive = false;
        bool initialFill = false;
        bool deviceOpen = false;
        float volumeFactor = 0.0f;
    };
    BufferState bufferState();

signals:
    // A copy of every chunk written to the device, as floats, before the
    // volume is applied (only when started with the monitor enabled).
    void veryOutputData(QByteArray chunk);
    // Declared for listeners of the output level; not emitted.
    void currentlevel(float level);
    void error(QString message);

public slots:
    void start(QAudioDeviceInfo devinfo, QAudioFormat format, int time_to_buffer,
               bool is_very_output_enabled);
    void setVolume(int volume);
    void write(QByteArray data);

private slots:
    void startPrivate(QAudioDeviceInfo devinfo, QAudioFormat format, int time_to_buffer,
                      bool is_very_output_enabled);
    void setVolumePrivate(int volume);
    void writePrivate(QByteArray data);
    void resampledData(QByteArray data);
    void verifyBuffer();
    void prePlay();
    void play();
    void shutdownPrivate();

private:
    void schedulePlay();
    void stopPrivate();
    void removeTimers();
    void deviceStateChanged(quint64 generation, QAudio::State state);
    int bytesFor(int ms) const;
    void setPreBuffer(int bytes);
    qint64 rateElapsed() const;
    QByteArray applyVolume(const QByteArray &chunk) const;

    std::unique_ptr<AudioDevice> m_device;
    quint64 m_deviceGeneration = 0; // counts the devices created
    QPointer<QIODevice> m_output;
    QPointer<r8brain> m_resampler;
    QTimer *m_playTimer = nullptr;
    QTimer *m_verifyTimer = nullptr;
    bool m_started = false;
    QByteArray m_buffer;
    bool m_monitor = false;
    bool m_waiting = true;
    bool m_playPending = false;
    float m_volumeFactor;
    int m_preBufferBytes = 0;
    int m_timeToBuffer = 0;
    int m_appliedPreBufferBytes = 0;
    int m_overflowBytes = 0;
    QAudioFormat m_streamFormat;
    QAudioFormat m_deviceFormat;
    qint64 m_rateStart = -1; // clock reading (ms); -1: not started
    bool m_adaptive = false;
    bool m_initialFill = false;
    int m_windowBytes = 0;
    int m_underrunReserveBytes = 0;
    int m_initialFillBytes = 0;
};
