#pragma once

#include "dashboard/ui/dbvsingleparametereditor.h"

namespace Ui {
class DbvValueGaugeHorizontalEditor;
}
class DbvValueGaugeHorizontal;

// The modal editor of a horizontal gauge: header, value, background, tank mode, ticks, labels, grid and range
// on tab 0 ("General" and "Axis" pages), the parameter's display configuration on tab 1. The scale limits are
// written in every scale mode; the gauge uses them only in "Custom scale".
//
// Thread: GUI thread only.
class DbvValueGaugeHorizontalEditor : public DbvSingleParameterEditor
{
    Q_OBJECT
public:
    explicit DbvValueGaugeHorizontalEditor(DbvValueGaugeHorizontal *element, QWidget *parent = nullptr);
    ~DbvValueGaugeHorizontalEditor() override;

protected:
    void writeOptions() override;

private slots:
    void on_rangeComboBox_currentIndexChanged(int index);
    void on_listWidget_currentRowChanged(int currentRow);

private:
    Ui::DbvValueGaugeHorizontalEditor *ui;
    QPointer<DbvValueGaugeHorizontal> m_gauge;
};
