/*
 * Keeps the stores of time cues and carries out edits on them, both for local callers and for
 * commands from the other side. An edit called with remote set emits clientRemoteCommand and
 * changes nothing; otherwise it is applied here, signalled to listeners and, in most cases, echoed
 * through serverRemoteCommand. processCommand finds the store or cue a command names and calls the
 * same edits with remote false. Stores and cues read from JSON pass through addStore and
 * insertCue, as new ones do, so they are announced in the same way.
 */
#include "cues/timecue.h"

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/target.h"
#include "motion/items.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>

namespace {
const QString kTimeCueStoreUuid = QStringLiteral("store-uuid");
const QString kTimeCueUuid = QStringLiteral("uuid");
const QString kTimeCueCues = QStringLiteral("cues");
} // namespace

TimeCue::TimeCue(Items *items, ShowSettings *showSettings, QObject *parent)
    : QObject(parent), m_showSettings(showSettings), m_items(items)
{
    // Whoever emits storeStatusUpdate thereby marks the store as changed, so load, release and a
    // received status need not set the flag themselves.
    connect(this, &TimeCue::storeStatusUpdate, this, [](TimeCueStore *store) {
        if (store)
            store->stateChanged = true;
    });
    // Targets hold plain pointers to devices, constructs and IO devices, so they must be cleared
    // when such an object is removed, or they would dangle.
    Cue::watchItemRemovals(items, this, [this](QObject *object) { clearTargetsOn(object); });
}

// Null for a null store and for an index outside the list.
Cue *TimeCue::cueAt(const TimeCueStore *store, int index) const
{
    return store ? store->cues.value(index, nullptr) : nullptr;
}

Cue *TimeCue::findCueInStore(const TimeCueStore *store, const QUuid &uuid) const
{
    return store ? store->findCue(uuid) : nullptr;
}

void TimeCue::addNewStore(bool remote)
{
    const QString name = m_stores.nextStoreName();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timecue-add-store"), {{QStringLiteral("name"), name}});
        return;
    }
    auto *store = new TimeCueStore;
    store->name = name;
    store->uuid = QUuid::createUuid();
    store->stateChanged = true;
    addStore(store);
}

// Shared by new stores and those read from JSON. The store is appended before the signals go out,
// so a listener can already find it, and the echo carries the whole store with its cues.
void TimeCue::addStore(TimeCueStore *store)
{
    if (!store)
        return;
    m_stores.append(store);
    emit storeCreated(store);
    emit serverRemoteCommand(QStringLiteral("timecue-new-store"), storeToJson(store));
}

void TimeCue::removeStore(TimeCueStore *store, bool remote)
{
    if (!store)
        return;
    // Built before anything is removed, because the same data serves the request and the echo sent
    // at the end.
    const QJsonObject data{{kTimeCueUuid, Utils::uuidToText(store->uuid)}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timecue-remove-store"), data);
        return;
    }
    // Cues go one at a time through removeCue, so each gets its own signal and echo before the
    // store's. The loop ends only because removeCue takes the cue out of the list.
    while (!store->cues.isEmpty())
        removeCue(store, store->cues.last(), false);
    emit storeRemoved(store->uuid);
    m_stores.remove(store);
    emit serverRemoteCommand(QStringLiteral("timecue-remove-store"), data);
    // Comes last, since the signals and the removal from m_stores above still use the store.
    CueStore::deleteLater(this, store);
}

void TimeCue::setStoreName(TimeCueStore *store, const QString &name, bool remote)
{
    if (!store)
        return;
    const QJsonObject data{{kTimeCueStoreUuid, Utils::uuidToText(store->uuid)},
                           {QStringLiteral("name"), name}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timecue-set-name-store"), data);
        return;
    }
    store->name = name;
    emit storeModified(store);
    emit serverRemoteCommand(QStringLiteral("timecue-set-name-store"), data);
}

void TimeCue::loadStore(TimeCueStore *store, bool remote)
{
    if (!store)
        return;
    const QJsonObject data{{kTimeCueUuid, Utils::uuidToText(store->uuid)}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timecue-load-store"), data);
        return;
    }
    // The store reports through the callback, so a change of its load state takes the
    // storeStatusUpdate path, which also sets stateChanged.
    store->setLoaded(true, [this, store] { emit storeStatusUpdate(store); });
    emit serverRemoteCommand(QStringLiteral("timecue-load-store"), data);
}

