#pragma once

#include "motion/visualiser/viewpoint.h"

#include <QList>

// The camera presets of one visualiser: nine viewpoints in id order (the
// position of a preset in `viewpoints()` is its id) and the camera speeds
// every controller copies. Filled by the constructor and never changed
// afterwards; the settings and every camera controller point into it.
class ViewpointPresets
{
public:
    ViewpointPresets();
    ~ViewpointPresets();
    ViewpointPresets(const ViewpointPresets &) = delete;
    ViewpointPresets &operator=(const ViewpointPresets &) = delete;

    // The first preset whose id matches, or null.
    Viewpoint *find(int id) const;

    const QList<Viewpoint *> &viewpoints() const { return m_viewpoints; }
    float linearSpeed() const { return m_linearSpeed; }
    float lookSpeed() const { return m_lookSpeed; }

private:
    float m_linearSpeed = 75.0f;
    float m_lookSpeed = 50.0f;
    QList<Viewpoint *> m_viewpoints;
};
