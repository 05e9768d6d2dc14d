#include "jsontextwriter.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>

// The containers' element layout (Qt's private headers, pinned to 5.15).
#include <private/qcborvalue_p.h>
#include <private/qjson_p.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if QT_VERSION < QT_VERSION_CHECK(5, 15, 0) || QT_VERSION >= QT_VERSION_CHECK(5, 16, 0)
#error "JsonTextWriter reads the element layout of Qt 5.15's JSON containers: check it on this Qt release"
#endif

// The writing walks output that no input steers in a useful way: kept out of
// the fuzz targets' coverage feedback (clang), whose tracing of every
// comparison cost more than the writing itself. The address checks stay.
#if defined(__clang__)
#define JSON_TEXT_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define JSON_TEXT_UNTRACED
#endif

namespace {

// Write cursor over a QByteArray whose size runs ahead of the bytes written
// (the tail is scratch); finish() cuts it back to what was written, keeping
// the capacity.
class JsonTextSink
{
public:
    // expected: a first guess of the text's size (bytes).
    JsonTextSink(QByteArray &out, qint64 expected) : m_out(out)
    {
        const int used = out.size();
        out.resize(used + int(qBound<qint64>(64, expected, 1 << 20)));
        m_begin = out.data();
        m_cursor = m_begin + used;
        m_end = m_begin + out.size();
    }

    // Room for n more bytes; pointers into the buffer are invalid after it.
    JSON_TEXT_UNTRACED void need(qint64 n)
    {
        if (m_end - m_cursor < n)
            grow(n);
    }
    void put(char c) { *m_cursor++ = c; }
    void put(const char *text, int n)
    {
        std::memcpy(m_cursor, text, size_t(n));
        m_cursor += n;
    }
    void finish() { m_out.resize(int(m_cursor - m_begin)); }

private:
    JSON_TEXT_UNTRACED void grow(qint64 n)
    {
        const qint64 used = m_cursor - m_begin;
        const qint64 wanted = qMax<qint64>(2 * (m_end - m_begin), used + n + 64);
        // QByteArray holds at most INT_MAX bytes; past that Qt reports the
        // failed allocation as its own writer would.
        m_out.resize(int(qMin<qint64>(wanted, std::numeric_limits<int>::max() - 64)));
        m_begin = m_out.data();
        m_cursor = m_begin + used;
        m_end = m_begin + m_out.size();
    }

    QByteArray &m_out;
    char *m_begin = nullptr;
    char *m_cursor = nullptr;
    char *m_end = nullptr;
};

// Walks one container tree into a sink. Names kept apart from the rest of
// the library (unity builds).
class JsonTextEmitter
{
public:
    explicit JsonTextEmitter(JsonTextSink &sink) : m_sink(sink) {}

    JSON_TEXT_UNTRACED void object(const QCborContainerPrivate *container)
    {
        m_sink.need(1);
        m_sink.put('{');
        if (container) {
            const QVector<QtCbor::Element> &elements = container->elements;
            for (int i = 0; i + 1 < elements.size(); i += 2) {
                if (i > 0) {
                    m_sink.need(1);
                    m_sink.put(',');
                }
                // A key that is no string (never in a JSON object) reads as "".
                const QtCbor::Element &key = elements.at(i);
                if (key.type == QCborValue::String)
                    string(container, key);
                else
                    emptyString();
                m_sink.need(1);
                m_sink.put(':');
                value(container, elements.at(i + 1));
            }
        }
        m_sink.need(1);
        m_sink.put('}');
    }

    JSON_TEXT_UNTRACED void text(const QString &text)
    {
        utf16(reinterpret_cast<const ushort *>(text.constData()), text.size());
    }

    JSON_TEXT_UNTRACED void number(double d) { numberText(d); }

    JSON_TEXT_UNTRACED void array(const QCborContainerPrivate *container)
    {
        m_sink.need(1);
        m_sink.put('[');
        if (container) {
            const QVector<QtCbor::Element> &elements = container->elements;
            for (int i = 0; i < elements.size(); ++i) {
                if (i > 0) {
                    m_sink.need(1);
                    m_sink.put(',');
                }
                value(container, elements.at(i));
            }
        }
        m_sink.need(1);
        m_sink.put(']');
    }

private:
    static constexpr char hexDigits[] = "0123456789abcdef";

    JSON_TEXT_UNTRACED void value(const QCborContainerPrivate *container, const QtCbor::Element &e)
    {
        // An empty array or object may be stored without a container.
        const QCborContainerPrivate *child = (e.flags & QtCbor::Element::IsContainer) ? e.container : nullptr;
        switch (e.type) {
        case QCborValue::True:
            literal("true", 4);
            break;
        case QCborValue::False:
            literal("false", 5);
            break;
        case QCborValue::Integer:
            // Written as its double, as Qt 5.15 does.
            numberText(double(e.value));
            break;
        case QCborValue::Double:
            numberText(e.fpvalue());
            break;
        case QCborValue::String:
            string(container, e);
            break;
        case QCborValue::Array:
            array(child);
            break;
        case QCborValue::Map:
            object(child);
            break;
        default:
            // Null, undefined and the CBOR-only types.
            literal("null", 4);
            break;
        }
    }

