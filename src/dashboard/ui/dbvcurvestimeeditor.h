#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

namespace Ui {
class DbvCurvesTimeEditor;
}
class DbvPlotTime;
class PropertiesWidget;
class QToolButton;

// The modal editor of a time plot: background and legend, value axis
// (ticks, labels, grid, threshold marks, range) and time axis (ticks,
// labels, grid, history, direction) on tab 0, then one PropertiesWidget tab
// per parameter in parameter order. Adding or removing a parameter changes
// the plot at once and rebuilds every parameter tab from the plot, so
// unapplied tab edits are lost. Apply writes the options, each exclusive
// parameter's tab, and refreshes the plot's labels.
//
// The plot is held weakly: Apply, OK or a parameter change on a plot that
// was deleted while the dialog ran do nothing.
//
// Thread: GUI thread only.
class DbvCurvesTimeEditor : public QDialog
{
    Q_OBJECT
public:
    explicit DbvCurvesTimeEditor(DbvPlotTime *element, QWidget *parent = nullptr);
    ~DbvCurvesTimeEditor() override;

    void accept() override;

private slots:
    void updateElement();
    void updateTabs();
    void newParameter();
    void removeParameter();
    void on_listWidget_currentRowChanged(int currentRow);
    void on_rangeComboBox_currentIndexChanged(int index);

private:
    Ui::DbvCurvesTimeEditor *ui;
    QPointer<DbvPlotTime> m_element;
    QList<PropertiesWidget *> m_properties;
    QToolButton *m_addButton = nullptr;
    QToolButton *m_removeButton = nullptr;
};
