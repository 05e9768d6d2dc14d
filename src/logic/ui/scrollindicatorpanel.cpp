/*
 * Leaves key presses and releases unaccepted, so Qt offers them to the parent instead of scrolling
 * here.
 */
#include "logic/ui/scrollindicatorpanel.h"

#include <QKeyEvent>

ScrollIndicatorPanel::ScrollIndicatorPanel(QWidget *parent) : QScrollArea(parent) {}

void ScrollIndicatorPanel::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

void ScrollIndicatorPanel::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}
