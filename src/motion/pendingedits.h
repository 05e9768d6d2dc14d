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
// Thread: the owning object's.
class PendingEdits final
{
public:
    // A user edit of the setting index in a mirror.
    void note(int index) { m_indices.insert(index); }
    // True when an echo must leave the setting index alone.
    bool holds(int index) const { return m_indices.contains(index); }
    // True when the pending send must be a client send.
    bool any() const { return !m_indices.isEmpty(); }
    // The pending edits went out.
    void clear() { m_indices.clear(); }

private:
    QSet<int> m_indices;
};
