#pragma once

#include <QObject>
#include <QPointer>

class Link;
class LineDraw;

namespace Qt3DCore {
class QNode;
}

// One link of a construct drawn as a line from its anchor point to its end
// point, in the colour of its status level (palette 1). Its QObject parent
// is the scenery, under which the line's nodes are built.
//
// Thread: GUI thread; no locks.
class LinkWire final : public QObject
{
    Q_OBJECT
public:
    // parent: the scenery (a scene root entity).
    LinkWire(Link *link, QObject *parent);

    Link *link() const;
    LineDraw *line() const { return m_line; }
    // Enables or disables the line's entity.
    void setVisible(bool visible);
    bool isVisible() const;
    // Takes the line down and deletes the line draw and this wire later.
    void remove();

public slots:
    void linkStatusChanged(Link *link);

private:
    QPointer<Link> m_link; // guarded: the construct deletes its links
    LineDraw *m_line = nullptr;
};
