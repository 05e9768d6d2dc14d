/*
 * Keeps the stores of timed points and turns commands with JSON data into changes on them. A
 * command enters through processCommand, which finds the store or point by uuid and calls the same
 * mutators that local callers use, with the remote flag clear. Points are built by addCue or, from
 * JSON, by createCue, and both paths end in insertCue, which announces the point, connects its
 * command signals and puts it at its place by time. Show loading runs through storeFromJson and
 * then addStore; until addStore has listed a record, lookups through m_stores do not find it.
 */
#include "cues/timeline.h"

#include "core/utils.h"
#include "cues/cue.h"
#include "motion/axis.h"
#include "motion/items.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace {
// In the load, release and remove commands for a store, "uuid" names the store itself. Commands on
// a point put the point under "uuid" and may add its store under "store-uuid". processCommand
// tells the forms apart by whether "store-uuid" is present.
const QString kTimeLineStoreUuid = QStringLiteral("store-uuid");
const QString kTimeLineUuid = QStringLiteral("uuid");
const QString kLines = QStringLiteral("lines");
const QString kId = QStringLiteral("id");
} // namespace

TimeLine::TimeLine(Items *items, ShowSettings *showSettings, QObject *parent)
    : QObject(parent), m_showSettings(showSettings), m_items(items)
{
    // Connected first, in the constructor, so the flag is already set when slots connected later
    // see the same signal. The null test covers a signal emitted without a store.
    connect(this, &TimeLine::storeStatusUpdate, this, [](TimeLineStore *store) {
        if (store)
            store->stateChanged = true;
    });
    // The removed item is passed to each point, which drops its own targets on it; the container
    // keeps no list of targets.
    Cue::watchItemRemovals(items, this, [this](QObject *object) {
        m_stores.forEveryCue([object](Cue *point) { point->clearTargetsOn(object); });
    });
}

Cue *TimeLine::findCueInStore(const TimeLineStore *store, const QUuid &uuid) const
{
    return store ? store->findCue(uuid) : nullptr;
}

TimeLine::StoreLine TimeLine::lineOf(const TimeLineStore *store) const
{
    return store ? store->line : StoreLine();
}

QJsonObject TimeLine::lineToJson(const StoreLine &line)
{
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(line.uuid)},
                       {QStringLiteral("axis"), Axis::typeToText(line.axis)},
                       {QStringLiteral("index"), line.index}};
}

TimeLine::StoreLine TimeLine::lineFromJson(const QJsonObject &json)
{
    // Starts from the defaults, so {"index": 3} alone gives a null uuid, axis -1 and index 3.
    StoreLine line;
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    if (uuid.isString())
        line.uuid = Utils::textToUuid(uuid);
    const QJsonValue axis = json.value(QStringLiteral("axis"));
    if (axis.isString())
        line.axis = Axis::typeFromText(axis.toString());
    const QJsonValue index = json.value(QStringLiteral("index"));
    if (index.isDouble())
        line.index = Utils::truncateToInt(index.toDouble());
    return line;
}

QString TimeLine::lineToText(const StoreLine &line)
{
    return QString::fromUtf8(QJsonDocument(lineToJson(line)).toJson(QJsonDocument::Compact));
}

void TimeLine::addNewStore(bool remote)
{
    // The name is worked out before the branch, so the remote command can carry it. processCommand
    // does not read it back: the applying side works out a name from its own stores.
    const QString name = m_stores.nextStoreName();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timeline-add-store"), {{QStringLiteral("name"), name}});
        return;
    }
    auto *store = new TimeLineStore;
    store->name = name;
    store->uuid = QUuid::createUuid();
    addStore(store);
}

void TimeLine::addStore(TimeLineStore *store)
{
    if (!store)
        return;
    // Listed before it is announced, so a storeCreated handler can already find the store by uuid.
    // The echo carries the whole store with its points, enough for a receiver to build it through
    // storeFromJson.
    m_stores.append(store);
    emit storeCreated(store);
    emit serverRemoteCommand(QStringLiteral("timeline-new-store"), storeToJson(store));
}

void TimeLine::removeStore(TimeLineStore *store, bool remote)
{
    if (!store)
        return;
    // Built before anything is taken apart, because the remote command and the final echo send the
    // same data.
    const QJsonObject data{{kTimeLineUuid, Utils::uuidToText(store->uuid)}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timeline-remove-store"), data);
        return;
    }
    // Each pass goes through removeCue, so every point gets its own cueRemoved and
    // "timeline-remove" echo before the store goes. The loop relies on takeCue taking the point
    // out of store->cues.
    while (!store->cues.isEmpty())
        removeCue(store, store->cues.last(), false);
    // Emitted while the store is still listed, so handlers can look it up by the uuid. The record
    // is freed later by the event loop, which keeps the pointer valid for the rest of this method.
    emit storeRemoved(store->uuid);
    m_stores.remove(store);
    emit serverRemoteCommand(QStringLiteral("timeline-remove-store"), data);
    CueStore::deleteLater(this, store);
}

