/*
 * Reads three numbers from the form, checks them and writes the corrected scaling into the result
 * label, or reports through Prompt why it cannot.
 */
#include "encoderscalingcalculator.h"

#include "core/prompt.h"
#include "ui_encoderscalingcalculator.h"

#include <QLocale>

EncoderScalingCalculator::EncoderScalingCalculator(QWidget *parent)
    : QWidget(parent), ui(new Ui::EncoderScalingCalculator)
{
    ui->setupUi(this);
    setWindowTitle(tr("Encoder Calculator"));
}

EncoderScalingCalculator::~EncoderScalingCalculator()
{
    delete ui;
}

// setupUi connects this slot by its name, so renaming it or the form's button breaks the link.
void EncoderScalingCalculator::on_pushButton_clicked()
{
    const QLocale c = QLocale::c();
    bool scalingOk = false;
    bool computerOk = false;
    bool physicalOk = false;
    const double scaling = c.toDouble(ui->currentEncLineEdit->text(), &scalingOk);
    const double computer = c.toDouble(ui->distanceComputerLineEdit->text(), &computerOk);
    const double physical = c.toDouble(ui->distancePhysicalLineEdit->text(), &physicalOk);
    // A refused input leaves no result of earlier fields on screen.
    ui->resultLabel->clear();
    if (!scalingOk || !computerOk || !physicalOk) {
        Prompt::instance()->message(nullptr, Prompt::Icon::None, QString(),
                                    tr("One of the fields is not a number"));
        return;
    }
    // Refuses a zero divisor and distances close to it, such as 0.05 or -0.05; 0.1 itself passes.
    if (physical > -0.1 && physical < 0.1) {
        Prompt::instance()->message(nullptr, Prompt::Icon::None, QString(),
                                    tr("Physical distance must be different than zero"));
        return;
    }
    // Scaling 100, computer distance 50 and physical distance 40 give 125.00.
    ui->resultLabel->setText(tr("New scaling: ") + QString::number(scaling * computer / physical, 'f', 2));
}
