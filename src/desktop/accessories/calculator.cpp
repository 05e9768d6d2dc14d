/*
 * Implements a calculator whose binary operators wait for their right operand. Each key click
 * reads the number back from the display, works on it and writes the result there, so the display
 * is both output and operand store. Multiplication and division collect in m_pendingFactor,
 * addition and subtraction in m_pendingSum, which gives the former precedence. m_newEntry marks
 * that the next digit starts a new number instead of extending the shown one. Operators are
 * recognised by the translated text of the clicked key.
 */
#include "calculator.h"

#include "key.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QLocale>
#include <QtMath>

namespace {
// Longest entry in characters, sign and point included.
constexpr int calculatorDisplayLength = 15;
}

// Labels passed to createKey are compared again in the operator handlers, so both places must use
// the same tr() source text.
Calculator::Calculator(QWidget *parent) : QWidget(parent)
{
    m_display = new QLineEdit(QStringLiteral("0"), this);
    m_display->setObjectName(QStringLiteral("display"));
    m_display->setReadOnly(true);
    m_display->setAlignment(Qt::AlignRight);
    m_display->setMaxLength(calculatorDisplayLength);
    QFont font = m_display->font();
    font.setPointSize(font.pointSize() + 8);
    m_display->setFont(font);

    for (int i = 0; i < 10; ++i)
        m_digitKeys[i] = createKey(QString::number(i), &Calculator::digitClicked);

    Key *pointKey = createKey(tr("."), &Calculator::pointClicked);
    Key *changeSignKey = createKey(tr("\302\261"), &Calculator::changeSignClicked);
    Key *backspaceKey = createKey(tr("Backspace"), &Calculator::backspaceClicked);
    Key *clearKey = createKey(tr("Clear"), &Calculator::clear);
    Key *clearAllKey = createKey(tr("Clear All"), &Calculator::clearAll);
    Key *clearMemoryKey = createKey(tr("MC"), &Calculator::clearMemory);
    Key *readMemoryKey = createKey(tr("MR"), &Calculator::readMemory);
    Key *setMemoryKey = createKey(tr("MS"), &Calculator::setMemory);
    Key *addToMemoryKey = createKey(tr("M+"), &Calculator::addToMemory);
    Key *divisionKey = createKey(tr("\303\267"), &Calculator::multiplicativeOperatorClicked);
    Key *timesKey = createKey(tr("\303\227"), &Calculator::multiplicativeOperatorClicked);
    Key *minusKey = createKey(tr("-"), &Calculator::additiveOperatorClicked);
    Key *plusKey = createKey(tr("+"), &Calculator::additiveOperatorClicked);
    Key *squareRootKey = createKey(tr("Sqrt"), &Calculator::unaryOperatorClicked);
    Key *powerKey = createKey(tr("x\302\262"), &Calculator::unaryOperatorClicked);
    Key *reciprocalKey = createKey(tr("1/x"), &Calculator::unaryOperatorClicked);
    Key *equalKey = createKey(tr("="), &Calculator::equalClicked);

    auto *layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_display, 0, 0, 1, 6);
    layout->addWidget(backspaceKey, 1, 0, 1, 2);
    layout->addWidget(clearKey, 1, 2, 1, 2);
    layout->addWidget(clearAllKey, 1, 4, 1, 2);
    layout->addWidget(clearMemoryKey, 2, 0);
    layout->addWidget(readMemoryKey, 3, 0);
    layout->addWidget(setMemoryKey, 4, 0);
    layout->addWidget(addToMemoryKey, 5, 0);
    for (int i = 1; i < 10; ++i) {
        // Places 1 to 9 with 7, 8, 9 on top: 7 gives row 2, column 1 and 5 gives row 3, column 2.
        // Zero is placed separately, as the formula would put it in column 0 among the memory
        // keys.
        const int row = ((9 - i) / 3) + 2;
        const int column = ((i - 1) % 3) + 1;
        layout->addWidget(m_digitKeys[i], row, column);
    }
    layout->addWidget(m_digitKeys[0], 5, 1);
    layout->addWidget(pointKey, 5, 2);
    layout->addWidget(changeSignKey, 5, 3);
    layout->addWidget(divisionKey, 2, 4);
    layout->addWidget(timesKey, 3, 4);
    layout->addWidget(minusKey, 4, 4);
    layout->addWidget(plusKey, 5, 4);
    layout->addWidget(squareRootKey, 2, 5);
    layout->addWidget(powerKey, 3, 5);
    layout->addWidget(reciprocalKey, 4, 5);
    layout->addWidget(equalKey, 5, 5);

    setWindowTitle(tr("Calculator"));
    setMinimumSize(347, 348);
}

