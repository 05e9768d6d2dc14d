/*
 * Checks how a cue target is built, changed, written to JSON and read back, for devices, construct
 * axes and outputs. Each test sets up its own CueWorld, whose objects the targets refer to and
 * whose item list the reader searches by uuid. Negative input is treated differently along the
 * way: constructors replace or clamp most of it, setParameter() stores it as given, and the reader
 * follows the constructors. Tests of the reader start from the JSON of a valid target, so what
 * they see comes from a single changed field.
 */
#include <QtTest>

#include "core/utils.h"
#include "cues/target.h"
#include "framework/cueworld.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"

// Cue targets: the constructors' defaults and clamping, the parameter
// accessors and the JSON object with its reader.
class TargetTest : public QObject
{
    Q_OBJECT

    static double manual(const Device *device, int setting) { return device->getSetting(setting).toDouble(); }

private slots:
    // The numbers after the device are position, speed, acceleration, deceleration, delay, phase,
    // amplitude and period. Negative motion values fall back to the device's manual settings;
    // negative delay, amplitude and period become 0.
    void deviceTargetTakesManualValuesForNegativeMotion()
    {
        CueWorld world;
        world.device->setSetting(Device::ManualSpeed, 120.0, false);
        world.device->setSetting(Device::ManualAccel, 60.0, false);
        world.device->setSetting(Device::ManualDecel, 70.0, false);
        Target t(nullptr, world.device, 500, -1, -1, -1, -2, 10, -1, -5);
        QCOMPARE(t.type(), int(Target::DeviceTarget));
        QCOMPARE(t.axis(), -1);
        // 5 is the mode of a target without a trigger. It is written to JSON as "not-used", and
        // the reader also falls back to it for a trigger text it does not know.
        QCOMPARE(t.triggerMode(), 5);
        QCOMPARE(t.parameter(Target::Position), 500.0);
        QCOMPARE(t.parameter(Target::Speed), manual(world.device, Device::ManualSpeed));
        QCOMPARE(t.parameter(Target::Accel), manual(world.device, Device::ManualAccel));
        QCOMPARE(t.parameter(Target::Decel), manual(world.device, Device::ManualDecel));
        // Without this check the comparisons above could also pass with 0 on both sides.
        QVERIFY(t.parameter(Target::Speed) > 0);
        QCOMPARE(t.parameter(Target::Delay), 0.0);
        QCOMPARE(t.parameter(Target::Phase), 10.0);
        QCOMPARE(t.parameter(Target::Amplitude), 0.0);
        QCOMPARE(t.parameter(Target::Period), 0.0);

        // Zero is a valid speed and must not be replaced by the manual one; the fallback is for
        // values below zero.
        Target still(nullptr, world.device, 0, 0, 0, 0, 0, 0, 0, 0);
        QCOMPARE(still.parameter(Target::Speed), 0.0);
    }

    void constructAndIoTargets()
    {
        CueWorld world;
        Target axis(nullptr, world.construct, Axis::Z, 10, -1, 5, 5, -2, -1, -1, -1);
        QCOMPARE(axis.type(), int(Target::ConstructTarget));
        QCOMPARE(axis.axis(), int(Axis::Z));
        QCOMPARE(axis.axisObject(), world.construct->getAxis(Axis::Z));
        // The fallback comes from the chosen axis, as manual settings are held per axis here. The
        // delay of -2 is clamped to 0, as for a device.
        QCOMPARE(axis.parameter(Target::Speed),
                 world.construct->getAxis(Axis::Z)->getSetting(Axis::ManualSpeed).toDouble());
        QCOMPARE(axis.parameter(Target::Delay), 0.0);

        Target io(nullptr, world.io, world.output, IO::Pulse, 250, -2);
        QCOMPARE(io.type(), int(Target::IoTarget));
        QCOMPARE(io.output(), world.output);
        // An output target keeps its negative delay, unlike the two motion kinds. The reader has
        // to respect this difference too, see the row "io keeps negative delay".
        QCOMPARE(io.parameter(Target::Delay), -2.0);
        QCOMPARE(io.parameter(Target::PulseTimer), 250.0);
        QCOMPARE(io.parameter(Target::Position), 0.0);
        QCOMPARE(io.io(), world.io);
        QCOMPARE(io.device(), nullptr);
    }

