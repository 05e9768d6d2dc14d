#pragma once

#include "dashboard/ui/dbvsingleparametereditor.h"

// The options of the vertical and horizontal gauges, between a gauge and
// its editor's form: the two forms name their widgets alike, and both
// gauges have the same options. Written in the gauges' setter order.
//
// Thread: GUI thread only.
namespace DbvLinearGaugeEditorOptions {

template <class Form, class Gauge> void show(Form *ui, const Gauge *gauge)
{
    ui->headerCheckBox->setChecked(gauge->headerVisible());
    ui->valueCheckBox->setChecked(gauge->valueVisible());
    ui->transparentCheckBox->setChecked(gauge->transparentBackground());
    ui->tankCheckBox->setChecked(gauge->tankMode());
    ui->ticksCheckBox->setChecked(gauge->ticksVisible());
    ui->labelsCheckBox->setChecked(gauge->labelsVisible());
    ui->gridCheckBox->setChecked(gauge->gridVisible());
    ui->rangeComboBox->setCurrentIndex(
        DbvSingleParameterEditor::itemIndex(gauge->scaleMode(), ui->rangeComboBox->count()));
    ui->rangeMinDoubleSpinBox->setValue(gauge->scaleMin());
    ui->rangeMaxDoubleSpinBox->setValue(gauge->scaleMax());
}

template <class Form, class Gauge> void write(const Form *ui, Gauge *gauge)
{
    gauge->setHeaderVisible(ui->headerCheckBox->isChecked());
    gauge->setValueVisible(ui->valueCheckBox->isChecked());
    gauge->setTransparentBackground(ui->transparentCheckBox->isChecked());
    gauge->setTankMode(ui->tankCheckBox->isChecked());
    gauge->setGridVisible(ui->gridCheckBox->isChecked());
    gauge->setTicksVisible(ui->ticksCheckBox->isChecked());
    gauge->setLabelsVisible(ui->labelsCheckBox->isChecked());
    gauge->setScaleMode(ui->rangeComboBox->currentIndex());
    gauge->setScaleMin(ui->rangeMinDoubleSpinBox->value());
    gauge->setScaleMax(ui->rangeMaxDoubleSpinBox->value());
}

} // namespace DbvLinearGaugeEditorOptions
