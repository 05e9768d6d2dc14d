/*
 * Gives a dashboard element its hit test and its background, a filled rectangle over the whole
 * outer area unless set transparent. initializeElement ties the element to a board and takes the
 * background colour from it, so it has to run before the fill shows that colour.
 */
#include "dashboard/ui/dbvlayoutreactiveelement.h"

#include "dashboard/ui/dbvcanvas.h"
#include "platform/logcategories.h"

DbvLayoutReactiveElement::DbvLayoutReactiveElement(DbvCanvas *board) : QCPLayoutElement(board), m_board(board)
{
}

void DbvLayoutReactiveElement::setTransparentBackground(bool transparent)
{
    if (m_transparentBackground == transparent)
        return;
    m_transparentBackground = transparent;
    if (m_board)
        m_board->requestFullReplot();
}

double DbvLayoutReactiveElement::selectTest(const QPointF &pos, bool onlySelectable, QVariant *details) const
{
    Q_UNUSED(details)
    if (onlySelectable)
        return -1;
    if (!mOuterRect.contains(pos.toPoint()))
        return -1;
    if (!mParentPlot) {
        qCDebug(lcDashboard)
            << "virtual double DbvLayoutReactiveElement::selectTest(const QPointF&, bool, QVariant*) const"
            << "parent plot not defined";
        return -1;
    }
    // Just under the tolerance, so the point counts as a hit but anything closer wins: a tolerance
    // of 8 gives 7.92.
    return mParentPlot->selectionTolerance() * 0.99;
}

void DbvLayoutReactiveElement::update(UpdatePhase phase)
{
    QCPLayoutElement::update(phase);
}

void DbvLayoutReactiveElement::initializeElement(DbvCanvas *board)
{
    // The parent plot may be set only once, and setLayer below needs it to find the layer by name.
    if (!mParentPlot && board)
        initializeParentPlot(board);
    m_board = board;
    if (!board)
        return;
    setLayer(QStringLiteral("elements_background"));
    m_backgroundColor = board->elementBackgroundColor();
    m_backgroundBrush = QBrush(m_backgroundColor);
}

void DbvLayoutReactiveElement::draw(QCPPainter *painter)
{
    if (m_transparentBackground)
        return;
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_backgroundBrush);
    painter->drawRect(mOuterRect);
}
