#pragma once

#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "core/utils.h"
#include "platform/logcategories.h"

// The place of a construct or scenic object in its tree. A node is either a
// child of its parent or, with no parent, in the container's roots list,
// never both; its parent is never itself or one of its descendants.
// T is the node class itself (T derives from TreeNode<T>); it has uuid(),
// settingsChanged(T *) and the two remote-command signals.
template <typename T> class TreeNode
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
    // The container's list of top-level nodes (may be null).
    QList<T *> *treeRoots() const { return m_treeRoots; }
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
    // Keeps roots; the node enters it only through attachToRoots(), which the
    // derived constructor calls as its last step: until then there is no T
    // to cast to, and no reader of the list may see a half-built node.
    explicit TreeNode(QList<T *> *roots) : m_treeRoots(roots) {}
    ~TreeNode() = default;

    // What the node does right after a move and before settingsChanged; T
    // may hide this with its own.
    void treeMoved(T *oldParent) { Q_UNUSED(oldParent) }

    // Appends the fully built node to roots, where it stays while it has no
    // parent. Once, at the end of the derived constructor.
    void attachToRoots()
    {
        T *me = static_cast<T *>(this);
        if (m_treeRoots && !m_treeParent)
            m_treeRoots->append(me);
    }

    // Moves the node in the tree and tells the peers with command
    // ("construct-moveindex", "scenicobject-moveindex") and {"uuid",
    // "parent_uuid", "index"}: with remote set only asks the back end;
    // otherwise moves it, emits settingsChanged, then announces the move.
    // Nothing happens when parent is the current parent; a parent that is
    // the node itself or one of its descendants is refused with a message.
    void placeInTree(T *parent, int index, bool remote, const QString &command)
    {
        T *me = static_cast<T *>(this);
        if (parent == m_treeParent)
            return;
        if (parent && isSelfOrDescendant(parent)) {
            qCWarning(lcMotion) << command << Utils::uuidToText(me->uuid())
                                << "refused: a node cannot hang below itself or one of its descendants";
            return;
        }
        const QJsonObject data{
            {QStringLiteral("uuid"), Utils::uuidToText(me->uuid())},
            {QStringLiteral("parent_uuid"), parent ? Utils::uuidToText(parent->uuid()) : QString()},
            {QStringLiteral("index"), index}};
        if (remote) {
            emit me->clientRemoteCommand(command, data);
            return;
        }
        T *oldParent = m_treeParent;
        moveInTree(parent, index);
        me->treeMoved(oldParent);
        emit me->settingsChanged(me);
        emit me->serverRemoteCommand(command, data);
    }

    // Before the node goes: its children, then the node itself, move to the
    // top level, so nothing keeps a parent that is about to be deleted.
    void leaveTree()
    {
        const QList<T *> children = m_treeChildren;
        for (T *child : children)
            child->setParent(nullptr, -1, false);
        static_cast<T *>(this)->setParent(nullptr, -1, false);
    }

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
