#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// Time code arithmetic of the timecode input.
//
// Times are kept in ticks of 1/24000 s, a unit in which every supported
// frame rate has a whole (or, for 29.97, nearly whole) number of ticks per
// frame. The functions convert between ticks, frame counts, SMPTE time codes
// (drop-frame counting for 29.97), milliseconds, packed BCD words and text.
// Every function is pure and thread-safe. A type outside 1 to 5 gives 0, an
// empty text or an all-zero time code; nothing divides by zero.

// A time in ticks of 1/24000 s.
using CommonTime = qint64;
// A frame count.
using CommonFrame = qint32;
// Playback rate: +1 forward, -1 backward, 0 stopped.
using CommonRate = double;

// The frame-rate type.
enum CommonTimeCodeType : qint32 {
    TimeCodeNone = 0,      // not a valid type
    TimeCode23_98 = 1,     // 24 frames a second, 1001 ticks each
    TimeCode24 = 2,        // 1000 ticks a frame
    TimeCode25 = 3,        // 960 ticks a frame
    TimeCode29_97Drop = 4, // 30 frame numbers, drop-frame counting, 801 ticks
    TimeCode30 = 5,        // 800 ticks a frame
};

// One time code. Hours are not limited to 24. In the millisecond form
// (framesToTimeCodeMs) the last field holds milliseconds instead of frames.
struct CommonTimeCode
{
    qint32 hours = 0;
    qint32 minutes = 0;
    qint32 seconds = 0;
    qint32 frame = 0;

    // timeCodeToFrames of the fields.
    int frames(CommonTimeCodeType type) const;
    // frames(type) times ticks per frame, in 64 bits (99 hours do not fit
    // into 32 bits of ticks).
    qint64 ticks(CommonTimeCodeType type) const;

    bool operator==(const CommonTimeCode &other) const
    {
        return hours == other.hours && minutes == other.minutes && seconds == other.seconds &&
               frame == other.frame;
    }
};

Q_DECLARE_METATYPE(CommonTimeCodeType)

// Registers CommonTime, CommonFrame, CommonRate and CommonTimeCodeType for
// queued connections between threads. Any thread; idempotent.
void registerCommonTimeTypes();

// Table look-ups.
int fpsOfType(CommonTimeCodeType type);
float frameRateOfType(CommonTimeCodeType type);
qint64 ticksPerFrame(CommonTimeCodeType type);
bool isDropFrame(CommonTimeCodeType type);
// 0.0 gives 25; below 24 23.98; below 24.5 24; below 26 25; below 30 29.97
// drop frame; below 31 30; 31 or more, or not a number, 25.
CommonTimeCodeType typeFromFrameRate(float rate);

// A minute or second outside 0 to 59, a frame outside 0 to fps - 1 and a
// negative hour count as 0. The result saturates at the int range.
int timeCodeToFrames(int hours, int minutes, int seconds, int frames, CommonTimeCodeType type);
qint64 timeCodeToTicks(int hours, int minutes, int seconds, int frames, CommonTimeCodeType type);
// The time code of |frames| (the sign is dropped).
CommonTimeCode framesToTimeCode(qint64 frames, CommonTimeCodeType type);
CommonTimeCode ticksToTimeCode(qint64 ticks, CommonTimeCodeType type);
// The time in ms of the time code of the frame count; the record (when given)
// gets the time code with milliseconds in its last field (999 at most).
// Negative for a negative frame count.
qint64 framesToTimeCodeMs(qint64 frames, CommonTimeCodeType type, CommonTimeCode *record = nullptr);
qint64 ticksToMs(qint64 ticks, CommonTimeCodeType type, CommonTimeCode *record = nullptr);
// frame x 1000 / fps, truncated; 1000 or more gives 999.
int frameToMs(int frame, CommonTimeCodeType type);
qint64 partsToMs(qint64 hours, qint64 minutes, qint64 seconds, qint64 milliseconds, bool negative);
// BCD digits from the top: tens of hours, hours, tens of minutes, minutes,
// tens of seconds, seconds, tens of frames, frames (hours modulo 100).
quint32 framesToBcd(qint64 frames, CommonTimeCodeType type);
quint32 ticksToBcd(qint64 ticks, CommonTimeCodeType type);
int bcdToFrames(quint32 bcd, CommonTimeCodeType type);
qint64 bcdToTicks(quint32 bcd, CommonTimeCodeType type);
// "-hh:mm:ss ffF" as in "-00:00:01 00f" (sign only when negative).
QString framesToText(qint64 frames, CommonTimeCodeType type);
QString ticksToText(qint64 ticks, CommonTimeCodeType type);
// The sign and the decimal ticks of the frame count's time code.
QString framesToTickText(qint64 frames, CommonTimeCodeType type);
// "[-][[[h:]m:]s:]f": missing fields fill from the right, fields beyond the
// fourth are ignored, a field that is not a decimal integer is 0.
int textToFrames(const QString &text, CommonTimeCodeType type);
qint64 textToTicks(const QString &text, CommonTimeCodeType type);
