/*
 * Shows the timer's time and status, feeds its two cue lists to the trees and turns button clicks
 * into timer calls. The timer's signals drive the display: timerChanged refreshes the time label
 * and both trees, statusUpdate the status text. Without a timer the window still opens, and the
 * slots then do nothing.
 */
#include "timerview.h"

#include "ui_timerview.h"

#include "cues/cue.h"
#include "cues/timerengine.h"
#include "cues/ui/playbackicons.h"
#include "cues/ui/timerviewtree.h"

#include "core/prompt.h"

#include <QFontMetrics>
#include <QLabel>

TimerView::TimerView(TimerEngine *timer, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TimerView>()), m_timer(timer)
{
    PlaybackIcons::registerResource();
    ui->setupUi(this);
    // Read once, before any shrinking, so that fitTimeLabel can return to the full size. A font
    // sized in pixels gives -1 here, and fitting is then skipped.
    m_timePointSize = ui->currentTimeLabel->font().pointSize();
    // The show time must not ask for its text's width, or the window grows
    // instead of the digits fitting (fitTimeLabel).
    ui->currentTimeLabel->setMinimumWidth(1);
    ui->newTimeEdit->setText(QStringLiteral("00:00:00.000"));
    setWindowTitle(QStringLiteral("Timer"));
    if (!timer)
        return;
    // The tree keeps this function and calls it at each rebuild, so the timer has to outlive those
    // rebuilds. setCueList rebuilds at once, which fills the list before the first signal.
    ui->toTriggerTimeCueWidget->setCueList([timer] { return timer->toTriggerCues(); });
    connect(timer, &TimerEngine::toTriggerCueListChanged, ui->toTriggerTimeCueWidget,
            &TimerViewTree::reDoCueList);
    ui->triggeredTimeCueWidget->setCueList([timer] { return timer->triggeredCues(); });
    connect(timer, &TimerEngine::triggeredCueListChanged, ui->triggeredTimeCueWidget,
            &TimerViewTree::reDoCueList);
    connect(timer, &TimerEngine::statusUpdate, this, &TimerView::statusUpdate);
    connect(timer, &TimerEngine::timerChanged, this, &TimerView::timerChanged);
    // The signals report later changes only; these two calls show the present state.
    statusUpdate();
    timerChanged();
}

// Defined here, where Ui::TimerView is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
TimerView::~TimerView() = default;

TimerViewTree *TimerView::toTriggerTree() const
{
    return ui->toTriggerTimeCueWidget;
}

TimerViewTree *TimerView::triggeredTree() const
{
    return ui->triggeredTimeCueWidget;
}

void TimerView::timerChanged()
{
    if (!m_timer)
        return;
    ui->currentTimeLabel->setText(m_timer->currentTimeText());
    fitTimeLabel();
    // Read once, so both trees count from the same time.
    const int time = m_timer->time();
    ui->toTriggerTimeCueWidget->timerChanged(time);
    ui->triggeredTimeCueWidget->timerChanged(time);
}

void TimerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTimeLabel();
}

void TimerView::fitTimeLabel()
{
    QLabel *label = ui->currentTimeLabel;
    QFont font = label->font();
    if (m_timePointSize <= 0)
        return;
    // Measuring starts from the form's size, not the current one, so a shrunken label grows again
    // when there is room.
    font.setPointSize(m_timePointSize);
    const int available = label->contentsRect().width();
    const int wanted = QFontMetrics(font).horizontalAdvance(label->text());
    if (available > 0 && wanted > available) {
        // Glyph widths do not scale exactly with the size.
        int size = qMax(8, m_timePointSize * available / wanted);
        font.setPointSize(size);
        while (size > 8 && QFontMetrics(font).horizontalAdvance(label->text()) > available)
            font.setPointSize(--size);
    }
    // An unchanged font is not set again, which spares the label needless work at each time
    // change.
    if (font != label->font())
        label->setFont(font);
}

void TimerView::statusUpdate()
{
    if (m_timer)
        ui->statusLabel->setText(m_timer->statusText());
}

void TimerView::on_playButton_clicked()
{
    if (!m_timer)
        return;
    // Only cues of the to-trigger list count; with none holding, the loaded cues play without a
    // question.
    int holding = 0;
    for (const Cue *cue : m_timer->toTriggerCues()) {
        if (cue->status() == Cue::Holding)
            ++holding;
    }
    if (holding == 0) {
        m_timer->playLoaded(true);
        return;
    }
    const Prompt::Button answer = Prompt::instance()->question(
        this, QStringLiteral("Action Play"),
        QStringLiteral("There are ") + QString::number(holding) +
            QStringLiteral(" cue(s) in the Holding bay, do you want to trigger them?\n"),
        Prompt::Yes | Prompt::No | Prompt::Cancel, Prompt::No);
    if (answer == Prompt::Yes)
        m_timer->playAll(true);
    else if (answer == Prompt::No)
        m_timer->playLoaded(true);
}

void TimerView::on_pauseButton_clicked()
{
    if (m_timer)
        m_timer->pause(true);
}

void TimerView::on_stopButton_clicked()
{
    if (m_timer)
        m_timer->stop(true);
}

void TimerView::on_restartButton_clicked()
{
    if (m_timer)
        m_timer->restart(true);
}

void TimerView::on_referenceButton_clicked()
{
    if (!m_timer)
        return;
    const QString text = ui->newTimeEdit->text().trimmed();
    // Checked before converting, because the outcome of timeFromText is not looked at below.
    // Blanks around the text were trimmed and do no harm.
    if (!Cue::isTimeText(text)) {
        Prompt::instance()->message(this, Prompt::Icon::Warning, QStringLiteral("Reference"),
                                    QStringLiteral("\"%1\" is not a time: write seconds, minutes:seconds or "
                                                   "hours:minutes:seconds (minutes and seconds up to 59), "
                                                   "with up to three decimals. Nothing was sent.")
                                        .arg(text));
        return;
    }
    Cue::CueTime time;
    Cue::timeFromText(text, time);
    m_timer->setReference(int(Cue::timeFromParts(time)), true);
}
