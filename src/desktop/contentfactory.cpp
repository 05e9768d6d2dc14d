/*
 * Keeps one process-wide hash from window kind to row; registration, removal and lookup all go
 * through the same accessor.
 */
#include "contentfactory.h"

#include "standardcontents.h"

#include <QHash>

namespace {
QHash<int, ContentFactory::Row> &table()
{
    // Filled on the first call, so a row registered early still lands on top of the standard ones.
    static QHash<int, ContentFactory::Row> rows = StandardContents::rows();
    return rows;
}
} // namespace

void ContentFactory::registerKind(int kind, Builder builder, Lookup lookup, Binder binder, Siblings siblings,
                                  Shown shown)
{
    registerRow(kind, Row{std::move(builder), std::move(lookup), std::move(binder), std::move(siblings),
                          std::move(shown)});
}

void ContentFactory::registerRow(int kind, const Row &row)
{
    table().insert(kind, row);
}

void ContentFactory::unregisterKind(int kind)
{
    table().remove(kind);
}

const ContentFactory::Row *ContentFactory::row(int kind)
{
    const auto &rows = table();
    const auto it = rows.constFind(kind);
    // Points into the hash itself: don't keep it across a later insert or remove.
    return it == rows.constEnd() ? nullptr : &it.value();
}
