/*
 * Guards the audio library's start and the one capture stream with a single mutex. A subclass's
 * openStream calls initialiseLibrary first and then startStreamOn, and the destructor undoes both
 * in reverse order.
 */
#include "cues/ltcaudiocommon.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
const char *const kLtcAudioCommonPrefix = "LtcAudioCommon:";
}

LtcAudioCommon::LtcAudioCommon(QObject *parent) : QObject(parent), m_backend(AudioInputBackend::current()) {}

LtcAudioCommon::~LtcAudioCommon()
{
    if (m_initialised.load()) {
        closeStream();
        m_backend->terminate();
    }
}

bool LtcAudioCommon::initialiseLibrary()
{
    QMutexLocker lock(&m_streamMutex);
    // Checked under the lock, so two threads opening at once cannot both initialise the library.
    if (m_initialised.load())
        return true;
    if (!m_backend->initialise()) {
        qCWarning(lcCues) << kLtcAudioCommonPrefix
                          << "the audio library did not initialise; no input can be opened";
        return false;
    }
    m_initialised.store(true);
    return true;
}

void LtcAudioCommon::closeStream()
{
    QMutexLocker lock(&m_streamMutex);
    if (!m_stream)
        return;
    m_backend->closeStream(m_stream);
    m_stream = nullptr;
}

bool LtcAudioCommon::isStreamOpen() const
{
    QMutexLocker lock(&m_streamMutex);
    return m_stream != nullptr;
}

bool LtcAudioCommon::openStream(const QString &name)
{
    Q_UNUSED(name)
    return initialiseLibrary();
}

bool LtcAudioCommon::startStreamOn(int device)
{
    QMutexLocker lock(&m_streamMutex);
    // Closed in place: closeStream() would lock the mutex already held here and deadlock.
    if (m_stream) {
        m_backend->closeStream(m_stream);
        m_stream = nullptr;
    }
    AudioInputBackend::Stream stream =
        m_backend->openInputStream(device, AudioInputBackend::StreamFormat(), this);
    if (!stream)
        return false;
    if (!m_backend->startStream(stream)) {
        m_backend->closeStream(stream);
        return false;
    }
    // Stored only once started, so after a failed open or start the handle stays null and
    // isStreamOpen() tells false.
    m_stream = stream;
    return true;
}