QString Calculator::displayText() const
{
    return m_display->text();
}

Key *Calculator::createKey(const QString &text, void (Calculator::*member)())
{
    auto *key = new Key(text, this);
    connect(key, &Key::clicked, this, member);
    return key;
}

// Gives an empty string unless a key's click is being handled. Handlers that use it cannot be
// called directly; equalClicked does not use it, so the memory methods can call it.
QString Calculator::clickedLabel() const
{
    const auto *key = qobject_cast<const Key *>(sender());
    return key ? key->text() : QString();
}

// Parses in the C locale to match the point written by pointClicked and QString::number. An error
// message on the display reads as 0.
double Calculator::displayValue() const
{
    bool ok = false;
    const double value = QLocale::c().toDouble(m_display->text(), &ok);
    return ok ? value : 0.0;
}

// Later steps read this rounded text: 1 ÷ 3 = shows 0.333333, and multiplying that by 3 gives
// 0.999999.
void Calculator::showValue(double value)
{
    setDisplay(QString::number(value, 'g', 6));
}

void Calculator::setDisplay(const QString &text)
{
    // Restores the normal limit, which abortCalculation may have raised; setText then cuts off
    // what exceeds it, so a 16th digit has no effect.
    m_display->setMaxLength(calculatorDisplayLength);
    m_display->setText(text);
}

void Calculator::digitClicked()
{
    const int digitValue = clickedLabel().toInt();
    // Keeps a lone zero from growing to "00"; m_newEntry stays as it is.
    if (m_display->text() == QLatin1String("0") && digitValue == 0)
        return;
    QString text = m_display->text();
    if (m_newEntry) {
        text.clear();
        m_newEntry = false;
    }
    setDisplay(text + QString::number(digitValue));
}

// Works on the shown number at once and leaves waiting operators alone: 2 + 9 Sqrt = takes the
// root first and gives 5. An invalid operand drops the whole calculation.
void Calculator::unaryOperatorClicked()
{
    const QString op = clickedLabel();
    const double operand = displayValue();
    double result = operand;
    if (op == tr("Sqrt")) {
        if (operand < 0.0) {
            abortCalculation(tr("Invalid input"));
            return;
        }
        result = std::sqrt(operand);
    } else if (op == tr("x\302\262")) {
        result = operand * operand;
    } else if (op == tr("1/x")) {
        if (operand == 0.0) {
            abortCalculation(tr("Cannot divide by zero"));
            return;
        }
        result = 1.0 / operand;
    }
    showValue(result);
    m_newEntry = true;
}

void Calculator::additiveOperatorClicked()
{
    const QString op = clickedLabel();
    double operand = displayValue();
    // A waiting product is finished before the sum. In 2 + 3 × 4 + the factor becomes 12 here, and
    // the block below adds it to 2 and shows 14.
    if (!m_pendingMultiplicative.isEmpty()) {
        if (!applyOperator(operand, m_pendingMultiplicative)) {
            abortCalculation(tr("Cannot divide by zero"));
            return;
        }
        showValue(m_pendingFactor);
        operand = m_pendingFactor;
        m_pendingFactor = 0.0;
        m_pendingMultiplicative.clear();
    }
    if (!m_pendingAdditive.isEmpty()) {
        if (!applyOperator(operand, m_pendingAdditive)) {
            abortCalculation(tr("Cannot divide by zero"));
            return;
        }
        showValue(m_pendingSum);
    } else {
        m_pendingSum = operand;
    }
    // Only remembered now; it is applied when the next operator or the equals key supplies the
    // right operand.
    m_pendingAdditive = op;
    m_newEntry = true;
}

// Folds only the waiting product, in full precision, so 1 ÷ 3 × 3 = gives 1. A waiting sum is
// untouched: in 2 + 3 × 4 × the display shows 12 while the 2 still waits.
void Calculator::multiplicativeOperatorClicked()
{
    const QString op = clickedLabel();
    const double operand = displayValue();
    if (!m_pendingMultiplicative.isEmpty()) {
        if (!applyOperator(operand, m_pendingMultiplicative)) {
            abortCalculation(tr("Cannot divide by zero"));
            return;
        }
        showValue(m_pendingFactor);
    } else {
        m_pendingFactor = operand;
    }
    m_pendingMultiplicative = op;
    m_newEntry = true;
}

