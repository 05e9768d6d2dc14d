#pragma once

#include <QWidget>

#include <memory>

class TimerEngine;
class TimerViewTree;

namespace Ui {
class TimerView;
}

// The "Timer" window over the mirror's show timer: the show time, the
// status text, play, pause, stop and restart, a reference box (ticked to
// enable) that sets the show time, and the to-trigger and triggered lists.
// It changes nothing locally: the buttons call the timer with remote set.
//
// Play asks first whether to trigger the cues in the holding bay when
// there are any (Yes plays all, No plays the loaded cues, Cancel sends
// nothing). A reference text that is not a whole time ("s", "m:s" or
// "h:m:s", minutes and seconds at most 59, an optional fraction of 1-3
// digits) is refused with a message and sends nothing.
//
// Thread: GUI thread.
class TimerView final : public QWidget
{
    Q_OBJECT
public:
    explicit TimerView(TimerEngine *timer, QWidget *parent = nullptr);
    ~TimerView() override;

    TimerViewTree *toTriggerTree() const;
    TimerViewTree *triggeredTree() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void on_playButton_clicked();
    void on_pauseButton_clicked();
    void on_stopButton_clicked();
    void on_restartButton_clicked();
    void on_referenceButton_clicked();
    void timerChanged();
    void statusUpdate();

private:
    // The show time keeps the form's size (90 points) unless its text is
    // wider than the label; then it is drawn as large as fits.
    void fitTimeLabel();

    std::unique_ptr<Ui::TimerView> ui;
    TimerEngine *m_timer;    // not owned
    int m_timePointSize = 0; // the form's
};
