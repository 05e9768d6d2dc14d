/*
 * Checks the texts an Input produces about itself: its description, its automatic name and unit,
 * and the label and value pairs offered for its type, target, variable and value. QtTest calls
 * init before each slot and cleanup after it, so each slot gets a fresh LogicWorld and a renamed
 * cell or activated axis can't reach the next one. The slots build their conditions with one
 * helper, aim them at the world's own device, cell or construct, and compare the returned strings
 * literally. A change of wording in the Input therefore fails here even if its logic still works.
 */
#include <QtTest>

#include "cues/pbholder.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "framework/logicworld.h"
#include "io/io.h"
#include "logic/input.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"

// Descriptions, automatic names and the editors' option lists of a
// condition, on a back-end items container with real devices and IO cells.
class InputTextsTest : public QObject
{
    Q_OBJECT
private:
    // Valid only between init and cleanup, so the helpers below may be called from within a slot
    // only.
    LogicWorld *m_world = nullptr;

    // The input gets the test object as its parent, which is how cleanup finds it; callers must
    // not delete it themselves.
    Input *condition(int type, const Logic::TargetId &id, int variable, int activeWhen, int value)
    {
        auto *input = new Input(m_world->models(), QUuid::createUuid(), this);
        input->setType(type, false);
        input->setId(id, false);
        input->setVariable(variable, false);
        input->setActiveWhen(activeWhen, false);
        input->setValue(value, false);
        return input;
    }
    Logic::TargetId deviceTarget() const { return {m_world->device->uuid(), -1, QUuid(), 0}; }
    // The cell goes into the third member, which deviceTarget leaves as a null QUuid; the first
    // member names the owner in both.
    Logic::TargetId cellTarget() const { return {m_world->io->getUuid(), -1, m_world->output, 0}; }
    void nameCell(const QString &name)
    {
        // value(0) gives a null QUuid rather than asserting if the device has no datablock. The
        // comparison below then reports the failed rename here, not later as a puzzling text.
        const QUuid block = m_world->io->getDatablocks().value(0);
        m_world->io->setCellInformation(1, name, block, m_world->output, false);
        QCOMPARE(m_world->io->getCellInformationByUuid(1, m_world->output).toString(), name);
    }
    // Keeps the order of the options, so comparing the result checks their sequence as well as
    // their wording.
    static QStringList labels(const Input::Options &options)
    {
        QStringList out;
        for (const auto &option : options)
            out << option.first;
        return out;
    }

private slots:
    void init() { m_world = new LogicWorld; }
    void cleanup()
    {
        // The inputs were built on the world's models, so they go before the world does.
        qDeleteAll(findChildren<Input *>());
        delete m_world;
    }

    void descriptions()
    {
        // The sentence is variable, target, comparison, value. A position keeps its number, while
        // further down a digital state of 1 reads "on" and a timer status of 12 reads "at start".
        QCOMPARE(condition(Input::TypeDevice, deviceTarget(), Input::Position, Input::Greater, 1500)
                     ->getDescription(),
                 QStringLiteral("position in device Hoist 1 is greater than 1500"));
        nameCell(QStringLiteral("Door"));
        QCOMPARE(
            condition(Input::TypeDigitalInput, cellTarget(), Input::State, Input::Equal, 1)->getDescription(),
            QStringLiteral("state in io Door is equal to on"));
        QCOMPARE(condition(Input::TypeTimer, {}, Input::Status, Input::Equal, 12)->getDescription(),
                 QStringLiteral("status in timer is equal to at start"));
        // Without a comparison the sentence stops after the target, and the value 3 is not
        // mentioned.
        QCOMPARE(condition(Input::TypeDevice, deviceTarget(), Input::Speed, Input::ActiveWhenNotSet, 3)
                     ->getDescription(),
                 QStringLiteral("speed in device Hoist 1"));
        // A fresh uuid matches no device. The description says so in words, but the automatic name
        // stays empty.
        Input *missing = condition(Input::TypeDevice, {QUuid::createUuid(), -1, QUuid(), 0}, Input::Position,
                                   Input::Equal, 1);
        QCOMPARE(missing->getDescription(), QStringLiteral("position in device not found is equal to 1"));
        QCOMPARE(missing->getAutomaticName(), QString());
        QCOMPARE(condition(Input::TypeNotSet, {}, Input::VariableNotSet, 4, -1)->getDescription(), QString());
    }

