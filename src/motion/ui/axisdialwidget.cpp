/*
 * Fills the labels and the LCD of a generated form; setup stores the unit that clear and setValues
 * put into their texts, so it has to run before them.
 */
#include "motion/ui/axisdialwidget.h"

#include "ui_axisdialwidget.h"

namespace {
const QString kAxisDialSquared = QStringLiteral("\u00B2");
} // namespace

AxisDialWidget::AxisDialWidget(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::AxisDialWidget>())
{
    m_ui->setupUi(this);
}

// Defined here, where Ui::AxisDialWidget is complete, because the unique_ptr needs the full type
// to delete the form.
AxisDialWidget::~AxisDialWidget() = default;

void AxisDialWidget::setup(const QString &name, const QString &unit)
{
    m_ui->label->setText(name);
    // The value labels pick the unit up at the next clear or setValues.
    m_unit = unit;
}

void AxisDialWidget::clear()
{
    m_ui->speed->setText(m_unit + QLatin1Char(' '));
    m_ui->accel->setText(m_unit + kAxisDialSquared);
    m_ui->decel->setText(m_unit + kAxisDialSquared);
}

void AxisDialWidget::setValues(int speed, int accel, int decel)
{
    m_ui->speed->setText(QString::number(speed) + QLatin1Char(' ') + m_unit + QLatin1Char(' '));
    m_ui->accel->setText(QString::number(accel) + QLatin1Char(' ') + m_unit + kAxisDialSquared);
    m_ui->decel->setText(QString::number(decel) + QLatin1Char(' ') + m_unit + kAxisDialSquared);
}

void AxisDialWidget::display(int value)
{
    m_ui->number->display(value);
}
