#pragma once

#include <QSet>

// The settings a front end's user changed since the object's last client
// settings send. While any is pending, the coalesced send stays a client
// send whatever local (echoed) changes arrive meanwhile, and an echo does
// not overwrite an edited setting: its value goes out with the pending
// send. After the send, echoes apply normally again.
//
// Only a mirror notes edits; a back end's tracker stays empty, so it never
// holds a setting nor turns a send into a client send.
// Settings are named by Key: a setting index, or for objects with nested
// parts (datablocks, cells) a key naming the part and its field.
//
// Thread: the owning object's.
template <typename Key> class PendingEditsOf final
{
public:
    // A user edit of the setting key in a mirror.
    void note(const Key &key) { m_indices.insert(key); }
    // True when an echo must leave the setting key alone.
    bool holds(const Key &key) const { return m_indices.contains(key); }
    // True when the pending send must be a client send.
    bool any() const { return !m_indices.isEmpty(); }
    // The pending edits went out.
    void clear() { m_indices.clear(); }

private:
    QSet<Key> m_indices;
};

using PendingEdits = PendingEditsOf<int>;