    void literal(const char *text, int n)
    {
        m_sink.need(n);
        m_sink.put(text, n);
    }

    void emptyString() { literal("\"\"", 2); }

    JSON_TEXT_UNTRACED void string(const QCborContainerPrivate *container, const QtCbor::Element &e)
    {
        const QtCbor::ByteData *data = container->byteData(e);
        if (!data) {
            emptyString();
            return;
        }
        if (e.flags & QtCbor::Element::StringIsUtf16) {
            utf16(reinterpret_cast<const ushort *>(data->utf16()), data->len / 2);
        } else if (e.flags & QtCbor::Element::StringIsAscii) {
            ascii(data->byte(), data->len);
        } else {
            // UTF-8 as read from CBOR: through UTF-16 like Qt, so invalid
            // sequences turn into replacement characters the same way.
            const QString text = data->toUtf8String();
            utf16(reinterpret_cast<const ushort *>(text.constData()), text.size());
        }
    }

    // Escape of an ASCII character that JSON text may not hold as it is;
    // the sink has room for 6 bytes.
    JSON_TEXT_UNTRACED void escapeAscii(uint c)
    {
        m_sink.put('\\');
        switch (c) {
        case '"':
            m_sink.put('"');
            break;
        case '\\':
            m_sink.put('\\');
            break;
        case '\b':
            m_sink.put('b');
            break;
        case '\f':
            m_sink.put('f');
            break;
        case '\n':
            m_sink.put('n');
            break;
        case '\r':
            m_sink.put('r');
            break;
        case '\t':
            m_sink.put('t');
            break;
        default:
            codeUnitEscape(c, 'u');
            break;
        }
    }

    // "uXXXX" (after the backslash) in lower-case hex.
    JSON_TEXT_UNTRACED void codeUnitEscape(uint u, char lead)
    {
        m_sink.put(lead);
        m_sink.put(hexDigits[(u >> 12) & 0xf]);
        m_sink.put(hexDigits[(u >> 8) & 0xf]);
        m_sink.put(hexDigits[(u >> 4) & 0xf]);
        m_sink.put(hexDigits[u & 0xf]);
    }

    static bool isPlainAscii(uint c) { return c >= 0x20 && c != '"' && c != '\\'; }

    // Strings are written in chunks, so the room asked for stays bounded
    // (6 bytes per unit at most) however long the string.
    static constexpr int chunkUnits = 512;

    JSON_TEXT_UNTRACED void ascii(const char *text, int n)
    {
        m_sink.need(1);
        m_sink.put('"');
        for (int from = 0; from < n; from += chunkUnits) {
            const int to = qMin(n, from + chunkUnits);
            m_sink.need(qint64(to - from) * 6);
            for (int i = from; i < to; ++i) {
                const uint c = uchar(text[i]);
                if (isPlainAscii(c))
                    m_sink.put(char(c));
                else
                    escapeAscii(c);
            }
        }
        m_sink.need(1);
        m_sink.put('"');
    }

    JSON_TEXT_UNTRACED void utf16(const ushort *text, int n)
    {
        m_sink.need(1);
        m_sink.put('"');
        int i = 0;
        while (i < n) {
            // The chunk may run one unit further for a surrogate pair.
            const int to = qMin(n, i + chunkUnits);
            m_sink.need(qint64(to - i + 1) * 6);
            while (i < to) {
                const uint u = text[i++];
                if (u < 0x80) {
                    if (isPlainAscii(u))
                        m_sink.put(char(u));
                    else
                        escapeAscii(u);
                } else if (u < 0x800) {
                    m_sink.put(char(0xc0 | (u >> 6)));
                    m_sink.put(char(0x80 | (u & 0x3f)));
                } else if (u < 0xd800 || u > 0xdfff) {
                    // Non-characters included, as Qt writes them.
                    m_sink.put(char(0xe0 | (u >> 12)));
                    m_sink.put(char(0x80 | ((u >> 6) & 0x3f)));
                    m_sink.put(char(0x80 | (u & 0x3f)));
                } else if (u < 0xdc00 && i < n && text[i] >= 0xdc00 && text[i] <= 0xdfff) {
                    const uint code = 0x10000 + ((u - 0xd800) << 10) + (text[i++] - 0xdc00);
                    m_sink.put(char(0xf0 | (code >> 18)));
                    m_sink.put(char(0x80 | ((code >> 12) & 0x3f)));
                    m_sink.put(char(0x80 | ((code >> 6) & 0x3f)));
                    m_sink.put(char(0x80 | (code & 0x3f)));
                } else {
                    // A lone surrogate: no UTF-8 form, so its escape.
                    m_sink.put('\\');
                    codeUnitEscape(u, 'u');
                }
            }
        }
        m_sink.need(1);
        m_sink.put('"');
    }

