// test-labels: integration gui
// test-timeout: 300
#include <QtTest>

#include "core/utils.h"
#include "cues/cue.h"
#include "framework/logicshow.h"
#include "framework/screenshot.h"
#include "logic/action.h"
#include "logic/input.h"
#include "logic/output.h"
#include "logic/rules.h"
#include "logic/ui/actionsettings.h"
#include "logic/ui/inputsettings.h"
#include "logic/ui/outputsettings.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

// The condition and effect editors inside an action's settings window, on
// the mirror of a back-end show: an edit is one command, the back end
// applies it (resetting the fields that depend on it) and echoes it, and the
// editors show the resets only through that echo.
class LogicEditorsTest : public QObject
{
    Q_OBJECT

    // The action's commands that the mirror sent since the last clearRecord.
    static QVector<MirrorPair::Message> sent(LogicShow &show)
    {
        // The pair records whatever the mirror sent to the back end, so the prefix keeps a count
        // in these tests to rule commands and lets other traffic pass unnoticed. The result is a
        // copy, and a later command does not change a list already fetched.
        QVector<MirrorPair::Message> list;
        for (const MirrorPair::Message &m : show.pair().toBackEnd()) {
            if (m.command.startsWith(QLatin1String("action-")))
                list << m;
        }
        return list;
    }
    // Queued commands need a turn or two of the event loop to pass.
    static void settle()
    {
        // A handled event can queue the next one, such as a command and then its echo, so one pass
        // is not enough. Tests call this before checking that nothing was sent, where there is no
        // change a QTRY macro could wait for.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    static Action *mirrorOf(LogicShow &show, Action *back)
    {
        // Both sides know an action by the same uuid. The result is null until the new action has
        // reached the mirror, so tests wait for it before they use the pointer.
        return show.mirror()->rules()->getAction(back->getUuid());
    }
    // A back-end action whose condition watches playback 1 for "playing" and
    // whose effect plays and stops the timer; its mirror once both agree.
    static Action *configuredAction(LogicShow &show)
    {
        // Only the back end is configured here. The caller has to wait for the mirror to catch up
        // before it opens an editor.
        Action *action = show.backEnd()->rules()->newAction(false);
        // The type comes first because a new type resets the id, variable and value; set later, it
        // would wipe the lines below.
        action->getInput()->setType(Input::TypePlayback, false);
        // A playback is addressed by number, not by uuid: both uuids stay null, the axis is -1 and
        // the last part, 1, is what the editor shows as "Playback #1".
        action->getInput()->setId({QUuid(), -1, QUuid(), 1}, false);
        action->getInput()->setVariable(Input::Status, false);
        action->getInput()->setActiveWhen(Input::Equal, false);
        action->getInput()->setValue(Input::Playing, false);
        action->getOutput()->setType(Output::TypeTimer, false);
        action->getOutput()->setVariable(Output::PlayAndStop, false);
        return action;
    }
    static QStringList labels(const QComboBox *box)
    {
        // Keeps the order on screen, so comparing with an expected list also catches extra,
        // missing or reordered entries.
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }
    template <class T> static T *child(QWidget *editor, const char *name)
    {
        // findChild searches the whole tree below the widget, so a field inside the condition or
        // effect part is also found from the settings window. The name is the object name set on
        // the widget, and renaming it there breaks the lookup here.
        T *found = editor->findChild<T *>(QLatin1String(name));
        if (!found)
            qWarning() << "no child" << name;
        return found;
    }
    static void choose(QComboBox *box, const QString &key)
    {
        // Entries are found by their stored key, not by their visible text. setCurrentIndex emits
        // currentIndexChanged just as a user's choice does, but only if the index really changes,
        // so choosing the current entry triggers nothing. A missing key records a failure and
        // leaves this helper, not the calling test.
        const int index = box->findData(key);
        QVERIFY2(index >= 0, qPrintable(key));
        box->setCurrentIndex(index);
    }

private slots:
    // The setter is static, so one call before the first test covers the actions of every show
    // created later.
    void initTestCase() { Action::setArmingDelayForTests(3600000); }

    // Redraws (binding, refreshes, rebinding) fill every list anew and
    // select items, and send nothing.
    void refreshSendsNothing()
    {
        LogicShow show(1);
        Action *back = configuredAction(show);
        // The null check has to stand first: rulesEqual says nothing about this action until the
        // mirror has it.
        QTRY_VERIFY_WITH_TIMEOUT(mirrorOf(show, back) && show.rulesEqual(), 5000);
        Action *action = mirrorOf(show, back);
        // Setting up the show causes traffic of its own. Clearing the record after both sides
        // agree makes the count below cover the editor alone.
        show.pair().clearRecord();

        ActionSettings editor;
        editor.setAction(action);
        auto *inputs = child<InputSettings>(&editor, "inputWidget");
        auto *outputs = child<OutputSettings>(&editor, "outputWidget");
        inputs->refreshValues();
        outputs->refreshValues();
        // Binding the same action a second time must redraw like the first time, without taking
        // the refilled lists for edits.
        editor.setAction(action);
        // Raises the signal by hand with unchanged settings, which makes the editor react as it
        // would to an echo.
        emit action->getInput()->settingsChanged(action->getInput());
        settle();
        QCOMPARE(sent(show).size(), 0);
        // Silence alone would also hold for an editor that lost its selection, so the texts are
        // compared with what configuredAction stored.
        QCOMPARE(child<QComboBox>(inputs, "inputTypeComboBox")->currentText(), QStringLiteral("Playback"));
        QCOMPARE(child<QComboBox>(inputs, "inputIdComboBox")->currentText(), QStringLiteral("Playback #1"));
        QCOMPARE(child<QComboBox>(inputs, "inputVariableComboBox")->currentText(), QStringLiteral("Status"));
        QCOMPARE(child<QComboBox>(inputs, "activeWhenComboBox")->currentText(), QStringLiteral("Equal to"));
        QCOMPARE(child<QComboBox>(inputs, "inputValueComboBox")->currentText(), QStringLiteral("Playing"));
        QCOMPARE(child<QComboBox>(outputs, "outputTypeComboBox")->currentText(), QStringLiteral("Timer"));
        QCOMPARE(child<QComboBox>(outputs, "outputVariableComboBox")->currentText(),
                 QStringLiteral("Play (ON) | Stop (OFF)"));
        saveScreenshot(&editor, QStringLiteral("logic_actionsettings"));
    }

    // A new input type is one command with the action's uuid; the back end
    // resets id, variable and value, and the echo shows the resets.
    void newInputTypeShowsTheResetsAfterTheEcho()
    {
        LogicShow show(1);
        Action *back = configuredAction(show);
        QTRY_VERIFY_WITH_TIMEOUT(mirrorOf(show, back) && show.rulesEqual(), 5000);
        Action *action = mirrorOf(show, back);
        ActionSettings editor;
        editor.setAction(action);
        // isVisible is true only for children of a window that is shown, and the checks on the
        // value fields below depend on it.
        editor.show();
        show.pair().clearRecord();

        auto *inputs = child<InputSettings>(&editor, "inputWidget");
        choose(child<QComboBox>(inputs, "inputTypeComboBox"), QStringLiteral("device"));
        // Waits for the command to be recorded before reading it; first() on an empty list is not
        // allowed.
        QTRY_COMPARE_WITH_TIMEOUT(sent(show).size(), 1, 5000);
        const MirrorPair::Message message = sent(show).first();
        QCOMPARE(message.command, QStringLiteral("action-input-set-type"));
        QCOMPARE(message.data.value("uuid").toString(), Utils::uuidToText(action->getUuid()));
        QCOMPARE(message.data.value("type").toString(), QStringLiteral("device"));

        // The mirror's own type changes only when the echo arrives, so this wait covers the way to
        // the back end and back.
        QTRY_COMPARE_WITH_TIMEOUT(action->getInput()->getType(), int(Input::TypeDevice), 5000);
        // Only this box is waited for. The checks after it run at once and rely on one redraw
        // refilling the whole condition part.
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(inputs, "inputIdComboBox")->currentText(),
                                  QStringLiteral("Not Set"), 5000);
        QCOMPARE(child<QComboBox>(inputs, "inputVariableComboBox")->currentText(), QStringLiteral("Not Set"));
        // The playback status was chosen from a list of named values. With the device type a plain
        // number field takes the list's place, and it shows the reset value -1 instead of the old
        // "Playing".
        auto *valueField = child<QLineEdit>(inputs, "inputValueLineEdit");
        QCOMPARE(valueField->text(), QStringLiteral("-1"));
        QVERIFY(valueField->isVisible());
        QVERIFY(!child<QComboBox>(inputs, "inputValueComboBox")->isVisible());
        // A device input without its device offers no variable.
        QCOMPARE(labels(child<QComboBox>(inputs, "inputVariableComboBox")), QStringList{"Not Set"});
        // The name field is untouched and nothing else was sent.
        QCOMPARE(child<QLineEdit>(&editor, "actionName")->text(), action->getName());
        // The echo refills the boxes, and a redraw mistaken for an edit would send a second
        // command. Giving the event loop more turns before counting again would reveal it.
        settle();
        QCOMPARE(sent(show).size(), 1);
        QVERIFY(show.rulesEqual());
    }

