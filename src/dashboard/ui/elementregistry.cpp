#include "dashboard/ui/elementregistry.h"

#include "dashboard/ui/dbvdashboardelement.h"

QList<ElementRegistry::Entry> &ElementRegistry::entries()
{
    static QList<Entry> list;
    static bool standard = false;
    if (!standard) {
        standard = true;
        registerStandardKinds();
    }
    return list;
}

const ElementRegistry::Entry *ElementRegistry::find(const QString &name)
{
    for (const Entry &entry : entries())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

bool ElementRegistry::insert(const QString &name, int kind, const QIcon &icon, const Factory &factory)
{
    if (name.isEmpty() || !factory || find(name))
        return false;
    entries().append(Entry{name, kind, icon, factory});
    return true;
}

DbvDashboardElement *ElementRegistry::create(const QString &name)
{
    const Entry *entry = find(name);
    return entry ? entry->factory() : nullptr;
}

QStringList ElementRegistry::names()
{
    QStringList result;
    for (const Entry &entry : entries())
        result << entry.name;
    return result;
}

bool ElementRegistry::contains(const QString &name)
{
    return find(name) != nullptr;
}

int ElementRegistry::kind(const QString &name)
{
    const Entry *entry = find(name);
    return entry ? entry->kind : -1;
}

QIcon ElementRegistry::icon(const QString &name)
{
    const Entry *entry = find(name);
    return entry ? entry->icon : QIcon();
}
