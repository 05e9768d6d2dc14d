#pragma once

#include "dashboard/ui/dbvdashboardelement.h"

class DbvAdjustTextElement;
class DbvLayoutGrid;

// A dashboard element that shows one parameter as large text: a header
// (the parameter's label), the unit and the value, each a self-sizing text,
// arranged in two nested grids (the outer grid holds the header block and
// the value, the inner grid the header above the unit). Subclasses place
// the texts (updateOrientation), fix the header and unit heights before the
// layout pass (updateTextSizes) and correct the fitted fonts after it
// (adjustFonts); here those three do nothing.
//
// The texts and grids exist from initializeElement until clearElement (or
// the element's destruction).
//
// Thread: GUI thread only.
class DbvSingleDisplay : public DbvDashboardElement
{
    Q_OBJECT
public:
    explicit DbvSingleDisplay(DbvCanvas *board);
    // Deletes the texts and grids still held.
    ~DbvSingleDisplay() override;

    bool headerVisible() const { return m_headerVisible; }
    void setHeaderVisible(bool visible);
    bool valueVisible() const { return m_valueVisible; }
    void setValueVisible(bool visible);

    DbvAdjustTextElement *headerText() const { return m_header; }
    DbvAdjustTextElement *unitText() const { return m_unit; }
    DbvAdjustTextElement *valueText() const { return m_value; }
    DbvLayoutGrid *outerGrid() const { return m_outerGrid; }
    DbvLayoutGrid *innerGrid() const { return m_innerGrid; }

    // The layout's single-element span.
    int defaultColumnSpan() const override;
    int defaultRowSpan() const override;
    void initializeElement(DbvCanvas *board) override;
    void clearElement() override;
    void update(UpdatePhase phase) override;
    void updateLabels() override;

    void loadSettings(QSettings *settings) override;
    void saveSettings(QSettings *settings) override;
    void saveSettingsJson(QJsonObject &json) override;
    void loadSettingsJson(const QJsonObject &json) override;

    virtual void updateOrientation() {}
    virtual void updateTextSizes() {}
    virtual void adjustFonts() {}

protected:
    DbvAdjustTextElement *m_header = nullptr;
    DbvAdjustTextElement *m_unit = nullptr;
    DbvAdjustTextElement *m_value = nullptr;
    DbvLayoutGrid *m_outerGrid = nullptr;
    DbvLayoutGrid *m_innerGrid = nullptr;
    bool m_headerVisible = true;
    bool m_valueVisible = true;
};
