#pragma once

#include "windowentry.h"

#include <QList>
#include <QString>

// A named saved layout: one entry per window.
struct WindowConfiguration
{
    QList<WindowEntry> windows;
    QString name = QStringLiteral("Window");

    // Sets a field ("x", "y", "width", "height" or "visible") of every entry
    // whose window's kind string is kindString, and moves those entries to
    // the end of the list. Any other field sets nothing (the entries still
    // move).
    void applyStoredValue(const QString &kindString, const QString &field, int value);
};
