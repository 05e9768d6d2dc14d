/*
 * Passes the parent node on to QEntity and adds nothing else.
 */
#include "motion/visualiser/sceneroot.h"

SceneRoot::SceneRoot(Qt3DCore::QNode *parent) : Qt3DCore::QEntity(parent) {}
