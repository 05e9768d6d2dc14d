#include "motionrecordreader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <rapidjson/reader.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr qint64 Int32Min = std::numeric_limits<qint32>::min();
constexpr qint64 Int32Max = std::numeric_limits<qint32>::max();

qint32 wholeInt32(qint64 number)
{
    return number < Int32Min || number > Int32Max ? 0 : qint32(number);
}

// The reader's input: a copy of the text, which the reader decodes its
// strings into in place (so it needs no buffer of its own). Its position is
// read by the handler while a value is being reported (the reader keeps no
// private copy of it), and it never reads past the end, also inside a cut
// multi-byte sequence.
class TextStream
{
public:
    using Ch = char;

    TextStream(char *begin, char *end) : m_begin(begin), m_at(begin), m_end(end) {}

    Ch Peek() const { return m_at < m_end ? *m_at : '\0'; }
    Ch Take() { return m_at < m_end ? *m_at++ : '\0'; }
    size_t Tell() const { return size_t(m_at - m_begin); }
    bool atEnd() const { return m_at == m_end; }

    // A decoded string is written over its own text, never ahead of the
    // reading position.
    Ch *PutBegin() { return m_put = m_at; }
    void Put(Ch c) { *m_put++ = c; }
    size_t PutEnd(Ch *begin) { return size_t(m_put - begin); }
    void Flush() {}

private:
    char *m_begin;
    char *m_at;
    char *m_end;
    char *m_put = nullptr;
};

// Builds the content from the reader's events. Every event returns false to
// give the text up (the caller then reads it through a document).
class ContentHandler
{
public:
    // original: the text as it was, at the same offsets as the stream's.
    ContentHandler(const TextStream &stream, const char *original) : m_stream(stream), m_original(original) {}

    bool rootIsObject = false;
    bool hasDuration = false;
    qint32 duration = 0;
    bool itemsIsArray = false;
    QVector<MotionRecordReader::Item> items;

    bool Null() { return value(Type::Other); }
    bool Bool(bool) { return value(Type::Other); }
    bool Int(int number) { return value(Type::Number, number); }
    bool Uint(unsigned number) { return value(Type::Number, wholeInt32(qint64(number))); }
    bool Int64(int64_t number) { return value(Type::Number, wholeInt32(number)); }
    bool Uint64(uint64_t number)
    {
        return value(Type::Number, number > quint64(Int32Max) ? 0 : qint32(number));
    }
    bool Double(double) { return numberText(); }
    bool RawNumber(const char *, rapidjson::SizeType, bool) { return false; }
    bool String(const char *text, rapidjson::SizeType length, bool)
    {
        return value(Type::String, 0, text, length);
    }
    bool StartObject() { return value(Type::Object); }
    bool StartArray() { return value(Type::Array); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }
    bool Key(const char *text, rapidjson::SizeType length, bool);

private:
    enum class Type : quint8 { Number, String, Other, Object, Array };
    enum class Kind : quint8 { Root, Items, Item, Records, Record, Other, MeshObjects };
    // The member whose value comes next: a key of the file's format, or
    // one of the record's seven numbers (Field + index).
    enum Member : quint8 { None, Duration, MotionItems, Uuid, RecordList, MeshObject, Field };

    struct Frame
    {
        Kind kind;
        quint8 member;
        // For the item: where the current member's key ends (the mesh
        // objects' text starts after it).
        size_t keyEnd;
    };

    bool value(Type type, qint32 number = 0, const char *text = nullptr, rapidjson::SizeType length = 0);
    bool numberText();
    bool close();
    bool finishItem();

    const TextStream &m_stream;
    const char *m_original;
    std::vector<Frame> m_frames;

    // The item being read.
    MotionRecordReader::Item m_item;
    bool m_uuidIsString = false;
    bool m_recordsIsArray = false;
    size_t m_meshBegin = 0;
    size_t m_meshEnd = 0;

    // The record being read: its values and which of them are numbers.
    MotionRecordReader::Record m_record{};
    quint8 m_present = 0;
};

