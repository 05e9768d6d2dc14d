#pragma once

#include <QList>

// The place of a construct or scenic object in its tree. A node is either a
// child of its parent or, with no parent, in the container's roots list,
// never both; its parent is never itself or one of its descendants.
// T is the node class itself (T derives from TreeNode<T>).
template <typename T>
class TreeNode
{
public:
    T *treeParent() const { return m_treeParent; }
    int childCount() const { return m_treeChildren.size(); }
    // Null outside 0 .. childCount() - 1.
    T *child(int index) const
    {
        return index >= 0 && index < m_treeChildren.size() ? m_treeChildren.at(index) : nullptr;
    }
    const QList<T *> &treeChildren() const { return m_treeChildren; }
    // Position among the parent's children, or in the roots list at the top
    // (-1 when in neither).
    int indexInParent() const
    {
        const T *me = static_cast<const T *>(this);
        if (m_treeParent)
            return m_treeParent->m_treeChildren.indexOf(const_cast<T *>(me));
        return m_treeRoots ? m_treeRoots->indexOf(const_cast<T *>(me)) : -1;
    }
    // Whether other is this node or lies below it. The walk up is bounded,
    // so a damaged tree cannot loop for ever.
    bool isSelfOrDescendant(const T *other) const
    {
        int steps = 0;
        for (const TreeNode<T> *node = other; node && steps < 100000; node = node->m_treeParent, ++steps) {
            if (node == this)
                return true;
        }
        return false;
    }

protected:
    // Appends the node to roots, where it stays while it has no parent.
    explicit TreeNode(QList<T *> *roots) : m_treeRoots(roots)
    {
        if (m_treeRoots)
            m_treeRoots->append(static_cast<T *>(this));
    }
    ~TreeNode() = default;

    // Takes the node out of its parent's children (or the roots list) and
    // puts it under parent at index, or at index of the roots list for a null
    // parent; a negative index or one beyond the end appends. The caller has
    // refused a parent that is the node itself or one of its descendants.
    void moveInTree(T *parent, int index)
    {
        T *me = static_cast<T *>(this);
        if (m_treeParent)
            m_treeParent->m_treeChildren.removeOne(me);
        else if (m_treeRoots)
            m_treeRoots->removeAll(me);
        m_treeParent = parent;
        QList<T *> *siblings = parent ? &parent->m_treeChildren : m_treeRoots;
        if (!siblings)
            return;
        if (index < 0 || index > siblings->size())
            siblings->append(me);
        else
            siblings->insert(index, me);
    }

private:
    QList<T *> *m_treeRoots = nullptr; // the container's, not owned
    T *m_treeParent = nullptr;
    QList<T *> m_treeChildren;
};
