/*
 * Builds a tree of chunks and writes it depth first into a byte array. serialize checks the offset
 * and hands its own copies of budget and offset to serializeAt, which advances them by reference
 * through the whole tree, so that siblings land one after the other. addChild and removeChild keep
 * a child's parent pointer and the parent's list in step, and the destructor relies on both.
 */
#include "comms/psn_chunk.h"

#include <QtEndian>

psn_chunk::psn_chunk(quint16 id, const QByteArray &data, const QString &name)
    : m_id(id), m_name(name), m_data(data)
{
}

psn_chunk::~psn_chunk()
{
    if (m_parent)
        m_parent->removeChild(this, false);
    // The children are deleted from a copy, with their parent cleared first, so that no child's
    // destructor calls back into this list.
    const QList<psn_chunk *> children = m_children;
    m_children.clear();
    for (psn_chunk *child : children) {
        child->m_parent = nullptr;
        delete child;
    }
}

int psn_chunk::size() const
{
    int total = HeaderSize + m_data.size();
    for (const psn_chunk *child : m_children)
        total += child->size();
    return total;
}

bool psn_chunk::serialize(QByteArray &out, int budget, int offset)
{
    if (offset < 0 || offset > out.size())
        return false;
    return serializeAt(out, budget, offset);
}

bool psn_chunk::serializeAt(QByteArray &out, int &budget, int &offset)
{
    const int total = size();
    if (total > budget)
        return false;
    const quint32 length = quint32(total - HeaderSize) & 0x7FFFu;
    // A leaf with id 1 and 4 data bytes has a total of 8, a length of 4 and the header 0x00040001.
    m_wireHeader = quint32(m_id) | (length << 16) | (m_children.isEmpty() ? 0u : 0x80000000u);
    char header[HeaderSize];
    qToLittleEndian<quint32>(m_wireHeader, header);
    out.insert(offset, header, HeaderSize);
    offset += HeaderSize;
    budget -= HeaderSize;
    if (m_children.isEmpty() && !m_data.isEmpty()) {
        if (m_data.size() > budget)
            return false;
        out.insert(offset, m_data);
        offset += m_data.size();
        budget -= m_data.size();
    }
    // Each child checks its own size against the remaining budget.
    for (psn_chunk *child : qAsConst(m_children)) {
        if (!child->serializeAt(out, budget, offset))
            return false;
    }
    return true;
}

void psn_chunk::addChild(psn_chunk *child)
{
    // Refusing an ancestor keeps the tree free of cycles, in which size() would recurse without
    // end.
    if (!child || child == this || hasChild(child) || child->hasChild(this))
        return;
    if (child->m_parent)
        child->m_parent->removeChild(child, false);
    child->m_parent = this;
    m_children.append(child);
}

bool psn_chunk::removeChild(psn_chunk *child, bool deleteChild)
{
    const int index = m_children.indexOf(child);
    if (index < 0)
        return false;
    m_children.removeAt(index);
    child->m_parent = nullptr;
    if (deleteChild)
        delete child;
    return true;
}

bool psn_chunk::hasChild(const psn_chunk *chunk) const
{
    for (const psn_chunk *child : m_children) {
        if (child == chunk || child->hasChild(chunk))
            return true;
    }
    return false;
}
