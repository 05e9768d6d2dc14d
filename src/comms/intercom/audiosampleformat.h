#pragma once

#include <QAudioFormat>
#include <QByteArray>

// Moves between a device's signed integer samples and the intercom's float
// sample blocks (32-bit IEEE floats, machine byte order, nominally -1.0 to
// +1.0). Sample by sample: the channel interleaving is unchanged, a
// trailing partial sample is ignored. Sample sizes 8, 16 and 32 bits; any
// other size gives an empty block.

// 8 bits: s / 127; 16 bits: s / 32767; 32 bits: s × 2^-31.
QByteArray convertToFloat(QByteArray data, QAudioFormat format);

// 8 bits: x × 127; 16 bits: x × 32767; 32 bits: x × 2^31; truncated toward
// zero. Values beyond the sample's range (a float above +1.0, and +1.0
// itself at 32 bits) give the largest or smallest sample.
QByteArray convertFromFloat(QByteArray data, QAudioFormat format);
