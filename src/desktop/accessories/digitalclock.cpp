/*
 * Creates one ClockLCDDisplay and lets a fixed-size grid fit the window around it, the display's
 * own minimum of 200 by 100 included.
 */
#include "digitalclock.h"

#include "clocklcddisplay.h"

#include <QGridLayout>

DigitalClock::DigitalClock(QWidget *parent) : QWidget(parent)
{
    m_display = new ClockLCDDisplay(this);
    QFont font = m_display->font();
    font.setPointSize(font.pointSize() + 12);
    m_display->setFont(font);
    m_display->setMinimumSize(200, 100);
    auto *layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_display, 0, 0, 1, 6);
    setMinimumSize(216, 139);
}
