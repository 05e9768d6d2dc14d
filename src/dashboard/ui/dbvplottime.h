#pragma once

#include "dashboard/ui/dbvdashboardelement.h"
#include "dashboard/ui/dbvlayoutgrid.h"

#include <qcustomplot.h>

class DbvAxisRect;
class DbvGraph;
class DbvValueDisplay;

// "Plot - Graphs Y=f(t)": up to eight parameters drawn as curves over the
// last `history` seconds, with a legend of value displays beside, above or
// below the plot area, threshold lines and threshold-coloured stretches.
//
// Parameter i of the element, curve i of the axis rect and legend cell
// i + 1 always belong together (cell 0 and the last cell are spacers).
//
// Curve keys are seconds of the UTC day. So that a plot open over UTC
// midnight keeps one continuous curve, a point more than 12 hours below
// the newest key belongs to the day before and is keyed 86400 s lower
// (negative keys); trimming by age then removes the previous day's points
// as any other, and the time axis never spans more than the history.
//
// Thread: GUI thread only.
class DbvPlotTime : public DbvDashboardElement
{
    Q_OBJECT
public:
    static constexpr const char *Name = "Plot - Graphs Y=f(t)";

    explicit DbvPlotTime(DbvCanvas *board);
    ~DbvPlotTime() override;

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
    void addElementParameter(const ParameterPtr &parameter) override;
    void updateDisplay() override;
    // Refills every curve from the stored history (emptied first).
    void reloadData() override;
    void updateLabels() override;
    void loadParameters(QSettings *settings) override;
    void loadParametersJson(const QJsonArray &json) override;
    void removeParameter(int index) override;
    void update(UpdatePhase phase) override;

    int legendPosition() const { return m_legendPosition; }
    void setLegendPosition(int position);
    bool legendVisible() const { return m_legendVisible; }
    void setLegendVisible(bool visible);
    bool valueTicksVisible() const { return m_valueTicksVisible; }
    void setValueTicksVisible(bool visible);
    bool valueLabelsVisible() const { return m_valueLabelsVisible; }
    void setValueLabelsVisible(bool visible);
    bool valueGridVisible() const { return m_valueGridVisible; }
    void setValueGridVisible(bool visible);
    bool timeTicksVisible() const { return m_timeTicksVisible; }
    void setTimeTicksVisible(bool visible);
    bool timeLabelsVisible() const { return m_timeLabelsVisible; }
    void setTimeLabelsVisible(bool visible);
    bool timeGridVisible() const { return m_timeGridVisible; }
    void setTimeGridVisible(bool visible);
    int scaleMode() const { return m_scaleMode; }
    void setScaleMode(int mode) { m_scaleMode = mode; }
    double scaleMin() const { return m_scaleMin; }
    void setScaleMin(double value) { m_scaleMin = value; }
    double scaleMax() const { return m_scaleMax; }
    void setScaleMax(double value) { m_scaleMax = value; }
    // Seconds.
    int history() const { return m_history; }
    void setHistory(int seconds) { m_history = seconds; }
    int direction() const { return m_direction; }
    void setDirection(int direction);
    bool thresholdsVisible() const { return m_thresholdsVisible; }
    void setThresholdsVisible(bool visible);

    DbvLayoutGrid *mainLayout() const { return m_mainLayout; }
    DbvLayoutGrid *legendLayout() const { return m_legend; }
    DbvAxisRect *axisRect() const { return m_axisRect; }
    QCPRange lastAutoRange() const { return m_lastAutoRange; }
    // Curve i (null outside the curve list).
    DbvGraph *curve(int index) const;
    int curveCount() const;
    // Legend cell i + 1, when it is a value display.
    DbvValueDisplay *legendEntry(int index) const;

    void updateAxes();
    void updateThresholds();
    void updateCurveStyles();

private:
    void arrangeLayout();
    void updateLegendSize();
    DbvValueDisplay *makeLegendEntry(const ParameterPtr &parameter);
    void loadHistory(const ParameterPtr &parameter, DbvGraph *curve);
    void addThresholdLine(double value, const QColor &color);

    DbvLayoutGrid *m_mainLayout = nullptr;
    DbvLayoutGrid *m_legend = nullptr;
    QCPLayoutElement *m_leadingSpacer = nullptr;
    QCPLayoutElement *m_trailingSpacer = nullptr;
    DbvAxisRect *m_axisRect = nullptr;
    int m_legendPosition = 1;
    bool m_legendVisible = true;
    bool m_valueTicksVisible = false;
    bool m_valueLabelsVisible = true;
    bool m_valueGridVisible = true;
    bool m_timeTicksVisible = false;
    bool m_timeLabelsVisible = true;
    bool m_timeGridVisible = true;
    int m_scaleMode = 0;
    double m_scaleMax = 0.0;
    double m_scaleMin = 0.0;
    int m_history = 30;
    int m_direction = 0;
    bool m_thresholdsVisible = true;
    QCPRange m_lastAutoRange{0, 0};
    // The single-element size the legend was last arranged for.
    QSize m_legendArrangedFor;
};
