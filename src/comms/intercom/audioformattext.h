#pragma once

#include <QAudioFormat>
#include <QString>

class QAudioDeviceInfo;

// The five-line description of a device format in the intercom's format
// messages ("Sample size: 16 bits\n", "Sample rate: 44100 hz\n",
// "Channels: 1\n", "Sample type: Integer\n", "Byte order: Little endian\n").
QString describeAudioFormat(const QAudioFormat &format);

// Whether a device's nearest format can carry the intercom's blocks:
// signed integer samples of 8, 16 or 32 bits or 32-bit float, at most 8
// channels, little endian.
bool audioFormatUsable(const QAudioFormat &format);

// The device format for a stream format: 16-bit signed samples in at most
// two channels at the stream's rate, or the device's nearest format when it
// does not support that. Empty *errorText when the format is usable;
// otherwise the format message naming the direction ("input"/"output").
QAudioFormat chooseDeviceFormat(const QAudioDeviceInfo &device, const QAudioFormat &stream,
                                const QString &direction, QString *errorText);
