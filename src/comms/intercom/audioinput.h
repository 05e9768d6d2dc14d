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
class r8brain;

// Captures audio from one input device and emits it as float sample blocks
// (32-bit IEEE floats, little endian) in the stream format given to start.
// The device is opened in 16-bit signed samples where it allows, with at
// most two channels; the resampler wrapper brings its blocks to the
// stream's rate and channels. Starts muted: while muted the device runs
// and its data is read and thrown away.
//
// Self-threaded: lives in a QThread of its own; the public slots and
// setMute queue their `…Private` twins there. When the owner (the parent
// given to the constructor) is destroyed, the device is stopped, the
// resampler disposed of, the thread ended and waited for, and the object
// deleted, all before the owner's destruction goes on.
class AudioInput : public QObject
{
    Q_OBJECT
public:
    explicit AudioInput(QObject *parent);
    ~AudioInput() override;

    void setMute(bool mute);

signals:
    void error(QString message);
    void readyRead(QByteArray block);

public slots:
    void stop();
    void start(QAudioDeviceInfo devinfo, QAudioFormat format);

private slots:
    void stopPrivate();
    void startPrivate(QAudioDeviceInfo devinfo, QAudioFormat format);
    void setMutePrivate(bool mute);
    void readyReadPrivate();
    void resampledData(QByteArray data);
    void shutdownPrivate();

private:
    void closeDevice();

    std::unique_ptr<AudioDevice> m_device;
    QPointer<QIODevice> m_capture;
    QPointer<r8brain> m_resampler;
    QAudioFormat m_streamFormat;
    QAudioFormat m_deviceFormat;
    bool m_muted = true;
};