void TimeLine::setStoreName(TimeLineStore *store, const QString &name, bool remote)
{
    if (!store)
        return;
    const QJsonObject data{{kTimeLineStoreUuid, Utils::uuidToText(store->uuid)},
                           {QStringLiteral("name"), name}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timeline-set-name-store"), data);
        return;
    }
    store->name = name;
    emit storeModified(store);
    emit serverRemoteCommand(QStringLiteral("timeline-set-name-store"), data);
}

void TimeLine::setStoreLine(TimeLineStore *store, const StoreLine &line, bool remote)
{
    if (!store)
        return;
    // The line travels as a nested object under "id", the key that processCommand and
    // storeFromJson read it from.
    const QJsonObject data{{kTimeLineStoreUuid, Utils::uuidToText(store->uuid)}, {kId, lineToJson(line)}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timeline-set-id-store"), data);
        return;
    }
    store->line = line;
    emit storeModified(store);
    emit serverRemoteCommand(QStringLiteral("timeline-set-id-store"), data);
}

void TimeLine::loadStore(TimeLineStore *store, bool remote)
{
    if (!store)
        return;
    const QJsonObject data{{kTimeLineUuid, Utils::uuidToText(store->uuid)}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timeline-load-store"), data);
        return;
    }
    // The status signal is handed to setLoaded as a callback and not emitted here. The
    // constructor's slot then marks the state as changed, and TimerEngine queues the cues of the
    // store again.
    store->setLoaded(true, [this, store] { emit storeStatusUpdate(store); });
    emit serverRemoteCommand(QStringLiteral("timeline-load-store"), data);
}

void TimeLine::releaseStore(TimeLineStore *store, bool remote)
{
    if (!store)
        return;
    const QJsonObject data{{kTimeLineUuid, Utils::uuidToText(store->uuid)}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timeline-release-store"), data);
        return;
    }
    store->setLoaded(false, [this, store] { emit storeStatusUpdate(store); });
    emit serverRemoteCommand(QStringLiteral("timeline-release-store"), data);
}

void TimeLine::sortStore(TimeLineStore *store, bool remote)
{
    if (!store)
        return;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timeline-sort-store"),
                                 {{kTimeLineStoreUuid, Utils::uuidToText(store->uuid)}});
        return;
    }
    // No sort command is echoed. The other side follows through the move commands of the points,
    // which reach serverRemoteCommand through the connections made in insertCue.
    store->sortByTime();
}

void TimeLine::sortAll(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timeline-sort-all"), QJsonObject());
        return;
    }
    for (TimeLineStore *store : m_stores.list())
        store->sortByTime();
}

Cue *TimeLine::addCue(TimeLineStore *store, bool remote)
{
    if (!store)
        return nullptr;
    // The name builds on the last point in list order, which in a sorted store is the latest in
    // time and not the one added last.
    const QString base = store->name;
    const QString name =
        Cue::nextName(store->cues.isEmpty() ? QString() : store->cues.last()->name(), !store->cues.isEmpty(),
                      base + QStringLiteral(" - Cue "), base + QStringLiteral(" - New Cue"),
                      base + QStringLiteral(" - Cue 1"));
    if (remote) {
        emit clientRemoteCommand(
            QStringLiteral("timeline-add"),
            {{QStringLiteral("name"), name}, {kTimeLineStoreUuid, Utils::uuidToText(store->uuid)}});
        return nullptr;
    }
    auto *point = new Cue(this, name, Cue::TimeLineKind, &store->cues, m_items ? m_items->devices() : nullptr,
                          m_showSettings, QString());
    // The constructor is given the list of the store but not the store, so the point has to be
    // entered in the index here. Without this, findCue would not see it when insertCue announces
    // it.
    store->indexCue(point);
    return insertCue(store, point, false);
}

// Expects a point that already stands in the store's list and index. A null point is accepted and
// ignored, so storeFromJson can pass on the result of createCue unchecked.
Cue *TimeLine::insertCue(TimeLineStore *store, Cue *point, bool remote)
{
    if (!point || !store)
        return nullptr;
    // Taken before the signals, so the echo describes the point as it was built, whatever a
    // cueCreated handler does to it.
    QJsonObject json = point->toJson();
    json.insert(kTimeLineStoreUuid, Utils::uuidToText(store->uuid));
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timeline-new"), json);
        return nullptr;
    }
    emit cueCreated(point);
    emit cueCreatedinStore(point, store);
    emit serverRemoteCommand(QStringLiteral("timeline-new"), json);
    // Straight to the container's own signals: the same as a relay through
    // receiveCommandForClient / receiveCommandForServer, one call shorter
    // (a sort echoes one move per cue).
    connect(point, &Cue::clientRemoteCommand, this, &TimeLine::clientRemoteCommand);
    // Connected after the "timeline-new" echo and before placeByTime: a receiver learns of the
    // point first, and the move that may follow still goes out.
    connect(point, &Cue::serverRemoteCommand, this, &TimeLine::serverRemoteCommand);
    placeByTime(store, point);
    return point;
}

