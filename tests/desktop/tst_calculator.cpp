// test-display: xvfb
// test-labels: gui
#include <QtTest>

#include "desktop/accessories/calculator.h"
#include "desktop/accessories/key.h"
#include "framework/screenshot.h"

#include <QGridLayout>
#include <QLineEdit>

namespace {
// Clicks the calculator's key of a label; false when there is none.
bool pressKey(Calculator *calculator, const QString &label)
{
    // Searches all descendants and compares the label exactly. click() runs the connected slots
    // before it returns, so the display can be read straight after.
    for (Key *key : calculator->findChildren<Key *>()) {
        if (key->text() == label) {
            key->click();
            return true;
        }
    }
    return false;
}

// Stops at the first label without a key and returns false, with the earlier keys already pressed.
// Callers wrap it in QVERIFY, so a renamed key fails the row instead of being skipped.
bool pressKeys(Calculator *calculator, const QStringList &labels)
{
    for (const QString &label : labels) {
        if (!pressKey(calculator, label))
            return false;
    }
    return true;
}
// These labels are given as UTF-8 bytes in octal, so matching a key does not depend on the
// encoding the source file is read in.
const QString divideLabel = QString::fromUtf8("\303\267");
const QString timesLabel = QString::fromUtf8("\303\227");
const QString signLabel = QString::fromUtf8("\302\261");
const QString divideByZero = QStringLiteral("Cannot divide by zero");
} // namespace

// Works the calculator only through its key labels and then reads the display or the memory. Each
// row starts with a new Calculator, so no pending operation or memory carries over between rows.
class TestCalculator : public QObject
{
    Q_OBJECT

private slots:
    // The keys, their places and the display's form.
    void calculatorForm()
    {
        Calculator calculator;
        QCOMPARE(calculator.windowTitle(), QStringLiteral("Calculator"));
        QCOMPARE(calculator.minimumSize(), QSize(347, 348));
        QCOMPARE(calculator.findChildren<Key *>().size(), 27);
        auto *display = calculator.findChild<QLineEdit *>(QStringLiteral("display"));
        QVERIFY(display);
        QVERIFY(display->isReadOnly());
        // The limit holds for entries, not for abort reasons: "Cannot divide by zero" has 21
        // characters, so the display must accept more while it shows one.
        QCOMPARE(display->maxLength(), 15);
        QVERIFY(display->alignment() & Qt::AlignRight);
        QCOMPARE(display->text(), QStringLiteral("0"));
        auto *grid = qobject_cast<QGridLayout *>(calculator.layout());
        QVERIFY(grid);
        // The digit keys follow a phone-pad-upside-down grid: 7 8 9 on top.
        for (int digit = 1; digit <= 9; ++digit) {
            // Rows count down as digits rise. For 7 this gives row (9 - 7) / 3 + 2 = 2 and column
            // 6 % 3 + 1 = 1; for 1 it gives row 8 / 3 + 2 = 4 and the same column.
            auto *key =
                qobject_cast<Key *>(grid->itemAtPosition((9 - digit) / 3 + 2, (digit - 1) % 3 + 1)->widget());
            QVERIFY(key);
            QCOMPARE(key->text(), QString::number(digit));
        }
        auto *equal = qobject_cast<Key *>(grid->itemAtPosition(5, 5)->widget());
        QVERIFY(equal);
        QCOMPARE(equal->text(), QStringLiteral("="));
        const QSize hint = equal->sizeHint();
        QVERIFY(hint.width() >= hint.height());
        QVERIFY(saveScreenshot(&calculator, QStringLiteral("accessory_calculator")));
    }

