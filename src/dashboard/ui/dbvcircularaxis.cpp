#include "dashboard/ui/dbvcircularaxis.h"

#include "dashboard/ui/dbvcanvas.h"

#include <algorithm>
#include <cmath>

namespace {

// Two ticks closer than this (|dcos| + |dsin|) print one label.
constexpr double kLabelWrap = 0.08726646259971647;
// Pixels between a tick's outer end and its label.
constexpr double kLabelPadding = 5.0;
// The margins left and right take at most this share of the width each,
// those above and below this share of the height, so the scale keeps at
// least 1 - 2 x this of both.
constexpr double kMarginShare = 0.3;
// Labels shrunk to fit the margins stop at this size (points, or pixels
// for a font sized in pixels); below it none are drawn.
constexpr double kSmallestLabelSize = 6.0;

} // namespace

DbvCircularAxis::DbvCircularAxis(DbvCanvas *board) : QCPLayoutElement(board)
{
    const QColor axisColor = board ? board->axisColor() : QColor(Qt::gray);
    m_basePen = QPen(QBrush(axisColor), 1, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
    m_tickPen = m_basePen;
    m_subTickPen = m_basePen;
    m_tickLabelFont = board ? board->font() : QFont();
    m_labelFont = m_tickLabelFont;
    m_tickLabelColor = axisColor;
    m_tickColor = axisColor;
    m_ticker.reset(new QCPAxisTicker);
    m_ticker->setTickCount(6);
    m_ticker->setTickStepStrategy(QCPAxisTicker::tssReadability);
    setAntialiased(true);
    if (mParentPlot)
        setLayer(QStringLiteral("axes"));
    // The margins are the room the ticks and labels need (calculateAutoMargin).
    setMinimumMargins(QMargins(0, 0, 0, 0));
    setMargins(QMargins(30, 30, 30, 30));
}

void DbvCircularAxis::setTicks(bool show)
{
    if (m_ticks != show)
        m_ticks = show;
}

void DbvCircularAxis::setSubTicks(bool show)
{
    if (m_subTicks != show)
        m_subTicks = show;
}

void DbvCircularAxis::setTickLabels(bool show)
{
    if (m_tickLabels == show)
        return;
    m_tickLabels = show;
    if (!show)
        m_tickVectorLabels.clear();
}

void DbvCircularAxis::setTickLengthIn(int length)
{
    if (m_tickLengthIn != length)
        m_tickLengthIn = length;
}

void DbvCircularAxis::setTickLengthOut(int length)
{
    if (m_tickLengthOut != length)
        m_tickLengthOut = length;
}

void DbvCircularAxis::setSubTickLengthIn(int length)
{
    if (m_subTickLengthIn != length)
        m_subTickLengthIn = length;
}

void DbvCircularAxis::setSubTickLengthOut(int length)
{
    if (m_subTickLengthOut != length)
        m_subTickLengthOut = length;
}

void DbvCircularAxis::setRange(const QCPRange &range)
{
    if (!QCPRange::validRange(range))
        return;
    const QCPRange sane = range.sanitizedForLinScale();
    if (qFuzzyCompare(sane.lower, m_range.lower) && qFuzzyCompare(sane.upper, m_range.upper))
        return;
    m_range = sane;
}

double DbvCircularAxis::angleOf(double value) const
{
    const double spanRad = qDegreesToRadians(m_span) * (m_rangeReversed ? -1.0 : 1.0);
    if (value < m_range.lower)
        return m_angleRad;
    if (value > m_range.upper)
        return m_angleRad + spanRad;
    return m_angleRad + (value - m_range.lower) / (m_range.upper - m_range.lower) * spanRad;
}

void DbvCircularAxis::setupTickVectors()
{
    if (!mParentPlot || (!m_ticks && !m_tickLabels) || m_range.size() <= 0)
        return;
    m_subTickVector.clear();
    m_ticker->generate(m_range, mParentPlot->locale(), QLatin1Char(m_numberFormatChar), m_numberPrecision,
                       m_tickVector, m_subTicks ? &m_subTickVector : nullptr,
                       m_tickLabels ? &m_tickVectorLabels : nullptr);
    m_tickVectorCosSin.clear();
    for (double tick : qAsConst(m_tickVector)) {
        const double a = angleOf(tick);
        m_tickVectorCosSin.append(QPointF(std::cos(a), std::sin(a)));
    }
    m_subTickVectorCosSin.clear();
    for (double tick : qAsConst(m_subTickVector)) {
        const double a = angleOf(tick);
        m_subTickVectorCosSin.append(QPointF(std::cos(a), std::sin(a)));
    }
}

void DbvCircularAxis::update(UpdatePhase phase)
{
    QCPLayoutElement::update(phase);
    if (phase == upPreparation)
        setupTickVectors();
    if (phase == upLayout) {
        // The margins for the rectangle the scale has now (the margin phase
        // ran on the one it had before this pass).
        fitLabels();
        QMargins margins;
        for (const QCP::MarginSide side : {QCP::msLeft, QCP::msRight, QCP::msTop, QCP::msBottom})
            QCP::setMarginValue(margins, side, calculateAutoMargin(side));
        setMargins(margins);
        m_center = QRectF(mRect).center();
        m_radius = std::max(1.0, 0.5 * std::min(std::abs(mRect.width()), std::abs(mRect.height())));
    }
}

int DbvCircularAxis::calculateAutoMargin(QCP::MarginSide side)
{
    return std::min(marginRoom(side, m_labelFont), marginCap(side));
}

int DbvCircularAxis::marginCap(QCP::MarginSide side) const
{
    const int length = side == QCP::msLeft || side == QCP::msRight ? mOuterRect.width() : mOuterRect.height();
    return std::max(0, int(kMarginShare * length));
}

int DbvCircularAxis::marginRoom(QCP::MarginSide side, const QFont &font) const
{
    // A label's box touches the point kLabelPadding beyond its tick's outer
    // end and lies beyond it along the tick's direction, so no label
    // reaches further out of the circle than the tick, the padding and the
    // widest label (at the sides) or the tallest one (above and below).
    // The scale line is drawn about the whole pixel nearest the centre.
    double label = 0.0;
    if (m_labelsFit && m_tickLabels && !m_tickVectorLabels.isEmpty()) {
        const QFontMetricsF metrics(font);
        for (const QString &text : qAsConst(m_tickVectorLabels)) {
            const QSizeF size = metrics.size(Qt::TextSingleLine, text);
            label =
                std::max(label, side == QCP::msLeft || side == QCP::msRight ? size.width() : size.height());
        }
        label += kLabelPadding;
    }
    const int ticks = std::max({m_tickLengthOut, m_subTickLengthOut, 0});
    return int(std::ceil(ticks + label)) + 1;
}

void DbvCircularAxis::fitLabels()
{
    m_labelFont = m_tickLabelFont;
    m_labelsFit = true;
    const auto fits = [this](const QFont &font) {
        for (const QCP::MarginSide side : {QCP::msLeft, QCP::msRight, QCP::msTop, QCP::msBottom}) {
            if (marginRoom(side, font) > marginCap(side))
                return false;
        }
        return true;
    };
    if (fits(m_labelFont))
        return;
    // Smaller labels, down to the smallest that can still be read.
    QFont font = m_tickLabelFont;
    const bool points = font.pointSizeF() > 0;
    for (double size = points ? font.pointSizeF() : font.pixelSize(); size > kSmallestLabelSize;) {
        size = std::max(kSmallestLabelSize, size - 1);
        if (points)
            font.setPointSizeF(size);
        else
            font.setPixelSize(int(size));
        if (fits(font)) {
            m_labelFont = font;
            return;
        }
    }
    m_labelsFit = false;
}

void DbvCircularAxis::applyDefaultAntialiasingHint(QCPPainter *painter) const
{
    applyAntialiasingHint(painter, mAntialiased, QCP::aeAxes);
}

QRectF DbvCircularAxis::labelBox(const QPointF &anchor, const QPointF &direction, const QString &text) const
{
    // Upright text, its box placed beyond the anchor along the tick's
    // direction: the box corner or edge middle nearest the centre touches
    // the point kLabelPadding pixels beyond the anchor.
    const QFontMetricsF metrics(m_labelFont);
    const QSizeF size = metrics.size(Qt::TextSingleLine, text);
    const QPointF touch = anchor + kLabelPadding * direction;
    // (-1..1, -1..1) positions of the box's reference point, skewed with the
    // direction so labels at the sides touch with an edge middle.
    const QPointF topLeft(touch.x() - size.width() * 0.5 * (1 - direction.x()),
                          touch.y() - size.height() * 0.5 * (1 - direction.y()));
    return QRectF(topLeft, size);
}

int DbvCircularAxis::labelStep(const QVector<QRectF> &boxes) const
{
    // A null box is a label that is not printed (the closing one).
    const int count = boxes.size();
    for (int step = 1; step < count; ++step) {
        bool apart = true;
        for (int i = 0; apart && i < count; i += step) {
            for (int j = i + step; apart && j < count; j += step) {
                if (!boxes.at(i).isNull() && !boxes.at(j).isNull() && boxes.at(i).intersects(boxes.at(j)))
                    apart = false;
            }
        }
        if (apart)
            return step;
    }
    return std::max(1, count);
}

void DbvCircularAxis::draw(QCPPainter *painter)
{
    const QPointF whole(std::round(m_center.x()), std::round(m_center.y()));
    const QRectF square(whole.x() - m_radius, whole.y() - m_radius, 2 * m_radius, 2 * m_radius);
    painter->setPen(m_basePen);
    painter->setBrush(Qt::NoBrush);
    // From -45 degrees counter-clockwise over 270: the gap at the bottom.
    painter->drawArc(square, -720, 4320);

    if (!m_subTickVectorCosSin.isEmpty()) {
        painter->setPen(m_subTickPen);
        for (const QPointF &cs : qAsConst(m_subTickVectorCosSin))
            painter->drawLine(m_center + (m_radius - m_subTickLengthIn) * cs,
                              m_center + (m_radius + m_subTickLengthOut) * cs);
    }
    m_drawnLabels.clear();
    m_drawnLabelBoxes.clear();
    if (m_tickVectorCosSin.isEmpty())
        return;
    painter->setFont(m_labelFont);
    painter->setPen(m_tickPen);
    const int count = m_tickVectorCosSin.size();
    for (int i = 0; i < count; ++i) {
        const QPointF cs = m_tickVectorCosSin.at(i);
        painter->drawLine(m_center + (m_radius - m_tickLengthIn) * cs,
                          m_center + (m_radius + m_tickLengthOut) * cs);
    }
    const int labelCount = m_labelsFit ? std::min(count, int(m_tickVectorLabels.size())) : 0;
    if (labelCount == 0)
        return;
    // The boxes of the labels; the last is left out when the scale closes
    // on itself (it would print on the first one's spot).
    QVector<QRectF> boxes(labelCount);
    for (int i = 0; i < labelCount; ++i) {
        const QPointF cs = m_tickVectorCosSin.at(i);
        if (i == count - 1 && count > 1) {
            const QPointF first = m_tickVectorCosSin.first();
            if (std::abs(cs.x() - first.x()) + std::abs(cs.y() - first.y()) <= kLabelWrap)
                continue;
        }
        boxes[i] = labelBox(m_center + (m_radius + m_tickLengthOut) * cs, cs, m_tickVectorLabels.at(i));
    }
    // A scale too small for all its labels (a narrow gauge, an empty range's
    // first scale) prints every second, third ... one, never one on another.
    const int step = labelStep(boxes);
    painter->setPen(m_tickLabelColor);
    for (int i = 0; i < labelCount; i += step) {
        if (boxes.at(i).isNull())
            continue;
        painter->drawText(boxes.at(i), Qt::AlignCenter | Qt::TextDontClip, m_tickVectorLabels.at(i));
        m_drawnLabels.append(m_tickVectorLabels.at(i));
        m_drawnLabelBoxes.append(boxes.at(i));
    }
}
