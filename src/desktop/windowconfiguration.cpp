/*
 * Applies one stored value to a layout: the entries of the named kind are gathered at the end of
 * the list, then the field, found as a member pointer, is written to that tail.
 */
#include "windowconfiguration.h"

#include <algorithm>

namespace {
int WindowEntry::*fieldMember(const QString &field)
{
    if (field == QLatin1String("x"))
        return &WindowEntry::x;
    if (field == QLatin1String("y"))
        return &WindowEntry::y;
    if (field == QLatin1String("width"))
        return &WindowEntry::width;
    if (field == QLatin1String("height"))
        return &WindowEntry::height;
    if (field == QLatin1String("visible"))
        return &WindowEntry::visible;
    return nullptr;
}
} // namespace

void WindowConfiguration::applyStoredValue(const QString &kindString, const QString &field, int value)
{
    int WindowEntry::*member = fieldMember(field);
    const auto matches = [&kindString](const WindowEntry &entry) {
        return entry.window && entry.window->typeName() == kindString;
    };
    // The stored values of one kind string arrive one after another: once
    // its entries are the tail of the list, they stay where they are.
    int tail = windows.size();
    while (tail > 0 && matches(windows.at(tail - 1)))
        --tail;
    // For kind A, the list A B A gives tail 2 with an A still before it, so the stable partition
    // makes it B A A with tail 1; B A A is left alone.
    const bool alreadyLast = std::none_of(windows.cbegin(), windows.cbegin() + tail, matches);
    if (!alreadyLast)
        tail = int(std::stable_partition(windows.begin(), windows.end(),
                                         [&matches](const WindowEntry &entry) { return !matches(entry); }) -
                   windows.begin());
    // Checked after the move, because an unknown field still reorders the entries.
    if (!member)
        return;
    for (int i = tail; i < windows.size(); ++i)
        windows[i].*member = value;
}
