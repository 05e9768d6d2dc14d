/*
 * Checks a logic condition from its bare settings up to its reactions to a live source. Settings
 * form a chain of type, target, variable and value, in which a change clears what comes later, so
 * they are set in that order and createConnection() comes last to attach the source. From then on
 * a report of the source leads to a comparison, which emits toggle and then newValue. Setters and
 * remote commands are tested without a source; the later tests use the device and playbacks of a
 * world that is built anew for each test.
 */
#include <QtTest>

#include "core/utils.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "framework/logicworld.h"
#include "logic/input.h"
#include "motion/device.h"

#include <QElapsedTimer>
#include <QSignalSpy>

namespace {
// Owner uuid of every condition under test.
const QUuid kOwner = QUuid::createUuid();
} // namespace

// Conditions: settings, commands, JSON, and evaluation on real devices and
// playbacks of a back-end items container.
class InputTest : public QObject
{
    Q_OBJECT
private:
    // Built in init() and deleted in cleanup(), so a test may remove devices or change their state
    // without affecting the next one.
    LogicWorld *m_world = nullptr;

    Logic::Models models() const { return m_world->models(); }
    // A condition on the position of the world's first device.
    void watchDevice(Input *input, int variable, int activeWhen, int value)
    {
        // The order matters: type, target and variable each clear what follows when they change,
        // so the value comes late. createConnection() is last because it picks the source from the
        // finished settings.
        input->setType(Input::TypeDevice, false);
        input->setId(Logic::TargetId{m_world->device->uuid(), -1, QUuid(), 0}, false);
        input->setVariable(variable, false);
        input->setActiveWhen(activeWhen, false);
        input->setValue(value, false);
        input->createConnection();
    }

private slots:
    // QtTest calls this before each test function and again for each data row, so every row starts
    // with a new world.
    void init() { m_world = new LogicWorld; }
    // The conditions are locals of the test functions, so they are already gone when the world is
    // deleted.
    void cleanup() { delete m_world; }

    void newConditionJson()
    {
        Input input(models(), kOwner, nullptr);
        const QJsonObject json = input.toJson();
        QCOMPARE(json.value("active-when").toString(), QStringLiteral("not-set"));
        QCOMPARE(json.value("type").toString(), QStringLiteral("not-set"));
        QCOMPARE(json.value("variable").toString(), QStringLiteral("not-set"));
        // -1 is the value of a condition that was never set; the resets tested below return to it.
        QCOMPARE(json.value("value").toInt(), -1);
        QCOMPARE(Logic::targetIdFromJson(json.value("id").toObject()), Logic::TargetId());
        QCOMPARE(Input::stateFromString("not-set"), -1);
        // States and variables are numbered separately: 12 is "at-start" here and Position in the
        // last check of this test.
        QCOMPARE(Input::stateFromString("at-start"), 12);
        QCOMPARE(Input::typeToString(7), QStringLiteral("not-set"));
        QCOMPARE(Input::variableFromString("Position"), 12);
    }

    // Each setter clears what follows it only when its value changes.
    void resetCascade_data()
    {
        // The "kept" columns tell which settings survive the setter. The cascade runs downward
        // only: a new type clears target, variable and value, while a new variable leaves the
        // target alone and clears just the value.
        QTest::addColumn<int>("setter"); // 0 type, 1 target, 2 variable, 3 comparator
        QTest::addColumn<bool>("same");
        QTest::addColumn<bool>("targetKept");
        QTest::addColumn<bool>("variableKept");
        QTest::addColumn<bool>("valueKept");
        QTest::newRow("same type") << 0 << true << true << true << true;
        QTest::newRow("other type") << 0 << false << false << false << false;
        QTest::newRow("same target") << 1 << true << true << true << true;
        QTest::newRow("other target") << 1 << false << false << false << false;
        QTest::newRow("same variable") << 2 << true << true << true << true;
        QTest::newRow("other variable") << 2 << false << true << false << false;
        // The comparator is outside the chain. Changing Greater to Lower leaves the value at 1500.
        QTest::newRow("comparator") << 3 << false << true << true << true;
    }
    void resetCascade()
    {
        QFETCH(int, setter);
        QFETCH(bool, same);
        QFETCH(bool, targetKept);
        QFETCH(bool, variableKept);
        QFETCH(bool, valueKept);
        Input input(models(), kOwner, nullptr);
        watchDevice(&input, Input::Position, Input::Greater, 1500);
        // A copy taken before the setter runs; it serves both as the "same target" argument and as
        // the reference for the check at the end.
        const Logic::TargetId target = input.getId();
        switch (setter) {
        case 0:
            input.setType(same ? Input::TypeDevice : Input::TypeConstruct, false);
            break;
        case 1:
            // The other device exists in the world too, so the reset comes from the target being
            // different and not from it being unknown.
            input.setId(same ? target : Logic::TargetId{m_world->otherDevice->uuid(), -1, QUuid(), 0}, false);
            break;
        case 2:
            input.setVariable(same ? Input::Position : Input::Speed, false);
            break;
        default:
            input.setActiveWhen(Input::Lower, false);
            break;
        }
        QCOMPARE(input.getId() == target, targetKept);
        QCOMPARE(input.getVariable() == Input::Position, variableKept);
        // A cleared value reads -1, so 1500 can only be seen if the setter left it alone.
        QCOMPARE(input.getValue(), valueKept ? 1500 : -1);
    }

