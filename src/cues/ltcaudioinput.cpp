/*
 * Finds an audio input by name, opens it through the base class and measures the level of each
 * buffer it delivers. A device is known by its position in the backend's list, and that position
 * is what startStreamOn receives.
 */
#include "cues/ltcaudioinput.h"

#include "platform/logcategories.h"

#include <QDebug>

namespace {
const char *const kLtcAudioInputPrefix = "LtcAudioInput:";
}

LtcAudioInput::LtcAudioInput(QObject *parent) : LtcAudioCommon(parent) {}

LtcAudioInput::~LtcAudioInput()
{
    // The stream calls processBuffer of this class: close it while it exists.
    closeStream();
}

QStringList LtcAudioInput::inputDeviceNames()
{
    QStringList names;
    AudioInputBackend *backend = AudioInputBackend::current();
    // A successful initialise is paired with the terminate below; after a failed one the list is
    // returned empty.
    if (!backend->initialise())
        return names;
    const QVector<AudioInputBackend::Device> devices = backend->devices();
    for (const AudioInputBackend::Device &device : devices) {
        if (device.inputChannels > 0)
            names.append(device.name);
    }
    backend->terminate();
    return names;
}

bool LtcAudioInput::openStream(const QString &name)
{
    if (!initialiseLibrary())
        return false;
    const int defaultDevice = backend()->defaultInputDevice();
    const QVector<AudioInputBackend::Device> devices = backend()->devices();
    if (devices.isEmpty()) {
        qCWarning(lcCues) << kLtcAudioInputPrefix << "there is no audio device";
        return false;
    }
    int device = -1;
    bool anyInput = false;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i).inputChannels < 1)
            continue;
        anyInput = true;
        // The first match wins: for "Mic" among the inputs "Line", "Mic", "Mic" the device is 1.
        // An output with the same name was skipped above.
        if (device < 0 && devices.at(i).name == name)
            device = i;
    }
    if (device < 0) {
        if (!name.isEmpty() || !anyInput) {
            qCWarning(lcCues) << kLtcAudioInputPrefix << "no audio input named" << name;
            return false;
        }
        // The default is an index into the same list, so it is checked against the list's range
        // and for an input channel before use.
        if (defaultDevice < 0 || defaultDevice >= devices.size() ||
            devices.at(defaultDevice).inputChannels < 1) {
            qCWarning(lcCues) << kLtcAudioInputPrefix << "there is no default audio input";
            return false;
        }
        device = defaultDevice;
    }
    if (!startStreamOn(device)) {
        qCWarning(lcCues) << kLtcAudioInputPrefix << "cannot open the audio input" << devices.at(device).name;
        return false;
    }
    return true;
}

int LtcAudioInput::processBuffer(const void *input, void *output, unsigned long frameCount)
{
    Q_UNUSED(output)
    int minLevel = 0;
    // Both levels start at 0, so samples 5 and 9 give (0, 9), and a null input gives (0, 0). A
    // sample above the maximum is positive and cannot also be a new minimum, hence the else.
    int maxLevel = 0;
    if (input) {
        const qint16 *samples = static_cast<const qint16 *>(input);
        for (unsigned long i = 0; i < frameCount; ++i) {
            const int sample = samples[i];
            if (sample > maxLevel)
                maxLevel = sample;
            else if (sample < minLevel)
                minLevel = sample;
        }
    }
    emit audioProcessed(minLevel, maxLevel);
    return 0;
}
