#pragma once

#include "dashboard/ui/dbvvaluedisplay.h"

class DbvGaugeRect;

// "Value - Gauge Radial": the first parameter's value on a 270-degree scale,
// as a needle or an arc in the parameter's colour, with the parameter's
// low and high thresholds as coloured bands inside the scale. The texts sit
// as on the vertical gauge. Scale modes as on the linear gauges.
//
// Thread: GUI thread only.
class DbvValueGaugeRadial : public DbvValueDisplay
{
    Q_OBJECT
public:
    static constexpr const char *Name = "Value - Gauge Radial";

    explicit DbvValueGaugeRadial(DbvCanvas *board);
    ~DbvValueGaugeRadial() override;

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
    void updateLabels() override;
    void updateOrientation() override;
    void updateTextSizes() override;
    void adjustFonts() override;

    int scaleMode() const { return m_scaleMode; }
    void setScaleMode(int mode) { m_scaleMode = mode; }
    double scaleMin() const { return m_scaleMin; }
    void setScaleMin(double value) { m_scaleMin = value; }
    double scaleMax() const { return m_scaleMax; }
    void setScaleMax(double value) { m_scaleMax = value; }
    bool ticksVisible() const;
    void setTicksVisible(bool visible);
    bool labelsVisible() const;
    void setLabelsVisible(bool visible);
    int style() const;
    void setStyle(int style);
    bool bandsVisible() const;
    void setBandsVisible(bool visible);

    DbvGaugeRect *gaugeRect() const { return m_gaugeRect; }

protected:
    // At most a third of the inner height: the dial keeps the rest.
    double textHeight() const override;

private:
    DbvGaugeRect *m_gaugeRect = nullptr;
    int m_scaleMode = 0;
    double m_scaleMax = 0.0;
    double m_scaleMin = 0.0;
    // Kept while no gauge rect exists (before initializeElement).
    bool m_ticksVisible = true;
    bool m_labelsVisible = true;
    int m_style = 0;
    bool m_bandsVisible = true;
};
