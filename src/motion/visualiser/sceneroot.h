#pragma once

#include <Qt3DCore/QEntity>

// The root entity of a scene: the clusters build their entities under it
// (the show scenery, and the recorded-motion player's scenery).
//
// Thread: GUI thread.
class SceneRoot : public Qt3DCore::QEntity
{
    Q_OBJECT
public:
    explicit SceneRoot(Qt3DCore::QNode *parent = nullptr);
};
