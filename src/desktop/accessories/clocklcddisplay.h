#pragma once

#include <QDateTime>
#include <QLCDNumber>

#include <functional>

class QTimer;

// The digital clock's display: the local time as "hh:mm", refreshed every
// 1000 ms, the colon blanked on even seconds so that it blinks at 1 Hz.
// The time comes from a clock function (local now unless set). GUI thread.
class ClockLCDDisplay : public QLCDNumber
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit ClockLCDDisplay(QWidget *parent = nullptr);

    // Replaces the clock and shows its time at once.
    void setClock(Clock clock);
    // The text last shown ("hh:mm" or "hh mm").
    QString shownText() const { return m_text; }

private slots:
    void showTime();

private:
    Clock m_clock;
    QString m_text;
    QTimer *m_timer = nullptr;
};
