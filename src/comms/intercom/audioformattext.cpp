#include "comms/intercom/audioformattext.h"

QString describeAudioFormat(const QAudioFormat &format)
{
    QString text;
    text += QStringLiteral("Sample size: %0 bits\n").arg(format.sampleSize());
    text += QStringLiteral("Sample rate: %0 hz\n").arg(format.sampleRate());
    text += QStringLiteral("Channels: %0\n").arg(format.channelCount());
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
    bool sizeOk = false;
    if (format.sampleType() == QAudioFormat::SignedInt)
        sizeOk = size == 8 || size == 16 || size == 32;
    else if (format.sampleType() == QAudioFormat::Float)
        sizeOk = size == 32;
    return sizeOk && format.channelCount() <= 8 && format.byteOrder() == QAudioFormat::LittleEndian;
}
