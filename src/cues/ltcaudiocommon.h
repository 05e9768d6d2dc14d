#pragma once

#include "cues/audioinputbackend.h"

#include <QMutex>
#include <QObject>
#include <QString>

// Owns the audio library's initialisation and the open capture stream of
// the timecode input.
//
// Threads: the stream is opened and closed from the owner's thread and from
// the settings page (GUI thread); the stream handle is guarded by a mutex
// that is never taken in the stream callback. processBuffer runs in the
// audio library's callback thread.
class LtcAudioCommon : public QObject
{
    Q_OBJECT
public:
    // Initialises the audio library of the current backend.
    explicit LtcAudioCommon(QObject *parent = nullptr);
    // When initialised: closes an open stream, then terminates the library.
    // A subclass whose processBuffer the stream calls closes it in its own
    // destructor.
    ~LtcAudioCommon() override;

    void closeStream();
    bool isInitialised() const { return m_initialised; }
    bool isStreamOpen() const;

public slots:
    // Here: whether the audio library initialised; opens nothing.
    virtual bool openStream(const QString &name);
    // One captured buffer of frameCount signed 16-bit samples. Returns 0 to
    // go on. Audio callback thread.
    virtual int processBuffer(const void *input, void *output, unsigned long frameCount) = 0;

protected:
    AudioInputBackend *backend() const { return m_backend; }
    // Opens and starts a stream on the device of the backend's list, after
    // closing one that is open. False leaves no stream open.
    bool startStreamOn(int device);

private:
    AudioInputBackend *const m_backend; // the backend current at construction
    bool m_initialised = false;         // written only in the constructor

    mutable QMutex m_streamMutex; // guards m_stream
    AudioInputBackend::Stream m_stream = nullptr;
};
