#pragma once

#include "dashboard/ui/dbvsingledisplay.h"

// "Value - Display": the first parameter's value as large text, in one of
// four formats (DbvElementParameter::Format: decimal, 32-bit hexadecimal,
// low or high 16 bits in hexadecimal) and two orientations (0: every text
// centred; 1: header and unit left-aligned, value right-aligned; the blocks
// stay one above the other in both), in the colours the parameter's
// display configuration chooses.
//
// Thread: GUI thread only.
class DbvValueDisplay : public DbvSingleDisplay
{
    Q_OBJECT
public:
    static constexpr const char *Name = "Value - Display";

    explicit DbvValueDisplay(DbvCanvas *board);

    int orientation() const { return m_orientation; }
    void setOrientation(int orientation);
    int format() const { return m_format; }
    void setFormat(int format);

    // Runs the editor dialog modally (no parent) under the board's modal
    // guard.
    void openEditor() override;
    QString elementName() const override { return QString::fromLatin1(Name); }
    void updateDisplay() override;

    void loadSettings(QSettings *settings) override;
    void saveSettings(QSettings *settings) override;
    void saveSettingsJson(QJsonObject &json) override;
    void loadSettingsJson(const QJsonObject &json) override;

    void updateOrientation() override;
    // Header 0.3 and unit 0.2 of textHeight(); the value takes the rest.
    void updateTextSizes() override;
    // The unit's point size never above the header's.
    void adjustFonts() override;

protected:
    // The height the texts' heights are shares of (px): the smaller of the
    // inner height and the single-element height.
    virtual double textHeight() const;
    // Stacks the header and unit (when shown), `middle` and the value (when
    // shown) in one column, all texts centred: the layout of the gauges.
    void stackInColumn(QCPLayoutElement *middle);

    int m_orientation = 0;
    int m_format = 0;
};
