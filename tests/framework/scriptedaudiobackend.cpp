/*
 * Plays the part of an audio library whose device list, failures and samples come from the test.
 * An input opens a stream and starts it; from then on push() and flush() hand samples to the
 * stream's owner through processBuffer, in the calling thread. One mutex covers the counters, the
 * streams and the waiting samples, and is released before the owners are called.
 */
#include "scriptedaudiobackend.h"

#include "cues/ltcaudiocommon.h"

#include <QMutexLocker>

ScriptedAudioBackend::ScriptedAudioBackend()
{
    AudioInputBackend::install(this);
}

ScriptedAudioBackend::~ScriptedAudioBackend()
{
    AudioInputBackend::install(nullptr);
    // Frees the streams that were never closed.
    qDeleteAll(m_streams);
}

int ScriptedAudioBackend::initialiseCalls() const
{
    QMutexLocker lock(&m_mutex);
    return m_initialiseCalls;
}

int ScriptedAudioBackend::terminateCalls() const
{
    QMutexLocker lock(&m_mutex);
    return m_terminateCalls;
}

int ScriptedAudioBackend::openCalls() const
{
    QMutexLocker lock(&m_mutex);
    return m_openCalls;
}

int ScriptedAudioBackend::lastOpenedDevice() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastOpenedDevice;
}

AudioInputBackend::StreamFormat ScriptedAudioBackend::lastFormat() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastFormat;
}

int ScriptedAudioBackend::openStreams() const
{
    QMutexLocker lock(&m_mutex);
    return m_streams.size();
}

// Takes no lock itself: callers already hold m_mutex, which is not recursive, so locking again
// would deadlock.
QVector<ScriptedAudioBackend::ScriptedStream *> ScriptedAudioBackend::startedStreams() const
{
    QVector<ScriptedStream *> started;
    for (ScriptedStream *stream : m_streams) {
        if (stream->started)
            started.append(stream);
    }
    return started;
}

void ScriptedAudioBackend::push(const QVector<qint16> &samples)
{
    QVector<qint16> data;
    QVector<ScriptedStream *> streams;
    {
        QMutexLocker lock(&m_mutex);
        m_pending += samples;
        streams = startedStreams();
        // The first started stream sets the buffer size, counting one sample as one frame. With
        // 512 and 1300 samples waiting, 1024 go out and 276 stay. With no started stream the 1024
        // are still removed, and so lost.
        const unsigned long size = streams.isEmpty() ? 512 : streams.first()->framesPerBuffer;
        const int whole = int(m_pending.size() / int(size)) * int(size);
        data = m_pending.mid(0, whole);
        m_pending.remove(0, whole);
    }
    // The callbacks run without the lock, as a real library's would.
    for (ScriptedStream *stream : streams) {
        for (int at = 0; at < data.size(); at += int(stream->framesPerBuffer))
            stream->owner->processBuffer(data.constData() + at, nullptr, stream->framesPerBuffer);
    }
}

void ScriptedAudioBackend::flush()
{
    QVector<qint16> data;
    QVector<ScriptedStream *> streams;
    {
        QMutexLocker lock(&m_mutex);
        // Empties the remainder whether or not a stream is started; samples nobody receives are
        // dropped.
        data.swap(m_pending);
        streams = startedStreams();
    }
    // Owners never get a buffer of zero frames from here.
    if (data.isEmpty())
        return;
    for (ScriptedStream *stream : streams)
        stream->owner->processBuffer(data.constData(), nullptr, (unsigned long)data.size());
}

bool ScriptedAudioBackend::initialise()
{
    QMutexLocker lock(&m_mutex);
    // Counted even when the script makes the call fail.
    ++m_initialiseCalls;
    return initialiseResult;
}

void ScriptedAudioBackend::terminate()
{
    QMutexLocker lock(&m_mutex);
    ++m_terminateCalls;
}

QVector<AudioInputBackend::Device> ScriptedAudioBackend::devices()
{
    QMutexLocker lock(&m_mutex);
    return deviceList;
}

int ScriptedAudioBackend::defaultInputDevice()
{
    QMutexLocker lock(&m_mutex);
    return defaultDevice;
}

AudioInputBackend::Stream ScriptedAudioBackend::openInputStream(int device, const StreamFormat &format,
                                                                LtcAudioCommon *owner)
{
    QMutexLocker lock(&m_mutex);
    // Recorded before the checks, so a test can also see what a refused open asked for.
    ++m_openCalls;
    m_lastOpenedDevice = device;
    m_lastFormat = format;
    // The device number is an index into deviceList: with two entries 0 and 1 open, while -1, the
    // initial defaultDevice, is refused.
    if (!openResult || device < 0 || device >= deviceList.size())
        return nullptr;
    auto *stream = new ScriptedStream;
    stream->owner = owner;
    stream->framesPerBuffer = format.framesPerBuffer;
    // The backend keeps ownership; the caller's handle is valid until closeStream or the
    // destructor. The stream gets no samples until startStream marks it.
    m_streams.append(stream);
    return stream;
}

bool ScriptedAudioBackend::startStream(Stream stream)
{
    QMutexLocker lock(&m_mutex);
    // A failed start leaves the stream open, so openStreams() counts it until it is closed.
    if (!startResult)
        return false;
    static_cast<ScriptedStream *>(stream)->started = true;
    return true;
}

void ScriptedAudioBackend::closeStream(Stream stream)
{
    QMutexLocker lock(&m_mutex);
    auto *scripted = static_cast<ScriptedStream *>(stream);
    // Deletes only a stream still in the list, so closing null or the same handle twice does
    // nothing.
    if (m_streams.removeOne(scripted))
        delete scripted;
}
