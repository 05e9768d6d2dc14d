/*
 * Formats the time from a replaceable clock function for a QLCDNumber, on each timer tick and at
 * once on construction or a change of clock.
 */
#include "clocklcddisplay.h"

#include <QTimer>

ClockLCDDisplay::ClockLCDDisplay(QWidget *parent)
    : QLCDNumber(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
    setSegmentStyle(Filled);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &ClockLCDDisplay::showTime);
    m_timer->start(1000);
    showTime();
}

void ClockLCDDisplay::setClock(Clock clock)
{
    m_clock = std::move(clock);
    showTime();
}

void ClockLCDDisplay::showTime()
{
    const QTime time = m_clock().time();
    QString text = time.toString(QStringLiteral("hh:mm"));
    // Index 2 is the colon: 10:15:08 shows "10 15", 10:15:09 shows "10:15".
    if ((time.second() % 2) == 0)
        text[2] = QLatin1Char(' ');
    m_text = text;
    display(text);
}
