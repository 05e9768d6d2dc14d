#pragma once

#include <qcustomplot.h>

#include <QList>
#include <QPair>

class DbvCanvas;
class DbvCircularAxis;

// The drawing of the radial gauge: its circular scale, the needle or the
// arc of the current value in the parameter's colour, and the threshold
// bands inside the scale. Nothing marks a NaN value.
//
// Thread: GUI thread only.
class DbvGaugeRect : public QCPLayoutElement
{
    Q_OBJECT
public:
    using Threshold = QPair<QColor, double>;

    explicit DbvGaugeRect(DbvCanvas *board);
    ~DbvGaugeRect() override;

    DbvCircularAxis *circularAxis() const { return m_axis; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    double value() const { return m_value; }
    void setValue(double value) { m_value = value; }
    // The owner widens it with every value shown.
    QCPRange &observedRange() { return m_observedRange; }
    // 0 needle, any other value arc.
    int style() const { return m_style; }
    void setStyle(int style) { m_style = style; }
    bool ticksVisible() const { return m_ticksVisible; }
    // Off hides the scale line, ticks and sub-ticks.
    void setTicksVisible(bool visible);
    bool labelsVisible() const { return m_labelsVisible; }
    void setLabelsVisible(bool visible);
    bool bandsVisible() const { return m_bandsVisible; }
    void setBandsVisible(bool visible) { m_bandsVisible = visible; }

    void clearThresholds();
    // Thresholds in ascending value order.
    void addLowThreshold(const QColor &color, double value);
    void addHighThreshold(const QColor &color, double value);
    QList<Threshold> lowThresholds() const { return m_low; }
    QList<Threshold> highThresholds() const { return m_high; }

    // An arc of the gauge: from and to screen angles (radians) and colour.
    struct Arc
    {
        double from;
        double to;
        QColor color;
    };
    // The bands as the next draw paints them.
    QList<Arc> bands() const;
    // The needle's rotation (degrees) from its rest direction, bottom left.
    double needleRotation() const;
    // What the last draw painted: needle, arc (for tests).
    bool drewNeedle() const { return m_drewNeedle; }
    bool drewArc() const { return m_drewArc; }

    void update(UpdatePhase phase) override;

protected:
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;

private:
    void drawArc(QCPPainter *painter, double side, double from, double to) const;

    DbvCircularAxis *m_axis = nullptr;
    QCPRange m_observedRange{0, 0};
    QColor m_color;
    double m_value = 0.0;
    int m_style = 0;
    bool m_ticksVisible = true;
    bool m_labelsVisible = true;
    bool m_bandsVisible = true;
    QList<Threshold> m_low;
    QList<Threshold> m_high;
    bool m_drewNeedle = false;
    bool m_drewArc = false;
};