// Finishes the product first, then the sum. With nothing waiting, the shown number is just
// reformatted: 1234567 becomes 1.23457e+06.
void Calculator::equalClicked()
{
    double operand = displayValue();
    if (!m_pendingMultiplicative.isEmpty()) {
        if (!applyOperator(operand, m_pendingMultiplicative)) {
            abortCalculation(tr("Cannot divide by zero"));
            return;
        }
        operand = m_pendingFactor;
        m_pendingFactor = 0.0;
        m_pendingMultiplicative.clear();
    }
    if (!m_pendingAdditive.isEmpty()) {
        if (!applyOperator(operand, m_pendingAdditive)) {
            abortCalculation(tr("Cannot divide by zero"));
            return;
        }
        m_pendingAdditive.clear();
        operand = m_pendingSum;
    } else {
        m_pendingSum = operand;
    }
    showValue(operand);
    m_pendingSum = 0.0;
    m_newEntry = true;
}

void Calculator::pointClicked()
{
    // After a result the point starts a fresh "0." instead of being added to the old number.
    if (m_newEntry)
        setDisplay(QStringLiteral("0"));
    if (!m_display->text().contains(QLatin1Char('.')))
        setDisplay(m_display->text() + QLatin1Char('.'));
    m_newEntry = false;
}

// Edits the text instead of reformatting the number, so a typed 1.50 keeps its trailing zero. Zero
// gets no sign.
void Calculator::changeSignClicked()
{
    QString text = m_display->text();
    const double value = displayValue();
    if (value > 0.0)
        text.prepend(QLatin1Char('-'));
    else if (value < 0.0)
        text.remove(0, 1);
    if (value != 0.0)
        setDisplay(text);
}

void Calculator::backspaceClicked()
{
    // A finished result cannot be shortened digit by digit.
    if (m_newEntry)
        return;
    QString text = m_display->text();
    text.chop(1);
    if (text.isEmpty()) {
        text = QStringLiteral("0");
        m_newEntry = true;
    }
    setDisplay(text);
}

// Drops only the current entry and keeps waiting operators: 5 + 3 Clear 4 = gives 9. clearAll
// resets those too, but not the memory.
void Calculator::clear()
{
    if (m_newEntry)
        return;
    setDisplay(QStringLiteral("0"));
    m_newEntry = true;
}

void Calculator::clearAll()
{
    m_pendingSum = 0.0;
    m_pendingFactor = 0.0;
    m_pendingAdditive.clear();
    m_pendingMultiplicative.clear();
    setDisplay(QStringLiteral("0"));
    m_newEntry = true;
}

void Calculator::clearMemory()
{
    m_memory = 0.0;
}

void Calculator::readMemory()
{
    showValue(m_memory);
    m_newEntry = true;
}

// Finishes the calculation first and stores the rounded number on display, so 1 ÷ 3 MS keeps
// 0.333333. If that division fails, the message reads as 0 and 0 is stored.
void Calculator::setMemory()
{
    equalClicked();
    m_memory = displayValue();
}

void Calculator::addToMemory()
{
    equalClicked();
    m_memory += displayValue();
}

void Calculator::abortCalculation(const QString &reason)
{
    // Has to come first, since it writes "0" and restores the 15-character limit; "Cannot divide
    // by zero" needs 21. It also sets m_newEntry, so the next digit replaces the message.
    clearAll();
    // Longer than an entry may be: the whole reason shows until the next
    // key sets the display again.
    m_display->setMaxLength(qMax(calculatorDisplayLength, int(reason.size())));
    m_display->setText(reason);
}

// Returns false only for a division by zero, before the factor is touched. Sum operators change
// m_pendingSum, the others m_pendingFactor; an unknown label changes nothing and returns true.
bool Calculator::applyOperator(double rightOperand, const QString &pendingOperator)
{
    if (pendingOperator == tr("+")) {
        m_pendingSum += rightOperand;
    } else if (pendingOperator == tr("-")) {
        m_pendingSum -= rightOperand;
    } else if (pendingOperator == tr("\303\227")) {
        m_pendingFactor *= rightOperand;
    } else if (pendingOperator == tr("\303\267")) {
        if (rightOperand == 0.0)
            return false;
        m_pendingFactor /= rightOperand;
    }
    return true;
}
