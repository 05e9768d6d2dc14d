/*
 * Converts between ticks, frame counts, time code fields, milliseconds, BCD and text, with the
 * frame count as the common middle form. Each conversion takes its constants from one table row
 * per type; an invalid type selects row 0 and ends in zero or an empty text. Splitting a count
 * into fields drops its sign, which the text and millisecond functions put back themselves, while
 * BCD has no place for it.
 */
#include "cues/commontimecode.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// fps is the whole number of frame labels in a second and drives the field arithmetic;
// ticksPerFrame is the real length of a frame. They need not multiply to 24000: 24 frames of 1001
// ticks are 24024.
struct TypeRow
{
    int fps;
    float rate;
    qint64 ticksPerFrame;
    bool dropFrame;
};

// Row 0 serves every value outside 1 to 5. 29.97 uses 801 ticks a frame.
constexpr TypeRow kTypes[] = {
    {0, 0.0f, 0, false},     {24, 23.98f, 1001, false}, {24, 24.0f, 1000, false},
    {25, 25.0f, 960, false}, {30, 29.97f, 801, true},   {30, 30.0f, 800, false},
};

const TypeRow &row(CommonTimeCodeType type)
{
    const int index = static_cast<int>(type);
    // The range is checked before indexing because the enum may hold any integer cast to it.
    return (index >= 1 && index <= 5) ? kTypes[index] : kTypes[0];
}

