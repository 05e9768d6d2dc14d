#include "core/measurementlog.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

qint64 nowNanoseconds()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000000;
}

bool isSpecial(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('=') || c == QLatin1Char('"');
}

// Text of a string field value: the body between the double quotes, with the
// two characters the format escapes there, and line breaks spelt out.
QString stringFieldBody(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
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
    m_measurements.reserve(m_measurements.size() + source.size());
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
        if (m.name.isEmpty()) {
            qWarning() << "MeasurementLog: measurement without a name left out";
            continue;
        }
        QString fieldsText;
        for (const auto &f : m.fields) {
            if (isNonFiniteDouble(f.second)) {
                qWarning() << "MeasurementLog: non-finite field" << f.first << "of" << m.name << "left out";
                continue;
            }
            const QString valueText = fieldValueText(f.second);
            if (valueText.isEmpty())
                continue;
            if (!fieldsText.isEmpty())
                fieldsText += QLatin1Char(',');
            fieldsText += escape(f.first) + QLatin1Char('=') + valueText;
        }
        if (fieldsText.isEmpty()) {
            qWarning() << "MeasurementLog: measurement" << m.name << "without a writable field left out";
            continue;
        }
        QString line = escape(m.name);
        for (const auto &t : m.tags)
            line += QLatin1Char(',') + escape(t.first) + QLatin1Char('=') + escape(t.second);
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
    QString out;
    out.reserve(text.size() + 8);
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            // A backslash escapes whatever follows it in the server's reading:
            // a run that ends the text or stands before a character escaped
            // below would swallow a separator, so such a run is doubled.
            int end = i;
            while (end < n && text.at(end) == QLatin1Char('\\'))
                ++end;
            const bool doubled = end == n || isSpecial(text.at(end));
            const int run = end - i;
            out += QString(doubled ? 2 * run : run, QLatin1Char('\\'));
            i = end - 1;
        } else if (isSpecial(c)) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\n')) {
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
