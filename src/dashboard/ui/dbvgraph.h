#pragma once

#include <qcustomplot.h>

#include <QList>

// One curve of a time plot: a QCustomPlot graph that draws stretches of its
// data whose values lie in a band [lower, upper) with that band's pen and
// brush, the rest with its own, and fills either down to the value-0 line
// or down to the bottom of the plot area.
//
// Thread: GUI thread only.
class DbvGraph : public QCPGraph
{
    Q_OBJECT
public:
    // A stretch of data points (first index, one past the last) and how it
    // is drawn.
    struct StyledRange
    {
        QCPDataRange range;
        QPen pen;
        QBrush brush;
    };

    DbvGraph(QCPAxis *keyAxis, QCPAxis *valueAxis);

    // Appends a band; bounds equal in the fuzzy sense add nothing.
    void addSegment(double lower, double upper, const QPen &pen, const QBrush &brush);
    void clearSegments();
    int segmentCount() const { return m_lowerValues.size(); }
    double segmentLower(int index) const { return m_lowerValues.value(index); }
    double segmentUpper(int index) const { return m_upperValues.value(index); }
    QPen segmentPen(int index) const { return m_pens.value(index); }
    QBrush segmentBrush(int index) const { return m_brushes.value(index); }

    // Records the time (seconds of the day) of the sample the curve takes
    // now; true when it differs from the one taken before, i.e. a new
    // sample, not the held value of the last.
    bool takeSampleTime(double seconds)
    {
        const bool newSample = !m_sampleTaken || m_sampleTime != seconds;
        m_sampleTaken = true;
        m_sampleTime = seconds;
        return newSample;
    }

    bool fillToBottom() const { return m_fillToBottom; }
    void setFillToBottom(bool toBottom) { m_fillToBottom = toBottom; }

    // The stretches the curve is drawn in, in ascending order of their
    // first data index: each band's runs, then what no band covers widened
    // by one point at both ends (so the curve stays joined) in the graph's
    // own pen and brush.
    QList<StyledRange> styledRanges() const;
    // Sort order of the stretches: ascending first data index.
    static bool lessByBegin(const StyledRange &first, const StyledRange &second)
    {
        return first.range.begin() < second.range.begin();
    }

    // The pixel a fill of the data point reaches down to.
    QPointF getCustomFillBasePoint(QPointF point) const;

protected:
    void draw(QCPPainter *painter) override;
    void drawFill(QCPPainter *painter, QVector<QPointF> *lines) const override;

private:
    // Pixel points beyond the value axis' range moved onto its nearer end.
    void pinToValueRange(QVector<QPointF> *points) const;

    QList<double> m_lowerValues;
    QList<double> m_upperValues;
    QList<QPen> m_pens;
    QList<QBrush> m_brushes;
    bool m_fillToBottom = false;
    bool m_sampleTaken = false;
    double m_sampleTime = 0;
};
