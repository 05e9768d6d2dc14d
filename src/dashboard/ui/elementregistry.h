#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>

class DbvDashboardElement;

// The registry of dashboard element kinds, in registration order: each
// with its name, its kind number and its icon, and a factory that makes an
// element with no board (the caller then runs initializeElement with its
// board). The page reader, the layout's drop of a "dbv/element" name and
// the board's data-parameter drop create elements by name; the element
// picker lists the names, kinds and icons.
//
// The system's own kinds are registered by registerStandardKinds, in a
// file this registry's own code calls, so every program and test that
// uses the registry sees them (a static registration object elsewhere in
// the static library would be dropped by the linker).
//
// Thread: GUI thread only.
class ElementRegistry
{
public:
    using Factory = std::function<DbvDashboardElement *()>;

    // False for an empty name, a null factory or a name already present.
    static bool insert(const QString &name, int kind, const QIcon &icon, const Factory &factory);
    // A new element for a registered name; null otherwise.
    static DbvDashboardElement *create(const QString &name);
    static QStringList names();
    static bool contains(const QString &name);
    // -1 for a name not registered.
    static int kind(const QString &name);
    // A null icon for a name not registered.
    static QIcon icon(const QString &name);

private:
    struct Entry
    {
        QString name;
        int kind = 0;
        QIcon icon;
        Factory factory;
    };
    static QList<Entry> &entries();
    static const Entry *find(const QString &name);
    // The system's own kinds (elementregistry_kinds.cpp).
    static void registerStandardKinds();
};
