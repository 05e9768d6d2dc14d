#pragma once

#include "core/utils.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

class Cue;
class QObject;

// What a time-cue store and a timeline store have in common: a named list
// of cues with a load state, and the operations both containers run on it.
// The containers own their store records and emit the signals; these
// operations only emit the cues' own commands.
// Thread: the thread of the show document; no lock.
struct CueStore
{
    virtual ~CueStore() = default;

    QString name;
    QUuid uuid;
    Utils::StoreState state = Utils::StoreReleased;
    // The state goes out with the next status delta.
    bool stateChanged = false;
    // The cues without a parent cue, in list order; the owner list of every
    // cue of the store. Changed only by the cues themselves (built with it
    // as their owner list, moved) and by takeCue; a cue's parent is always
    // a cue of the same owner list, so every cue built with this list is a
    // cue of the store at some depth until takeCue lets it go.
    QList<Cue *> cues;

    // Every cue of the store at any depth, each top cue followed by its tree.
    QList<Cue *> tree() const;
    // Cue::toJson of every cue of the store in tree order.
    QJsonArray cuesToJson() const;
    // The cue with that uuid at any depth, or null; a hash lookup in the
    // store's index.
    Cue *findCue(const QUuid &uuid) const { return m_index.value(uuid, nullptr); }
    // findCue as a function, for the link and parent lookups of Cue's
    // commands and show-file passes.
    std::function<Cue *(const QUuid &)> lookup() const;
    // A cue just built with this store's list as its owner list (which put
    // it there) joins the index; null is ignored. The containers call it
    // right after building a cue, before anything looks it up; a uuid that
    // the index already holds keeps its first cue (the containers refuse
    // such a cue before building it).
    void indexCue(Cue *cue);
    // The number of cues at any depth.
    int indexedCount() const { return m_index.size(); }
    // Sets the store's state, calls stateChanged when it changed, then sets
    // every cue at any depth to loaded or released.
    void setLoaded(bool loaded, const std::function<void()> &stateChanged);
    // Sorts the top cues by time and moves each to its index (one "-move"
    // echo per cue).
    void sortByTime();
    // Readies a cue for removal: its children return to the store's list
    // and it leaves its parent (each move echoed), and a link to it from any
    // cue of the store is cleared (echoed).
    void detachCue(Cue *cue);
    // Takes a cue out of the store after detachCue: removed() is called
    // while the cue is still listed, then the cue leaves the list, stops
    // talking to container and is deleted by the event loop, after its
    // holders have seen the removal.
    void takeCue(Cue *cue, QObject *container, const std::function<void()> &removed);
    // {"uuid", "state", cuesKey} of the store for a status transfer (full),
    // or the changes since the last delta; {} when there are none.
    QJsonObject statusJson(bool full, const QString &cuesKey);
    // Applies the cue statuses of an element of a status array.
    void applyCueStatus(const QJsonObject &json, const QString &cuesKey);

    // The name after the last store's (null for none): "List n+1", "New
    // List" or "List 1".
    static QString nextStoreName(const CueStore *last);
    // Deletes a removed store record once the events already queued on
    // context's thread (the holders' reactions to its removal) have run, or
    // with context when that is destroyed first.
    static void deleteLater(QObject *context, CueStore *store);

private:
    // Every cue of the store at any depth by uuid: filled by indexCue,
    // emptied by takeCue. A move between parent and store list keeps a cue
    // in its store and so in the index.
    QHash<QUuid, Cue *> m_index;
};
