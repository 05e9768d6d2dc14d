#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// The stopwatch accessory: Start, Pause and Stop over a label showing
// "hh:mm:ss.zzz" of the runs since the last Stop (hours not capped at 24).
// A precise 10 ms timer refreshes the label only while running; a stopped
// or paused stopwatch has no timer at all. The time comes from a clock
// function (local now unless set). GUI thread.
class StopWatch : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit StopWatch(QWidget *parent = nullptr);

    void setClock(Clock clock);
    bool isRunning() const { return m_running; }
    // Whether the refresh timer is active (only while running).
    bool isTicking() const;
    QString shownText() const;

    // The label text of a count of milliseconds.
    static QString formatElapsed(qint64 milliseconds);

public slots:
    void start();
    void pause();
    void stop();

private slots:
    void refresh();

private:
    Clock m_clock;
    bool m_running = false;
    QDateTime m_startTime;
    qint64 m_elapsed = 0;
    qint64 m_total = 0;
    QLabel *m_label = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_pauseButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QTimer *m_timer = nullptr;
};
