#pragma once

#include "dashboard/ui/dbvdashboardelement.h"

#include <QIcon>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

// An icon resource path that also converts to the icon itself, so a list
// item takes it as it stands.
class ElementIconPath : public QString
{
public:
    ElementIconPath() = default;
    ElementIconPath(const QString &path) : QString(path) {}
    operator QIcon() const { return isEmpty() ? QIcon() : QIcon(static_cast<const QString &>(*this)); }
};

// The process-wide registry of dashboard element kinds: for each name a
// factory that makes an element with no board (the caller owns it and runs
// initializeElement with its board), an icon resource path, an element
// type, and a place in the list of names (the order of first
// registration). Registering a name again keeps its place and takes the
// new factory, type and icon. Names compare case-sensitively.
//
// The page reader, the layout's drop of a "dbv/element" name and the
// board's data-parameter drop create elements by name; the element picker
// lists the names, types and icons.
//
// The system's own kinds are registered by registerStandardKinds on the
// registry's first use, in a file this registry's own code calls, so every
// program and test that uses the registry sees them (a static registration
// object elsewhere in the static library would be dropped by the linker).
//
// Thread: GUI thread only (the instance itself is created thread-safely).
class ElementRegistry
{
public:
    using Factory = std::function<DbvDashboardElement *()>;

    // The type of a name that is not registered.
    static constexpr int UnknownType = 4;

    static ElementRegistry &instance();

    // Sets the name's factory, appends the name unless present, sets its
    // type and icon resource path. Nothing for an empty name or a null
    // factory.
    static void insert(const QString &name, int type, const Factory &factory, const QString &icon);
    // The earlier form: registers only a name not yet present (false
    // otherwise, and for an empty name or a null factory).
    static bool insert(const QString &name, int kind, const QIcon &icon, const Factory &factory);
    // A new element for a registered name; null otherwise.
    static DbvDashboardElement *create(const QString &name);
    static QStringList names();
    static bool contains(const QString &name);
    // UnknownType for a name not registered.
    static int type(const QString &name);
    // -1 for a name not registered.
    static int kind(const QString &name);
    // The icon resource path; empty for a name not registered.
    static ElementIconPath icon(const QString &name);
    // The icon itself (from its path, or as registered in the earlier form).
    static QIcon iconImage(const QString &name);

private:
    ElementRegistry() = default;
    // The system's own kinds (elementregistry_kinds.cpp).
    static void registerStandardKinds();

    std::map<QString, Factory> m_factories;
    QMap<QString, QString> m_icons;
    QMap<QString, QIcon> m_iconImages;
    QMap<QString, int> m_types;
    QStringList m_names;
    bool m_standardRegistered = false;
};

// Registers the kind T under a name, with its type and icon path, when
// constructed: ElementRegister<Kind> reg(name, type, icon).
template <typename T> class ElementRegister
{
public:
    ElementRegister(const QString &name, DbvDashboardElement::ElementType type, const QString &icon)
    {
        ElementRegistry::insert(
            name, type, []() -> DbvDashboardElement * { return new T(nullptr); }, icon);
    }
};
