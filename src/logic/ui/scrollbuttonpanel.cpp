/*
 * Replaces QScrollArea's own key handling with handlers that leave presses and releases to the
 * parent widget.
 */
#include "logic/ui/scrollbuttonpanel.h"

#include <QKeyEvent>

ScrollButtonPanel::ScrollButtonPanel(QWidget *parent) : QScrollArea(parent) {}

void ScrollButtonPanel::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

void ScrollButtonPanel::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}