    // The shortest digits that read back as d, laid out as Qt's
    // QByteArray::number(d, format, QLocale::FloatingPointShortest) does:
    // fixed notation ('f') for whole numbers below 2^64, otherwise 'g' (the
    // exponent form when it is shorter or the number is below 1e-4; the
    // exponent signed and of at least two digits).
    JSON_TEXT_UNTRACED void numberText(double d)
    {
        if (!std::isfinite(d)) {
            literal("null", 4);
            return;
        }
        m_sink.need(48);
        if (d == 0) {
            m_sink.put('0'); // -0 too
            return;
        }
        char text[40];
        const std::to_chars_result written =
            std::to_chars(text, text + sizeof text, d, std::chars_format::scientific);
        // "[-]d[.ddd]e(+|-)xx"
        const char *at = text;
        const bool negative = *at == '-';
        if (negative)
            ++at;
        char digits[24];
        int length = 0;
        digits[length++] = *at++;
        if (*at == '.') {
            for (++at; *at != 'e'; ++at)
                digits[length++] = *at;
        }
        ++at; // 'e'
        const bool negativeExponent = *at++ == '-';
        int exponent = 0;
        for (; at < written.ptr; ++at)
            exponent = exponent * 10 + (*at - '0');
        if (negativeExponent)
            exponent = -exponent;
        const int point = exponent + 1; // digits before the decimal point

        const double magnitude = std::fabs(d);
        const bool whole = magnitude < 18446744073709551616.0 && std::trunc(magnitude) == magnitude;
        bool exponentForm = false;
        if (!whole && point != length) {
            int cutoff = 6;
            if (point > 0) {
                cutoff = length + 4 + (point > 100 ? 2 : 1);
                if (length > point)
                    ++cutoff;
            }
            exponentForm = point <= -4 || point > cutoff;
        }

        if (negative)
            m_sink.put('-');
        if (exponentForm) {
            m_sink.put(digits[0]);
            if (length > 1) {
                m_sink.put('.');
                m_sink.put(digits + 1, length - 1);
            }
            m_sink.put('e');
            m_sink.put(exponent < 0 ? '-' : '+');
            const int e = std::abs(exponent);
            if (e >= 100)
                m_sink.put(char('0' + e / 100));
            m_sink.put(char('0' + e / 10 % 10));
            m_sink.put(char('0' + e % 10));
        } else if (point <= 0) {
            m_sink.put('0');
            m_sink.put('.');
            for (int i = point; i < 0; ++i)
                m_sink.put('0');
            m_sink.put(digits, length);
        } else if (point < length) {
            m_sink.put(digits, point);
            m_sink.put('.');
            m_sink.put(digits + point, length - point);
        } else {
            m_sink.put(digits, length);
            for (int i = length; i < point; ++i)
                m_sink.put('0');
        }
    }

    JsonTextSink &m_sink;
};

// Appends the object's text and leaves room for spare more bytes.
void jsonTextAppendObject(const QJsonObject &object, QByteArray &out, int spare)
{
    // Shares the object's container; nothing is copied.
    const QCborValue holder(QCborMap::fromJsonObject(object));
    const QCborContainerPrivate *container = QJsonPrivate::Value::container(holder);
    JsonTextSink sink(out, container ? qint64(container->data.size()) + qint64(container->elements.size()) * 4
                                     : 2);
    JsonTextEmitter(sink).object(container);
    sink.need(spare);
    sink.finish();
}

} // namespace

void JsonTextWriter::appendCompact(const QJsonObject &object, QByteArray &out)
{
    jsonTextAppendObject(object, out, 0);
}

void JsonTextWriter::appendCompact(const QJsonArray &array, QByteArray &out)
{
    const QCborValue holder(QCborArray::fromJsonArray(array));
    const QCborContainerPrivate *container = QJsonPrivate::Value::container(holder);
    JsonTextSink sink(out, container ? qint64(container->data.size()) + qint64(container->elements.size()) * 4
                                     : 2);
    JsonTextEmitter(sink).array(container);
    sink.finish();
}

QByteArray JsonTextWriter::compact(const QJsonObject &object, int spare)
{
    QByteArray out;
    jsonTextAppendObject(object, out, qMax(spare, 0));
    return out;
}

void JsonTextWriter::appendNumber(double value, QByteArray &out)
{
    JsonTextSink sink(out, 48);
    JsonTextEmitter(sink).number(value);
    sink.finish();
}

void JsonTextWriter::appendString(const QString &text, QByteArray &out)
{
    JsonTextSink sink(out, qint64(text.size()) + 2);
    JsonTextEmitter(sink).text(text);
    sink.finish();
}

#undef JSON_TEXT_UNTRACED