void TimeCue::releaseStore(TimeCueStore *store, bool remote)
{
    if (!store)
        return;
    const QJsonObject data{{kTimeCueUuid, Utils::uuidToText(store->uuid)}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timecue-release-store"), data);
        return;
    }
    store->setLoaded(false, [this, store] { emit storeStatusUpdate(store); });
    emit serverRemoteCommand(QStringLiteral("timecue-release-store"), data);
}

// Sends no echo of its own: the moves made by the sort go out through the cues' own
// serverRemoteCommand signals, connected in insertCue.
void TimeCue::sortStore(TimeCueStore *store, bool remote)
{
    if (!store)
        return;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timecue-sort-store"),
                                 {{kTimeCueStoreUuid, Utils::uuidToText(store->uuid)}});
        return;
    }
    store->sortByTime();
}

// Returns null when the request is only sent, since the cue does not exist yet; a caller must not
// expect a cue from a remote call. The name is worked out from the last cue in the store, if there
// is one.
Cue *TimeCue::addCue(TimeCueStore *store, bool remote)
{
    if (!store)
        return nullptr;
    const QString name =
        Cue::nextName(store->cues.isEmpty() ? QString() : store->cues.last()->name(), !store->cues.isEmpty(),
                      QStringLiteral("Cue "), QStringLiteral("New Cue"), QStringLiteral("Cue 1"));
    if (remote) {
        emit clientRemoteCommand(
            QStringLiteral("timecue-add"),
            {{QStringLiteral("name"), name}, {kTimeCueStoreUuid, Utils::uuidToText(store->uuid)}});
        return nullptr;
    }
    auto *cue = new Cue(this, name, Cue::TimeCueKind, &store->cues, m_items ? m_items->devices() : nullptr,
                        m_showSettings, QString());
    store->indexCue(cue);
    return insertCue(store, cue);
}

// Announces a cue that the caller has already built on the store's list and indexed; it does
// neither itself. A null cue is ignored, which lets storeFromJson pass on the result of createCue
// unchecked.
Cue *TimeCue::insertCue(TimeCueStore *store, Cue *cue)
{
    if (!cue || !store)
        return nullptr;
    emit cueCreated(cue);
    emit cueCreatedinStore(cue, store);
    QJsonObject json = cue->toJson();
    json.insert(kTimeCueStoreUuid, Utils::uuidToText(store->uuid));
    emit serverRemoteCommand(QStringLiteral("timecue-new"), json);
    // Straight to the container's own signals: the same as a relay through
    // receiveCommandForClient / receiveCommandForServer, one call shorter
    // (a sort echoes one move per cue).
    connect(cue, &Cue::clientRemoteCommand, this, &TimeCue::clientRemoteCommand);
    // Connected only after "timecue-new" has gone out, so later commands from the cue follow the
    // one that introduces it.
    connect(cue, &Cue::serverRemoteCommand, this, &TimeCue::serverRemoteCommand);
    return cue;
}

void TimeCue::removeCue(TimeCueStore *store, Cue *cue, bool remote)
{
    if (!store || !cue)
        return;
    // Taken while the cue is still in the store, because the echo below is sent after takeCue and
    // must not read the cue again.
    const QJsonObject data{{kTimeCueStoreUuid, Utils::uuidToText(store->uuid)},
                           {kTimeCueUuid, cue->uuidText()}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("timecue-remove"), data);
        return;
    }
    store->takeCue(cue, this, [this, cue] { emit cueRemoved(cue->uuid()); });
    emit serverRemoteCommand(QStringLiteral("timecue-remove"), data);
}