    // Key sequences and the display they leave.
    void calculatorKeys_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("display");
        const QString sixteenDigits = QStringLiteral("1234567890123456");
        QStringList sixteen;
        // Each digit becomes a label of its own, because one list entry is one key press.
        for (const QChar c : sixteenDigits)
            sixteen << QString(c);
        QTest::newRow("zero on zero stays") << QStringList{"0", "0"} << "0";
        QTest::newRow("zero after five") << QStringList{"5", "0"} << "50";
        QTest::newRow("sixteen digits keep 15") << sixteen << sixteenDigits.left(15);
        QTest::newRow("two points give one") << QStringList{"1", ".", ".", "5"} << "1.5";
        QTest::newRow("point on a new entry") << QStringList{"."} << "0.";
        QTest::newRow("point after an operator") << QStringList{"7", "+", "."} << "0.";
        // Zero has no sign: the display must not turn into "-0".
        QTest::newRow("sign of zero") << QStringList{signLabel} << "0";
        QTest::newRow("sign of -3") << QStringList{"3", signLabel, signLabel} << "3";
        QTest::newRow("sign of 3") << QStringList{"3", signLabel} << "-3";
        // Removing the last digit leaves 0 as a fresh entry, so the 4 replaces it and does not
        // give "04".
        QTest::newRow("backspace to zero, digit replaces") << QStringList{"7", "Backspace", "4"} << "4";
        QTest::newRow("backspace one of two") << QStringList{"7", "8", "Backspace"} << "7";
        // The product is worked out before the waiting sum: 3 times 4 is 12, plus 2 is 14. Strict
        // left-to-right work would give 20.
        QTest::newRow("times before plus") << QStringList{"2", "+", "3", timesLabel, "4", "="} << "14";
        QTest::newRow("times then plus") << QStringList{"2", timesLabel, "3", "+", "4", "="} << "10";
        // Equal operators work from the left: 9 - 2 = 7, then 7 - 3 = 4. Grouping from the right
        // would give 10.
        QTest::newRow("minus chain") << QStringList{"9", "-", "2", "-", "3", "="} << "4";
        QTest::newRow("six digits") << QStringList{"2", divideLabel, "3", "="} << "0.666667";
        // The calculation goes on with the full value and not with the six digits shown; 0.333333
        // times 3 would leave 0.999999.
        QTest::newRow("third times three") << QStringList{"1", divideLabel, "3", timesLabel, "3", "="} << "1";
        QTest::newRow("divide by zero aborts") << QStringList{"1", divideLabel, "0", "="} << divideByZero;
        // The abort also drops what was pending, so 7 starts anew and "=" has nothing to apply.
        QTest::newRow("after abort a new number, nothing pending")
            << QStringList{"1", divideLabel, "0", "=", "7", "="} << "7";
        // The second plus has to finish the division before it can add, so the abort comes without
        // "=" being pressed.
        QTest::newRow("divide by zero inside a sum aborts")
            << QStringList{"5", "+", "1", divideLabel, "0", "+"} << divideByZero;
        QTest::newRow("root of -4 aborts") << QStringList{"4", signLabel, "Sqrt"} << "Invalid input";
        QTest::newRow("root of 9") << QStringList{"9", "Sqrt"} << "3";
        // A new calculator holds 0, so the key alone is enough to abort.
        QTest::newRow("reciprocal of zero aborts") << QStringList{"1/x"} << divideByZero;
        QTest::newRow("the sign key leaves the reason")
            << QStringList{"1", divideLabel, "0", "=", signLabel} << divideByZero;
        QTest::newRow("backspace leaves the reason") << QStringList{"1/x", "Backspace"} << divideByZero;
        // The longer text must not leave the limit raised: the sixteenth digit is dropped again.
        QTest::newRow("after the reason an entry keeps 15 digits again")
            << QStringList{"1/x"} + sixteen << sixteenDigits.left(15);
        QTest::newRow("reciprocal of 4") << QStringList{"4", "1/x"} << "0.25";
        QTest::newRow("square") << QStringList{"1", "2", QString::fromUtf8("x\302\262")} << "144";
        // The product 99999990 has eight digits; rounded to six significant ones it becomes
        // 1.00000e+08, shown without trailing zeros.
        QTest::newRow("large result in exponent form")
            << QStringList{"9", "9", "9", "9", "9", "9", "9", timesLabel, "1", "0", "="} << "1e+08";
        // Clear discards only the entry 5, and the waiting "2 +" then takes the 3.
        QTest::newRow("clear keeps the pending sum") << QStringList{"2", "+", "5", "Clear", "3", "="} << "5";
        QTest::newRow("clear all drops the pending sum")
            << QStringList{"2", "+", "5", "Clear All", "3", "="} << "3";
        // MS first completes the open sum, then stores and shows its result.
        QTest::newRow("MS after an open sum shows it") << QStringList{"2", "+", "3", "MS"} << "5";
        QTest::newRow("MR after MS and a new sum")
            << QStringList{"2", "+", "3", "MS", "Clear All", "9", "MR"} << "5";
        QTest::newRow("MR after MC") << QStringList{"4", "MS", "MC", "MR"} << "0";
        // Memory holds 4, M+ completes 2 times 3 and adds 6, and MR shows 10.
        QTest::newRow("M+ adds the result")
            << QStringList{"4", "MS", "2", timesLabel, "3", "M+", "MR"} << "10";
    }
    void calculatorKeys()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, display);
        Calculator calculator;
        QVERIFY(pressKeys(&calculator, keys));
        QCOMPARE(calculator.displayText(), display);
    }

    // An abort says why, in full, on the display.
    void abortReasonShowsWhole_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("1 / 0") << QStringList{"1", divideLabel, "0", "="} << divideByZero
                               << "accessory_calculator_divide_by_zero";
        QTest::newRow("root of -4") << QStringList{"4", signLabel, "Sqrt"} << "Invalid input"
                                    << "accessory_calculator_invalid_input";
    }
    void abortReasonShowsWhole()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, reason);
        QFETCH(QString, screenshot);
        Calculator calculator;
        calculator.show();
        // The display has its final width only after the window is laid out and shown, and that
        // width is measured below.
        QVERIFY(QTest::qWaitForWindowExposed(&calculator));
        QVERIFY(pressKeys(&calculator, keys));
        auto *display = calculator.findChild<QLineEdit *>(QStringLiteral("display"));
        QVERIFY(display);
        QCOMPARE(display->text(), reason);
        // The line edit's frame and margins take a few pixels a side.
        const int textWidth = display->fontMetrics().horizontalAdvance(reason);
        // The 12 pixels are the allowance for both sides together. The whole reason must fit, as a
        // line edit would otherwise show only part of it.
        QVERIFY2(textWidth + 12 <= display->width(),
                 qPrintable(QStringLiteral("%1 px of text in a display %2 px wide")
                                .arg(textWidth)
                                .arg(display->width())));
        QVERIFY(saveScreenshot(&calculator, screenshot));
    }

    // The memory after key sequences, aborts included: an aborted result
    // reads as 0, so MS stores 0 and M+ leaves the memory.
    void calculatorMemory_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<double>("memory");
        QTest::newRow("MS stores the open sum") << QStringList{"2", "+", "3", "MS"} << 5.0;
        QTest::newRow("MC clears") << QStringList{"2", "MS", "MC"} << 0.0;
        // The memory starts at 0, so the two presses make 0 + 2 + 3 = 5.
        QTest::newRow("M+ twice") << QStringList{"2", "M+", "3", "M+"} << 5.0;
        // MS itself completes the division and so causes the abort; the 6 stored before is
        // overwritten with 0.
        QTest::newRow("MS of an abort stores 0")
            << QStringList{"6", "MS", "1", divideLabel, "0", "MS"} << 0.0;
        // Here the aborted result adds 0, so 6 + 0 stays 6.
        QTest::newRow("M+ of an abort keeps") << QStringList{"6", "MS", "1", divideLabel, "0", "M+"} << 6.0;
        QTest::newRow("clear all keeps the memory") << QStringList{"6", "MS", "Clear All"} << 6.0;
    }
    void calculatorMemory()
    {
        QFETCH(QStringList, keys);
        QFETCH(double, memory);
        Calculator calculator;
        QVERIFY(pressKeys(&calculator, keys));
        QCOMPARE(calculator.memory(), memory);
    }
};

QTEST_MAIN(TestCalculator)
#include "tst_calculator.moc"
