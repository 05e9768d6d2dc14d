#pragma once

#include <QString>
#include <QWidget>

class Key;
class QLineEdit;

// The desk calculator: a one-line display, twenty-seven keys, one memory
// and two pending operators, so that "×" and "÷" bind tighter than "+"
// and "-". Numbers are doubles read and written in the C locale; a result
// shows with 6 significant digits. Division by zero, the square root of a
// negative number and the reciprocal of zero abort: everything pending is
// cleared and the display says why ("Cannot divide by zero", "Invalid
// input"; it reads as 0) until the next digit. GUI thread.
class Calculator : public QWidget
{
    Q_OBJECT

public:
    explicit Calculator(QWidget *parent = nullptr);

    // The display's text (for the window's caller and the tests).
    QString displayText() const;
    double memory() const { return m_memory; }

private slots:
    void digitClicked();
    void unaryOperatorClicked();
    void additiveOperatorClicked();
    void multiplicativeOperatorClicked();
    void equalClicked();
    void pointClicked();
    void changeSignClicked();
    void backspaceClicked();
    void clear();
    void clearAll();
    void clearMemory();
    void readMemory();
    void setMemory();
    void addToMemory();

private:
    Key *createKey(const QString &text, void (Calculator::*member)());
    void abortCalculation(const QString &reason);
    // An entry or a result: at most 15 characters.
    void setDisplay(const QString &text);
    bool applyOperator(double rightOperand, const QString &pendingOperator);
    double displayValue() const;
    void showValue(double value);
    QString clickedLabel() const;

    double m_memory = 0.0;
    double m_pendingSum = 0.0;
    double m_pendingFactor = 0.0;
    bool m_newEntry = true;
    QString m_pendingAdditive;
    QString m_pendingMultiplicative;
    QLineEdit *m_display = nullptr;
    Key *m_digitKeys[10] = {};
};
