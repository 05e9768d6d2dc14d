/*
 * Implements audio input on PortAudio and chooses which backend the program uses. Callers get a
 * backend from current(), initialise it, list devices, then open, start and close streams; each
 * successful initialise() is to be matched by one terminate(). Recorded buffers take another path:
 * PortAudio calls streamCallback() in its own thread, which hands them straight to the owner of
 * the stream.
 */
#include "cues/portaudiobackend.h"

#include "cues/ltcaudiocommon.h"
#include "cues/soundlibrarymessages.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QMutexLocker>

#include <atomic>

#include <portaudio.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by a macro, Clang through __has_feature. The second test is
// nested because a compiler without __has_feature could not parse it within a single condition.
#define TARVEL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEL_LEAK_CHECKED 1
#endif
#endif
#ifdef TARVEL_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {
const char *const kPortAudioBackendPrefix = "PortAudioBackend:";

// Null means that PortAudio is used. Atomic, so that current() needs no lock.
std::atomic<AudioInputBackend *> installedBackend{nullptr};

// Runs in PortAudio's callback thread.
int streamCallback(const void *input, void *output, unsigned long frameCount,
                   const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags statusFlags,
                   void *userData)
{
    // userData is the owner given to openInputStream(), so it has to live until closeStream() has
    // returned. The result goes back to PortAudio, for which 0 (paContinue) means carry on.
    Q_UNUSED(timeInfo)
    Q_UNUSED(statusFlags)
    return static_cast<LtcAudioCommon *>(userData)->processBuffer(input, output, frameCount);
}
} // namespace

AudioInputBackend *AudioInputBackend::current()
{
    AudioInputBackend *backend = installedBackend.load();
    return backend ? backend : PortAudioBackend::instance();
}

void AudioInputBackend::install(AudioInputBackend *backend)
{
    // Only the pointer is stored: an installed backend has to outlive its use, and installing null
    // brings PortAudio back.
    installedBackend.store(backend);
}

PortAudioBackend *PortAudioBackend::instance()
{
    static PortAudioBackend backend;
    return &backend;
}

bool PortAudioBackend::initialise()
{
    QMutexLocker lock(&m_mutex);
    ++m_initialisations;
    SoundLibraryMessages::install();
    PaError error = paNoError;
    {
#ifdef TARVEL_LEAK_CHECKED
        // Probing opens every ALSA device: a plugin's dependencies allocate
        // in their constructors and are unloaded again by terminate, which
        // LeakSanitizer reports at exit. The suppression of snd_pcm_open
        // (scripts/sanitizer/lsan.supp) matches them with the full unwinder
        // only; this thread's allocations in the probe are left out of the
        // check for the frame-pointer unwinder, which stops in the plugin.
        __lsan::ScopedDisabler thirdPartyProbe;
#endif
        error = Pa_Initialize();
    }
    // Comes before the error check, so that the messages are reported for a failed start as well.
    SoundLibraryMessages::reportOnce();
    if (error != paNoError) {
        qCWarning(lcCues) << kPortAudioBackendPrefix << "cannot initialise:" << Pa_GetErrorText(error);
        return false;
    }
    return true;
}

void PortAudioBackend::terminate()
{
    QMutexLocker lock(&m_mutex);
    // PortAudio counts its initialisations and shuts down with the last matching call. It must not
    // be called for an initialise() that returned false.
    Pa_Terminate();
}

QVector<AudioInputBackend::Device> PortAudioBackend::devices()
{
    QMutexLocker lock(&m_mutex);
    QVector<Device> list;
    // Negative when PortAudio is not initialised; the loop then does not run and the list is
    // empty.
    const int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
        Device device;
        if (info) {
            device.name = QString::fromLatin1(info->name ? info->name : "");
            device.inputChannels = info->maxInputChannels;
        }
        // Appended even without device information, so that an index in the list stays the device
        // number that openInputStream() expects.
        list.append(device);
    }
    return list;
}

int PortAudioBackend::defaultInputDevice()
{
    QMutexLocker lock(&m_mutex);
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    return device == paNoDevice ? -1 : device;
}

AudioInputBackend::Stream PortAudioBackend::openInputStream(int device, const StreamFormat &format,
                                                            LtcAudioCommon *owner)
{
    QMutexLocker lock(&m_mutex);
    PaStreamParameters parameters;
    parameters.device = device;
    parameters.channelCount = format.channels;
    // Samples are 16 bit and interleaved: 256 frames of 2 channels reach the callback as 512
    // samples in a row.
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = format.suggestedLatency;
    parameters.hostApiSpecificStreamInfo = nullptr;
    PaStream *stream = nullptr;
    // The null in place of output parameters makes the stream input only, so the callback gets a
    // null output buffer.
    const PaError error = Pa_OpenStream(&stream, &parameters, nullptr, format.sampleRate,
                                        format.framesPerBuffer, paNoFlag, streamCallback, owner);
    if (error != paNoError) {
        qCWarning(lcCues) << kPortAudioBackendPrefix << "cannot open a stream on device" << device << ":"
                          << Pa_GetErrorText(error);
        return nullptr;
    }
    return stream;
}

bool PortAudioBackend::startStream(Stream stream)
{
    QMutexLocker lock(&m_mutex);
    // The callback can already run before this call returns, so the owner has to be ready for
    // buffers beforehand.
    const PaError error = Pa_StartStream(static_cast<PaStream *>(stream));
    if (error != paNoError) {
        qCWarning(lcCues) << kPortAudioBackendPrefix << "cannot start the stream:" << Pa_GetErrorText(error);
        return false;
    }
    return true;
}

void PortAudioBackend::closeStream(Stream stream)
{
    // The mutex is held during the wait, so a processBuffer() that called this backend would
    // deadlock with it.
    QMutexLocker lock(&m_mutex);
    // Closing waits for a running callback; the callback takes no lock here.
    Pa_CloseStream(static_cast<PaStream *>(stream));
}
