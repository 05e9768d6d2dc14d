/*
 * Paints the resize mark as two 2-pixel lines along the right and bottom edges of its outer
 * rectangle, which DbvLayoutReactive::updateLayout() places.
 */
#include "dashboard/ui/dbvelementresizehandle.h"

#include "dashboard/ui/dbvcanvas.h"

DbvElementResizeHandle::DbvElementResizeHandle(DbvCanvas *board) : QCPLayoutElement(board) {}

void DbvElementResizeHandle::draw(QCPPainter *painter)
{
    painter->setPen(QPen(m_color, 2));
    painter->setBrush(Qt::NoBrush);
    const QRectF r = mOuterRect;
    painter->drawLine(QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()));
    painter->drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
}