    void remoteAndAppliedSetters()
    {
        Input input(models(), kOwner, nullptr);
        QSignalSpy settings(&input, &Input::settingsChanged);
        QSignalSpy client(&input, &Input::clientRemoteCommand);
        QSignalSpy server(&input, &Input::serverRemoteCommand);
        // With true the setter only asks: the type stays not-set here, and one client command
        // carries the wish. Neither settingsChanged nor a server command may follow, because
        // nothing was applied.
        input.setType(Input::TypeTimer, true);
        QCOMPARE(input.getType(), int(Input::TypeNotSet));
        QCOMPARE(client.count(), 1);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("input-set-type"));
        const QJsonObject payload = client.at(0).at(1).toJsonObject();
        QCOMPARE(payload.value("type").toString(), QStringLiteral("timer"));
        // The command names the owner of the condition, not the condition itself, which has no
        // uuid of its own in this payload.
        QCOMPARE(payload.value("uuid").toString(), Utils::uuidToText(kOwner));
        QCOMPARE(settings.count() + server.count(), 0);
        // Applying an unchanged value still tells the owner and the mirrors.
        input.setValue(-1, false);
        // With false the value is applied, which gives one settingsChanged and one server command,
        // even though -1 was already the value. The client count stays at the one command from
        // before.
        QCOMPARE(settings.count(), 1);
        QCOMPARE(server.count(), 1);
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("input-set-value"));
        QCOMPARE(client.count(), 1);
    }

    void setValueCommand_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("expected");
        // Fractions are cut toward zero, so -3.9 becomes -3 and not -4. Rows that expect 5 are
        // refused and keep the value set before the command.
        QTest::newRow("12.7") << QJsonValue(12.7) << 12;
        QTest::newRow("-3.9") << QJsonValue(-3.9) << -3;
        QTest::newRow("string") << QJsonValue("8") << 5;
        QTest::newRow("above int32") << QJsonValue(3e9) << 5;
        QTest::newRow("below int32") << QJsonValue(-3e9) << 5;
        // 2147483647.9 is larger than the int32 maximum, but cut to a whole number it just fits,
        // so it is accepted.
        QTest::newRow("int32 max") << QJsonValue(2147483647.9) << 2147483647;
    }
    void setValueCommand()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, expected);
        Input input(models(), kOwner, nullptr);
        // 5 is the earlier value that a refused command must leave in place. None of the accepted
        // rows gives 5, so the two outcomes can't be confused.
        input.setValue(5, false);
        // ignoreMessage() also fails the test when the warning does not come. The limit of 2.2e9
        // lies between the accepted 2147483647.9 and the refused 3e9, so a warning is expected for
        // the two refused numbers only.
        if (value.isDouble() && std::abs(value.toDouble()) > 2.2e9)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("outside the int32 range"));
        input.processMessageFromRemote("input-set-value", QJsonObject{{"value", value}});
        QCOMPARE(input.getValue(), expected);
    }

    void commandsAndJsonRoundTrip()
    {
        Input input(models(), kOwner, nullptr);
        const QJsonObject id = Logic::targetIdToJson(Logic::TargetId{QUuid(), -1, QUuid(), 3});
        // Given out of order the resets would undo the earlier commands.
        input.processMessageFromRemote("input-set-type", {{"type", "playback"}});
        input.processMessageFromRemote("input-set-id", {{"id", id}});
        input.processMessageFromRemote("input-set-variable", {{"variable", "status"}});
        input.processMessageFromRemote("input-set-value", {{"value", 9}});
        input.processMessageFromRemote("input-set-active-when", {{"active-when", "different"}});
        // A number where text is expected must be ignored. If it were taken as another type, the
        // cascade would clear the target, variable and value checked below.
        input.processMessageFromRemote("input-set-type", {{"type", 4}}); // wrong JSON type
        input.processMessageFromRemote("input-set-unknown", {{"type", "timer"}});
        QCOMPARE(input.getType(), int(Input::TypePlayback));
        QCOMPARE(input.getId().index, 3);
        QCOMPARE(input.getVariable(), int(Input::Status));
        QCOMPARE(input.getValue(), 9);
        // The state value reads the same number that was set as the value.
        QCOMPARE(input.getStateValue(), 9);
        QCOMPARE(input.getActiveWhen(), int(Input::Different));

        Input read(models(), QUuid::createUuid(), nullptr);
        // The reading condition has a different owner uuid, and its JSON still has to match, so
        // the settings carry over independently of the owner.
        read.fromJson(input.toJson());
        QCOMPARE(read.toJson(), input.toJson());
        Input copy(models(), QUuid::createUuid(), nullptr);
        copy.copySettings(&input);
        QCOMPARE(copy.toJson(), input.toJson());

        QSignalSpy settings(&input, &Input::settingsChanged);
        // A refresh changes no setting, yet it has to emit settingsChanged once.
        input.processMessageFromRemote("input-refresh-settings", {});
        QCOMPARE(settings.count(), 1);
    }

    void compareTable_data()
    {
        QTest::addColumn<int>("activeWhen");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("result");
        // The set value is 10 in every row. Greater is strict, so 10 gives false and 11 gives
        // true; Different is false at 10.
        QTest::newRow("equal") << int(Input::Equal) << 10 << true;
        QTest::newRow("greater with equal") << int(Input::Greater) << 10 << false;
        QTest::newRow("greater") << int(Input::Greater) << 11 << true;
        QTest::newRow("lower") << int(Input::Lower) << 9 << true;
        QTest::newRow("different") << int(Input::Different) << 10 << false;
        // Without a comparator the result is false even though 10 equals the set value.
        QTest::newRow("not set") << int(Input::ActiveWhenNotSet) << 10 << false;
    }
    void compareTable()
    {
        QFETCH(int, activeWhen);
        QFETCH(int, current);
        QFETCH(bool, result);
        Input input(models(), kOwner, nullptr);
        input.setActiveWhen(activeWhen, false);
        input.setValue(10, false);
        // Both lambdas write to one list, which records the order across the two signals; two
        // separate spies could not show it. A false result must still emit toggle, followed by the
        // value.
        QStringList order;
        connect(&input, &Input::toggle, this, [&](bool s) { order << QStringLiteral("toggle %1").arg(s); });
        connect(&input, &Input::newValue, this, [&](int v) { order << QStringLiteral("value %1").arg(v); });
        input.compare(current);
        QCOMPARE(order, QStringList({QStringLiteral("toggle %1").arg(result),
                                     QStringLiteral("value %1").arg(current)}));
    }

    void devicePositionTruncatesAndInfoIsSilent()
    {
        Input input(models(), kOwner, nullptr);
        watchDevice(&input, Input::Position, Input::Equal, 2);
        QSignalSpy values(&input, &Input::newValue);
        QSignalSpy toggles(&input, &Input::toggle);
        QCOMPARE(input.getSource(), static_cast<QObject *>(m_world->device));
        // Creating the connection reads nothing from the source, so a condition has no result
        // until the next report.
        QCOMPARE(values.count(), 0); // connecting does not evaluate
        m_world->device->statusFromJson(deviceStatusGroup(2.7, Utils::StatusOK));
        QCOMPARE(values.count(), 1);
        // 2.7 is cut to 2, which equals the set value and toggles true. Below, -2.7 becomes -2,
        // not -3.
        QCOMPARE(values.at(0).at(0).toInt(), 2);
        QCOMPARE(toggles.at(0).at(0).toBool(), true);
        m_world->device->statusFromJson(deviceStatusGroup(-2.7, Utils::StatusOK));
        QCOMPARE(values.last().at(0).toInt(), -2);

        input.setVariable(Input::Status, false);
        // A new variable needs a new connection before the next report is judged by it.
        input.createConnection();
        m_world->device->statusFromJson(deviceStatusGroup(1.0, Utils::StatusWarning));
        QCOMPARE(values.last().at(0).toInt(), int(Input::Warning));
        // An Info status emits neither signal, so the count must not move. Comparing toggles with
        // the same number also shows that the two signals have come in pairs so far.
        const int before = values.count();
        m_world->device->statusFromJson(deviceStatusGroup(1.0, Utils::StatusInfo));
        QCOMPARE(values.count(), before);
        QCOMPARE(toggles.count(), before);
    }

    // Until its owner reconnects it, a condition whose type changed keeps
    // its old source wired; that source's reports give nothing.
    void typeChangedWithoutReconnectionIsSilent()
    {
        Input input(models(), kOwner, nullptr);
        // Position 2.0, reported below, would match this condition exactly, so the silence can
        // only come from the changed type.
        watchDevice(&input, Input::Position, Input::Equal, 2);
        input.setType(Input::TypePlayback, false);
        input.setId(Logic::TargetId{QUuid(), -1, QUuid(), 1}, false);
        input.setVariable(Input::Status, false);
        QSignalSpy values(&input, &Input::newValue);
        m_world->device->statusFromJson(deviceStatusGroup(2.0, Utils::StatusOK));
        QCOMPARE(values.count(), 0);
        input.createConnection();
        // Reconnecting replaces the device with the playback that index 1 selects.
        QVERIFY(qobject_cast<Playback *>(input.getSource()));
    }

    void playbackIndexSelectsSource_data()
    {
        QTest::addColumn<int>("index");
        // 0 and 33 lie just outside the valid range of 1 to 32; 3 is an ordinary index inside it.
        QTest::newRow("0") << 0;
        QTest::newRow("3") << 3;
        QTest::newRow("33") << 33;
    }
    void playbackIndexSelectsSource()
    {
        QFETCH(int, index);
        Input input(models(), kOwner, nullptr);
        input.setType(Input::TypePlayback, false);
        input.setId(Logic::TargetId{QUuid(), -1, QUuid(), index}, false);
        input.setVariable(Input::Status, false);
        input.setActiveWhen(Input::Equal, false);
        input.setValue(Input::Stopped, false);
        input.createConnection();
        QSignalSpy values(&input, &Input::newValue);
        // Every playback reports, so a condition wired to more than its own would count more than
        // one value.
        for (Playback *playback : m_world->pbHolder->playbacks())
            emit playback->statusUpdate(playback);
        // An index out of range is not an error: the condition simply has no source and stays
        // silent.
        if (index < 1 || index > 32) {
            QVERIFY(!input.getSource());
            QCOMPARE(values.count(), 0);
            return;
        }
        // The index matches the playback's id, which counts from 1, and not its place in the list.
        QCOMPARE(qobject_cast<Playback *>(input.getSource())->id(), index);
        QCOMPARE(values.count(), 1);
        QCOMPARE(values.at(0).at(0).toInt(), int(Input::Stopped));
    }

    void removalResetsOnlyItsOwnSource()
    {
        Input input(models(), kOwner, nullptr);
        watchDevice(&input, Input::Position, Input::Equal, 2);
        QSignalSpy server(&input, &Input::serverRemoteCommand);
        // Removing a device that the condition does not watch must neither reset it nor send a
        // command.
        m_world->items.removeDevice(m_world->otherDevice, false);
        QCOMPARE(input.getValue(), 2);
        QCOMPARE(server.count(), 0);
        m_world->items.removeDevice(m_world->device, false);
        // The reset may arrive after removeDevice() has returned, so the event loop is given time.
        // It is sent as a new target, and the cascade of setId() then explains why variable and
        // value are cleared too.
        QTRY_COMPARE_WITH_TIMEOUT(server.count(), 1, 5000);
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("input-set-id"));
        QCOMPARE(input.getId(), Logic::TargetId());
        QCOMPARE(input.getVariable(), int(Input::VariableNotSet));
        QCOMPARE(input.getValue(), -1);
    }

    void eachSourceSettingsChangeRefreshesLater()
    {
        Input input(models(), kOwner, nullptr);
        watchDevice(&input, Input::Position, Input::Equal, 2);
        QSignalSpy settings(&input, &Input::settingsChanged);
        QSignalSpy server(&input, &Input::serverRemoteCommand);
        QElapsedTimer clock;
        clock.start();
        emit m_world->device->settingsChanged(m_world->device);
        // The gap of 10 ms falls within the delay of the first refresh, so a delay that restarted
        // on each change would merge the two and send a single command.
        QTest::qWait(10);
        emit m_world->device->settingsChanged(m_world->device);
        QCOMPARE(settings.count(), 2); // at once
        QCOMPARE(server.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(server.count(), 2, 10000);
        // The second change comes about 10 ms after the start and its refresh at least 50 ms
        // later, which makes about 60; 55 leaves some room for timer rounding.
        QVERIFY(clock.elapsed() >= 55); // the second one at least 50 ms after its change
        for (const QList<QVariant> &command : server) {
            QCOMPARE(command.at(0).toString(), QStringLiteral("input-refresh-settings"));
            // The refresh holds nothing but the owner's uuid; the settings themselves are not part
            // of it.
            QCOMPARE(command.at(1).toJsonObject(), QJsonObject({{"uuid", Utils::uuidToText(kOwner)}}));
        }
    }
};

// Runs the test on a QCoreApplication, which gives the waits above an event loop without needing a
// display.
QTEST_GUILESS_MAIN(InputTest)
#include "tst_input.moc"
