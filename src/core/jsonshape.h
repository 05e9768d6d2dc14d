#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The keys of a JSON object that is built again and again with the same
// keys, such as a part's form in the show file. Qt 5.15 allocates several
// times for every key it inserts into an object, and again for every text.
// An object started from a shape holds every key already, each with an
// empty text: a number, truth value, object or array then takes the place
// of that text without an allocation, and setText writes a text only when
// it is not empty (an empty one is there already).
//
// The object is the same as one built key by key (the same keys, values and
// text) provided the builder writes every key of the shape, a text only
// once: a key it leaves out keeps its empty text, and an empty text written
// after another one leaves the other. Keys of no shape may be inserted as
// usual.
//
// Threads: a shape is built once (typically a function-local static) and
// only read afterwards; any thread may start objects from it.
class JsonShape final
{
public:
    explicit JsonShape(const QStringList &keys);

    // A new object with every key of the shape, each holding an empty text.
    QJsonObject object() const { return m_object; }

    // Writes text under key, a key of the object's shape, unless it is empty.
    static void setText(QJsonObject &object, const QString &key, const QString &text);
    static void setText(QJsonObject &object, QLatin1String key, const QString &text);

private:
    QJsonObject m_object;
};
