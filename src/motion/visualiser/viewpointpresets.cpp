/*
 * Builds the fixed list of camera presets and owns them. Two helpers fill in what the presets of
 * each projection share, so the constructor's table names only what differs. Fields the helpers
 * leave alone, such as the clipping planes, keep the defaults of Viewpoint.
 */
#include "motion/visualiser/viewpointpresets.h"

namespace {

Viewpoint *perspective(int id, const char *name, const QVector3D &position)
{
    auto *v = new Viewpoint;
    v->id = id;
    v->name = QString::fromLatin1(name);
    v->upVector = QVector3D(0.0f, 0.0f, 1.0f);
    // The camera aims 10 m above the origin: from (0, -60, 25) it looks 15 m down over 60 m, about
    // 14 degrees below the horizontal.
    v->viewCenter = QVector3D(0.0f, 0.0f, 10.0f);
    v->position = position;
    v->projection = Viewpoint::Perspective;
    return v;
}

Viewpoint *orthographic(int id, const char *name, const QVector3D &position, float halfWidth, float centerY)
{
    auto *v = new Viewpoint;
    v->id = id;
    v->name = QString::fromLatin1(name);
    v->upVector = QVector3D(0.0f, 0.0f, 1.0f);
    v->viewCenter = QVector3D(0.0f, 0.0f, 0.0f);
    v->position = position;
    v->projection = Viewpoint::Orthographic;
    v->orthoHalfWidth = halfWidth;
    v->orthoCenterX = 0.0f;
    v->orthoCenterY = centerY;
    return v;
}

} // namespace

ViewpointPresets::ViewpointPresets()
{
    // The order matters: each id must equal its position in the list. For the side views a half
    // width of 30 shows 60 m across, with the window centre raised by 15 m.
    m_viewpoints << perspective(0, "Top-Front Perspective", QVector3D(0, -60, 25))
                 << perspective(1, "Top-Left Perspective", QVector3D(-60, 0, 25))
                 << perspective(2, "Top-Right Perspective", QVector3D(60, 0, 25))
                 << perspective(3, "Top-Back Perspective", QVector3D(0, 60, 25))
                 << orthographic(4, "Top (Orthographic)", QVector3D(0, 0, 30), 50.0f, 0.0f)
                 << orthographic(5, "Front (Orthographic)", QVector3D(0, -30, 0.1f), 30.0f, 15.0f)
                 << orthographic(6, "Left (Orthographic)", QVector3D(-30, 0, 0.1f), 30.0f, 15.0f)
                 << orthographic(7, "Right (Orthographic)", QVector3D(30, 0, 0.1f), 30.0f, 15.0f)
                 << orthographic(8, "Back (Orthographic)", QVector3D(0, 30, 0.1f), 30.0f, 15.0f);
}

ViewpointPresets::~ViewpointPresets()
{
    // Pointers handed out by find() or viewpoints() dangle from here on, so their users must be
    // gone first.
    qDeleteAll(m_viewpoints);
}

Viewpoint *ViewpointPresets::find(int id) const
{
    for (Viewpoint *v : m_viewpoints) {
        if (v->id == id)
            return v;
    }
    // An unknown id is an ordinary result, which callers must check for.
    return nullptr;
}
