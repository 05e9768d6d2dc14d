#pragma once

#include "contentfactory.h"

#include <QHash>

// The content factory's row of the mesh object editor (kind 68): it finds
// the mesh object in the mesh clusters of the constructs, then of the
// scenic objects, then of the object library entries (the first hit wins),
// builds the editor on the first load and rebinds the same editor on later
// loads; Previous and Next go to the siblings within the same cluster,
// wrapping both ways.
class FloatingWindow;
class QWidget;

namespace MeshObjectContents {
QHash<int, ContentFactory::Row> rows();
// Whether the window's station may not send the mesh commands of an owner
// kind ("construct", "scenicobject"): a front end whose login level the
// show server would refuse them for. Library entries are never blocked.
bool meshCommandsBlocked(FloatingWindow *window, const QString &prefix);
// Makes every mesh object list inside an editor read-only (or writable)
// for the owner kind, by meshCommandsBlocked.
void gateMeshLists(FloatingWindow *window, QWidget *editor, const QString &prefix);
} // namespace MeshObjectContents
