/*
 * Fills one object up front; copies of it share its data until their first write, and a key listed
 * twice is stored once.
 */
#include "core/jsonshape.h"

JsonShape::JsonShape(const QStringList &keys)
{
    for (const QString &key : keys)
        m_object.insert(key, QString());
}

void JsonShape::setText(QJsonObject &object, const QString &key, const QString &text)
{
    if (!text.isEmpty())
        object.insert(key, text);
}

void JsonShape::setText(QJsonObject &object, QLatin1String key, const QString &text)
{
    if (!text.isEmpty())
        object.insert(key, text);
}
