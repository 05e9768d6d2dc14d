// test-labels: gui
#include <QtTest>

#include "core/showsettings.h"
#include "framework/scriptedprompt.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/ui/manualmoverules.h"
#include "motion/ui/statustablecells.h"

#include <QLineEdit>

#include <cmath>
#include <limits>

// The cell texts, warning colours and manual-move targets the status tables
// share, as tables of inputs and the texts or numbers the operator sees.
class StatusTableCellsTest : public QObject
{
    Q_OBJECT
private slots:
    // An active axis shows position minus offset, a star when the offset is not zero, and the
    // speed in brackets. An inactive one shows the position between slashes.
    void axisText_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("text");
        // 1250 - 250 = 1000, starred because of the offset; 12.4 rounds to 12.
        QTest::newRow("offset") << true << 1250.0 << 250.0 << 12.4 << "1000* (12)";
        QTest::newRow("no offset") << true << 1250.0 << 0.0 << 12.4 << "1250 (12)";
        QTest::newRow("inactive") << false << 0.0 << 0.0 << 0.0 << "/0/";
        // Neither offset nor speed is applied while inactive: the text has the raw 300, not 300 -
        // 100 = 200.
        QTest::newRow("inactive keeps the offset") << false << 300.0 << 100.0 << 5.0 << "/300/";
        // Halves round away from zero, so -3.5 becomes -4, and -10.6 becomes -11.
        QTest::newRow("negative") << true << -10.6 << 0.0 << -3.5 << "-11 (-4)";
    }
    void axisText()
    {
        QFETCH(bool, active);
        QFETCH(double, position);
        QFETCH(double, offset);
        QFETCH(double, speed);
        QFETCH(QString, text);
        QCOMPARE(StatusTableCells::axisText(active, position, offset, speed), text);
    }

    // Rounds to the nearest whole number, halves away from zero, and must give a defined result
    // for input that a plain cast to an integer could not handle.
    void rounded_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qlonglong>("shown");
        QTest::newRow("half up") << 12.5 << qlonglong(13);
        QTest::newRow("half down") << -12.5 << qlonglong(-13);
        QTest::newRow("small speed") << 0.4 << qlonglong(0);
        QTest::newRow("below half") << -0.49 << qlonglong(0);
        // Converting NaN to an integer is undefined in C++, so it has to be caught and shown as 0.
        QTest::newRow("not a number") << std::nan("") << qlonglong(0);
        // 1e30 does not fit in 64 bits and saturates at the largest value.
        QTest::newRow("beyond 64 bits") << 1e30 << std::numeric_limits<qlonglong>::max();
    }
    void rounded()
    {
        QFETCH(double, value);
        QFETCH(qlonglong, shown);
        QCOMPARE(StatusTableCells::rounded(value), shown);
    }

    // The texts are compared exactly, including the trailing space after a version and the spaces
    // on both sides of the dashes.
    void versionText_data()
    {
        QTest::addColumn<double>("version");
        QTest::addColumn<QString>("text");
        // Read from the right: 20105 splits into 05, then the single digit 1, then 20.
        QTest::newRow("short") << 20105.0 << "20.1.05 ";
        // The long form splits off three digits, then two: 1234567 gives 567, 34 and 12.
        QTest::newRow("long") << 1234567.0 << "12.34 (567) ";
        // Six digits already take the long form: 100000 splits into 1, 00 and 000, with the zeros
        // kept as padding.
        QTest::newRow("long boundary") << 100000.0 << "1.00 (000) ";
        QTest::newRow("none") << 0.0 << " -- ";
        QTest::newRow("not a number") << std::nan("") << " -- ";
        // A value too large for an int is treated like no version at all, as are zero and NaN.
        QTest::newRow("beyond an int") << 1e12 << " -- ";
    }
    void versionText()
    {
        QFETCH(double, version);
        QFETCH(QString, text);
        QCOMPARE(StatusTableCells::versionText(version), text);
    }

    // Six significant digits without trailing zeros: 1234.5678 is cut to 1234.57, and 1500000,
    // which needs seven digits before the point, switches to an exponent.
    void groupNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("six digits") << 1234.5678 << "1234.57";
        QTest::newRow("exponent") << 1500000.0 << "1.5e+06";
        QTest::newRow("whole") << 2500.0 << "2500";
    }
    void groupNumber()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(StatusTableCells::groupNumber(value), text);
    }

    // Up to the threshold the colour runs from white to yellow, beyond it from yellow to red,
    // while the alpha grows with the cube of the ratio. For 0.5 with threshold 0.75, blue is 255 *
    // (1 - 0.5 / 0.75) = 85 and alpha is 255 * 0.125 = 31.9, cut to 31.
    void scaleColour_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("0") << 0.0 << 0.75 << QColor(255, 255, 255, 0);
        QTest::newRow("0.5") << 0.5 << 0.75 << QColor(255, 255, 85, 31);
        QTest::newRow("at threshold") << 0.75 << 0.75 << QColor(255, 255, 0, 107);
        // Halfway between 0.75 and 1, so green is half of 255, rounded to 128; alpha is 255 * 0.67
        // = 170.8, cut to 170.
        QTest::newRow("0.875") << 0.875 << 0.75 << QColor(255, 128, 0, 170);
        QTest::newRow("1") << 1.0 << 0.75 << QColor(255, 0, 0, 255);
        QTest::newRow("beyond 1") << 1.2 << 0.95 << QColor(255, 0, 0, 255);
        // The sign is ignored: the row expects the same colour as 0.875.
        QTest::newRow("negative") << -0.875 << 0.75 << QColor(255, 128, 0, 170);
        QTest::newRow("infinite ratio") << double(INFINITY) << 0.95 << QColor(255, 0, 0, 255);
        // NaN gives the fully transparent white of ratio 0, whereas an infinite ratio gives full
        // red.
        QTest::newRow("0 over 0") << std::nan("") << 0.95 << QColor(255, 255, 255, 0);
    }
    void scaleColour()
    {
        QFETCH(double, percent);
        QFETCH(double, threshold);
        QFETCH(QColor, colour);
        const QColor result = StatusTableCells::scaleColour(percent, threshold);
        // Compares the packed 8-bit channels, because QColor's own equality also sees the finer
        // 16-bit components.
        QCOMPARE(result.rgba(), colour.rgba());
    }

    // The target column counts only in rows that move; where the move is refused its 0.0 is just a
    // filler.
    void target_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<double>("target");
        // Limits 0 .. 1000 in every row.
        QTest::newRow("jog up") << int(JogUp) << 500.0 << 0.0 << true << 1000.0;
        // Standing exactly on the limit still counts as a move, with the limit itself as target;
        // only a position beyond it, such as 1000.5, is refused.
        QTest::newRow("jog up at the limit") << int(JogUp) << 1000.0 << 0.0 << true << 1000.0;
        QTest::newRow("jog up past the limit") << int(JogUp) << 1000.5 << 0.0 << false << 0.0;
        QTest::newRow("jog down") << int(JogDown) << 500.0 << 0.0 << true << 0.0;
        QTest::newRow("jog down past the limit") << int(JogDown) << -1.0 << 0.0 << false << 0.0;
        // A step of zero is accepted and targets the current position, while a negative step is
        // refused instead of reversing the direction.
        QTest::newRow("step up 0") << int(StepUp) << 500.0 << 0.0 << true << 500.0;
        QTest::newRow("step down negative") << int(StepDown) << 500.0 << -5.0 << false << 0.0;
        QTest::newRow("step down") << int(StepDown) << 500.0 << 5.0 << true << 495.0;
        QTest::newRow("step of no number") << int(StepUp) << 500.0 << std::nan("") << false << 0.0;
        // MoveTo hands the value through without clamping: 1500 comes back although the upper
        // limit is 1000. Only a value that is not finite is refused.
        QTest::newRow("move to") << int(MoveTo) << 500.0 << 1500.0 << true << 1500.0;
        QTest::newRow("move to infinity") << int(MoveTo) << 500.0 << double(INFINITY) << false << 0.0;
        QTest::newRow("unused mode 2") << 2 << 500.0 << 10.0 << false << 0.0;
        QTest::newRow("align is the link table's") << int(Align) << 500.0 << 10.0 << false << 0.0;
    }
    void target()
    {
        QFETCH(int, mode);
        QFETCH(double, current);
        QFETCH(double, value);
        QFETCH(bool, moves);
        QFETCH(double, target);
        double result = 0;
        // The upper limit comes before the lower one in the argument list.
        QCOMPARE(ManualMoveRules::target(mode, current, 1000, 0, value, result), moves);
        if (moves)
            QCOMPARE(result, target);
    }

    // With a block of 1000 a jog goes to the neighbouring block boundary, and boundaries lie at
    // offset + n * 1000.
    void blockTarget_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("down");
        QTest::newRow("2500") << 2500.0 << 0.0 << 3000 << 2000;
        // One unit short of 3000 counts as standing on it, so up goes on to 4000 instead of making
        // a move of 1. The next row is the same case downwards: 2001 goes to 1000, not 2000.
        QTest::newRow("2999") << 2999.0 << 0.0 << 4000 << 2000;
        QTest::newRow("2001") << 2001.0 << 0.0 << 3000 << 1000;
        QTest::newRow("3000") << 3000.0 << 0.0 << 4000 << 2000;
        // The offset shifts the whole grid: the boundaries around 2500 are 2250 and 3250.
        QTest::newRow("offset 250") << 2500.0 << 250.0 << 3250 << 2250;
        // Boundaries below zero are found by direction and not by cutting towards zero: up from
        // -2500 is -2000, down is -3000.
        QTest::newRow("negative") << -2500.0 << 0.0 << -2000 << -3000;
    }
    void blockTarget()
    {
        QFETCH(double, position);
        QFETCH(double, offset);
        QFETCH(int, up);
        QFETCH(int, down);
        // The group gets a pointer to this list, so the list is declared first and outlives it. It
        // stays empty: the position comes from the status JSON, not from member devices.
        QList<Device *> devices;
        Group group(nullptr, "Block", true, &devices, QString());
        group.setBlockValue(1000, false);
        group.setBlockOffset(offset, false);
        group.setBlockActive(true, false);
        group.statusFromJson(QJsonObject{{"position", position}});
        QCOMPARE(group.position(), position);
        double target = 0;
        QVERIFY(ManualMoveRules::blockTarget(JogUp, &group, target));
        QCOMPARE(target, double(up));
        QVERIFY(ManualMoveRules::blockTarget(JogDown, &group, target));
        QCOMPARE(target, double(down));
        // Block targets exist for jogs alone, and only while the block is active, as the last
        // check shows.
        QVERIFY(!ManualMoveRules::blockTarget(StepUp, &group, target));
        group.setBlockActive(false, false);
        QVERIFY(!ManualMoveRules::blockTarget(JogUp, &group, target));
    }

    // Group jog targets beyond the int range: the group table refuses the
    // move, the tile panel saturates.
    void jogTargetOutOfRange_data()
    {
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("lower");
        QTest::addColumn<bool>("refusedUp");
        QTest::addColumn<double>("up");
        QTest::addColumn<double>("down");
        // Limits are cut towards zero, not rounded: 1234.7 gives 1234 and -55.9 gives -55.
        QTest::newRow("in range") << 1234.7 << -55.9 << false << 1234.0 << -55.0;
        QTest::newRow("beyond the int range")
            << 2.5e9 << -2.5e9 << true << double(std::numeric_limits<int>::max())
            << double(std::numeric_limits<int>::min());
        // Refuse draws its line below the int range: 2.1e9 is under the int maximum of 2147483647
        // yet is refused, while Saturate returns it unchanged.
        QTest::newRow("int range but not 2e9") << 2.1e9 << -1.0 << true << 2.1e9 << -1.0;
    }
    void jogTargetOutOfRange()
    {
        QFETCH(double, upper);
        QFETCH(double, lower);
        QFETCH(bool, refusedUp);
        QFETCH(double, up);
        QFETCH(double, down);
        using Range = ManualMoveRules::OutOfRange;
        ShowSettings settings;
        Device device(nullptr, QStringLiteral("Hoist"), true, &settings, QStringLiteral("127.0.12.251"), 502,
                      QString());
        device.setSetting(Device::MaxPosition, upper, false);
        device.setSetting(Device::MinPosition, lower, false);
        // Makes sure that the device stored the limits as given; had it clamped them, the range
        // checks below would test nothing.
        QCOMPARE(device.getSetting(Device::MaxPosition).toDouble(), upper);
        QCOMPARE(device.getSetting(Device::MinPosition).toDouble(), lower);

        double target = 0;
        // Refuse is tried for the upward jog only; downwards the test uses Saturate alone.
        QCOMPARE(ManualMoveRules::memberJogTarget(JogUp, &device, Range::Refuse, target), !refusedUp);
        if (!refusedUp)
            QCOMPARE(target, up);
        QVERIFY(ManualMoveRules::memberJogTarget(JogUp, &device, Range::Saturate, target));
        QCOMPARE(target, up);
        QVERIFY(ManualMoveRules::memberJogTarget(JogDown, &device, Range::Saturate, target));
        QCOMPARE(target, down);
        // Saturating does not widen the modes: anything but a jog is still turned down.
        QVERIFY(!ManualMoveRules::memberJogTarget(StepUp, &device, Range::Saturate, target));
    }

    // 2.1e9 lies on a block boundary, so the neighbours are 1000 away on either side. Both are
    // above 2e9 and are refused when no policy is given, but both still fit an int, so Saturate
    // returns them without clamping.
    void blockTargetOutOfRange()
    {
        QList<Device *> devices;
        Group group(nullptr, "Block", true, &devices, QString());
        group.setBlockValue(1000, false);
        group.setBlockActive(true, false);
        group.statusFromJson(QJsonObject{{"position", 2.1e9}});
        QCOMPARE(group.position(), 2.1e9);
        double target = 0;
        QVERIFY(!ManualMoveRules::blockTarget(JogUp, &group, target));
        QVERIFY(!ManualMoveRules::blockTarget(JogDown, &group, target));
        const auto saturate = ManualMoveRules::OutOfRange::Saturate;
        QVERIFY(ManualMoveRules::blockTarget(JogUp, &group, target, saturate));
        QCOMPARE(target, 2100001000.0);
        QVERIFY(ManualMoveRules::blockTarget(JogDown, &group, target, saturate));
        QCOMPARE(target, 2099999000.0);
    }

    // Fields are read in the order speed, accel, decel; the first that is
    // not a number is reported through the prompt and ends the check.
    void fieldValidation_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("messages");
        // An empty field is valid, so the operator need not fill in all three.
        QTest::newRow("empty") << QStringList{"", "", ""} << true << QStringList{};
        QTest::newRow("numbers") << QStringList{"100", "1e3", "-2.5"} << true << QStringList{};
        // Both speed and accel are bad here, yet one message is expected, since the check stops at
        // the first.
        QTest::newRow("speed") << QStringList{"abc", "x", ""} << false
                               << QStringList{"Field manual speed is not a number"};
        // The empty accel is passed over and decel is reached. A comma is not taken as a decimal
        // separator.
        QTest::newRow("decel") << QStringList{"1", "", "12,5"} << false
                               << QStringList{"Field manual decel is not a number"};
        // Qt's number parsing accepts "inf", so the check has to ask for a finite value as well.
        QTest::newRow("not finite") << QStringList{"", "inf", ""} << false
                                    << QStringList{"Field manual accel is not a number"};
    }
    void fieldValidation()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, valid);
        QFETCH(QStringList, messages);
        // Stands ready before validate() runs, so that the messages are recorded instead of
        // waiting for an operator.
        ScriptedPrompt prompt;
        QLineEdit speed(fields.at(0));
        QLineEdit accel(fields.at(1));
        QLineEdit decel(fields.at(2));
        QCOMPARE(ManualMoveRules::validate(nullptr, &speed, &accel, &decel), valid);
        // Compares the whole list, so an extra message fails the row just as a missing one does;
        // valid rows expect none.
        QCOMPARE(prompt.texts(), messages);
        for (const ScriptedPrompt::Call &call : prompt.calls) {
            QCOMPARE(call.kind, ScriptedPrompt::Kind::Message);
            QVERIFY(call.title.isEmpty());
        }
    }
};

QTEST_MAIN(StatusTableCellsTest)
#include "tst_statustablecells.moc"