void TimeLine::placeByTime(TimeLineStore *store, Cue *point)
{
    // When the other points are in order, the new one moves (one "-move"
    // echo, none when it already stands there) behind the last point of
    // its time or earlier, where a stable sort would put it, and no other
    // point moves; otherwise the whole store is sorted.
    QList<Cue *> &cues = store->cues;
    const int at = cues.indexOf(point);
    // A point that is not in the top list of the store has no index to move from, so the sort
    // takes over.
    if (at < 0) {
        store->sortByTime();
        return;
    }
    const qint64 time = point->timeMs();
    qint64 previous = std::numeric_limits<qint64>::min();
    int index = 0; // among the other points
    for (int i = 0; i < cues.size(); ++i) {
        if (i == at)
            continue;
        const qint64 other = cues.at(i)->timeMs();
        // Counting gives a position only while the others ascend. The first one that is earlier
        // than its predecessor ends the attempt and sorts the whole store.
        if (other < previous) {
            store->sortByTime();
            return;
        }
        previous = other;
        // Equal times count as before the new point. With others at 0, 1000, 1000 and 3000 and a
        // new point of 1000 at index 4, the count ends at 3 and the point moves there. A new point
        // of 5000 counts 4, its present index, and stays.
        if (other <= time)
            ++index;
    }
    if (index != at)
        point->move(nullptr, index, false);
}

void TimeLine::removeCue(TimeLineStore *store, Cue *point, bool remote)
{
    if (!store || !point)
        return;
    const QJsonObject data{{kTimeLineStoreUuid, Utils::uuidToText(store->uuid)},
                           {kTimeLineUuid, point->uuidText()}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timeline-remove"), data);
        return;
    }
    // takeCue is given the announcement as a callback, since the uuid has to be read from the
    // point itself. The echo uses data built earlier and no longer touches the point.
    store->takeCue(point, this, [this, point] { emit cueRemoved(point->uuid()); });
    emit serverRemoteCommand(QStringLiteral("timeline-remove"), data);
}

void TimeLine::clear()
{
    while (!m_stores.isEmpty())
        removeStore(m_stores.last(), false);
}

Cue *TimeLine::createCue(TimeLineStore *store, const QJsonObject &json)
{
    const QUuid uuid = Utils::textToUuid(json.value(kTimeLineUuid));
    // Both lookups are needed: while storeFromJson fills a store it is not listed yet, so only
    // store->findCue sees a uuid repeated within that store. A null uuid is not treated as a
    // duplicate.
    if (!uuid.isNull() && (findCue(uuid) || store->findCue(uuid))) {
        qCWarning(lcCues) << "@TimeLine a point whose uuid is already used was not created";
        return nullptr;
    }
    Cue *point = Cue::fromJson(json, Cue::TimeLineKind, m_items, &store->cues, m_showSettings, this);
    store->indexCue(point);
    return point;
}

void TimeLine::applyToPoint(TimeLineStore *store, Cue *point, const QString &command, const QJsonObject &data)
{
    // Handled here because the point leaves the store; the time comparison below must not run on
    // it.
    if (command == QLatin1String("timeline-remove")) {
        removeCue(store, point, false);
        return;
    }
    if (command == QLatin1String("timeline-copy"))
        return;
    // The time is compared around the call, so no command has to be known as one that changes it.
    // Going from 1000 to 4000 sorts the store; setting 1000 again does not.
    const qint64 before = point->timeMs();
    point->processCommand(command, data, store->lookup(), m_items);
    if (point->timeMs() != before)
        store->sortByTime();
}

