#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One node of a PosiStageNet chunk tree. Its wire form is a 32-bit
// little-endian header (bits 0-15 id, bits 16-30 payload length, bit 31 set
// when the chunk has sub-chunks) followed by the payload: the data of a leaf
// chunk, or the wire forms of the children one after the other.
//
// A chunk owns its children: destroying one takes it out of its parent and
// destroys its children, so destroying a root frees the whole tree. A plain
// class (no QObject): a send builds thousands of these.
class psn_chunk final
{
public:
    static constexpr int HeaderSize = 4;

    psn_chunk(quint16 id, const QByteArray &data, const QString &name);
    ~psn_chunk();
    psn_chunk(const psn_chunk &) = delete;
    psn_chunk &operator=(const psn_chunk &) = delete;

    quint16 id() const { return m_id; }
    QString name() const { return m_name; }
    QByteArray data() const { return m_data; }
    psn_chunk *parent() const { return m_parent; }
    const QList<psn_chunk *> &children() const { return m_children; }
    // The header as last serialised (0 before).
    quint32 wireHeader() const { return m_wireHeader; }

    // Header + data + the sizes of all children, recursively.
    int size() const;
    // Inserts the wire form into out at offset; false when the chunk does
    // not fit the budget (bytes). out may then hold a partial form.
    bool serialize(QByteArray &out, int budget, int offset);

    // Appends a child, taking it from its former parent. Nothing happens for
    // null, for a chunk already below this one, for this chunk itself or
    // for one of its ancestors.
    void addChild(psn_chunk *child);
    // Takes a direct child out of the list and deletes it (deleteChild) or
    // only clears its parent. False when it is not a direct child.
    bool removeChild(psn_chunk *child, bool deleteChild);
    // True when chunk is a child or a deeper descendant.
    bool hasChild(const psn_chunk *chunk) const;

private:
    bool serializeAt(QByteArray &out, int &budget, int &offset);

    psn_chunk *m_parent = nullptr;
    QList<psn_chunk *> m_children; // owned
    const quint16 m_id;
    const QString m_name; // the chunk's name in the protocol; never sent
    quint32 m_wireHeader = 0;
    const QByteArray m_data;
};
