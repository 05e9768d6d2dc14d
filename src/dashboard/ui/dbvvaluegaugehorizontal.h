#pragma once

#include "dashboard/ui/dbvvaluegaugevertical.h"

// "Value - Gauge Horizontal": the vertical gauge turned on its side, with
// the texts at its left. With ticks, labels and grid all off its scale
// axis is hidden.
//
// Thread: GUI thread only.
class DbvValueGaugeHorizontal : public DbvValueGaugeVertical
{
    Q_OBJECT
public:
    static constexpr const char *Name = "Value - Gauge Horizontal";

    explicit DbvValueGaugeHorizontal(DbvCanvas *board);

    int defaultColumnSpan() const override;
    int defaultRowSpan() const override;
    QString elementName() const override { return QString::fromLatin1(Name); }
    void updateLabels() override;
    void updateOrientation() override;
    void updateTextSizes() override;
    // Runs the editor dialog modally (no parent) under the board's modal
    // guard.
    void openEditor() override;
    void setTicksVisible(bool visible) override;
    void setLabelsVisible(bool visible) override;
    void setGridVisible(bool visible) override;

protected:
    Qt::Orientation orientation() const override { return Qt::Horizontal; }
};
