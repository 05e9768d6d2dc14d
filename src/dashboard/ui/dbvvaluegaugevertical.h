#pragma once

#include "dashboard/ui/dbvvaluedisplay.h"

#include <qcustomplot.h>

class DbvAxisRect;

// "Value - Gauge Vertical": the first parameter's value as a bar against a
// linear scale, under the value display's header and unit and above its
// value text. The bar takes the parameter's current colour, so thresholds
// show as a change of colour.
//
// The scale is the range of every value shown since construction together
// with 0 (automatic, it never shrinks), the parameter's valid range (or
// automatic without one) or a custom range. In tank mode the bar fills
// from the low end of the scale; otherwise it runs from value 0.
//
// Thread: GUI thread only.
class DbvValueGaugeVertical : public DbvValueDisplay
{
    Q_OBJECT
public:
    static constexpr const char *Name = "Value - Gauge Vertical";

    explicit DbvValueGaugeVertical(DbvCanvas *board);
    ~DbvValueGaugeVertical() override;

    int defaultColumnSpan() const override;
    int defaultRowSpan() const override;
    void initializeElement(DbvCanvas *board) override;
    void clearElement() override;
    // Runs the editor dialog modally (no parent) under the board's modal
    // guard.
    void openEditor() override;
    QString elementName() const override { return QString::fromLatin1(Name); }
    void loadSettings(QSettings *settings) override;
    void saveSettings(QSettings *settings) override;
    void saveSettingsJson(QJsonObject &json) override;
    void loadSettingsJson(const QJsonObject &json) override;
    void updateDisplay() override;
    void updateOrientation() override;
    void updateTextSizes() override;

    bool tankMode() const { return m_tankMode; }
    void setTankMode(bool tank) { m_tankMode = tank; }
    int scaleMode() const { return m_scaleMode; }
    void setScaleMode(int mode) { m_scaleMode = mode; }
    double scaleMin() const { return m_scaleMin; }
    void setScaleMin(double value) { m_scaleMin = value; }
    double scaleMax() const { return m_scaleMax; }
    void setScaleMax(double value) { m_scaleMax = value; }
    bool ticksVisible() const { return m_ticksVisible; }
    virtual void setTicksVisible(bool visible);
    bool labelsVisible() const { return m_labelsVisible; }
    virtual void setLabelsVisible(bool visible);
    bool gridVisible() const { return m_gridVisible; }
    virtual void setGridVisible(bool visible);

    DbvAxisRect *axisRect() const { return m_axisRect; }
    QCPBars *bar() const { return m_bar; }
    QCPRange observedRange() const { return m_observedRange; }
    // The axis of the scale, of the hidden key and of the bar's values.
    QCPAxis *scaleAxis() const;
    QCPAxis *barValueAxis() const;

protected:
    virtual Qt::Orientation orientation() const { return Qt::Vertical; }
    void buildGauge(DbvCanvas *board);

    DbvAxisRect *m_axisRect = nullptr;
    QCPBars *m_bar = nullptr;
    QCPRange m_observedRange{0, 0};
    bool m_ticksVisible = true;
    bool m_labelsVisible = true;
    bool m_gridVisible = true;
    int m_scaleMode = 0;
    double m_scaleMax = 0.0;
    double m_scaleMin = 0.0;
    bool m_tankMode = true;
};
