/*
 * Picks the sample format in which a sound device is opened and words the message shown when none
 * fits. chooseDeviceFormat asks the current backend about a 16-bit version of the stream format,
 * falls back to the device's nearest one, and lets audioFormatUsable decide whether that can be
 * converted.
 */
#include "comms/intercom/audioformattext.h"

#include "comms/intercom/audiodevicebackend.h"

QString describeAudioFormat(const QAudioFormat &format)
{
    QString text;
    text += QStringLiteral("Sample size: %0 bits\n").arg(format.sampleSize());
    text += QStringLiteral("Sample rate: %0 hz\n").arg(format.sampleRate());
    text += QStringLiteral("Channels: %0\n").arg(format.channelCount());
    // Any type other than float reads "Integer", so an unsigned format looks the same as a signed
    // one here.
    text += QStringLiteral("Sample type: %0\n")
                .arg(format.sampleType() == QAudioFormat::Float ? QStringLiteral("Float")
                                                                : QStringLiteral("Integer"));
    text += QStringLiteral("Byte order: %0\n")
                .arg(format.byteOrder() == QAudioFormat::LittleEndian ? QStringLiteral("Little endian")
                                                                      : QStringLiteral("Big endian"));
    return text;
}

bool audioFormatUsable(const QAudioFormat &format)
{
    const int size = format.sampleSize();
    // Stays false for unsigned and unknown sample types, which are therefore refused at every
    // size.
    bool sizeOk = false;
    if (format.sampleType() == QAudioFormat::SignedInt)
        sizeOk = size == 8 || size == 16 || size == 32;
    else if (format.sampleType() == QAudioFormat::Float)
        sizeOk = size == 32;
    return sizeOk && format.channelCount() <= 8 && format.byteOrder() == QAudioFormat::LittleEndian;
}

QAudioFormat chooseDeviceFormat(const QAudioDeviceInfo &device, const QAudioFormat &stream,
                                const QString &direction, QString *errorText)
{
    errorText->clear();
    QAudioFormat format = stream;
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    // A six-channel stream asks for two channels and a mono stream for one; the resampler bridges
    // the difference.
    format.setChannelCount(qMin(stream.channelCount(), 2));
    AudioDeviceBackend *backend = AudioDeviceBackend::current();
    if (backend->isFormatSupported(device, format))
        return format;
    const QAudioFormat nearest = backend->nearestFormat(device, format);
    // Sample sizes the conversions cannot produce (24 bits) are refused
    // too: their blocks would convert to nothing.
    if (!audioFormatUsable(nearest)) {
        *errorText = QStringLiteral("Format not supported by the %0 device\n\nFormat used:\n%1\n\n"
                                    "Format supported:\n%2")
                         .arg(direction, describeAudioFormat(format), describeAudioFormat(nearest));
    }
    // Returned even when refused, so callers must check errorText before using the format.
    return nearest;
}
