#pragma once

#include "dashboard/ui/dbvsingleparametereditor.h"

namespace Ui {
class DbvValueGaugeVerticalEditor;
}
class DbvValueGaugeVertical;

// The modal editor of a vertical gauge: header, value, background, tank mode, ticks, labels, grid and range
// on tab 0 ("General" and "Axis" pages), the parameter's display configuration on tab 1. The scale limits are
// written in every scale mode; the gauge uses them only in "Custom scale".
//
// Thread: GUI thread only.
class DbvValueGaugeVerticalEditor : public DbvSingleParameterEditor
{
    Q_OBJECT
public:
    explicit DbvValueGaugeVerticalEditor(DbvValueGaugeVertical *element, QWidget *parent = nullptr);
    ~DbvValueGaugeVerticalEditor() override;

protected:
    void writeOptions() override;

private slots:
    void on_rangeComboBox_currentIndexChanged(int index);
    void on_listWidget_currentRowChanged(int currentRow);

private:
    Ui::DbvValueGaugeVerticalEditor *ui;
    QPointer<DbvValueGaugeVertical> m_gauge;
};
