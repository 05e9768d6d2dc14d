#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The reader of a timeline path file: a text file of one sample per line,
// either "time,value", "time;value" or a value alone. Times are in ms,
// values in the unit of the driven axis; both are base-10 integers. A
// value alone takes the next step of its own 0, 500, 1000 ms sequence,
// which advances only on single-value lines (a failed one too).
//
// Pure: bytes in, samples or a verdict out. Thread: any.
class TimeLinePathFile final
{
public:
    // Refused before reading: larger files are not parsed at all.
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
    // Refused after parsing: a store gets at most this many points by import.
    static constexpr int MaxValues = 20000;
    // The last time a point's clock holds, 99:59:59.999.
    static constexpr qint64 MaxTimeMs = 359999999;
    static constexpr int StepMs = 500;

    struct Sample
    {
        qint64 timeMs = 0;
        int value = 0;
        bool operator==(const Sample &other) const { return timeMs == other.timeMs && value == other.value; }
    };

    enum class Verdict {
        Ok,
        BadPart,      // a line that does not parse, or a time out of range
        NoValues,     // nothing but blank lines
        TooManyValues // more than MaxValues samples
    };

    struct Result
    {
        Verdict verdict = Verdict::NoValues;
        QVector<Sample> samples; // in file order; filled also on failure
        int badLine = 0;         // 1-based line of the first bad part, 0 for none
    };

    // The file's bytes decoded as UTF-8 (text after a NUL ignored), split at
    // "\n" with a "\r" before it dropped; empty lines are skipped. Parsing
    // goes on after a bad part, so `samples` holds every good one.
    static Result parse(const QByteArray &bytes);

    // The seconds text of a point's time: whole seconds, ".", three digits
    // of milliseconds (1234567 gives "1234.567"). timeMs >= 0.
    static QString secondsText(qint64 timeMs);

    // The operator's texts of a failed file.
    static QString verdictMessage(Verdict verdict);
    static QString oversizeMessage();
};
