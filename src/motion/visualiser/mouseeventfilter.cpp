/*
 * Turns a mouse press in the 3D window into two separate results. eventFilter() selects the view
 * under the pointer at once from the press position, and starts a ray cast whose result comes back
 * later through hitsChanged(), which maps the hit to a scene entity and centres the view on it.
 * The two steps share only the visualiser and the ray caster.
 */
#include "motion/visualiser/mouseeventfilter.h"

#include "motion/visualiser/visualiser.h"

#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DRender/QScreenRayCaster>

#include <QHash>
#include <QMouseEvent>
#include <QPointer>

MouseEventFilter::MouseEventFilter(Visualiser *visualiser) : m_visualiser(visualiser)
{
    Qt3DCore::QEntity *root = visualiser->sceneRoot();
    m_rayCaster = new Qt3DRender::QScreenRayCaster(root);
    // A single shot caster works once for each trigger() call, so moving the mouse or the scene
    // causes no further hits.
    m_rayCaster->setRunMode(Qt3DRender::QAbstractRayCaster::SingleShot);
    root->addComponent(m_rayCaster);
    connect(m_rayCaster, &Qt3DRender::QAbstractRayCaster::hitsChanged, this, &MouseEventFilter::hitsChanged);
}

MouseEventFilter::~MouseEventFilter()
{
    // The caster is a child of the scene root but held in a plain pointer, so the filter has to be
    // deleted while the root still exists.
    delete m_rayCaster;
}

// Views are numbered row by row from the top left. With six views, t = 0.7 and u = 0.6 give column
// 2 and row 1, so 2 + 3 * 1 = view 5. A point exactly on a border belongs to the view right of it
// or below it.
int MouseEventFilter::viewAt(int viewCount, float t, float u)
{
    const float third = 1.0f / 3.0f;
    const float twoThirds = 2.0f / 3.0f;
    const int column3 = t < third ? 0 : t < twoThirds ? 1 : 2;
    switch (viewCount) {
    case 1:
        return 0;
    case 2:
        return t < 0.5f ? 0 : 1;
    case 4:
        return (t < 0.5f ? 0 : 1) + 2 * (u < 0.5f ? 0 : 1);
    case 6:
        return column3 + 3 * (u < 0.5f ? 0 : 1);
    case 9:
        return column3 + 3 * (u < third ? 0 : u < twoThirds ? 1 : 2);
    default:
        return -1;
    }
}

bool MouseEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_visualiser || watched != m_visualiser->window3D() || event->type() != QEvent::MouseButtonPress)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint p = mouse->localPos().toPoint();
    m_rayCaster->trigger(p);
    const QWindow *window = m_visualiser->window3D();
    // Guards the divisions below; a window without an area has no view to select.
    if (window->width() <= 0 || window->height() <= 0)
        return false;
    const float t = float(p.x()) / float(window->width());
    const float u = float(p.y()) / float(window->height());
    const int view = viewAt(m_visualiser->numberOfViews(), t, u);
    if (view >= 0)
        m_visualiser->selectView(view);
    return false;
}

void MouseEventFilter::hitsChanged(const QVector<Qt3DRender::QRayCasterHit> &hits)
{
    Qt3DCore::QEntity *root = m_visualiser ? m_visualiser->sceneRoot() : nullptr;
    if (!root || hits.isEmpty())
        return;
    QHash<Qt3DCore::QNodeId, Qt3DCore::QEntity *> entities;
    for (QObject *child : root->children()) {
        auto *entity = qobject_cast<Qt3DCore::QEntity *>(child);
        if (entity && entity->property("type").toString() == QLatin1String("virtual-entity"))
            entities.insert(entity->id(), entity);
    }
    for (const Qt3DRender::QRayCasterHit &hit : hits) {
        // The ray hits the entity that holds the geometry, which may be a
        // child (the mesh) of the scene entity: its nearest such ancestor
        // counts.
        Qt3DCore::QEntity *entity = entities.value(hit.entityId());
        // The walk starts at the hit entity itself and climbs until an ancestor is found in the
        // map, or ends at null for a hit outside all scene entities, which is then skipped.
        for (Qt3DCore::QEntity *e = hit.entity(); !entity && e; e = e->parentEntity())
            entity = entities.value(e->id());
        if (!entity)
            continue;
        const auto transforms = entity->componentsOfType<Qt3DCore::QTransform>();
        // The entity is a direct child of the root, so the translation of its own transform is its
        // position relative to the root and no parent matrices are needed.
        if (!transforms.isEmpty())
            m_visualiser->moveViewCenterTo(transforms.first()->translation());
        // Only the first hit that belongs to a scene entity counts, even if that entity has no
        // transform.
        return;
    }
}
