// test-display: xvfb
// test-labels: gui
#include <QtTest>

#include "desktop/accessories/encoderscalingcalculator.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Works the calculator as a user does: fills the line edits, clicks the button, then reads the
// result label and the recorded prompts. The rows expect current scaling times computer distance
// divided by physical distance, with two decimals.
class TestEncoderScaling : public QObject
{
    Q_OBJECT

private slots:
    // The corrected scaling, or the message that refuses the input; a
    // refusal clears the last result (it belonged to other fields).
    void encoderScaling_data()
    {
        // The inputs are strings because the fields take typed text, including text that is no
        // number. In each row either result or message is empty, and an empty message marks the
        // input as accepted.
        QTest::addColumn<QString>("scaling");
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QString>("physical");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        const QString zeroMessage = QStringLiteral("Physical distance must be different than zero");
        const QString nanMessage = QStringLiteral("One of the fields is not a number");
        // 100 * 1000 / 990 = 101.0101, shown as 101.01.
        QTest::newRow("worked example") << "100"
                                        << "1000"
                                        << "990"
                                        << "New scaling: 101.01"
                                        << "";
        // The sign is kept and the decimals are padded: -2 * 10 / 5 = -4, shown as -4.00.
        QTest::newRow("negative result") << "-2"
                                         << "10"
                                         << "5"
                                         << "New scaling: -4.00"
                                         << "";
        // 0.1 lies on the accepted side of the limit: 1 * 1 / 0.1 = 10.
        QTest::newRow("0.1 accepted") << "1"
                                      << "1"
                                      << "0.1"
                                      << "New scaling: 10.00"
                                      << "";
        // The limit applies to the size of the distance, not its sign, so a negative one passes
        // and turns the result negative.
        QTest::newRow("-0.1 accepted") << "1"
                                       << "1"
                                       << "-0.1"
                                       << "New scaling: -10.00"
                                       << "";
        // Not zero, yet refused with the zero message: distances this close to zero count as zero.
        QTest::newRow("0.09 refused") << "1"
                                      << "1"
                                      << "0.09"
                                      << "" << zeroMessage;
        QTest::newRow("zero refused") << "1"
                                      << "1"
                                      << "0"
                                      << "" << zeroMessage;
        // An empty field is reported as not a number; it is not read as zero.
        QTest::newRow("empty field") << ""
                                     << "1"
                                     << "2"
                                     << "" << nanMessage;
        QTest::newRow("text field") << "1"
                                    << "abc"
                                    << "2"
                                    << "" << nanMessage;
        // "2,5" must be refused as a whole, not cut to 2 or read as 2.5.
        QTest::newRow("decimal comma is not a number") << "1"
                                                       << "1"
                                                       << "2,5"
                                                       << "" << nanMessage;
    }
    // Clicks twice on one calculator: first with fixed valid input, then with the row's input, so
    // a refusal has an old result to clear.
    void encoderScaling()
    {
        QFETCH(QString, scaling);
        QFETCH(QString, computer);
        QFETCH(QString, physical);
        QFETCH(QString, result);
        QFETCH(QString, message);
        // Records the prompts raised during the test. It is declared before the calculator and so
        // outlives it.
        ScriptedPrompt prompt;
        EncoderScalingCalculator calculator;
        QCOMPARE(calculator.windowTitle(), QStringLiteral("Encoder Calculator"));
        auto *current = calculator.findChild<QLineEdit *>(QStringLiteral("currentEncLineEdit"));
        auto *computerEdit = calculator.findChild<QLineEdit *>(QStringLiteral("distanceComputerLineEdit"));
        auto *physicalEdit = calculator.findChild<QLineEdit *>(QStringLiteral("distancePhysicalLineEdit"));
        auto *button = calculator.findChild<QPushButton *>(QStringLiteral("pushButton"));
        auto *label = calculator.findChild<QLabel *>(QStringLiteral("resultLabel"));
        // findChild gives null for an object name that does not exist, so a renamed widget fails
        // here and not in the calls below.
        QVERIFY(current && computerEdit && physicalEdit && button && label);
        // An earlier result, which a refusal must not leave on screen.
        current->setText(QStringLiteral("3"));
        computerEdit->setText(QStringLiteral("2"));
        physicalEdit->setText(QStringLiteral("1"));
        // 3 * 2 / 1 = 6, a value that none of the rows expects, so a label left unchanged cannot
        // pass for a row's result.
        button->click();
        QCOMPARE(label->text(), QStringLiteral("New scaling: 6.00"));

        current->setText(scaling);
        computerEdit->setText(computer);
        physicalEdit->setText(physical);
        button->click();
        if (message.isEmpty()) {
            // Covers both clicks: the first valid input must not have raised a prompt either.
            QVERIFY(prompt.calls.isEmpty());
            QCOMPARE(label->text(), result);
        } else {
            // Comparing the whole list demands exactly one prompt, which also ensures that first()
            // below has an element.
            QCOMPARE(prompt.texts(), QStringList{message});
            QCOMPARE(prompt.calls.first().kind, ScriptedPrompt::Kind::Message);
            // The 6.00 of the first click must be gone.
            QCOMPARE(label->text(), QString());
        }
    }
    // Uses the numbers of the worked example, so the picture shows filled fields with the result
    // 101.01.
    void encoderScreenshot()
    {
        EncoderScalingCalculator calculator;
        calculator.findChild<QLineEdit *>(QStringLiteral("currentEncLineEdit"))
            ->setText(QStringLiteral("100"));
        calculator.findChild<QLineEdit *>(QStringLiteral("distanceComputerLineEdit"))
            ->setText(QStringLiteral("1000"));
        calculator.findChild<QLineEdit *>(QStringLiteral("distancePhysicalLineEdit"))
            ->setText(QStringLiteral("990"));
        calculator.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
        QVERIFY(saveScreenshot(&calculator, QStringLiteral("accessory_encoderscaling")));
    }

    // Whatever the program's locale: only the calendar shows, the week
};

// The test class is declared in a .cpp file, so its moc output has to be included after it, or the
// meta-object code would be missing at link time.
QTEST_MAIN(TestEncoderScaling)
#include "tst_encoderscaling.moc"
