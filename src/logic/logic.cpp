/*
 * Turns target records into JSON and one-line text and back, and fills editors' choice lists with
 * them. The list builders pair a label with the text form of a target, so a chosen entry can later
 * be read back through targetIdFromText. Reading is lenient: each key is taken on its own, and a
 * missing or mistyped one leaves that field at its default. The number conversion used for the
 * target index also serves other logic classes.
 */
#include "logic/logic.h"

#include "core/utils.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/timecue.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/items.h"
#include "platform/logcategories.h"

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
    // A fraction leaves the default index: 2.5 truncates to 2, which differs from 2.5, so the
    // index stays 0, while 2.0 is accepted as 2.
    const QJsonValue index = json.value(QStringLiteral("index"));
    int whole = 0;
    if (index.isDouble() && numberToInt(index.toDouble(), &whole, "Logic: target index") &&
        double(whole) == index.toDouble())
        target.index = whole;
    return target;
}

QString Logic::targetIdToText(const TargetId &target)
{
    // QJsonObject keeps its keys sorted, so equal targets give identical text and the texts can be
    // compared directly.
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

QJsonObject Logic::commandData(const QUuid &ownerUuid, const QString &key, const QJsonValue &value)
{
    QJsonObject data;
    data.insert(QStringLiteral("uuid"), Utils::uuidToText(ownerUuid));
    // With an empty key the object carries the uuid alone, which suits commands that need no
    // value.
    if (!key.isEmpty())
        data.insert(key, value);
    return data;
}

bool Logic::numberToInt(double number, int *value, const char *prefix)
{
    // The range is tested on the truncated number, so 2147483647.9 passes as 2147483647. NaN
    // compares false with both bounds and needs the finite test; converting it or an out-of-range
    // double to int would be undefined.
    const double truncated = std::trunc(number);
    if (!std::isfinite(number) || truncated < double(std::numeric_limits<int>::min()) ||
        truncated > double(std::numeric_limits<int>::max())) {
        qCWarning(lcLogic) << prefix << number << "is outside the int32 range, refused";
        return false;
    }
    *value = int(truncated);
    return true;
}

void Logic::appendCellOptions(Items *items, bool writableOnly, Options *options)
{
    if (!items)
        return;
    for (IO *io : *items->ios()) {
        if (!io)
            continue;
        for (const QUuid &block : io->getDatablocks()) {
            if (writableOnly && !io->isDatablockWritable(block))
                continue;
            for (const QUuid &cell : io->getCells(block))
                options->append({io->getCellInformation(1, block, cell).toString(),
                                 targetIdToText({io->getUuid(), -1, cell, 0})});
        }
    }
}

void Logic::appendPlaybackOptions(Options *options) const
{
    if (!pbHolder)
        return;
    // A playback has no uuid here: its number travels in the index field, and both uuids stay
    // null.
    for (const Playback *playback : pbHolder->playbacks()) {
        if (playback)
            options->append({QStringLiteral("Playback #%1").arg(playback->id()),
                             targetIdToText({QUuid(), -1, QUuid(), playback->id()})});
    }
}

void Logic::appendStoreOptions(Options *options) const
{
    if (!timeCue)
        return;
    for (const TimeCue::TimeCueStore *store : timeCue->stores()) {
        if (store)
            options->append({store->name, targetIdToText({store->uuid, -1, QUuid(), 0})});
    }
}