    // The variables a construct target offers: "Status" for the whole
    // construct, the motion values for one of its axes.
    void constructVariables_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<QStringList>("variables");
        // Both rows target the same construct and differ only in the axis part of the id, which
        // alone decides the variables offered.
        QTest::newRow("whole construct") << int(Axis::NotSet) << QStringList{"Not Set", "Status"};
        QTest::newRow("its z axis") << int(Axis::Z) << QStringList{"Not Set", "Position", "Speed", "Weight"};
    }
    void constructVariables()
    {
        QFETCH(int, axis);
        QFETCH(QStringList, variables);
        LogicShow show(1);
        Construct *construct = show.backEnd()->items()->addConstruct(false);
        QVERIFY(construct);
        // The editor builds its list from the mirror's items, so both the construct and this axis
        // setting have to arrive there before the window is opened. The long wait below checks
        // them one after the other, the construct's null check first.
        construct->getAxis(Axis::Z)->setSetting(Axis::Active, true, false);
        Action *back = show.backEnd()->rules()->newAction(false);
        // Only the type is set. The id stays open, because choosing it in the editor is the edit
        // under test.
        back->getInput()->setType(Input::TypeConstruct, false);
        QTRY_VERIFY_WITH_TIMEOUT(mirrorOf(show, back) &&
                                     show.mirror()->items()->findConstruct(construct->uuid()) &&
                                     show.mirror()
                                         ->items()
                                         ->findConstruct(construct->uuid())
                                         ->getAxis(Axis::Z)
                                         ->getSetting(Axis::Active)
                                         .toBool(),
                                 5000);
        QTRY_VERIFY_WITH_TIMEOUT(show.rulesEqual(), 5000);
        Action *action = mirrorOf(show, back);
        ActionSettings editor;
        editor.setAction(action);
        auto *inputs = child<InputSettings>(&editor, "inputWidget");
        auto *ids = child<QComboBox>(inputs, "inputIdComboBox");
        // The list stores each target as text. Building the key with the same conversion from the
        // same four parts (uuid, axis, sub uuid, index) gives a string that findData can match.
        const QString key = Logic::targetIdToText({construct->uuid(), axis, QUuid(), 0});
        QTRY_VERIFY_WITH_TIMEOUT(ids->findData(key) >= 0, 5000);
        // Cleared only after the entry is in the list, so that the count of one below belongs to
        // the choice itself.
        show.pair().clearRecord();
        choose(ids, key);
        QTRY_COMPARE_WITH_TIMEOUT(action->getInput()->getId().axis, axis, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(labels(child<QComboBox>(inputs, "inputVariableComboBox")), variables, 5000);
        // The echo refills the target list too. The chosen entry has to be selected again
        // afterwards, without a second command being sent.
        QCOMPARE(ids->currentData().toString(), key);
        QCOMPARE(sent(show).size(), 1);
        QCOMPARE(sent(show).first().command, QStringLiteral("action-input-set-id"));
    }

    // The value field of an effect stands only beside a cue-load action.
    void outputValueFieldOnlyForCueLoad_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("actionText");
        // The rows show that the field depends on type and action together: "load and release"
        // shows it for a cue but not for a store, and a cue without an action hides it.
        QTest::newRow("cue, load and release")
            << int(Output::TypeTreeCue) << int(Output::LoadAndRelease) << true << "Load (ON) | Release (OFF)";
        QTest::newRow("cue, load") << int(Output::TypeTreeCue) << int(Output::Load) << true << "Load when On";
        QTest::newRow("store, load and release") << int(Output::TypeTimeStore) << int(Output::LoadAndRelease)
                                                 << false << "Load (ON) | Release (OFF)";
        QTest::newRow("playback, play and pause")
            << int(Output::TypePlayback) << int(Output::PlayAndPause) << false << "Play (ON) | Pause (OFF)";
        QTest::newRow("cue, no action")
            << int(Output::TypeTreeCue) << int(Output::ActionNotSet) << false << "Not Set";
    }
    void outputValueFieldOnlyForCueLoad()
    {
        QFETCH(int, type);
        QFETCH(int, action);
        QFETCH(bool, shown);
        QFETCH(QString, actionText);
        LogicShow show(1);
        Action *back = show.backEnd()->rules()->newAction(false);
        QTRY_VERIFY_WITH_TIMEOUT(mirrorOf(show, back), 5000);
        ActionSettings editor;
        editor.setAction(mirrorOf(show, back));
        editor.show();
        auto *outputs = child<OutputSettings>(&editor, "outputWidget");
        auto *label = child<QLabel>(outputs, "outputValueLabel");
        // A new action has no effect type yet, so the field must be hidden even though the window
        // is shown.
        QVERIFY(!label->isVisible());
        // Type before variable again, since the type decides which actions exist. In the rows with
        // an action, the mirror having the variable means that the type, sent earlier, has arrived
        // as well.
        back->getOutput()->setType(type, false);
        back->getOutput()->setVariable(action, false);
        QTRY_COMPARE_WITH_TIMEOUT(mirrorOf(show, back)->getOutput()->getVariable(), action, 5000);
        // Compared without a wait, so the redraw has to happen in the same event loop turn in
        // which the mirror takes the new variable.
        QCOMPARE(label->isVisible(), shown);
        QCOMPARE(child<QLineEdit>(outputs, "outputValueLineEdit")->isVisible(), shown);
        QCOMPARE(label->text(), QStringLiteral("Output Setup Value"));
        QCOMPARE(child<QComboBox>(outputs, "outputVariableComboBox")->currentText(), actionText);
    }

    // A value field with no integer, or with the stored number, sends
    // nothing and shows the stored value again; a new number is one command.
    void valueFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("command"); // empty: nothing is sent
        // The typed numbers go with the values stored in valueFields, 250 for the condition and 3
        // for the effect. "250" and "3" are therefore no change, while "300" and "4" are.
        QTest::newRow("condition, letters") << "inputValueLineEdit"
                                            << "abc"
                                            << "";
        QTest::newRow("condition, same number") << "inputValueLineEdit"
                                                << "250"
                                                << "";
        // A fraction counts as no integer: it is refused as a whole, not cut to 2, and the field
        // goes back to 250.
        QTest::newRow("condition, fraction") << "inputValueLineEdit"
                                             << "2.5"
                                             << "";
        QTest::newRow("condition, new number") << "inputValueLineEdit"
                                               << "300"
                                               << "action-input-set-value";
        QTest::newRow("effect, letters") << "outputValueLineEdit"
                                         << "abc"
                                         << "";
        QTest::newRow("effect, same number") << "outputValueLineEdit"
                                             << "3"
                                             << "";
        QTest::newRow("effect, new number") << "outputValueLineEdit"
                                            << "4"
                                            << "action-output-set-value";
    }
    void valueFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, command);
        LogicShow show(1);
        Action *back = show.backEnd()->rules()->newAction(false);
        // One action carries both halves, so that every row finds its field visible. A device
        // position is entered as a number, which brings up the condition's line edit.
        back->getInput()->setType(Input::TypeDevice, false);
        back->getInput()->setId({show.device(0)->uuid(), -1, QUuid(), 0}, false);
        back->getInput()->setVariable(Input::Position, false);
        back->getInput()->setValue(250, false);
        Cue *cue = show.loadMove(1, show.device(0), 100);
        back->getOutput()->setType(Output::TypeTreeCue, false);
        back->getOutput()->setId({cue->uuid(), -1, QUuid(), 0}, false);
        // Loading a cue is what makes the effect's value field appear; with another action the
        // visibility check below would fail for the effect rows.
        back->getOutput()->setVariable(Output::Load, false);
        back->getOutput()->setValue(3, false);
        QTRY_VERIFY_WITH_TIMEOUT(mirrorOf(show, back) && show.rulesEqual(), 5000);
        ActionSettings editor;
        editor.setAction(mirrorOf(show, back));
        editor.show();
        auto *edit = child<QLineEdit>(&editor, qPrintable(field));
        QVERIFY(edit->isVisible());
        // Taken from the screen before typing, so one comparison serves both fields: "250" for the
        // condition, "3" for the effect.
        const QString stored = edit->text();
        show.pair().clearRecord();
        edit->setText(typed);
        // setText alone does not count as finished input. The Return key makes the line edit
        // report the end of editing, as it would for a user.
        QTest::keyClick(edit, Qt::Key_Return);
        if (command.isEmpty()) {
            // The stored text has to be back as soon as the key press is handled. No echo would
            // bring it, as no command leaves the mirror.
            QCOMPARE(edit->text(), stored);
            settle();
            QCOMPARE(sent(show).size(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(sent(show).size(), 1, 5000);
            QCOMPARE(sent(show).first().command, command);
            // The typed number must survive the echo: the field is read only after the back end
            // has applied it and both sides agree again.
            QTRY_VERIFY_WITH_TIMEOUT(show.rulesEqual(), 5000);
            QCOMPARE(edit->text(), typed);
        }
    }

    // A refused command (lost on its way) changes nothing on either side;
    // the choice stays on screen until the next redraw, which shows the
    // stored settings again.
    void refusedEditLeavesTheStoredSettings()
    {
        LogicShow show(1);
        Action *back = configuredAction(show);
        QTRY_VERIFY_WITH_TIMEOUT(mirrorOf(show, back) && show.rulesEqual(), 5000);
        Action *action = mirrorOf(show, back);
        ActionSettings editor;
        editor.setAction(action);
        // The pair swallows commands of this name on their way. The back end never sees the edit,
        // so no echo follows.
        show.pair().setDroppedCommands({QStringLiteral("action-output-set-type")});
        auto *types = child<QComboBox>(&editor, "outputTypeComboBox");
        choose(types, QStringLiteral("playback"));
        // Neither side changes, so the list of dropped commands is the only sign that the edit
        // left the editor.
        QTRY_COMPARE_WITH_TIMEOUT(show.pair().droppedCommands().size(), 1, 5000);
        settle();
        QCOMPARE(back->getOutput()->getType(), int(Output::TypeTimer));
        QCOMPARE(action->getOutput()->getType(), int(Output::TypeTimer));
        // Without an echo nothing triggers a redraw, so the test asks for one. The box then goes
        // from "playback" back to the stored "timer".
        editor.refreshValues();
        child<OutputSettings>(&editor, "outputWidget")->refreshValues();
        QCOMPARE(types->currentData().toString(), QStringLiteral("timer"));
    }
};

// Widgets need a QApplication, which this macro creates. The moc file is included below because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(LogicEditorsTest)
#include "tst_logiceditors.moc"