void TimeLine::processCommand(const QString &command, const QJsonObject &data)
{
    if (command.section(QLatin1Char('-'), 0, 0) != QLatin1String("timeline"))
        return;
    if (command == QLatin1String("timeline-add-store")) {
        addNewStore(false);
        return;
    }
    if (command == QLatin1String("timeline-new-store")) {
        // A malformed object or a uuid already in use gives null, and the command then has no
        // effect.
        if (TimeLineStore *store = storeFromJson(data))
            addStore(store);
        return;
    }
    if (command == QLatin1String("timeline-sort-all")) {
        sortAll(false);
        return;
    }

    const QJsonValue uuidValue = data.value(kTimeLineUuid);
    const QUuid uuid = Utils::textToUuid(uuidValue);
    const QJsonValue storeUuid = data.value(kTimeLineStoreUuid);
    // Without "store-uuid" the "uuid" may name a store or a point. Stores are tried first, and a
    // match ends the command even when it is none of the three handled here.
    if (!storeUuid.isString()) {
        if (!uuidValue.isString())
            return;
        if (TimeLineStore *store = findStore(uuid)) {
            if (command == QLatin1String("timeline-remove-store"))
                removeStore(store, false);
            else if (command == QLatin1String("timeline-load-store"))
                loadStore(store, false);
            else if (command == QLatin1String("timeline-release-store"))
                releaseStore(store, false);
            return;
        }
        // A point-level command that names its point alone.
        if (TimeLineStore *store = findStoreOfCue(uuid))
            applyToPoint(store, store->findCue(uuid), command, data);
        return;
    }

    TimeLineStore *store = findStore(Utils::textToUuid(storeUuid));
    if (!store)
        return;
    if (command == QLatin1String("timeline-add")) {
        addCue(store, false);
    } else if (command == QLatin1String("timeline-new")) {
        if (Cue *point = createCue(store, data)) {
            // Links are resolved after the point is indexed and before it is announced, so
            // handlers of cueCreated see them set.
            Cue::linksFromJson(data, store->lookup());
            insertCue(store, point, false);
        }
    } else if (command == QLatin1String("timeline-sort-store")) {
        sortStore(store, false);
    } else if (command == QLatin1String("timeline-set-name-store")) {
        const QJsonValue name = data.value(QStringLiteral("name"));
        if (name.isString())
            setStoreName(store, name.toString(), false);
    } else if (command == QLatin1String("timeline-set-id-store")) {
        const QJsonValue id = data.value(kId);
        if (id.isObject())
            setStoreLine(store, lineFromJson(id.toObject()), false);
    }
    // Commands that match none of the store branches, such as "timeline-remove", reach their point
    // here. One without a point uuid, such as "timeline-add", ends at this test.
    if (!uuidValue.isString())
        return;
    if (Cue *point = store->findCue(uuid))
        applyToPoint(store, point, command, data);
}

QJsonObject TimeLine::toJson() const
{
    return m_stores.toJson([this](const TimeLineStore *store) { return storeToJson(store); });
}

QJsonObject TimeLine::storeToJson(const TimeLineStore *store) const
{
    return QJsonObject{{QStringLiteral("name"), store->name},
                       {kTimeLineUuid, Utils::uuidToText(store->uuid)},
                       {kId, lineToJson(store->line)},
                       {kLines, store->cuesToJson()}};
}

void TimeLine::fromJson(const QJsonObject &json)
{
    const QJsonArray stores = json.value(QStringLiteral("stores")).toArray();
    for (const QJsonValue &element : stores) {
        // Stores are added to those already present; call clear first for a fresh show. An element
        // that storeFromJson rejects is skipped and the rest still load.
        if (TimeLineStore *store = storeFromJson(element.toObject()))
            addStore(store);
    }
    sortAll(false);
}

TimeLine::TimeLineStore *TimeLine::storeFromJson(const QJsonObject &json)
{
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue uuid = json.value(kTimeLineUuid);
    // Name, uuid and the array of points are required, while "id" is optional and leaves the
    // default line when absent.
    if (!name.isString() || !uuid.isString() || !json.value(kLines).isArray())
        return nullptr;
    const QUuid storeUuid = Utils::textToUuid(uuid);
    if (storeUuid.isNull() || findStore(storeUuid)) {
        qCWarning(lcCues) << "@TimeLine a store whose uuid does not read or is already used was not created";
        return nullptr;
    }
    auto *store = new TimeLineStore;
    store->name = name.toString();
    store->uuid = storeUuid;
    const QJsonValue id = json.value(kId);
    if (id.isObject())
        store->line = lineFromJson(id.toObject());
    const QJsonArray lines = json.value(kLines).toArray();
    // The store is not listed yet, so a receiver running processCommand finds no store for these
    // "timeline-new" echoes and drops them. It gets the points with the "timeline-new-store" that
    // addStore sends.
    for (const QJsonValue &element : lines)
        insertCue(store, createCue(store, element.toObject()), false);
    // A second pass, because a point may link to one that stands later in the array and exists
    // only after the first loop.
    const auto lookup = store->lookup();
    for (const QJsonValue &element : lines)
        Cue::linksFromJson(element.toObject(), lookup);
    return store;
}

QJsonObject TimeLine::statusJson(bool full)
{
    return m_stores.statusJson(full, kLines);
}

void TimeLine::statusFromJson(const QJsonObject &status)
{
    // Each store reported through the callback emits storeStatusUpdate, which also marks it as
    // changed here.
    m_stores.statusFromJson(status, kLines, [this](TimeLineStore *store) { emit storeStatusUpdate(store); });
}

void TimeLine::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(command, jsonObject);
}

void TimeLine::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}
