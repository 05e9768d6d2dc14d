/*
 * Works on one store's cues. The list holds the top cues alone, so work that must reach every
 * depth flattens it through tree(), while a lookup by uuid goes to the hash index. List and index
 * have to agree: indexCue enters a cue once it is built, and takeCue removes it from both. Status
 * travels as JSON that statusJson writes and applyCueStatus reads back, matching cues by uuid.
 */
#include "cues/cuestore.h"

#include "cues/cue.h"

#include <QJsonArray>
#include <QObject>

#include <memory>

QList<Cue *> CueStore::tree() const
{
    QList<Cue *> all;
    all.reserve(cues.size());
    for (Cue *cue : cues)
        Cue::collectTree(all, cue);
    return all;
}

QJsonArray CueStore::cuesToJson() const
{
    // A top cue's index is its place in the list, known here: asking each
    // cue for it would search the list once per cue.
    QJsonArray json;
    QList<Cue *> subtree;
    for (int i = 0; i < cues.size(); ++i) {
        Cue *top = cues.at(i);
        subtree.clear();
        Cue::collectTree(subtree, top);
        // With top cues A (child A1) and B the array is A.toJson(0), A1.toJson(), B.toJson(1):
        // only a top cue is given its index.
        for (const Cue *cue : qAsConst(subtree))
            json.append(cue == top ? cue->toJson(i) : cue->toJson());
    }
    return json;
}

std::function<Cue *(const QUuid &)> CueStore::lookup() const
{
    return [this](const QUuid &uuid) { return findCue(uuid); };
}

void CueStore::indexCue(Cue *cue)
{
    if (cue && !m_index.contains(cue->uuid()))
        m_index.insert(cue->uuid(), cue);
}

void CueStore::setLoaded(bool loaded, const std::function<void()> &stateChanged)
{
    const Utils::StoreState wanted = loaded ? Utils::StoreLoaded : Utils::StoreReleased;
    if (state != wanted) {
        state = wanted;
        stateChanged();
    }
    // The store's own state is already set here, so whatever reacts to a cue's change reads the
    // new store state.
    for (Cue *cue : tree()) {
        if (loaded)
            cue->setLoaded();
        else
            cue->setReleased();
    }
}

void CueStore::sortByTime()
{
    Cue::sortByTime(cues, false);
    // move() changes the store's list, so the loop walks a copy that keeps the sorted order.
    const QList<Cue *> sorted = cues;
    for (int i = 0; i < sorted.size(); ++i)
        sorted.at(i)->move(nullptr, i, false);
}

void CueStore::detachCue(Cue *cue)
{
    // Each move takes the first child away, so childAt(0) yields the next one until none is left.
    while (Cue *child = cue->childAt(0))
        child->move(nullptr, -1, false);
    if (cue->parentCue())
        cue->move(nullptr, -1, false);
    for (Cue *other : tree()) {
        if (other != cue && other->link() == cue)
            other->setLoop(nullptr, 0, false);
    }
}

void CueStore::takeCue(Cue *cue, QObject *container, const std::function<void()> &removed)
{
    detachCue(cue);
    removed();
    cues.removeAll(cue);
    const auto indexed = m_index.find(cue->uuid());
    // The entry goes only if it points to this cue; another cue indexed first under the same uuid
    // keeps its place.
    if (indexed != m_index.end() && indexed.value() == cue)
        m_index.erase(indexed);
    cue->disconnect(container);
    cue->deleteLater();
}

QJsonObject CueStore::statusJson(bool full, const QString &cuesKey)
{
    QJsonObject json;
    QJsonArray cueStates;
    for (Cue *cue : tree()) {
        const QJsonObject status = cue->statusJson(full);
        if (!status.isEmpty())
            cueStates.append(status);
    }
    if (!cueStates.isEmpty())
        json.insert(cuesKey, cueStates);
    // A full transfer leaves the flag set, so the next delta still carries the state.
    if (full || stateChanged) {
        json.insert(QStringLiteral("state"), Utils::storeStateName(state));
        if (!full)
            stateChanged = false;
    }
    // The uuid comes last because an object without changes must stay empty.
    if (!json.isEmpty())
        json.insert(QStringLiteral("uuid"), Utils::uuidToText(uuid));
    return json;
}

void CueStore::applyCueStatus(const QJsonObject &json, const QString &cuesKey)
{
    const QJsonArray cueStates = json.value(cuesKey).toArray();
    for (const QJsonValue &element : cueStates) {
        const QJsonObject status = element.toObject();
        const QJsonValue uuid = status.value(QStringLiteral("uuid"));
        if (!uuid.isString())
            continue;
        if (Cue *cue = findCue(Utils::textToUuid(uuid)))
            cue->statusFromJson(status);
    }
}

QString CueStore::nextStoreName(const CueStore *last)
{
    // The flag tells a last store with an empty name from no store at all.
    return Cue::nextName(last ? last->name : QString(), last != nullptr, QStringLiteral("List "),
                         QStringLiteral("New List"), QStringLiteral("List 1"));
}

void CueStore::deleteLater(QObject *context, CueStore *store)
{
    // The queued call owns the record: when it runs it lets the record go,
    // and when it is dropped unrun (context destroyed first) the record goes
    // with it.
    std::shared_ptr<CueStore> owned(store);
    QMetaObject::invokeMethod(
        context, [owned]() mutable { owned.reset(); }, Qt::QueuedConnection);
}
