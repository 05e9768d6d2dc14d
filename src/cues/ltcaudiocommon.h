#pragma once

#include "cues/audioinputbackend.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

// Owns the audio library's initialisation and the open capture stream of
// the timecode input. The library is initialised the first time a stream is
// to be opened, not before: initialising it probes every audio device.
//
// Threads: the stream is opened and closed from the owner's thread and from
// the settings page (GUI thread); the initialisation and the stream handle
// are guarded by a mutex that is never taken in the stream callback.
// processBuffer runs in the audio library's callback thread.
class LtcAudioCommon : public QObject
{
    Q_OBJECT
public:
    // Remembers the current backend; touches no library.
    explicit LtcAudioCommon(QObject *parent = nullptr);
    // When initialised: closes an open stream, then terminates the library.
    // A subclass whose processBuffer the stream calls closes it in its own
    // destructor.
    ~LtcAudioCommon() override;

    void closeStream();
    // The library was initialised for this input (by a stream to open).
    bool isInitialised() const { return m_initialised.load(); }
    bool isStreamOpen() const;

public slots:
    // Here: initialises the audio library when it is not yet, and tells
    // whether it is; opens nothing.
    virtual bool openStream(const QString &name);
    // One captured buffer of frameCount signed 16-bit samples. Returns 0 to
    // go on. Audio callback thread.
    virtual int processBuffer(const void *input, void *output, unsigned long frameCount) = 0;

protected:
    AudioInputBackend *backend() const { return m_backend; }
    // Initialises the library on the first call; a failed initialisation
    // is logged and tried again on the next call. True once initialised.
    bool initialiseLibrary();
    // Opens and starts a stream on the device of the backend's list, after
    // closing one that is open. False leaves no stream open.
    bool startStreamOn(int device);

private:
    AudioInputBackend *const m_backend; // the backend current at construction

    mutable QMutex m_streamMutex;          // guards m_stream and the initialisation
    std::atomic_bool m_initialised{false}; // written under m_streamMutex
    AudioInputBackend::Stream m_stream = nullptr;
};
