/*
 * Draws a graph in stretches, each with the pen and brush of the value band its points fall into.
 * addSegment() fills four parallel lists, which styledRanges() matches against the data at each
 * draw. draw() turns every stretch into pixel points, pins them to the shown value range, then
 * paints fill, line and scatters in that order. drawFill() builds its own polygons so that the
 * base can be chosen, but leaves fills towards another graph to QCPGraph.
 */
#include "dashboard/ui/dbvgraph.h"

#include "platform/logcategories.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

DbvGraph::DbvGraph(QCPAxis *keyAxis, QCPAxis *valueAxis) : QCPGraph(keyAxis, valueAxis) {}

void DbvGraph::addSegment(double lower, double upper, const QPen &pen, const QBrush &brush)
{
    // The comparison is relative, so 0 and 1e-20 count as different bounds.
    if (qFuzzyCompare(lower, upper)) {
        qCDebug(lcDashboard) << "Invalid segment : identical values";
        return;
    }
    m_lowerValues.append(lower);
    m_upperValues.append(upper);
    m_pens.append(pen);
    m_brushes.append(brush);
}

void DbvGraph::clearSegments()
{
    m_lowerValues.clear();
    m_upperValues.clear();
    m_pens.clear();
    m_brushes.clear();
}

QList<DbvGraph::StyledRange> DbvGraph::styledRanges() const
{
    QList<StyledRange> ranges;
    const int count = mDataContainer->size();
    QCPDataSelection covered;
    for (int band = 0; band < m_lowerValues.size(); ++band) {
        const double lower = m_lowerValues.at(band);
        const double upper = m_upperValues.at(band);
        int begin = -1;
        int index = 0;
        for (auto it = mDataContainer->constBegin(); it != mDataContainer->constEnd(); ++it, ++index) {
            // A NaN value lies in no band (both comparisons are false).
            const bool inside = lower <= it->value && it->value < upper;
            if (inside && begin < 0)
                begin = index;
            if (!inside && begin >= 0) {
                ranges.append({QCPDataRange(begin, index), m_pens.at(band), m_brushes.at(band)});
                covered.addDataRange(QCPDataRange(begin, index), true);
                begin = -1;
            }
        }
        // A run that lasts to the final point meets no outside point to close it, so it is closed
        // here.
        if (begin >= 0) {
            ranges.append({QCPDataRange(begin, count), m_pens.at(band), m_brushes.at(band)});
            covered.addDataRange(QCPDataRange(begin, count), true);
        }
    }
    const QCPDataSelection rest = covered.inverse(QCPDataRange(0, count));
    for (const QCPDataRange &range : rest.dataRanges()) {
        // Widening an empty range would turn it into a stretch of real points.
        if (range.isEmpty())
            continue;
        const QCPDataRange widened(std::max(0, range.begin() - 1), std::min(count, range.end() + 1));
        ranges.append({widened, mPen, mBrush});
    }
    std::sort(ranges.begin(), ranges.end(), &DbvGraph::lessByBegin);
    return ranges;
}

void DbvGraph::draw(QCPPainter *painter)
{
    if (!mKeyAxis || !mValueAxis) {
        qCDebug(lcDashboard) << "virtual void DbvGraph::draw(QCPPainter*)"
                             << "invalid key or value axis";
        return;
    }
    if (mKeyAxis->range().size() <= 0 || mDataContainer->isEmpty())
        return;
    // With neither line nor scatters the fill is left out as well.
    if (mLineStyle == lsNone && mScatterStyle.isNone())
        return;
    QVector<QPointF> lines;
    QVector<QPointF> scatters;
    for (const StyledRange &styled : styledRanges()) {
        getLines(&lines, styled.range);
        // Pinning comes before the fill, so that fill and line follow the same points.
        pinToValueRange(&lines);
        // drawFill() takes its brush from the painter, so it has to be set first; without a pen
        // the polygons get no outline.
        painter->setBrush(styled.brush);
        painter->setPen(Qt::NoPen);
        drawFill(painter, &lines);
        if (mLineStyle != lsNone) {
            painter->setPen(styled.pen);
            painter->setBrush(Qt::NoBrush);
            if (mLineStyle == lsImpulse)
                drawImpulsePlot(painter, lines);
            else
                drawLinePlot(painter, lines);
        }
        if (!mScatterStyle.isNone()) {
            // The pen is changed on a copy, leaving the graph's own scatter style as it was for
            // the next stretch.
            QCPScatterStyle style = mScatterStyle;
            style.setPen(styled.pen);
            getScatters(&scatters, styled.range);
            pinToValueRange(&scatters);
            drawScatterPlot(painter, scatters, style);
        }
    }
}

