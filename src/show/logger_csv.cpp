// CSV form of the log files and the screening of command data.
#include "show/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Members that carry logins, passwords or keys in any message of the show
// and intercom protocols or the user management; their values never reach a
// log.
const QStringList &credentialKeys()
{
    static const QStringList keys{
        QStringLiteral("password"),   QStringLiteral("usbkey"),   QStringLiteral("access"),
        QStringLiteral("access-key"), QStringLiteral("user-key"), QStringLiteral("app-pass"),
        QStringLiteral("secret"),     QStringLiteral("token"),
    };
    return keys;
}

const QString kRedacted = QStringLiteral("***");

// Declared ahead because this function and redactedObject call each other, which is how objects
// and arrays nested at any depth are reached.
QJsonValue redacted(const QJsonValue &value, bool *changed);

// Works on its own copy and returns it. changed is only ever set to true, so one flag started at
// false by the caller collects the result of the whole recursion.
QJsonObject redactedObject(QJsonObject object, bool *changed)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (credentialKeys().contains(it.key())) {
            // The whole value goes, whatever its type, and nothing below it is visited:
            // {"access":{"a":1}} becomes {"access":"***"}.
            it.value() = kRedacted;
            *changed = true;
        } else if (it.value().isObject() || it.value().isArray()) {
            it.value() = redacted(it.value(), changed);
        }
    }
    return object;
}

QJsonValue redacted(const QJsonValue &value, bool *changed)
{
    if (value.isObject())
        return redactedObject(value.toObject(), changed);
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = redacted(*it, changed);
        return array;
    }
    return value;
}

} // namespace

QString Logger::redactCommandData(const QString &data)
{
    // A plain text search for the quoted key spares most data the JSON parsing. It may also hit a
    // value: {"name":"token"} gets past this test, but then no member is replaced and the data
    // comes back untouched.
    bool mentioned = false;
    for (const QString &key : credentialKeys()) {
        if (data.contains(QLatin1Char('"') + key + QLatin1Char('"'))) {
            mentioned = true;
            break;
        }
    }
    if (!mentioned)
        return data;
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8());
    if (doc.isNull())
        return kRedacted; // names a credential member but cannot be screened: keep none of it
    bool changed = false;
    const QJsonValue screened =
        redacted(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()), &changed);
    // Returning the original text matters here, since writing the parsed document out again would
    // drop its whitespace and could reorder its members.
    if (!changed)
        return data;
    const QJsonDocument out =
        screened.isObject() ? QJsonDocument(screened.toObject()) : QJsonDocument(screened.toArray());
    return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
}

QString Logger::csvField(const QString &text)
{
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote)
        return text;
    QString out = text;
    // Inner quotes are doubled before the enclosing pair is added, otherwise that pair would be
    // doubled too. The text a,"b" is written as "a,""b""".
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString Logger::csvRow(const QStringList &fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &field : fields)
        out.append(csvField(field));
    return out.join(QLatin1Char(','));
}

QList<QStringList> Logger::readCsv(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool rowStarted = false; // something of the current row was read
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one literal quote, and the extra step skips its
                // second half, so "a""b" reads as a"b. A single quote, or one at the very end of
                // the text, closes the quoted part.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            rowStarted = true;
        } else if (c == QLatin1Char(',')) {
            row.append(field);
            field.clear();
            rowStarted = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // "\r\n" is consumed as one line end, otherwise it would add an empty row. A blank
            // line still gives a row with one empty field.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
            rowStarted = false;
        } else {
            field += c;
            rowStarted = true;
        }
    }
    // Text ending in a line break leaves nothing to add here. Without one the last row is
    // completed: "a," gives the two fields "a" and "".
    if (rowStarted || quoted) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}
