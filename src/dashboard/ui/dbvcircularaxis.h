#pragma once

#include <qcustomplot.h>

#include <QSharedPointer>
#include <QVector>

class DbvCanvas;

// The circular scale of the radial gauge: a 270-degree arc from the bottom
// left over the top to the bottom right, ticks and sub-ticks pointing out
// of it and tick labels beyond their outer ends. Angles grow clockwise on
// the screen; angle 135 degrees is the bottom left.
//
// Thread: GUI thread only.
class DbvCircularAxis : public QCPLayoutElement
{
    Q_OBJECT
public:
    explicit DbvCircularAxis(DbvCanvas *board);

    double angle() const { return m_angle; }
    double angleRad() const { return m_angleRad; }
    double span() const { return m_span; }
    void setSpan(double degrees) { m_span = degrees; }
    QColor tickColor() const { return m_tickColor; }
    QPointF center() const { return m_center; }
    double radius() const { return m_radius; }

    QPen basePen() const { return m_basePen; }
    void setBasePen(const QPen &pen) { m_basePen = pen; }
    QPen tickPen() const { return m_tickPen; }
    void setTickPen(const QPen &pen) { m_tickPen = pen; }
    QPen subTickPen() const { return m_subTickPen; }
    void setSubTickPen(const QPen &pen) { m_subTickPen = pen; }
    bool ticks() const { return m_ticks; }
    void setTicks(bool show);
    bool subTicks() const { return m_subTicks; }
    void setSubTicks(bool show);
    bool tickLabels() const { return m_tickLabels; }
    // Off also empties the labels at once.
    void setTickLabels(bool show);
    QFont tickLabelFont() const { return m_tickLabelFont; }
    void setTickLabelFont(const QFont &font) { m_tickLabelFont = font; }
    QColor tickLabelColor() const { return m_tickLabelColor; }
    void setTickLabelColor(const QColor &color) { m_tickLabelColor = color; }
    int tickLengthIn() const { return m_tickLengthIn; }
    void setTickLengthIn(int length);
    int tickLengthOut() const { return m_tickLengthOut; }
    void setTickLengthOut(int length);
    int subTickLengthIn() const { return m_subTickLengthIn; }
    void setSubTickLengthIn(int length);
    int subTickLengthOut() const { return m_subTickLengthOut; }
    void setSubTickLengthOut(int length);
    bool rangeReversed() const { return m_rangeReversed; }
    void setRangeReversed(bool reversed) { m_rangeReversed = reversed; }

    QCPRange range() const { return m_range; }
    // Only ranges QCustomPlot accepts; a fuzzy-equal range changes nothing.
    void setRange(const QCPRange &range);
    void setRangeLower(double lower) { setRange(QCPRange(lower, m_range.upper)); }
    void setRangeUpper(double upper) { setRange(QCPRange(m_range.lower, upper)); }
    QSharedPointer<QCPAxisTicker> ticker() const { return m_ticker; }

    // The screen angle (radians) of a value, pinned to the scale's ends.
    double angleOf(double value) const;
    // The tick and sub-tick positions and labels for the current range.
    void setupTickVectors();
    QVector<double> tickVector() const { return m_tickVector; }
    QVector<QString> tickVectorLabels() const { return m_tickVectorLabels; }
    QVector<double> subTickVector() const { return m_subTickVector; }
    // The labels the last draw printed, with their anchors (for tests).
    QVector<QString> drawnLabels() const { return m_drawnLabels; }
    // Their boxes, in the same order.
    QVector<QRectF> drawnLabelBoxes() const { return m_drawnLabelBoxes; }

    // The layerable the scale is shown and hidden with.
    void setOwner(QCPLayerable *owner) { setParentLayerable(owner); }

    void update(UpdatePhase phase) override;

protected:
    // The room beyond the scale line that its ticks and labels take on that
    // side, so that the labels stay inside the scale's outer rectangle
    // whatever its shape; never more than 0.3 of the rectangle's width
    // (left, right) or height (top, bottom), so the dial keeps at least 0.4
    // of both. Labels that need more are drawn smaller, down to 6 points,
    // or not at all.
    int calculateAutoMargin(QCP::MarginSide side) override;
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    // The box of a label whose tick ends at anchor, pointing along direction.
    QRectF labelBox(const QPointF &anchor, const QPointF &direction, const QString &text) const;
    // Every how many ticks a label is printed so that no two printed labels
    // touch (1 when they all fit).
    int labelStep(const QVector<QRectF> &boxes) const;

    double m_angle = 135;
    double m_angleRad = 2.356194490192345;
    double m_span = 270;
    QPen m_basePen;
    bool m_tickLabels = true;
    QFont m_tickLabelFont;
    QColor m_tickLabelColor;
    QColor m_tickColor;
    int m_numberPrecision = 6;
    char m_numberFormatChar = 'g';
    bool m_ticks = true;
    bool m_subTicks = true;
    int m_tickLengthIn = 6;
    int m_tickLengthOut = 0;
    int m_subTickLengthIn = 3;
    int m_subTickLengthOut = 0;
    QPen m_tickPen;
    QPen m_subTickPen;
    QCPRange m_range{0, 270};
    bool m_rangeReversed = false;
    QPointF m_center{0, 0};
    double m_radius = 1;
    QVector<double> m_tickVector;
    QVector<QString> m_tickVectorLabels;
    QVector<QPointF> m_tickVectorCosSin;
    QVector<double> m_subTickVector;
    QVector<QPointF> m_subTickVectorCosSin;
    QSharedPointer<QCPAxisTicker> m_ticker;
    // The largest margin that side may take (px).
    int marginCap(QCP::MarginSide side) const;
    // The room the ticks and, while they fit, the labels in `font` take
    // beyond the scale line on that side (px).
    int marginRoom(QCP::MarginSide side, const QFont &font) const;
    // Chooses the labels' font for the outer rectangle, or none.
    void fitLabels();

    // The labels' font as drawn: tickLabelFont, or smaller while the
    // rectangle leaves too little room for it.
    QFont m_labelFont;
    // False while not even the smallest labels fit in the margins.
    bool m_labelsFit = true;
    QVector<QString> m_drawnLabels;
    QVector<QRectF> m_drawnLabelBoxes;
};
