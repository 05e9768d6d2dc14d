#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVector>

#include <array>

// Reads a recorded motion file (".kxplay") into what the player builds its
// items from: the duration when it is a number, and every item with a
// string "uuid" and an array "records", each with the records that hold all
// seven numbers, in file order. Numbers read as 32-bit whole numbers
// (anything else as 0); where a key repeats, its last value counts.
//
// fromText gives exactly what fromJson gives for
// QJsonDocument::fromJson(text).object() (a text that is no JSON document
// with an object root reads as an empty root), without building a document:
// RapidJSON's reader streams through a copy of the text, straight into the
// items' records. Texts it refuses, texts nested deeper than MaxDepth and
// numbers Qt's conversion refuses are read through Qt's document instead, so
// Qt's parser has the last word on what is JSON.
//
// Thread: any; the functions share no state.
class MotionRecordReader final
{
public:
    // time, x, y, z, p, t, r: ms; mm; cdeg.
    using Record = std::array<qint32, 7>;

    struct Item
    {
        // The item's "uuid": Base64 text of the uuid's 16 bytes.
        QString uuidText;
        // The item's "meshobject" value (undefined when it has none).
        QJsonValue meshObjects;
        // The complete records, in file order.
        QVector<Record> records;
    };

    struct Content
    {
        bool hasDuration = false;
        qint32 duration = 0;
        // The sound items, in file order (an item whose uuid repeats an
        // earlier one is listed again).
        QVector<Item> items;
    };

    // streamed tells whether the text was read in the streaming pass
    // (false: it was left to Qt's parser).
    static Content fromText(const QByteArray &text, bool *streamed = nullptr);
    static Content fromJson(const QJsonObject &root);
    // One element of "motionitems"; false when "uuid" is not a string or
    // "records" not an array.
    static bool itemFromJson(const QJsonObject &item, Item *out);

    // A JSON number as a 32-bit whole number: anything else (fractions,
    // values outside the 32-bit range, other types) reads as 0.
    static qint32 readInt(const QJsonValue &value);
    static qint32 readInt(double number);

    // Nesting depth up to which fromText reads a text itself; deeper texts
    // are read through a document (recorded motion files nest five deep,
    // plus their mesh objects).
    static constexpr int MaxDepth = 128;
};