    void parametersStoreUnchangedAndIgnoreUnknownIndexes()
    {
        CueWorld world;
        Target t(nullptr, world.device, 0, 0, 0, 0, 0, 0, 0, 0);
        // The fallback to manual values belongs to construction. A value set later is stored as it
        // is, even a negative speed.
        t.setParameter(Target::Speed, -5);
        QCOMPARE(t.parameter(Target::Speed), -5.0);
        // Indexes outside the range are ignored on writing and read as 0. The loop then makes sure
        // that 42 did not land in one of the real parameters.
        t.setParameter(9, 42);
        t.setParameter(-1, 42);
        QCOMPARE(t.parameter(9), 0.0);
        for (int i = 0; i < Target::ParameterCount; ++i)
            QVERIFY(t.parameter(i) != 42.0);
    }

    void jsonRoundTrip()
    {
        CueWorld world;
        Target device(nullptr, world.device, 500, 100, 50, 40, 1.5, 25, 200, 4000);
        QJsonObject json = device.toJson();
        // The count is fixed so that a key added or dropped in toJson() is noticed here. A device
        // still writes "motion-axis", as an empty text.
        QCOMPARE(json.size(), 14);
        QCOMPARE(json.value("type").toString(), QStringLiteral("device"));
        QCOMPARE(json.value("motion-uuid").toString(), Utils::uuidToText(world.device->uuid()));
        QCOMPARE(json.value("motion-axis").toString(), QString());
        QCOMPARE(json.value("trigger").toString(), QStringLiteral("not-used"));
        // No parent is passed, so the unique_ptr has to own the result, and reset() below deletes
        // the previous target.
        std::unique_ptr<Target> back(Target::fromJson(json, &world.items, nullptr));
        QVERIFY(back);
        // Comparing the JSON of both covers all written fields at once, including the delay of
        // 1.5, which would show a reader that cuts off fractions.
        QCOMPARE(back->toJson(), json);

        Target axis(nullptr, world.construct, Axis::Circuit, 10, 20, 30, 40, 0, 0, 0, 0);
        json = axis.toJson();
        QCOMPARE(json.value("motion-axis").toString(), QStringLiteral("circuit"));
        back.reset(Target::fromJson(json, &world.items, nullptr));
        QVERIFY(back);
        QCOMPARE(back->axis(), int(Axis::Circuit));
        QCOMPARE(back->toJson(), json);

        // The delay of -2 has to come back as -2, which shows that the reader does not clamp it
        // for outputs.
        Target io(nullptr, world.io, world.output, IO::MomentaryOff, 300, -2);
        json = io.toJson();
        QCOMPARE(json.value("motion-output").toString(), Utils::uuidToText(world.output));
        QCOMPARE(json.value("trigger").toString(), QStringLiteral("t-off"));
        back.reset(Target::fromJson(json, &world.items, nullptr));
        QVERIFY(back);
        QCOMPARE(back->toJson(), json);
    }

    void readerRefusesOrAdapts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("check"); // field looked at when made
        QTest::addColumn<double>("expected");