void DbvGraph::pinToValueRange(QVector<QPointF> *points) const
{
    // A value beyond the shown range is drawn on the edge it lies beyond,
    // so a curve outside a fixed scale still shows where it is (its legend
    // entry gives the value itself). Gaps (NaN) stay gaps.
    const double a = mValueAxis->coordToPixel(mValueAxis->range().lower);
    const double b = mValueAxis->coordToPixel(mValueAxis->range().upper);
    if (!std::isfinite(a) || !std::isfinite(b))
        return;
    // One pixel inside: the plot area clips what lies on its far edge.
    const double low = std::min(a, b) + 1.0;
    const double high = std::max(a, b) - 1.0;
    // An area less than two pixels across leaves no room between the limits, and std::clamp
    // requires low <= high.
    if (low > high)
        return;
    const bool vertical = mValueAxis->orientation() == Qt::Vertical;
    for (QPointF &point : *points) {
        qreal &coordinate = vertical ? point.ry() : point.rx();
        // Infinite coordinates pass this test and land on an edge too.
        if (!std::isnan(coordinate))
            coordinate = std::clamp(coordinate, qreal(low), qreal(high));
    }
}

void DbvGraph::drawFill(QCPPainter *painter, QVector<QPointF> *lines) const
{
    if (mLineStyle == lsImpulse)
        return;
    if (painter->brush().style() == Qt::NoBrush || painter->brush().color().alpha() == 0)
        return;
    if (mChannelFillGraph) {
        QCPGraph::drawFill(painter, lines);
        return;
    }
    applyFillAntialiasingHint(painter);
    // Each run between NaN gaps gets a polygon of its own, so the fill does not bridge a gap.
    const QVector<QCPDataRange> segments = getNonNanSegments(lines, keyAxis()->orientation());
    for (const QCPDataRange &segment : segments) {
        if (segment.size() < 2)
            continue;
        // The two extra corners are the base points below the first and last point: three points
        // make a polygon of five.
        QPolygonF polygon(segment.size() + 2);
        polygon[0] = getCustomFillBasePoint(lines->at(segment.begin()));
        std::copy(lines->constBegin() + segment.begin(), lines->constBegin() + segment.end(),
                  polygon.begin() + 1);
        polygon[polygon.size() - 1] = getCustomFillBasePoint(lines->at(segment.end() - 1));
        painter->drawPolygon(polygon);
    }
}

QPointF DbvGraph::getCustomFillBasePoint(QPointF point) const
{
    QCPAxis *keys = mKeyAxis.data();
    QCPAxis *values = mValueAxis.data();
    if (!keys || !values) {
        qCDebug(lcDashboard) << "QPointF DbvGraph::getCustomFillBasePoint(QPointF) const"
                             << "invalid key or value axis";
        return QPointF(0, 0);
    }
    const QRect valueRect = values->axisRect()->rect();
    // QRect::bottom() is top + height - 1, so this base lies one pixel further down, on the true
    // lower edge.
    const double base = m_fillToBottom ? valueRect.top() + valueRect.height() : values->coordToPixel(0);
    if (values->scaleType() == QCPAxis::stLinear) {
        if (keys->orientation() == Qt::Horizontal)
            return QPointF(point.x(), base);
        return QPointF(base, point.y());
    }
    const QRect keyRect = keys->axisRect()->rect();
    // A logarithmic axis never reaches 0, so the fill ends at the edge on the side of 0: bottom or
    // left for a positive range, top or right for a negative one, swapped when the axis is
    // reversed. m_fillToBottom plays no part here.
    const bool far = (values->range().upper < 0 && !values->rangeReversed()) ||
                     (values->range().upper > 0 && values->rangeReversed());
    if (keys->axisType() == QCPAxis::atLeft || keys->axisType() == QCPAxis::atRight)
        return QPointF(far ? keyRect.right() : keyRect.left(), point.y());
    if (keys->axisType() == QCPAxis::atTop || keys->axisType() == QCPAxis::atBottom)
        return QPointF(point.x(), far ? keyRect.top() : keyRect.bottom());
    return QPointF(0, 0);
}
