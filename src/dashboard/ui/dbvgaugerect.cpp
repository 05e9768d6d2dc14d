/*
 * Draws a radial gauge around a circular axis that it owns: update() passes each layout phase on
 * to the axis, and draw() reads centre, radius and angles back from it. The bands are painted
 * first, then either the needle or the value arc. Angles are asked for anew at each draw, so a
 * changed range, value or threshold needs no extra bookkeeping here.
 */
#include "dashboard/ui/dbvgaugerect.h"

#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvcircularaxis.h"

#include <cmath>

namespace {

// QPainter::drawArc counts sixteenths of a degree counter-clockwise; the
// gauge's angles grow clockwise on the screen.
int dbvSixteenths(double radians)
{
    // Half of pi, straight down on the screen, gives -90 * 16 = -1440.
    return int(-qRadiansToDegrees(radians) * 16);
}

} // namespace

DbvGaugeRect::DbvGaugeRect(DbvCanvas *board) : QCPLayoutElement(board)
{
    if (mParentPlot)
        setLayer(QStringLiteral("main"));
    m_axis = new DbvCircularAxis(board);
    m_axis->setRange(QCPRange(-0.1, 0.1));
    // The inward lengths are copied outward before they are zeroed; the other order would lose
    // them.
    m_axis->setTickLengthOut(m_axis->tickLengthIn());
    m_axis->setTickLengthIn(0);
    m_axis->setSubTickLengthOut(m_axis->subTickLengthIn());
    m_axis->setSubTickLengthIn(0);
    m_axis->setOwner(this);
}

DbvGaugeRect::~DbvGaugeRect()
{
    delete m_axis;
}

void DbvGaugeRect::setTicksVisible(bool visible)
{
    m_ticksVisible = visible;
    const QPen pen = visible ? QPen(m_axis->tickColor()) : QPen(Qt::NoPen);
    m_axis->setBasePen(pen);
    m_axis->setTickPen(pen);
    m_axis->setSubTickPen(pen);
}

void DbvGaugeRect::setLabelsVisible(bool visible)
{
    m_labelsVisible = visible;
    m_axis->setTickLabels(visible);
}

void DbvGaugeRect::clearThresholds()
{
    m_low.clear();
    m_high.clear();
}

void DbvGaugeRect::addLowThreshold(const QColor &color, double value)
{
    m_low.append(qMakePair(color, value));
}

void DbvGaugeRect::addHighThreshold(const QColor &color, double value)
{
    m_high.append(qMakePair(color, value));
}

QList<DbvGaugeRect::Arc> DbvGaugeRect::bands() const
{
    QList<Arc> arcs;
    for (int i = 0; i < m_low.size(); ++i) {
        // Low bands chain upwards from the start of the scale: thresholds 10 and 20 give start to
        // 10, then 10 to 20.
        const double from = i == 0 ? m_axis->angleRad() : m_axis->angleOf(m_low.at(i - 1).second);
        arcs.append({from, m_axis->angleOf(m_low.at(i).second), m_low.at(i).first});
    }
    for (int i = m_high.size() - 1; i >= 0; --i) {
        // High bands reach up to the next threshold or the end of the range: 80 and 90 on a range
        // up to 100 give 90 to 100, then 80 to 90.
        const double to = i + 1 < m_high.size() ? m_axis->angleOf(m_high.at(i + 1).second)
                                                : m_axis->angleOf(m_axis->range().upper);
        arcs.append({m_axis->angleOf(m_high.at(i).second), to, m_high.at(i).first});
    }
    return arcs;
}

double DbvGaugeRect::needleRotation() const
{
    // The needle polygon points straight down; 45 degrees clockwise turn it to the bottom left,
    // where it rests while the value sits at the start of the scale.
    return qRadiansToDegrees(m_axis->angleOf(m_value) - m_axis->angleRad()) + 45.0;
}

void DbvGaugeRect::update(UpdatePhase phase)
{
    QCPLayoutElement::update(phase);
    if (phase == upLayout)
        m_axis->setOuterRect(mRect);
    m_axis->update(phase);
}

void DbvGaugeRect::applyDefaultAntialiasingHint(QCPPainter *painter) const
{
    applyAntialiasingHint(painter, true, QCP::aeOther);
}

void DbvGaugeRect::drawArc(QCPPainter *painter, double side, double from, double to) const
{
    const QPointF o = m_axis->center();
    const QRectF square(o.x() - side / 2, o.y() - side / 2, side, side);
    const int start = dbvSixteenths(from);
    // Subtracting two converted angles makes arcs that share an angle meet exactly. A negative
    // span runs clockwise.
    painter->drawArc(square, start, dbvSixteenths(to) - start);
}

void DbvGaugeRect::draw(QCPPainter *painter)
{
    m_drewNeedle = false;
    m_drewArc = false;
    const QPointF o = m_axis->center();
    const double r = m_axis->radius();
    if (m_bandsVisible) {
        for (const Arc &arc : bands()) {
            QPen pen(arc.color, r / 20);
            pen.setCapStyle(Qt::FlatCap);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // The side is a diameter, so the bands lie at 0.7 r and the value arc below at 0.9 r,
            // clear of each other.
            drawArc(painter, 1.4 * r, arc.from, arc.to);
        }
    }
    // A NaN value still gets its bands; both flags stay false.
    if (std::isnan(m_value))
        return;
    if (m_style != 0) {
        QPen pen(m_color, r / 10);
        pen.setCapStyle(Qt::FlatCap);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        drawArc(painter, 1.8 * r, m_axis->angleRad(), m_axis->angleOf(m_value));
        m_drewArc = true;
        return;
    }
    painter->save();
    painter->translate(o);
    painter->rotate(needleRotation());
    painter->setBrush(QBrush(m_color));
    painter->setPen(Qt::NoPen);
    const QPointF needle[4] = {QPointF(0, 0), QPointF(-r / 20, r / 20), QPointF(0, r),
                               QPointF(r / 20, r / 20)};
    painter->drawConvexPolygon(needle, 4);
    painter->restore();
    m_drewNeedle = true;
}
