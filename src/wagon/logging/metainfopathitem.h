#pragma once

#include <QMap>
#include <QString>

namespace KX {

// A node of the tree of meta-information paths: one "/"-separated
// component. `parentPath` joins the components above it with "/" (empty
// for a node directly under the root); the children are ordered by their
// component texts. A trailing "/" of a registered path gives a child with
// an empty name.
struct MetaInfoPathItem
{
    QString name;
    QString parentPath;
    QMap<QString, MetaInfoPathItem> children;
};

} // namespace KX