bool ContentHandler::Key(const char *text, rapidjson::SizeType length, bool)
{
    Frame &frame = m_frames.back();
    quint8 member = None;
    const QLatin1String key(text, int(length));
    switch (frame.kind) {
    case Kind::Root:
        if (key == QLatin1String("duration"))
            member = Duration;
        else if (key == QLatin1String("motionitems"))
            member = MotionItems;
        break;
    case Kind::Item:
        if (key == QLatin1String("uuid"))
            member = Uuid;
        else if (key == QLatin1String("records"))
            member = RecordList;
        else if (key == QLatin1String("meshobject"))
            member = MeshObject;
        frame.keyEnd = m_stream.Tell();
        break;
    case Kind::Record:
        if (length == 1) {
            static const char fields[] = "xyzptr";
            for (int i = 0; i < 6; ++i)
                if (text[0] == fields[i])
                    member = quint8(Field + 1 + i);
        } else if (key == QLatin1String("time")) {
            member = Field;
        }
        break;
    default:
        break;
    }
    frame.member = member;
    return true;
}

bool ContentHandler::value(Type type, qint32 number, const char *text, rapidjson::SizeType length)
{
    const bool container = type == Type::Object || type == Type::Array;
    Kind child = Kind::Other;
    if (m_frames.empty()) {
        // The root: anything but an object reads as an empty root.
        if (type == Type::Object) {
            rootIsObject = true;
            child = Kind::Root;
        }
    } else {
        Frame &frame = m_frames.back();
        switch (frame.kind) {
        case Kind::Root:
            if (frame.member == Duration) {
                hasDuration = type == Type::Number;
                duration = hasDuration ? number : 0;
            } else if (frame.member == MotionItems) {
                items.clear();
                itemsIsArray = type == Type::Array;
                if (itemsIsArray)
                    child = Kind::Items;
            }
            break;
        case Kind::Items:
            if (type == Type::Object) {
                m_item = MotionRecordReader::Item();
                m_uuidIsString = false;
                m_recordsIsArray = false;
                m_meshBegin = m_meshEnd = 0;
                child = Kind::Item;
            }
            break;
        case Kind::Item:
            if (frame.member == Uuid) {
                m_uuidIsString = type == Type::String;
                m_item.uuidText = m_uuidIsString ? QString::fromUtf8(text, int(length)) : QString();
            } else if (frame.member == RecordList) {
                m_item.records.clear();
                m_recordsIsArray = type == Type::Array;
                if (m_recordsIsArray)
                    child = Kind::Records;
            } else if (frame.member == MeshObject) {
                m_meshBegin = frame.keyEnd;
                m_meshEnd = m_stream.Tell(); // a container's end comes with its close
                if (container)
                    child = Kind::MeshObjects;
            }
            break;
        case Kind::Records:
            if (type == Type::Object) {
                m_present = 0;
                child = Kind::Record;
            }
            break;
        case Kind::Record:
            if (frame.member >= Field) {
                const int index = frame.member - Field;
                if (type == Type::Number) {
                    m_record[size_t(index)] = number;
                    m_present |= quint8(1u << index);
                } else {
                    m_present &= quint8(~(1u << index));
                }
            }
            break;
        case Kind::Other:
        case Kind::MeshObjects:
            break;
        }
    }
    if (container) {
        if (m_frames.size() >= size_t(MotionRecordReader::MaxDepth))
            return false;
        m_frames.push_back({child, None, 0});
    }
    return true;
}

bool ContentHandler::numberText()
{
    // A fraction, an exponent or an integer beyond 64 bits: read its text
    // as Qt's parser does, which refuses numbers that overflow or underflow
    // a double (so the whole text is then left to it).
    const char *end = m_original + m_stream.Tell();
    const char *begin = end;
    while (begin > m_original) {
        const char c = begin[-1];
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            break;
        --begin;
    }
    const QByteArray text = QByteArray::fromRawData(begin, int(end - begin));
    bool ok = false;
    if (!text.contains('.') && !text.contains('e') && !text.contains('E')) {
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return value(Type::Number, wholeInt32(whole));
    }
    const double number = text.toDouble(&ok);
    if (!ok)
        return false;
    return value(Type::Number, MotionRecordReader::readInt(number));
}

