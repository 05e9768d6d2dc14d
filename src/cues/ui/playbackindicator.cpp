/*
 * Paints a number on a coloured disc and reports mouse presses by index. Both inputs arrive by
 * signal: a status change only asks for a repaint, since paintEvent reads the playback afresh,
 * while the panel's visibility is copied into m_panelShown.
 */
#include "playbackindicator.h"

#include "cues/playback.h"
#include "cues/ui/playbackwidget.h"

#include "core/utils.h"

#include <QMouseEvent>
#include <QPainter>

PlaybackIndicator::PlaybackIndicator(int index, Playback *playback, PlaybackWidget *panel, QWidget *parent)
    : QWidget(parent), m_index(index), m_playback(playback)
{
    if (playback)
        connect(playback, &Playback::statusUpdate, this, &PlaybackIndicator::statusUpdate);
    if (panel)
        connect(panel, &PlaybackWidget::appearanceChanged, this, &PlaybackIndicator::appearanceChanged);
    setFixedSize(Size, Size);
    update();
}

QColor PlaybackIndicator::stateColor(const Playback *playback)
{
    if (playback && playback->state() == Utils::StoreLoaded) {
        if (playback->status() == Utils::PlaybackPlaying || playback->status() == Utils::PlaybackPaused)
            return QColor(Qt::darkGreen);
        if (playback->status() == Utils::PlaybackStopped)
            return QColor(QStringLiteral("#0d13e1"));
    }
    return QColor(0xc0, 0xc0, 0xc0);
}

void PlaybackIndicator::statusUpdate(Playback *playback)
{
    Q_UNUSED(playback)
    update();
}

void PlaybackIndicator::appearanceChanged(PlaybackWidget *playbackWidget)
{
    m_panelShown = playbackWidget && playbackWidget->panelShown();
    update();
}

void PlaybackIndicator::mousePressEvent(QMouseEvent *event)
{
    // Accepting stops the press from travelling on to the parent widgets.
    event->accept();
    emit pressedIndicator(m_index);
}

void PlaybackIndicator::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (m_panelShown)
        painter.fillRect(QRect(0, 0, Size, Size), QColor(0xd5, 0xd5, 0xd5));
    const QColor fill = stateColor(m_playback);
    // 22 pixels from offset 2 leave a margin of 2 on each side of the 26-pixel square, where the
    // panel-shown background stays visible.
    const QRect circle(2, 2, 22, 22);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    // Black text goes with the grey that stateColor returns as its fallback. A change of that grey
    // must be made here too, or the number turns white on it.
    painter.setPen(fill == QColor(0xc0, 0xc0, 0xc0) ? Qt::black : Qt::white);
    painter.drawText(circle, Qt::AlignCenter, QString::number(m_index + 1));
}