Cue *TimeCue::copyCue(TimeCueStore *store, Cue *cue, bool remote)
{
    if (!store || !cue)
        return nullptr;
    if (remote) {
        emit clientRemoteCommand(
            QStringLiteral("timecue-copy"),
            {{kTimeCueStoreUuid, Utils::uuidToText(store->uuid)}, {kTimeCueUuid, cue->uuidText()}});
        return nullptr;
    }
    auto *copy = new Cue(this, QStringLiteral("Copy of ") + cue->name(), Cue::TimeCueKind, &store->cues,
                         m_items ? m_items->devices() : nullptr, m_showSettings, QString());
    store->indexCue(copy);
    // Has to come before the move and the targets: it connects the cue's signals, so what those
    // steps emit is passed on. The command sent here describes the copy before it has either.
    insertCue(store, copy);
    if (cue->parentCue())
        copy->move(cue->parentCue(), -1, false);
    for (const Target *target : cue->targets())
        copy->copyTargetFrom(target);
    return copy;
}

// Removes from the end with remote false, so each store is signalled and echoed like a single
// removal.
void TimeCue::clear()
{
    while (!m_stores.isEmpty())
        removeStore(m_stores.last(), false);
}

void TimeCue::clearDeviceTargets()
{
    m_stores.forEveryCue([](Cue *cue) { cue->clearDeviceTargets(); });
}

void TimeCue::clearConstructTargets()
{
    m_stores.forEveryCue([](Cue *cue) { cue->clearConstructTargets(); });
}

void TimeCue::clearIoTargets()
{
    m_stores.forEveryCue([](Cue *cue) { cue->clearIoTargets(); });
}

void TimeCue::clearTargetsOn(QObject *object)
{
    m_stores.forEveryCue([object](Cue *cue) { cue->clearTargetsOn(object); });
}

// A uuid that is missing or reads as null skips the duplicate test, so such a cue is still
// created. The store must not be null.
Cue *TimeCue::createCue(TimeCueStore *store, const QJsonObject &json)
{
    const QUuid uuid = Utils::textToUuid(json.value(kTimeCueUuid));
    if (!uuid.isNull() && findCue(uuid)) {
        qCWarning(lcCues) << "@TimeCue a cue whose uuid is already used was not created";
        return nullptr;
    }
    Cue *cue = Cue::fromJson(json, Cue::TimeCueKind, m_items, &store->cues, m_showSettings, this);
    store->indexCue(cue);
    return cue;
}

// Routes by the keys in the data. "store-uuid" selects a store; "uuid" then names a cue in it.
// Without "store-uuid", "uuid" is tried first as a store and then as a cue in some store. So
// "timecue-load-store" with just a "uuid" ends at the store, while "timecue-remove" with both keys
// goes past the first block and removes the cue.
void TimeCue::processCommand(const QString &command, const QJsonObject &data)
{
    if (command.section(QLatin1Char('-'), 0, 0) != QLatin1String("timecue"))
        return;
    if (command == QLatin1String("timecue-add-store")) {
        addNewStore(false);
        return;
    }
    if (command == QLatin1String("timecue-new-store")) {
        if (TimeCueStore *store = storeFromJson(data))
            addStore(store);
        return;
    }

    TimeCueStore *store = nullptr;
    const QJsonValue storeUuid = data.value(kTimeCueStoreUuid);
    if (storeUuid.isString()) {
        store = findStore(Utils::textToUuid(storeUuid));
        // An unknown store drops the whole command, even if its "uuid" would match a cue
        // elsewhere.
        if (!store)
            return;
        if (command == QLatin1String("timecue-add")) {
            addCue(store, false);
        } else if (command == QLatin1String("timecue-new")) {
            if (Cue *cue = createCue(store, data)) {
                // Links are read before insertCue, because that is where the cue's JSON is taken
                // for the echo.
                Cue::linksFromJson(data, store->lookup());
                insertCue(store, cue);
            }
        } else if (command == QLatin1String("timecue-sort-store")) {
            sortStore(store, false);
        } else if (command == QLatin1String("timecue-set-name-store")) {
            const QJsonValue name = data.value(QStringLiteral("name"));
            if (name.isString())
                setStoreName(store, name.toString(), false);
        }
    }

    const QJsonValue uuidValue = data.value(kTimeCueUuid);
    if (!uuidValue.isString())
        return;
    const QUuid uuid = Utils::textToUuid(uuidValue);
    if (!store) {
        if (TimeCueStore *named = findStore(uuid)) {
            if (command == QLatin1String("timecue-remove-store"))
                removeStore(named, false);
            else if (command == QLatin1String("timecue-load-store"))
                loadStore(named, false);
            else if (command == QLatin1String("timecue-release-store"))
                releaseStore(named, false);
            // A uuid that names a store ends the search, whatever the command was.
            return;
        }
        store = findStoreOfCue(uuid);
        if (!store)
            return;
    }
    Cue *cue = store->findCue(uuid);
    if (!cue)
        return;
    if (command == QLatin1String("timecue-remove")) {
        removeCue(store, cue, false);
    } else if (command == QLatin1String("timecue-copy")) {
        // A copy needs the store named explicitly; without "store-uuid" the command does nothing.
        if (storeUuid.isString())
            copyCue(store, cue, false);
    } else {
        // Commands not handled at this level belong to the cue, which gets the store's lookup for
        // finding other cues and the items for finding objects.
        cue->processCommand(command, data, store->lookup(), m_items);
    }
}

