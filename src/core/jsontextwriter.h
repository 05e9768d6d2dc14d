#pragma once

#include <QByteArray>

class QJsonArray;
class QJsonObject;
class QString;

// Compact JSON text of a JSON object or array: byte for byte what
// QJsonDocument::toJson(QJsonDocument::Compact) gives for the same value on
// Qt 5.15 (keys in the object's own order; every number, integers too, as
// its double in the shortest form that reads back, fixed notation for whole
// numbers below 2^64; non-finite numbers as null; strings as UTF-8 with
// '"', '\\' and the control characters escaped, lone surrogates as \uXXXX).
//
// It reads the values where the object keeps them, so writing allocates only
// for the growth of the output (Qt's writer makes several copies per key,
// string and number).
//
// Never instantiated; every function is static, reentrant and callable from
// any thread on values that no other thread modifies meanwhile.
class JsonTextWriter
{
public:
    JsonTextWriter() = delete;

    // Append the text to out (which keeps what it held before).
    static void appendCompact(const QJsonObject &object, QByteArray &out);
    static void appendCompact(const QJsonArray &array, QByteArray &out);

    // The text with extra bytes of spare capacity behind it, so the caller
    // can append that many bytes without a reallocation.
    static QByteArray compact(const QJsonObject &object, int spare = 0);

    // One value's text, as it appears inside the compact text above: a
    // number (an integer through its double) or a string.
    static void appendNumber(double value, QByteArray &out);
    static void appendString(const QString &text, QByteArray &out);
};
