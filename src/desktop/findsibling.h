#pragma once

#include <QList>

// The element `offset` places after `item` in `list` (before it for a
// negative offset), wrapping at both ends: with i the item's index (0 when
// it is not in the list) and n the list's size, a target i + offset of n or
// more gives the first element, one below 0 the last, any other that
// element. An empty list gives a default-constructed T (null).
template <typename T> T findSibling(const T &item, const QList<T> &list, int offset)
{
    if (list.isEmpty())
        return T();
    const int index = qMax(0, list.indexOf(item));
    const long long target = static_cast<long long>(index) + offset;
    if (target >= list.size())
        return list.first();
    if (target < 0)
        return list.last();
    return list.at(static_cast<int>(target));
}
