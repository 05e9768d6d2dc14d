#pragma once

#include <QWidget>

namespace Ui {
class EncoderScalingCalculator;
}

// Corrects an encoder's scaling from a test move: scaling in use s, the
// distance the controller believes it travelled c and the distance measured
// on the machine p give s × c ÷ p (2 decimals). Fields are read in the C
// locale; a field that is not a number, or |p| < 0.1, is reported through
// the program's prompt and the last result stays shown. GUI thread.
class EncoderScalingCalculator : public QWidget
{
    Q_OBJECT

public:
    explicit EncoderScalingCalculator(QWidget *parent = nullptr);
    ~EncoderScalingCalculator() override;

private slots:
    void on_pushButton_clicked();

private:
    Ui::EncoderScalingCalculator *ui;
};