bool ContentHandler::close()
{
    const Kind kind = m_frames.back().kind;
    m_frames.pop_back();
    switch (kind) {
    case Kind::Record:
        if (m_present == 0x7f)
            m_item.records.append(m_record);
        return true;
    case Kind::Item:
        return finishItem();
    case Kind::MeshObjects:
        m_meshEnd = m_stream.Tell();
        return true;
    default:
        return true;
    }
}

bool ContentHandler::finishItem()
{
    if (!m_uuidIsString || !m_recordsIsArray)
        return true;
    if (m_meshEnd > m_meshBegin) {
        // The mesh objects are few and varied: Qt's parser builds their
        // value from their own text (": value" after the key).
        QByteArray text = QByteArray::fromRawData(m_original + m_meshBegin, int(m_meshEnd - m_meshBegin));
        const int colon = text.indexOf(':');
        if (colon < 0)
            return false;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson('[' + text.mid(colon + 1) + ']', &error);
        if (error.error != QJsonParseError::NoError || document.array().size() != 1)
            return false;
        m_item.meshObjects = document.array().first();
    }
    items.append(std::move(m_item));
    m_item = MotionRecordReader::Item();
    return true;
}

} // namespace

MotionRecordReader::Content MotionRecordReader::fromText(const QByteArray &text, bool *streamed)
{
    // A byte order mark is skipped, as Qt's parser skips it.
    const int skip = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QByteArray work(text.constData() + skip, text.size() - skip);
    TextStream stream(work.data(), work.data() + work.size());
    ContentHandler handler(stream, text.constData() + skip);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag>(stream, handler);
    // The reader ends the text at a zero byte; Qt's parser does not.
    const bool inOnePass = !result.IsError() && stream.atEnd();
    if (streamed)
        *streamed = inOnePass;
    if (!inOnePass)
        return fromJson(QJsonDocument::fromJson(text).object());

    Content content;
    if (!handler.rootIsObject)
        return content;
    content.hasDuration = handler.hasDuration;
    content.duration = handler.duration;
    if (handler.itemsIsArray)
        content.items = std::move(handler.items);
    return content;
}

MotionRecordReader::Content MotionRecordReader::fromJson(const QJsonObject &root)
{
    Content content;
    const QJsonValue duration = root.value(QStringLiteral("duration"));
    if (duration.isDouble()) {
        content.hasDuration = true;
        content.duration = readInt(duration);
    }
    const QJsonValue items = root.value(QStringLiteral("motionitems"));
    if (!items.isArray())
        return content;
    for (const QJsonValue &element : items.toArray()) {
        Item item;
        if (element.isObject() && itemFromJson(element.toObject(), &item))
            content.items.append(std::move(item));
    }
    return content;
}

bool MotionRecordReader::itemFromJson(const QJsonObject &item, Item *out)
{
    const QJsonValue uuid = item.value(QStringLiteral("uuid"));
    const QJsonValue records = item.value(QStringLiteral("records"));
    if (!uuid.isString() || !records.isArray())
        return false;
    out->uuidText = uuid.toString();
    out->meshObjects = item.value(QStringLiteral("meshobject"));
    out->records.clear();

    static const char *const keys[] = {"time", "x", "y", "z", "p", "t", "r"};
    const QJsonArray array = records.toArray();
    out->records.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject record = element.toObject();
        Record values{};
        bool complete = true;
        for (size_t i = 0; i < values.size() && complete; ++i) {
            const QJsonValue value = record.value(QLatin1String(keys[i]));
            complete = value.isDouble();
            values[i] = readInt(value);
        }
        if (complete)
            out->records.append(values);
    }
    return true;
}

qint32 MotionRecordReader::readInt(const QJsonValue &value)
{
    return value.isDouble() ? readInt(value.toDouble()) : 0;
}

qint32 MotionRecordReader::readInt(double number)
{
    if (!std::isfinite(number) || std::trunc(number) != number || number < double(Int32Min) ||
        number > double(Int32Max))
        return 0;
    return qint32(number);
}