int saturate(qint64 value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

qint64 absolute(qint64 value)
{
    // The smallest qint64 has no positive counterpart; one frame less is
    // far beyond any time code anyway.
    if (value == std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::max();
    return value < 0 ? -value : value;
}

// frames / ticks per frame, or 0 for an invalid type.
qint64 ticksToFrameCount(qint64 ticks, CommonTimeCodeType type)
{
    // Truncates toward zero: -959 ticks at 960 a frame are frame 0, so the callers that test
    // frames < 0 show no minus sign.
    const qint64 perFrame = row(type).ticksPerFrame;
    return perFrame == 0 ? 0 : ticks / perFrame;
}

QString twoDigits(qint64 value)
{
    // Two is a minimum width: 5 gives "05", 123 stays "123".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

void registerCommonTimeTypes()
{
    // Queued signals need these types registered by name. Every CommonClock constructor calls
    // this; repeating it is harmless.
    qRegisterMetaType<CommonTime>("CommonTime");
    qRegisterMetaType<CommonFrame>("CommonFrame");
    qRegisterMetaType<CommonRate>("CommonRate");
    qRegisterMetaType<CommonTimeCodeType>("CommonTimeCodeType");
}

int fpsOfType(CommonTimeCodeType type)
{
    return row(type).fps;
}

float frameRateOfType(CommonTimeCodeType type)
{
    return row(type).rate;
}

qint64 ticksPerFrame(CommonTimeCodeType type)
{
    return row(type).ticksPerFrame;
}

bool isDropFrame(CommonTimeCodeType type)
{
    return row(type).dropFrame;
}

CommonTimeCodeType typeFromFrameRate(float rate)
{
    // The limits lie so that each nominal rate in the table finds its own type: 23.98 is below 24,
    // and 29.97 is below 30 while 30.0 is not. Negative rates fall into the first band, rates from
    // 31 up get TimeCode25.
    if (std::isnan(rate) || rate == 0.0f)
        return TimeCode25;
    if (rate < 24.0f)
        return TimeCode23_98;
    if (rate < 24.5f)
        return TimeCode24;
    if (rate < 26.0f)
        return TimeCode25;
    if (rate < 30.0f)
        return TimeCode29_97Drop;
    if (rate < 31.0f)
        return TimeCode30;
    return TimeCode25;
}

int CommonTimeCode::frames(CommonTimeCodeType type) const
{
    return timeCodeToFrames(hours, minutes, seconds, frame, type);
}

qint64 CommonTimeCode::ticks(CommonTimeCodeType type) const
{
    return qint64(frames(type)) * ticksPerFrame(type);
}

int timeCodeToFrames(int hours, int minutes, int seconds, int frames, CommonTimeCodeType type)
{
    const TypeRow &r = row(type);
    if (r.fps == 0)
        return 0;
    // Fields out of range count as 0 and do not carry: 75 seconds become 0, not 1:15. Hours have
    // no upper limit; the final saturation keeps the result within int.
    const qint64 h = hours < 0 ? 0 : hours;
    const qint64 m = (minutes < 0 || minutes >= 60) ? 0 : minutes;
    const qint64 s = (seconds < 0 || seconds >= 60) ? 0 : seconds;
    const qint64 f = (frames < 0 || frames >= r.fps) ? 0 : frames;
    qint64 count = ((h * 60 + m) * 60 + s) * r.fps + f;
    // Drop-frame skips two labels in every minute except each tenth, hence 54 x 2 = 108 an hour.
    // At 0:10:00 frame 0 the count is 18000 - 2 x (10 - 1) = 17982.
    if (r.dropFrame)
        count -= h * 108 + 2 * (m - m / 10);
    return saturate(count);
}

qint64 timeCodeToTicks(int hours, int minutes, int seconds, int frames, CommonTimeCodeType type)
{
    return qint64(timeCodeToFrames(hours, minutes, seconds, frames, type)) * ticksPerFrame(type);
}

CommonTimeCode framesToTimeCode(qint64 frames, CommonTimeCodeType type)
{
    CommonTimeCode tc;
    const TypeRow &r = row(type);
    if (r.fps == 0)
        return tc;
    const qint64 n = absolute(frames);
    const qint64 F = r.fps;
    const qint64 H = 3600 * F;
    const qint64 T = 600 * F;
    const qint64 M = 60 * F;
    // H, T, M and F are the frames in an hour, ten minutes, a minute and a second, before any
    // dropped labels.
    if (!r.dropFrame) {
        tc.hours = saturate(n / H);
        const qint64 rest = n % H;
        tc.minutes = int(10 * (rest / T) + (rest % T) / M);
        const qint64 q = (rest % T) % M;
        tc.seconds = int(q / F);
        tc.frame = int(q % F);
        return tc;
    }
    // With dropped labels an hour has 107892 frames and ten minutes 17982: one full minute of
    // 1800, then nine of 1798. The full minute is split off first because the division by M - 2
    // holds only for the nine others.
    tc.hours = saturate(n / (H - 108));
    const qint64 rest = n % (H - 108);
    const qint64 tens = 10 * (rest / (T - 18));
    const qint64 r2 = rest % (T - 18);
    qint64 q = 0;
    if (r2 < M) {
        tc.minutes = int(tens);
        q = r2;
    } else {
        // Frame 1800 gives r2 = 1800, so minute 1 and q = 0, which becomes second 0, frame 2.
        tc.minutes = int(tens + 1 + (r2 - M) / (M - 2));
        q = (r2 - M) % (M - 2);
    }
    if (tc.minutes % 10 == 0) {
        tc.seconds = int(q / F);
        tc.frame = int(q % F);
    } else if (q < F - 2) {
        // Frame numbers 0 and 1 of second 0 are skipped in these minutes.
        tc.seconds = 0;
        tc.frame = int(q + 2);
    } else {
        // Second 0 has only F - 2 = 28 frames here, so later seconds are counted from there: q =
        // 28 gives second 1, frame 0.
        tc.seconds = int((q - F + 2) / F + 1);
        tc.frame = int((q - F + 2) % F);
    }
    return tc;
}

CommonTimeCode ticksToTimeCode(qint64 ticks, CommonTimeCodeType type)
{
    return framesToTimeCode(ticksToFrameCount(ticks, type), type);
}

qint64 framesToTimeCodeMs(qint64 frames, CommonTimeCodeType type, CommonTimeCode *record)
{
    CommonTimeCode tc = framesToTimeCode(frames, type);
    // From here the frame field holds milliseconds, also in the caller's record. The record has no
    // sign; only the return value does: -30 frames at 25 fps fill it with 1 s and 200, and return
    // -1200.
    tc.frame = frameToMs(tc.frame, type);
    if (record)
        *record = tc;
    if (row(type).fps == 0)
        return 0;
    return partsToMs(tc.hours, tc.minutes, tc.seconds, tc.frame, frames < 0);
}

qint64 ticksToMs(qint64 ticks, CommonTimeCodeType type, CommonTimeCode *record)
{
    // The result follows the time code labels, not the elapsed ticks: 24024 ticks at 1001 a frame
    // are 24 frames, hence 1000 ms, where dividing by 24 would give 1001.
    return framesToTimeCodeMs(ticksToFrameCount(ticks, type), type, record);
}

int frameToMs(int frame, CommonTimeCodeType type)
{
    const int fps = fpsOfType(type);
    if (fps == 0)
        return 0;
    const qint64 ms = qint64(frame) * 1000 / fps;
    // Capped so that a frame number of fps or more cannot spill into the seconds.
    return ms >= 1000 ? 999 : int(ms);
}

qint64 partsToMs(qint64 hours, qint64 minutes, qint64 seconds, qint64 milliseconds, bool negative)
{
    const qint64 ms = hours * 3600000 + minutes * 60000 + seconds * 1000 + milliseconds;
    return negative ? -ms : ms;
}

quint32 framesToBcd(qint64 frames, CommonTimeCodeType type)
{
    const CommonTimeCode tc = framesToTimeCode(frames, type);
    const auto pair = [](qint64 value) -> quint32 {
        // Only the last two digits fit in a byte, so 123 hours are stored as 0x23.
        value %= 100;
        return quint32(((value / 10) << 4) | (value % 10));
    };
    return (pair(tc.hours) << 24) | (pair(tc.minutes) << 16) | (pair(tc.seconds) << 8) | pair(tc.frame);
}

quint32 ticksToBcd(qint64 ticks, CommonTimeCodeType type)
{
    return framesToBcd(ticksToFrameCount(ticks, type), type);
}

int bcdToFrames(quint32 bcd, CommonTimeCodeType type)
{
    const auto pair = [bcd](int shift) -> int {
        // Nibbles above 9 are not rejected: 0x7A reads as 7 x 10 + 10 = 80, which timeCodeToFrames
        // then counts as 0 for minutes, seconds or frames, but accepts as hours.
        return int((bcd >> (shift + 4)) & 0xF) * 10 + int((bcd >> shift) & 0xF);
    };
    return timeCodeToFrames(pair(24), pair(16), pair(8), pair(0), type);
}

qint64 bcdToTicks(quint32 bcd, CommonTimeCodeType type)
{
    return qint64(bcdToFrames(bcd, type)) * ticksPerFrame(type);
}

QString framesToText(qint64 frames, CommonTimeCodeType type)
{
    if (fpsOfType(type) == 0)
        return QString();
    const CommonTimeCode tc = framesToTimeCode(frames, type);
    // -30 frames at 25 fps give "-00:00:01 05f".
    return QStringLiteral("%1%2:%3:%4 %5f")
        .arg(frames < 0 ? QStringLiteral("-") : QString(), twoDigits(tc.hours), twoDigits(tc.minutes),
             twoDigits(tc.seconds), twoDigits(tc.frame));
}

QString ticksToText(qint64 ticks, CommonTimeCodeType type)
{
    return framesToText(ticksToFrameCount(ticks, type), type);
}

QString framesToTickText(qint64 frames, CommonTimeCodeType type)
{
    if (fpsOfType(type) == 0)
        return QString();
    const CommonTimeCode tc = framesToTimeCode(frames, type);
    // The fields are turned back into ticks, so the number is a magnitude and the sign is added in
    // front: -2 frames at 960 ticks give "-1920".
    return QStringLiteral("%1%2").arg(frames < 0 ? QStringLiteral("-") : QString(),
                                      twoDigits(tc.ticks(type)));
}

int textToFrames(const QString &text, CommonTimeCodeType type)
{
    QString rest = text;
    bool negative = false;
    if (rest.startsWith(QLatin1Char('-'))) {
        negative = true;
        rest.remove(0, 1);
    }
    const QStringList fields = rest.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    int parts[4] = {0, 0, 0, 0}; // hours, minutes, seconds, frames
    const int count = qMin(fields.size(), 4);
    // Fewer than four fields are aligned to the right: "1:05" is 1 second and 5 frames, 30 frames
    // at 25 fps. Fields after the fourth are ignored.
    const int first = fields.size() >= 4 ? 0 : 4 - count;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const int value = fields.at(i).toInt(&ok, 10);
        parts[first + i] = ok ? value : 0;
    }
    const int frames = timeCodeToFrames(parts[0], parts[1], parts[2], parts[3], type);
    // timeCodeToFrames never returns a negative count, so the negation cannot overflow.
    return negative ? -frames : frames;
}

qint64 textToTicks(const QString &text, CommonTimeCodeType type)
{
    return qint64(textToFrames(text, type)) * ticksPerFrame(type);
}
