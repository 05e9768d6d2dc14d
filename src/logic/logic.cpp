#include "logic/logic.h"

#include "core/utils.h"
#include "motion/axis.h"

#include <QDebug>
#include <QJsonDocument>

#include <cmath>
#include <limits>

Logic::Logic(Models models, QObject *parent)
    : QObject(parent), items(models.items), simpleCue(models.simpleCue), timeCue(models.timeCue),
      timerEngine(models.timerEngine), pbHolder(models.pbHolder)
{
}

QJsonObject Logic::targetIdToJson(const TargetId &target)
{
    QJsonObject json;
    json.insert(QStringLiteral("uuid"), Utils::uuidToText(target.uuid));
    json.insert(QStringLiteral("axis"), Axis::typeToText(target.axis));
    json.insert(QStringLiteral("sub-uuid"), Utils::uuidToText(target.subUuid));
    json.insert(QStringLiteral("index"), target.index);
    return json;
}

Logic::TargetId Logic::targetIdFromJson(const QJsonObject &json)
{
    TargetId target;
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    if (uuid.isString())
        target.uuid = Utils::textToUuid(uuid.toString());
    const QJsonValue axis = json.value(QStringLiteral("axis"));
    if (axis.isString())
        target.axis = Axis::typeFromText(axis.toString());
    const QJsonValue subUuid = json.value(QStringLiteral("sub-uuid"));
    if (subUuid.isString())
        target.subUuid = Utils::textToUuid(subUuid.toString());
    const QJsonValue index = json.value(QStringLiteral("index"));
    if (index.isDouble()) {
        const double value = index.toDouble();
        if (!std::isfinite(value) || value < double(std::numeric_limits<int>::min()) ||
            value > double(std::numeric_limits<int>::max()))
            qWarning() << "Logic: target index" << value << "is out of range, read as 0";
        else if (value == std::trunc(value))
            target.index = int(value);
    }
    return target;
}

QString Logic::targetIdToText(const TargetId &target)
{
    return QString::fromLatin1(QJsonDocument(targetIdToJson(target)).toJson(QJsonDocument::Compact));
}

Logic::TargetId Logic::targetIdFromText(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toLatin1(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return TargetId();
    return targetIdFromJson(document.object());
}
