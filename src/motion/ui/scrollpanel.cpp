/*
 * Ignores key presses and releases without calling QScrollArea, so keys such as the arrows do not
 * scroll the panel.
 */
#include "motion/ui/scrollpanel.h"

#include <QKeyEvent>

ScrollPanel::ScrollPanel(QWidget *parent) : QScrollArea(parent) {}

void ScrollPanel::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

void ScrollPanel::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}