    void automaticNamesAndUnits()
    {
        Input *position = condition(Input::TypeDevice, deviceTarget(), Input::Position, Input::Equal, 1);
        QCOMPARE(position->getAutomaticName(), QStringLiteral("Hoist 1 position"));
        QCOMPARE(position->getAutomaticUnit(), QStringLiteral("mm"));
        // The word "state" drops out of the cell's automatic name and the space before it stays,
        // hence "Door " below.
        nameCell(QStringLiteral("Door state"));
        Input *cell = condition(Input::TypeDigitalInput, cellTarget(), Input::State, Input::Equal, 1);
        QCOMPARE(cell->getAutomaticName(), QStringLiteral("Door "));
        // A cell's state takes the cell's own unit.
        QCOMPARE(cell->getAutomaticUnit(), QString());
        // Column 2 is the cell's unit. The existing input reports it with no setter called on it,
        // so the unit is looked up on request.
        m_world->io->setCellInformation(2, QStringLiteral("bar"), m_world->io->getDatablocks().value(0),
                                        m_world->output, false);
        QCOMPARE(cell->getAutomaticUnit(), QStringLiteral("bar"));
        // Same input, same device: the unit goes from mm to uV because it depends on the variable.
        position->setVariable(Input::DiagnosticsPtcResistor, false);
        QCOMPARE(position->getAutomaticUnit(), QStringLiteral("uV"));
    }

    void optionLists()
    {
        Input *none = condition(Input::TypeNotSet, {}, Input::VariableNotSet, 4, -1);
        QCOMPARE(labels(none->getIdOptions()), QStringList({"Input Type not Selected"}));
        QCOMPARE(labels(none->getVariableOptions()), QStringList({"Not Set"}));
        QCOMPARE(labels(none->getTypeOptions()),
                 QStringList({"Not Set", "Device", "Object", "IO", "Playback", "Timer", "Time Cue Store"}));

        Input *timer = condition(Input::TypeTimer, {}, Input::Status, Input::Equal, 12);
        QCOMPARE(labels(timer->getIdOptions()), QStringList({"Not Applicable"}));
        QCOMPARE(labels(timer->getValueOptions()),
                 QStringList({"Not Set", "Playing", "Paused", "Stopped", "At start"}));

        // 33 entries run from index 0 to 32. Entry 3 is labelled #3 and entry 32 decodes to index
        // 32, so list position and playback index agree.
        Input *playback = condition(Input::TypePlayback, {}, Input::State, Input::Equal, 7);
        const Input::Options sources = playback->getIdOptions();
        QCOMPARE(sources.size(), 33);
        QCOMPARE(sources.at(3).first, QStringLiteral("Playback #3"));
        QCOMPARE(Logic::targetIdFromText(sources.at(32).second).index, 32);

        // With no target chosen there are no variables to offer. Choosing Hoist 1 below, entry 1
        // after "Not Set", opens a list of 11.
        Input *device = condition(Input::TypeDevice, {}, Input::VariableNotSet, 4, -1);
        QCOMPARE(labels(device->getVariableOptions()), QStringList({"Not Set"}));
        QCOMPARE(labels(device->getIdOptions()), QStringList({"Not Set", "Hoist 1", "Hoist 2"}));
        device->setId(Logic::targetIdFromText(device->getIdOptions().at(1).second), false);
        const QStringList variables = labels(device->getVariableOptions());
        QCOMPARE(variables.size(), 11);
        QVERIFY(!variables.contains(QStringLiteral("Status")));
        device->setVariable(Input::Position, false);
        QCOMPARE(labels(device->getValueOptions()), QStringList({"Not Set"}));

        Input *cell = condition(Input::TypeDigitalInput, {}, Input::VariableNotSet, 4, -1);
        const Input::Options cells = cell->getIdOptions();
        QCOMPARE(cells.size(), 2);
        // The text in an option must decode to the very target it was made from, since that text
        // is what a choice carries.
        QCOMPARE(Logic::targetIdFromText(cells.at(1).second), cellTarget());

        // Index -1 addresses the construct as a whole, which offers only a status; index 0 further
        // down addresses one axis and offers its measured values.
        Input *construct = condition(Input::TypeConstruct, {m_world->construct->uuid(), -1, QUuid(), 0},
                                     Input::VariableNotSet, 4, -1);
        QCOMPARE(labels(construct->getVariableOptions()), QStringList({"Not Set", "Status"}));
        // Only active axes are offered as sources.
        QCOMPARE(labels(construct->getIdOptions()), QStringList({"Not Set", "Wagon"}));
        m_world->construct->getAxis(Axis::Z)->setSetting(Axis::Active, true, false);
        QCOMPARE(labels(construct->getIdOptions()), QStringList({"Not Set", "Wagon", "Wagon:Z"}));
        construct->setId({m_world->construct->uuid(), 0, QUuid(), 0}, false);
        QCOMPARE(labels(construct->getVariableOptions()),
                 QStringList({"Not Set", "Position", "Speed", "Weight"}));
    }
};

// No widgets are created here, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(InputTextsTest)
#include "tst_inputtexts.moc"
