#include "windowconfiguration.h"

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
    QList<WindowEntry> kept;
    QList<WindowEntry> moved;
    kept.reserve(windows.size());
    for (const WindowEntry &entry : qAsConst(windows)) {
        if (entry.window && entry.window->typeName() == kindString) {
            moved.append(entry);
            if (member)
                moved.last().*member = value;
        } else {
            kept.append(entry);
        }
    }
    windows = kept + moved;
}
