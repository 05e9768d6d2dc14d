#pragma once

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/cuestore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

// The list of stores of a time-cue or timeline container, in creation
// order, with the lookups and the status transfer both containers share.
// Store is a CueStore record type; the list owns the records it holds (a
// record taken out is the caller's). Thread: the show document's; no lock.
template <typename Store> class CueStoreList final
{
public:
    CueStoreList() = default;
    ~CueStoreList() { qDeleteAll(m_stores); }
    CueStoreList(const CueStoreList &) = delete;
    CueStoreList &operator=(const CueStoreList &) = delete;

    const QList<Store *> &list() const { return m_stores; }
    int size() const { return m_stores.size(); }
    bool isEmpty() const { return m_stores.isEmpty(); }
    Store *last() const { return m_stores.isEmpty() ? nullptr : m_stores.last(); }
    void append(Store *store) { m_stores.append(store); }
    void remove(Store *store) { m_stores.removeAll(store); }

    Store *find(const QUuid &uuid) const
    {
        for (Store *store : m_stores) {
            if (store->uuid == uuid)
                return store;
        }
        return nullptr;
    }
    // The first store that holds a cue with that uuid at any depth.
    Store *storeOfCue(const QUuid &uuid) const
    {
        for (Store *store : m_stores) {
            if (store->findCue(uuid))
                return store;
        }
        return nullptr;
    }
    Cue *findCue(const QUuid &uuid) const
    {
        Store *store = storeOfCue(uuid);
        return store ? store->findCue(uuid) : nullptr;
    }
    int cueCount() const
    {
        int count = 0;
        for (const Store *store : m_stores)
            count += store->tree().size();
        return count;
    }
    template <typename Apply> void forEveryCue(Apply apply) const
    {
        for (Store *store : m_stores) {
            for (Cue *cue : store->tree())
                apply(cue);
        }
    }
    // The name of the next store after the last one's.
    QString nextStoreName() const { return CueStore::nextStoreName(last()); }

    // {"stores": [...]} of the stores' status objects, or {} when none has one.
    QJsonObject statusJson(bool full, const QString &cuesKey) const
    {
        QJsonArray stores;
        for (Store *store : m_stores) {
            const QJsonObject status = store->statusJson(full, cuesKey);
            if (!status.isEmpty())
                stores.append(status);
        }
        return stores.isEmpty() ? QJsonObject() : QJsonObject{{QStringLiteral("stores"), stores}};
    }
    // Applies {"stores": [...]}; stateChanged(store) follows each store
    // whose state it changed.
    template <typename StateChanged>
    void statusFromJson(const QJsonObject &status, const QString &cuesKey, StateChanged stateChanged)
    {
        const QJsonArray stores = status.value(QStringLiteral("stores")).toArray();
        for (const QJsonValue &element : stores) {
            const QJsonObject json = element.toObject();
            const QJsonValue uuid = json.value(QStringLiteral("uuid"));
            Store *store = uuid.isString() ? find(Utils::textToUuid(uuid)) : nullptr;
            if (!store)
                continue;
            // The state first: the show timer reads it when the cues change.
            const QJsonValue stateText = json.value(QStringLiteral("state"));
            const int state = stateText.isString() ? Utils::storeStateFromName(stateText.toString()) : -1;
            if (state >= 0 && state != store->state) {
                store->state = state;
                stateChanged(store);
            }
            store->applyCueStatus(json, cuesKey);
        }
    }
    // {"stores": [storeToJson(store), ...]}
    template <typename ToJson> QJsonObject toJson(ToJson storeToJson) const
    {
        QJsonArray stores;
        for (const Store *store : m_stores)
            stores.append(storeToJson(store));
        return QJsonObject{{QStringLiteral("stores"), stores}};
    }

private:
    QList<Store *> m_stores;
};
