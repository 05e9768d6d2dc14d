#include "playbacklogview.h"

#include "core/ui/freetext.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QResizeEvent>

#include <cmath>

PlaybackLogView::PlaybackLogView(QWidget *parent) : QTextEdit(parent)
{
    // The strip below the last whole line has the text's background.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // A history, not a field for text: Space is the stop key here too.
    FreeText::mark(this, false);
}

qreal PlaybackLogView::lineHeight() const
{
    return QFontMetricsF(document()->defaultFont()).height();
}

void PlaybackLogView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    fitWholeLines();
}

void PlaybackLogView::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitWholeLines();
}

void PlaybackLogView::fitWholeLines()
{
    // The lines start below the document's margin, one line height apart.
    const int available = viewport()->height() + m_bottomMargin;
    const qreal line = lineHeight();
    const qreal top = document()->documentMargin();
    if (line <= 0 || available <= top + line) {
        if (m_bottomMargin != 0) {
            m_bottomMargin = 0;
            setViewportMargins(0, 0, 0, 0);
        }
        return;
    }
    const qreal whole = std::floor((available - top) / line) * line;
    const int margin = int(std::floor(available - top - whole));
    if (margin == m_bottomMargin)
        return;
    m_bottomMargin = margin;
    setViewportMargins(0, 0, 0, margin);
}
