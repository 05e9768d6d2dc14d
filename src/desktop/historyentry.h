/*
 * Pairs a window kind with its object's uuid; both must match, so one kind opened on two objects
 * gives unequal entries.
 */
#pragma once

#include "floatingwindow.h"

#include <QUuid>

// One opened window of the history.
struct HistoryEntry
{
    FloatingWindow::WidgetType kind = FloatingWindow::WidgetNone;
    QUuid uuid;

    bool operator==(const HistoryEntry &other) const { return kind == other.kind && uuid == other.uuid; }
    bool operator!=(const HistoryEntry &other) const { return !(*this == other); }
};
