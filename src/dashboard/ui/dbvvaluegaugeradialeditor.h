#pragma once

#include "dashboard/ui/dbvsingleparametereditor.h"

namespace Ui {
class DbvValueGaugeRadialEditor;
}
class DbvValueGaugeRadial;

// The modal editor of a radial gauge: header, value, style, background, ticks, labels and range on tab 0
// ("General" and "Axis" pages), the parameter's display configuration on tab 1. The scale limits are written
// in every scale mode; the gauge uses them only in "Custom scale".
//
// Thread: GUI thread only.
class DbvValueGaugeRadialEditor : public DbvSingleParameterEditor
{
    Q_OBJECT
public:
    explicit DbvValueGaugeRadialEditor(DbvValueGaugeRadial *element, QWidget *parent = nullptr);
    ~DbvValueGaugeRadialEditor() override;

protected:
    void writeOptions() override;

private slots:
    void on_rangeComboBox_currentIndexChanged(int index);
    void on_listWidget_currentRowChanged(int currentRow);

private:
    Ui::DbvValueGaugeRadialEditor *ui;
    QPointer<DbvValueGaugeRadial> m_gauge;
};
