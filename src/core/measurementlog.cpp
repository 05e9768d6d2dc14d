#include "core/measurementlog.h"

#include "platform/logcategories.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

qint64 nowNanoseconds()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000000;
}

// The characters InfluxDB reads as separators in names, tag keys, tag values
// and field keys. A double quote is literal there (in a tag an escaped one
// would be read back with its backslash).
bool isSpecial(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('=');
}

// Text of a string field value: the body between the double quotes, with the
// two characters the format escapes there. Line breaks stay as they are:
// inside the quotes they belong to the value (the server reads "\n" there as
// a backslash and an n).
QString stringFieldBody(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

bool isNonFiniteDouble(const QVariant &value)
{
    return value.userType() == QMetaType::Double && !std::isfinite(value.toDouble());
}

} // namespace

MeasurementLog::MeasurementLog(QObject *parent) : QObject(parent) {}

MeasurementLog::~MeasurementLog() = default;

MeasurementLog &MeasurementLog::measurement(const QString &name)
{
    Measurement m;
    m.name = name;
    m.time = nowNanoseconds();
    m_measurements.append(m);
    return *this;
}

MeasurementLog &MeasurementLog::tag(const QString &key, const QString &value)
{
    if (m_measurements.isEmpty() || key.isEmpty() || value.isEmpty())
        return *this;
    m_measurements.last().tags.append(qMakePair(key, value));
    return *this;
}

MeasurementLog &MeasurementLog::field(const QString &key, const QVariant &value)
{
    if (m_measurements.isEmpty() || key.isEmpty())
        return *this;
    m_measurements.last().fields.append(qMakePair(key, value));
    return *this;
}

MeasurementLog &MeasurementLog::value(double value)
{
    return field(QStringLiteral("value"), value);
}

MeasurementLog &MeasurementLog::setTime(qint64 nanoseconds)
{
    if (!m_measurements.isEmpty())
        m_measurements.last().time = nanoseconds;
    return *this;
}

MeasurementLog &MeasurementLog::timeNow()
{
    return setTime(nowNanoseconds());
}

int MeasurementLog::count() const
{
    return m_measurements.size();
}

QString MeasurementLog::lastName() const
{
    return m_measurements.isEmpty() ? QString() : m_measurements.last().name;
}

const MeasurementLog::Measurement &MeasurementLog::at(int index) const
{
    return m_measurements.at(index);
}

void MeasurementLog::append(const MeasurementLog &other)
{
    // A shared copy of the list, so appending a log to itself is safe.
    const QVector<Measurement> source = other.m_measurements;
    // Grow geometrically: an exact reserve per call would copy the whole
    // pending list at every append (the logger appends one at a time).
    const int needed = m_measurements.size() + source.size();
    if (needed > m_measurements.capacity())
        m_measurements.reserve(qMax(needed, 2 * m_measurements.capacity()));
    for (const Measurement &m : source) {
        measurement(m.name).setTime(m.time);
        for (const auto &t : m.tags)
            tag(t.first, t.second);
        for (const auto &f : m.fields)
            field(f.first, f.second);
    }
}

QByteArray MeasurementLog::toLineProtocol(bool removeWritten)
{
    for (Measurement &m : m_measurements)
        m.sent = true;

    QByteArray text;
    for (Measurement &m : m_measurements) {
        if (text.size() > MaxTextBytes) {
            m.sent = false;
            continue;
        }
        // An invalid line makes the server refuse the whole batch, so a
        // measurement that cannot form one is left out (and leaves with the
        // batch, being marked).
        const QString name = escape(m.name);
        if (name.isEmpty()) {
            qCWarning(lcCore) << "MeasurementLog: measurement without a name left out";
            continue;
        }
        QString fieldsText;
        for (const auto &f : m.fields) {
            if (isNonFiniteDouble(f.second)) {
                qCWarning(lcCore) << "MeasurementLog: non-finite field" << f.first << "of" << m.name
                                  << "left out";
                continue;
            }
            const QString valueText = fieldValueText(f.second);
            if (valueText.isEmpty())
                continue;
            const QString key = escape(f.first);
            if (key.isEmpty())
                continue; // a key of backslashes only has no text
            if (!fieldsText.isEmpty())
                fieldsText += QLatin1Char(',');
            fieldsText += key + QLatin1Char('=') + valueText;
        }
        if (fieldsText.isEmpty()) {
            qCWarning(lcCore) << "MeasurementLog: measurement" << m.name
                              << "without a writable field left out";
            continue;
        }
        QString line = name;
        for (const auto &t : m.tags) {
            // A key or value of backslashes only has no text: the tag is left out.
            const QString key = escape(t.first);
            const QString value = escape(t.second);
            if (!key.isEmpty() && !value.isEmpty())
                line += QLatin1Char(',') + key + QLatin1Char('=') + value;
        }
        line +=
            QLatin1Char(' ') + fieldsText + QLatin1Char(' ') + QString::number(m.time) + QLatin1Char('\n');
        text += line.toUtf8();
    }

    if (removeWritten)
        removeSent();
    return text;
}

void MeasurementLog::removeSent()
{
    m_measurements.erase(std::remove_if(m_measurements.begin(), m_measurements.end(),
                                        [](const Measurement &m) { return m.sent; }),
                         m_measurements.end());
}

QString MeasurementLog::escape(const QString &text)
{
    // InfluxDB 1.x takes a backslash as an escape only before a blank, comma
    // or equals sign and keeps every other backslash; one backslash before an
    // escaped separator therefore reads back as itself. A backslash that
    // ends the text would escape the separator after it, and no spelling
    // reads back as one, so a trailing run is left out.
    int n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char('\\'))
        --n;
    QString out;
    out.reserve(n + 8);
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (isSpecial(c)) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\n')) {
            // A line break cannot stand in a name, key or tag value.
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\r");
        } else {
            out += c;
        }
    }
    return out;
}

QString MeasurementLog::fieldValueText(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
        return QString::number(value.toInt());
    case QMetaType::UInt:
        return QString::number(value.toUInt());
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return QString();
        // As %g with precision 6; Qt writes at least two exponent digits and
        // always a point, whatever the C locale.
        return QString::number(d, 'g', 6);
    }
    case QMetaType::QString:
        return QLatin1Char('"') + stringFieldBody(value.toString()) + QLatin1Char('"');
    default:
        return QString();
    }
}