        // An undefined value stands for a missing key: the test removes the key instead of
        // inserting something.
        QTest::newRow("no trigger") << "device"
                                    << "trigger" << QJsonValue(QJsonValue::Undefined) << false << "" << 0.0;
        // A position of the wrong type refuses the whole target, whereas a phase of the wrong
        // type, further down, is read as 0.
        QTest::newRow("position as text") << "io"
                                          << "position" << QJsonValue("10") << false << "" << 0.0;
        QTest::newRow("capital type") << "device"
                                      << "type" << QJsonValue("Device") << false << "" << 0.0;
        QTest::newRow("notset type") << "device"
                                     << "type" << QJsonValue("notset") << false << "" << 0.0;
        QTest::newRow("unknown device")
            << "device"
            << "motion-uuid" << QJsonValue(Utils::uuidToText(QUuid::createUuid())) << false << "" << 0.0;
        // The empty axis that is normal for a device is refused for a construct, which cannot move
        // without one.
        QTest::newRow("empty axis") << "construct"
                                    << "motion-axis" << QJsonValue("") << false << "" << 0.0;
        QTest::newRow("output not text") << "io"
                                         << "motion-output" << QJsonValue(3) << false << "" << 0.0;
        QTest::newRow("phase as text kept 0") << "device"
                                              << "phase" << QJsonValue("25") << true << "phase" << 0.0;
        QTest::newRow("negative phase read") << "device"
                                             << "phase" << QJsonValue(-3) << true << "phase" << -3.0;
        // The -1 in the last column is not used: for "speed" the test compares with the device's
        // manual speed.
        QTest::newRow("negative speed takes manual") << "device"
                                                     << "speed" << QJsonValue(-1) << true << "speed" << -1.0;
        QTest::newRow("negative delay 0") << "device"
                                          << "delay" << QJsonValue(-4) << true << "delay" << 0.0;
        QTest::newRow("io keeps negative delay") << "io"
                                                 << "delay" << QJsonValue(-4) << true << "delay" << -4.0;
        // The text "pulse" is not a known trigger, so the target is made with mode 5, not used.
        QTest::newRow("unknown trigger") << "io"
                                         << "trigger" << QJsonValue("pulse") << true << "trigger" << 5.0;
    }
    void readerRefusesOrAdapts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, made);
        QFETCH(QString, check);
        QFETCH(double, expected);
        CueWorld world;
        // Set to differ from the source's speed of 2, so that a fallback to the manual speed can
        // be told from an unchanged value.
        world.device->setSetting(Device::ManualSpeed, 120.0, false);
        // Declared after the world, so source and read are destroyed before the objects they refer
        // to. The sources get distinct values that are not zero: a delay of 0 after reading -4
        // cannot be the original 5.
        std::unique_ptr<Target> source;
        if (kind == "device")
            source.reset(new Target(nullptr, world.device, 1, 2, 3, 4, 5, 6, 7, 8));
        else if (kind == "construct")
            source.reset(new Target(nullptr, world.construct, Axis::X, 1, 2, 3, 4, 5, 6, 7, 8));
        else
            source.reset(new Target(nullptr, world.io, world.output, IO::On, 2, 5));
        QJsonObject json = source->toJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        std::unique_ptr<Target> read(Target::fromJson(json, &world.items, nullptr));
        QCOMPARE(bool(read), made);
        if (!made)
            return;
        // The trigger is not one of the numbered parameters and needs its own accessor; the other
        // names go through parameterFromName().
        if (check == "trigger")
            QCOMPARE(double(read->triggerMode()), expected);
        else if (check == "speed")
            QCOMPARE(read->parameter(Target::Speed), manual(world.device, Device::ManualSpeed));
        else
            QCOMPARE(read->parameter(Target::parameterFromName(check)), expected);
    }

    void typeTexts()
    {
        // 7 is not a type and gets the text of NotSet. Reading is case-sensitive, so "IO" is
        // NotSet as well, in line with the row "capital type" being refused.
        QCOMPARE(Target::typeToText(7), QStringLiteral("notset"));
        QCOMPARE(Target::typeFromText("io"), int(Target::IoTarget));
        QCOMPARE(Target::typeFromText("IO"), int(Target::NotSet));
    }
};

// Runs with a QCoreApplication, so nothing used in these tests may create a widget.
QTEST_GUILESS_MAIN(TargetTest)
#include "tst_target.moc"
