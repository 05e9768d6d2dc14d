/*
 * Fills the element's outer rectangle without an outline, in a colour read once at construction:
 * later axis colour changes do not reach it, and without a board it is grey.
 */
#include "dashboard/ui/dbvelementhighlightedrect.h"

#include "dashboard/ui/dbvcanvas.h"

DbvElementHighlightedRect::DbvElementHighlightedRect(DbvCanvas *board)
    : QCPLayoutElement(board), m_color(board ? board->axisColor() : QColor(Qt::gray))
{
    setLayer(QStringLiteral("overlay"));
}

void DbvElementHighlightedRect::draw(QCPPainter *painter)
{
    QColor fill = m_color;
    fill.setAlpha(100);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(fill));
    painter->drawRect(mOuterRect);
}
