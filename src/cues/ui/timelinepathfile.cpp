/*
 * Reads path text into time and value samples and words the messages about it. parse goes through
 * all lines and sums them up in one verdict; the samples are complete only when that is Ok.
 * secondsText then gives a sample's time the form a cue is set with.
 */
#include "cues/ui/timelinepathfile.h"

#include <QStringList>

#include <limits>

namespace {
// One field by the toolkit's base-10 conversion: an optional sign, white
// space around the number ignored, anything else fails.
bool pathFileField(const QString &text, qint64 *out)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (ok)
        *out = value;
    return ok;
}
} // namespace

TimeLinePathFile::Result TimeLinePathFile::parse(const QByteArray &bytes)
{
    Result result;
    // The text ends at the first NUL byte; what follows is not looked at.
    const int nul = bytes.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    const QStringList parts = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);

    bool failed = false;
    // Time for lines that hold only a value: the first gets 0, the next StepMs, then twice StepMs.
    // Lines with their own time do not advance it.
    qint64 step = 0;
    int lineNumber = 0;
    for (QString part : parts) {
        // Counted before blank lines are skipped, so badLine is the line's place in the file, from
        // 1.
        ++lineNumber;
        // Splitting at the line feed leaves the carriage return of CRLF files behind.
        if (part.endsWith(QLatin1Char('\r')))
            part.chop(1);
        if (part.isEmpty())
            continue;

        QString timeText, valueText;
        bool fieldsOk = true;
        bool stepped = false;
        QStringList fields = part.split(QLatin1Char(','), Qt::KeepEmptyParts);
        // The semicolon is tried only on a line without a comma. "1500,20" and "1500;20" read
        // alike, while "1,2,3" has too many fields and is bad.
        if (fields.size() == 1)
            fields = part.split(QLatin1Char(';'), Qt::KeepEmptyParts);
        if (fields.size() == 2) {
            timeText = fields.at(0);
            valueText = fields.at(1);
        } else if (fields.size() == 1) {
            valueText = part;
            stepped = true;
        } else {
            fieldsOk = false;
        }

        qint64 time = step;
        qint64 value = 0;
        if (stepped)
            step += StepMs;
        if (fieldsOk && !stepped)
            fieldsOk = pathFileField(timeText, &time);
        if (fieldsOk)
            fieldsOk = pathFileField(valueText, &value);
        // Compared as 64-bit numbers, so the narrowing to int below cannot change a value.
        if (fieldsOk)
            fieldsOk = time >= 0 && time <= MaxTimeMs && value >= std::numeric_limits<int>::min() &&
                       value <= std::numeric_limits<int>::max();
        if (!fieldsOk) {
            // Only the first bad line is recorded; later ones leave its number alone.
            if (!failed)
                result.badLine = lineNumber;
            failed = true;
            continue;
        }
        result.samples.append({time, int(value)});
    }

    // A bad line outranks the rest: a file with nothing but one bad line is BadPart, not NoValues.
    // Exactly MaxValues samples still pass.
    if (failed)
        result.verdict = Verdict::BadPart;
    else if (result.samples.isEmpty())
        result.verdict = Verdict::NoValues;
    else if (result.samples.size() > MaxValues)
        result.verdict = Verdict::TooManyValues;
    else
        result.verdict = Verdict::Ok;
    return result;
}

QString TimeLinePathFile::secondsText(qint64 timeMs)
{
    // The padding keeps the fraction right: 61005 ms gives "61.005", where unpadded digits would
    // read "61.5". The time must not be negative, which parse ensures for its samples.
    return QStringLiteral("%1.%2").arg(timeMs / 1000).arg(timeMs % 1000, 3, 10, QLatin1Char('0'));
}

QString TimeLinePathFile::verdictMessage(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Ok:
        return QString();
    case Verdict::BadPart:
        return QStringLiteral("Error when parsing the file. Previous values have not been modified. Contact "
                              "support for more information.");
    case Verdict::NoValues:
        return QStringLiteral("The file holds no values. Previous values have not been modified.");
    case Verdict::TooManyValues:
        return QStringLiteral("The file holds more than %1 values. Previous values have not been modified.")
            .arg(MaxValues);
    }
    return QString();
}

QString TimeLinePathFile::oversizeMessage()
{
    // "4 MiB" is fixed text while the byte count comes from MaxFileBytes, so a new limit means
    // changing both.
    return QStringLiteral("The file is larger than 4 MiB (%1 bytes). Previous values have not been modified.")
        .arg(MaxFileBytes);
}
