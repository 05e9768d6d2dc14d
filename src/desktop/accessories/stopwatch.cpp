/*
 * Measures time as the difference between two clock readings and adds up the runs between pauses.
 * m_total holds the finished runs and m_elapsed the current one; the label shows their sum. The
 * timer merely triggers refresh, so late or missed ticks do not distort the result.
 */
#include "stopwatch.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int stopWatchRefreshMs = 10;
}

StopWatch::StopWatch(QWidget *parent) : QWidget(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
    m_label = new QLabel(QStringLiteral("00:00:00.000"), this);
    m_label->setObjectName(QStringLiteral("timeLabel"));
    QFont font = m_label->font();
    font.setPointSize(font.pointSize() + 12);
    m_label->setFont(font);
    m_label->setMaximumHeight(35);
    m_startButton = new QPushButton(tr("Start"), this);
    m_pauseButton = new QPushButton(tr("Pause"), this);
    m_stopButton = new QPushButton(tr("Stop"), this);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_label, 0, 0, 1, 3, Qt::AlignCenter);
    layout->addWidget(m_startButton, 1, 0);
    layout->addWidget(m_pauseButton, 1, 1);
    layout->addWidget(m_stopButton, 1, 2);

    connect(m_startButton, &QPushButton::clicked, this, &StopWatch::start);
    connect(m_pauseButton, &QPushButton::clicked, this, &StopWatch::pause);
    connect(m_stopButton, &QPushButton::clicked, this, &StopWatch::stop);

    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(stopWatchRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &StopWatch::refresh);

    m_startButton->setEnabled(true);
    m_pauseButton->setEnabled(false);
    m_stopButton->setEnabled(false);
    setMinimumSize(333, 190);
    setWindowTitle(tr("StopWatch"));
}

void StopWatch::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

bool StopWatch::isTicking() const
{
    return m_timer->isActive();
}

QString StopWatch::shownText() const
{
    return m_label->text();
}

QString StopWatch::formatElapsed(qint64 t)
{
    const QLatin1Char zero('0');
    // For 3723004 ms the parts are 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 4 ms,
    // which gives "01:02:03.004".
    return QStringLiteral("%1:%2:%3.%4")
        .arg(t / 3600000, 2, 10, zero)
        .arg((t / 60000) % 60, 2, 10, zero)
        .arg((t / 1000) % 60, 2, 10, zero)
        .arg(t % 1000, 3, 10, zero);
}

void StopWatch::start()
{
    // m_total is left alone, so Start after Pause continues the count.
    m_startTime = m_clock();
    m_running = true;
    m_startButton->setEnabled(false);
    m_pauseButton->setEnabled(true);
    m_stopButton->setEnabled(true);
    m_timer->start();
}

void StopWatch::pause()
{
    // Only a run can be paused: a second pause would add the last run again.
    if (!m_running)
        return;
    m_startButton->setEnabled(true);
    m_stopButton->setEnabled(true);
    m_pauseButton->setEnabled(false);
    // Takes the final reading while m_running is still true, as refresh does nothing otherwise,
    // and before the run joins m_total, or the label would count it twice. Runs of 2000 and 3000
    // ms leave m_total at 5000.
    refresh();
    m_total += m_elapsed;
    m_running = false;
    m_timer->stop();
}

void StopWatch::stop()
{
    m_startButton->setEnabled(true);
    m_pauseButton->setEnabled(false);
    m_stopButton->setEnabled(false);
    // Drops the finished runs but leaves the label's last text standing until the next run
    // refreshes it.
    m_total = 0;
    m_running = false;
    m_timer->stop();
}

void StopWatch::refresh()
{
    if (!m_running)
        return;
    m_elapsed = m_startTime.msecsTo(m_clock());
    m_label->setText(formatElapsed(m_elapsed + m_total));
}
