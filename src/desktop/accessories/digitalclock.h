#pragma once

#include <QWidget>

class ClockLCDDisplay;

// The digital clock accessory: one clock display in a fixed-size grid.
class DigitalClock : public QWidget
{
    Q_OBJECT

public:
    explicit DigitalClock(QWidget *parent = nullptr);

    ClockLCDDisplay *display() const { return m_display; }

private:
    ClockLCDDisplay *m_display = nullptr;
};
