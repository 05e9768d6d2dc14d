/*
 * Maps element names to factories, types and icons behind static functions that share one
 * instance. The standard kinds are added when instance() is first used, and both forms of insert
 * end up filling the same tables.
 */
#include "dashboard/ui/elementregistry.h"

ElementRegistry &ElementRegistry::instance()
{
    static ElementRegistry registry;
    // A plain flag, not a guarded static: the registrations call back in.
    if (!registry.m_standardRegistered) {
        // Set before the call, not after: insert() calls instance() again, and a flag still false
        // would make that recurse without end.
        registry.m_standardRegistered = true;
        registerStandardKinds();
    }
    return registry;
}

void ElementRegistry::insert(const QString &name, int type, const Factory &factory, const QString &icon)
{
    if (name.isEmpty() || !factory)
        return;
    ElementRegistry &registry = instance();
    registry.m_factories[name] = factory;
    if (!registry.m_names.contains(name, Qt::CaseSensitive))
        registry.m_names.append(name);
    registry.m_icons.insert(name, icon);
    // iconImage() prefers a stored image, so an old one would hide the new path.
    registry.m_iconImages.remove(name);
    registry.m_types.insert(name, type);
}

bool ElementRegistry::insert(const QString &name, int kind, const QIcon &icon, const Factory &factory)
{
    if (name.isEmpty() || !factory || contains(name))
        return false;
    insert(name, kind, factory, QString());
    // Stored after the other insert, which removes any image held for the name.
    instance().m_iconImages.insert(name, icon);
    return true;
}

DbvDashboardElement *ElementRegistry::create(const QString &name)
{
    const ElementRegistry &registry = instance();
    const auto found = registry.m_factories.find(name);
    return found != registry.m_factories.end() ? found->second() : nullptr;
}

QStringList ElementRegistry::names()
{
    return instance().m_names;
}

bool ElementRegistry::contains(const QString &name)
{
    return instance().m_factories.count(name) > 0;
}

int ElementRegistry::type(const QString &name)
{
    return instance().m_types.value(name, UnknownType);
}

int ElementRegistry::kind(const QString &name)
{
    // Tells an unknown name from one registered with type 4, for which type() gives the same
    // answer.
    return contains(name) ? type(name) : -1;
}

ElementIconPath ElementRegistry::icon(const QString &name)
{
    return ElementIconPath(instance().m_icons.value(name));
}

QIcon ElementRegistry::iconImage(const QString &name)
{
    const ElementRegistry &registry = instance();
    if (registry.m_iconImages.contains(name))
        return registry.m_iconImages.value(name);
    const QString path = registry.m_icons.value(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}