QJsonObject TimeCue::toJson() const
{
    return m_stores.toJson([this](const TimeCueStore *store) { return storeToJson(store); });
}

// The form used both in the saved stores and in "timecue-new-store"; storeFromJson reads it back,
// so the keys of the two must match.
QJsonObject TimeCue::storeToJson(const TimeCueStore *store) const
{
    return QJsonObject{{QStringLiteral("name"), store->name},
                       {kTimeCueUuid, Utils::uuidToText(store->uuid)},
                       {kTimeCueCues, store->cuesToJson()}};
}

// Adds to the stores already present and does not clear them first. An entry that storeFromJson
// rejects is skipped and the rest are still read.
void TimeCue::fromJson(const QJsonObject &json)
{
    const QJsonArray stores = json.value(QStringLiteral("stores")).toArray();
    for (const QJsonValue &element : stores) {
        if (TimeCueStore *store = storeFromJson(element.toObject()))
            addStore(store);
    }
}

// Builds a store with its cues but does not put it in m_stores; the caller must pass the result to
// addStore. Null when the name, uuid or cue array is missing or mistyped, or when the uuid is null
// or taken.
TimeCue::TimeCueStore *TimeCue::storeFromJson(const QJsonObject &json)
{
    const QJsonValue name = json.value(QStringLiteral("name"));
    const QJsonValue uuid = json.value(kTimeCueUuid);
    if (!name.isString() || !uuid.isString() || !json.value(kTimeCueCues).isArray())
        return nullptr;
    const QUuid storeUuid = Utils::textToUuid(uuid);
    if (storeUuid.isNull() || findStore(storeUuid)) {
        qCWarning(lcCues) << "@TimeCue a store whose uuid does not read or is already used was not created";
        return nullptr;
    }
    auto *store = new TimeCueStore;
    store->name = name.toString();
    store->uuid = storeUuid;
    store->stateChanged = true;
    const QJsonArray cues = json.value(kTimeCueCues).toArray();
    for (const QJsonValue &element : cues) {
        const QJsonObject cueJson = element.toObject();
        const QUuid cueUuid = Utils::textToUuid(cueJson.value(kTimeCueUuid));
        // The new store is not in m_stores yet, so two cues with the same uuid inside it are
        // caught by asking the store itself. The first one is kept.
        if (!cueUuid.isNull() && store->findCue(cueUuid)) {
            qCWarning(lcCues) << "@TimeCue a cue whose uuid is already used was not created";
            continue;
        }
        insertCue(store, createCue(store, cueJson));
    }
    const auto lookup = store->lookup();
    // A second pass, because a cue may link to one later in the array: if the first entry refers
    // to the third, the third exists only once the loop above has finished.
    for (const QJsonValue &element : cues)
        Cue::linksFromJson(element.toObject(), lookup);
    return store;
}

QJsonObject TimeCue::statusJson(bool full)
{
    return m_stores.statusJson(full, kTimeCueCues);
}

// Uses the same signal as a local load or release, so a listener needs one connection for both.
void TimeCue::statusFromJson(const QJsonObject &status)
{
    m_stores.statusFromJson(status, kTimeCueCues,
                            [this](TimeCueStore *store) { emit storeStatusUpdate(store); });
}

void TimeCue::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(command, jsonObject);
}

void TimeCue::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}
