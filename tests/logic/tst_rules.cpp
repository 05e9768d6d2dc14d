// test-labels: integration
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/playback.h"
#include "framework/logicshow.h"
#include "logic/action.h"
#include "logic/input.h"
#include "logic/output.h"
#include "logic/rules.h"
#include "motion/device.h"
#include "show/showdata.h"

#include <QSignalSpy>
#include <QTemporaryDir>

// The rules container on a back-end show and its mirror: naming, the four
// container commands, the show file and the status delta. Every case ends
// with both copies equal.
class RulesTest : public QObject
{
    Q_OBJECT
private:
    // The cases change this copy directly, passing false as the last argument. Calls on the
    // mirror's copy pass true and go out as requests.
    static Rules *backRules(LogicShow &show) { return show.backEnd()->rules(); }
    static Rules *frontRules(LogicShow &show) { return show.mirror()->rules(); }
    // The action commands that passed to the mirror since the last
    // clearRecord (the show's own announcements may still be on their way).
    static QStringList toMirror(LogicShow &show)
    {
        // The hyphen in the pattern matters: a command beginning with "actions-" is filtered out.
        // The order of sending is kept, so whole sequences can be compared.
        return show.pair().commandsToMirror().filter(QRegularExpression("^action-"));
    }
    // Uses the same prefix as toMirror, so as long as nothing new arrives, index n means the same
    // message in both lists. This one keeps the payload as well.
    static QVector<MirrorPair::Message> messagesToMirror(LogicShow &show)
    {
        QVector<MirrorPair::Message> list;
        for (const MirrorPair::Message &m : show.pair().toMirror()) {
            if (m.command.startsWith("action-"))
                list << m;
        }
        return list;
    }
    static QStringList names(Rules *rules)
    {
        QStringList list;
        for (const Action *action : rules->getActions())
            list << action->getName();
        return list;
    }
    // A playback condition and a timer effect: settings that every key
    // of the show file carries away from the defaults.
    static void configure(Action *action, int playback)
    {
        action->getInput()->setType(Input::TypePlayback, false);
        // A playback is addressed by the last part of the id alone; the two null uuids and the -1
        // leave the other parts unset. A device is addressed by the first part instead, as in
        // removedActionActsNoMore.
        action->getInput()->setId({QUuid(), -1, QUuid(), playback}, false);
        action->getInput()->setVariable(Input::Status, false);
        action->getInput()->setActiveWhen(Input::Equal, false);
        action->getInput()->setValue(Input::Playing, false);
        action->getOutput()->setType(Output::TypeTimer, false);
        // The output's id and value are left at their defaults on purpose or not needed by a
        // timer; copying the action still announces both.
        action->getOutput()->setVariable(Output::PlayAndStop, false);
    }

private slots:
    void initTestCase()
    {
        // A signal spy can only record arguments whose type is registered with the meta-object
        // system, so this has to precede the first spy.
        qRegisterMetaType<Action *>();
        // The setting is static and therefore holds for every action in every case. Arming is
        // still awaited with isArmed where a case depends on it.
        Action::setArmingDelayForTests(0);
    }

    // The rows pin down one rule. A last name of exactly two parts, split at single blanks, gives
    // its number plus one, or "New Action" if the second part is no number. Any other count of
    // parts starts again at "Action 1".
    void naming_data()
    {
        QTest::addColumn<QString>("last"); // "-" for an empty list
        QTest::addColumn<QString>("next");
        QTest::newRow("empty") << "-"
                               << "Action 1";
        QTest::newRow("Action 7") << "Action 7"
                                  << "Action 8";
        // The second part is read as a number, so the leading zero is lost: 07 gives 7, and the
        // next is 8.
        QTest::newRow("Action 07") << "Action 07"
                                   << "Action 8";
        // Only the number is taken over; the new name begins with "Action" whatever the first word
        // was.
        QTest::newRow("Pump 3") << "Pump 3"
                                << "Action 4";
        QTest::newRow("Main pump") << "Main pump"
                                   << "New Action";
        QTest::newRow("one word") << "Pump"
                                  << "Action 1";
        QTest::newRow("three words") << "Pump 3 b"
                                     << "Action 1";
        // Two blanks in a row enclose an empty part, which makes three parts and not two.
        QTest::newRow("two blanks") << "Pump  3"
                                    << "Action 1";
        // One more than 2147483647 does not fit a 32-bit int, so the sum has to be formed in a
        // wider type or it would not come out as 2147483648.
        QTest::newRow("largest int") << "Action 2147483647"
                                     << "Action 2147483648";
    }
    // The front end asks with "action-add"; the back end names by its own
    // list, whatever name was proposed.
    void naming()
    {
        QFETCH(QString, last);
        QFETCH(QString, next);
        LogicShow show(0);
        if (last != QLatin1String("-"))
            backRules(show)->newAction(false)->setName(last, false);
        // The setup's own "action-new" has to arrive before the record is cleared; otherwise it
        // would be counted as an answer to the request below.
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), last == "-" ? 0 : 1, 5000);
        show.pair().clearRecord();
        // The signal is emitted directly so that the request can carry a chosen name. If the
        // proposal were used, the result would be "Proposed 41" or, counted on, "Action 42", and
        // no row expects either.
        emit frontRules(show)->clientRemoteCommand("action-add", {{"name", "Proposed 41"}});
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), last == "-" ? 1 : 2, 5000);
        // The final name travels inside "action-new"; a separate "action-set-name" would make this
        // comparison fail.
        QCOMPARE(toMirror(show), QStringList({"action-new"}));
        QCOMPARE(backRules(show)->getActions().last()->getName(), next);
        QVERIFY(show.rulesEqual());
    }

    void addCopyRemoveFromTheMirror()
    {
        LogicShow show(0);
        QSignalSpy added(backRules(show), &Rules::actionAdded);
        frontRules(show)->newAction(true);
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), 1, 5000);
        // One request from the mirror must add exactly one action on the back end, even though the
        // new action is then announced back to the mirror.
        QCOMPARE(added.count(), 1);
        Action *source = backRules(show)->getActions().first();
        configure(source, 3);
        // Configuring the source sends setting commands of its own. Waiting for equality keeps
        // them out of the record cleared next.
        QTRY_VERIFY_WITH_TIMEOUT(show.rulesEqual(), 5000);

        show.pair().clearRecord();
        frontRules(show)->copyAction(frontRules(show)->getActions().first(), true);
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), 2, 5000);
        // The mirror's list reaches two as soon as "action-new" arrives, while the settings may
        // still be travelling. Ten is that one message plus five input and four output settings.
        QTRY_COMPARE_WITH_TIMEOUT(toMirror(show).size(), 10, 5000);
        // The mirror sends a single request and no settings; the copying itself happens on the
        // back end.
        QCOMPARE(show.pair().commandsToBackEnd(), QStringList({"action-copy"}));
        // The new action with default settings, then the copied settings.
        QCOMPARE(toMirror(show),
                 QStringList({"action-new", "action-input-set-active-when", "action-input-set-type",
                              "action-input-set-id", "action-input-set-variable", "action-input-set-value",
                              "action-output-set-type", "action-output-set-id", "action-output-set-variable",
                              "action-output-set-value"}));
        const QJsonObject announced = messagesToMirror(show).first().data;
        // The source's input type is a playback by now, so "not-set" shows that the announcement
        // precedes the copied settings. The mirror depends on the commands that follow it.
        QCOMPARE(announced.value("input").toObject().value("type").toString(), QStringLiteral("not-set"));
        Action *copy = backRules(show)->getActions().last();
        // The uuid is kept by value because the pointer must not be used once the copy has been
        // removed and deleted.
        const QUuid copyUuid = copy->getUuid();
        QCOMPARE(copy->getName(), QStringLiteral("Action 2"));
        // Input and output are compared separately because the complete JSON also holds the name
        // and the uuid, which belong to each action alone.
        QCOMPARE(copy->getInput()->toJson(), source->getInput()->toJson());
        QCOMPARE(copy->getOutput()->toJson(), source->getOutput()->toJson());
        QTRY_VERIFY_WITH_TIMEOUT(show.rulesEqual(), 5000);

        // Names repeat: after removing the last, the next takes its number.
        QSignalSpy removed(backRules(show), &Rules::actionRemoved);
        frontRules(show)->removeAction(frontRules(show)->getActions().last(), true);
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), 1, 5000);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toUuid(), copyUuid);
        // With the copy gone, "Action 1" is the last name again, so the count continues with 2.
        QCOMPARE(backRules(show)->newAction(false)->getName(), QStringLiteral("Action 2"));
        QTRY_VERIFY_WITH_TIMEOUT(show.rulesEqual(), 5000);
    }

    void ignoredCommands()
    {
        LogicShow show(0);
        backRules(show)->newAction(false);
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), 1, 5000);
        show.pair().clearRecord();
        // Well-formed text that belongs to no action, so the lookup itself has to fail and not the
        // parsing.
        const QString unknown = Utils::uuidToText(QUuid::createUuid());
        Rules *rules = backRules(show);
        rules->processMessageFromRemote("action-copy", {{"uuid", unknown}});
        rules->processMessageFromRemote("action-remove", {{"uuid", unknown}});
        // A number where uuid text is expected must match nothing, and above all not the one
        // action in the list.
        rules->processMessageFromRemote("action-remove", {{"uuid", 5}});
        // Without a uuid the new name has no target; the names compared below show that it did not
        // land on the existing action.
        rules->processMessageFromRemote("action-set-name", {{"name", "No uuid"}});
        rules->processMessageFromRemote("indicator-add", {});
        // Differs from "action-add" by one letter. Matching by a loose prefix would create "Action
        // 2" here.
        rules->processMessageFromRemote("actions-add", {});
        QCOMPARE(names(rules), QStringList({"Action 1"}));
        // There is no event to wait for when nothing should happen. The pause runs the event loop,
        // so a wrongly sent command would have time to show up in the record.
        QTest::qWait(50);
        QCOMPARE(toMirror(show), QStringList());
        QVERIFY(show.rulesEqual());
    }

    // The same uuid twice would leave a twin that commands and status never
    // reach: the second is refused.
    void duplicateUuidRefused()
    {
        LogicShow show(0);
        Action *first = backRules(show)->newAction(false);
        configure(first, 2);
        // The copy keeps the uuid and all settings of the first action; only the name is changed,
        // so that the warning and the name list can tell the two apart.
        QJsonObject twin = first->toJson();
        twin.insert("name", "Twin");
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), 1, 5000);
        show.pair().clearRecord();
        // An expected message covers one occurrence and fails the case if it never appears. It is
        // therefore set anew before each of the three attempts.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Rules: action \"Twin\" refused: its uuid"));
        show.backEnd()->processMessageFromRemote("action-new", twin, "operator");
        QCOMPARE(names(backRules(show)), QStringList({"Action 1"}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Rules: action \"Twin\" refused: its uuid"));
        // The second way in is loading. The refusal also shows that fromJson adds to the present
        // list: had it emptied the list first, the twin's uuid would have been free.
        backRules(show)->fromJson({{"actions", QJsonArray{twin}}});
        QCOMPARE(backRules(show)->getActions().size(), 1);
        QCOMPARE(backRules(show)->findChildren<Action *>().size(), 1); // the refused one is gone

        // A show file with twins loads the first.
        Rules loaded(Logic::Models(), 1, nullptr);
        // Here both entries come from the same list, so the position decides: the earlier one is
        // kept and the later one refused.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Rules: action \"Twin\" refused: its uuid"));
        loaded.fromJson({{"actions", QJsonArray{first->toJson(), twin}}});
        QCOMPARE(names(&loaded), QStringList({"Action 1"}));
        QTest::qWait(50);
        QCOMPARE(toMirror(show), QStringList());
        QVERIFY(show.rulesEqual());
    }

    void clearRemovesTheLastFirst()
    {
        LogicShow show(0);
        for (int i = 0; i < 3; ++i)
            backRules(show)->newAction(false);
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), 3, 5000);
        // The expected order is noted before clearing, from index 2 down to 0, because the actions
        // cannot be asked afterwards.
        QList<QUuid> order;
        for (int i = 2; i >= 0; --i)
            order << backRules(show)->getActions().at(i)->getUuid();
        show.pair().clearRecord();
        QSignalSpy removed(backRules(show), &Rules::actionRemoved);
        backRules(show)->clear();
        // The removals are complete when clear returns, so the signals are counted without
        // waiting; only the mirror needs time.
        QCOMPARE(removed.count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(removed.at(i).at(0).toUuid(), order.at(i));
        QTRY_COMPARE_WITH_TIMEOUT(toMirror(show).size(), 3, 5000);
        QCOMPARE(toMirror(show), QStringList({"action-remove", "action-remove", "action-remove"}));
        QCOMPARE(messagesToMirror(show).first().data.value("uuid").toString(),
                 Utils::uuidToText(order.first()));
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), 0, 5000);

        // Switching the logic module off removes the actions as well.
        backRules(show)->newAction(false);
        backRules(show)->newAction(false);
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), 2, 5000);
        // The back end's list is empty as soon as this call returns, as the next check requires.
        show.backEnd()->showSettings()->setLogicModule(false, false);
        QCOMPARE(backRules(show)->getActions().size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), 0, 5000);
    }

    // A removed action waits for its deferred deletion, but it switches
    // nothing any more.
    void removedActionActsNoMore()
    {
        LogicShow show(1);
        Action *action = backRules(show)->newAction(false);
        action->getInput()->setType(Input::TypeDevice, false);
        action->getInput()->setId({show.device(0)->uuid(), -1, QUuid(), 0}, false);
        action->getInput()->setVariable(Input::Position, false);
        action->getInput()->setActiveWhen(Input::Greater, false);
        // The position reported later is 10, and 10 is greater than -1, so a live action would
        // have its condition met.
        action->getInput()->setValue(-1, false);
        action->getOutput()->setType(Output::TypePlayback, false);
        action->getOutput()->setId({QUuid(), -1, QUuid(), 3}, false);
        action->getOutput()->setVariable(Output::PlayAndStop, false);
        // Gives playback 3 something to run, so that its staying stopped is due to the removal and
        // not to an empty playback.
        show.loadMove(3, show.device(0), 5000);
        // An action that was not yet armed might stay quiet anyway, and the case would prove
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(action->isArmed(), 5000);
        QPointer<Action> gone(action);
        backRules(show)->removeAction(action, false);
        // No event loop has run since the removal, so the deferred deletion is still pending and
        // the object can still be reached by signals. That is the moment under test.
        show.device(0)->statusFromJson(QJsonObject{{"position", 10.0}, {"info", "OK"}});
        emit show.device(0)->statusUpdate(show.device(0));
        QCOMPARE(show.playback(3)->status(), int(Utils::PlaybackStopped));
        // The guarded pointer turns null when the object is destroyed, which confirms that the
        // deletion does follow.
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 5000);
    }

    void statusDelta()
    {
        LogicShow show(0);
        QList<Action *> actions;
        for (int i = 0; i < 3; ++i)
            actions << backRules(show)->newAction(false);
        QTRY_COMPARE_WITH_TIMEOUT(frontRules(show)->getActions().size(), 3, 5000);
        // Reading a delta uses it up, so a periodic one running alongside would take the changes
        // this case wants to see.
        show.pair().setStatusDeltaRunning(false);
        Rules *rules = backRules(show);
        QTRY_VERIFY_WITH_TIMEOUT(actions.last()->isArmed(), 5000);
        // Without changes the result is an empty object, with no "actions" key holding an empty
        // array.
        QCOMPARE(rules->statusToJson(false), QJsonObject());
        QCOMPARE(rules->statusToJson(true).value("actions").toArray().size(), 3);
        // The middle action is used so that a delta reporting simply the first or the last one
        // would be noticed.
        actions.at(1)->inputToggle(true);
        const QJsonObject delta = show.backEnd()->statusToJson(false);
        const QJsonArray entries = delta.value("rules").toObject().value("actions").toArray();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).toObject().value("uuid").toString(),
                 Utils::uuidToText(actions.at(1)->getUuid()));
        // The call before has already delivered the change; a second delta leaves out the whole
        // "rules" key.
        QVERIFY(!show.backEnd()->statusToJson(false).contains("rules"));
        QCOMPARE(rules->statusToJson(true).value("actions").toArray().size(), 3); // full: every action

        // The mirror skips entries without a uuid or for no action of its own.
        QJsonObject noUuid = entries.at(0).toObject();
        noUuid.remove("uuid");
        // The opposite of the real state: if this entry were applied to an action by mistake, the
        // isActive check below could reveal it.
        noUuid.insert("is-active", false);
        QJsonObject stranger = noUuid;
        stranger.insert("uuid", Utils::uuidToText(QUuid::createUuid()));
        // The valid entry stands between entries to be skipped and a bare number, so a bad entry
        // must not end the loop over the rest.
        show.mirror()->statusFromJson(
            {{"rules", QJsonObject{{"actions", QJsonArray{noUuid, stranger, entries.at(0), 7}}}}});
        QVERIFY(frontRules(show)->getAction(actions.at(1)->getUuid())->isActive());
        QVERIFY(show.rulesEqual());
    }

    void showFileRoundTrip()
    {
        LogicShow show(1);
        configure(backRules(show)->newAction(false), 4);
        backRules(show)->newAction(false)->setName("Main pump", false);
        // The file is saved from the mirror but compared with the back end, so both have to agree
        // before saving.
        QTRY_VERIFY_WITH_TIMEOUT(show.rulesEqual(), 5000);
        QTemporaryDir dir;
        const QString path = dir.filePath("logic.kx");
        QVERIFY(show.mirror()->saveFileAs(path));

        // Another back end opens the file.
        ShowData reopened(ShowData::BackEnd, QUuid::createUuid());
        QVERIFY(reopened.readFile(path, false));
        QCOMPARE(reopened.rules()->toJson(), backRules(show)->toJson());
        QCOMPARE(reopened.rules()->toJson().value("actions").toArray().size(), 2);
        // Shows of older versions kept their actions under "logic", each in
        // the flat form.
        const QJsonObject nested = backRules(show)->getActions().first()->toJson();
        const QJsonObject in = nested.value("input").toObject(), out = nested.value("output").toObject();
        // Built from the nested form, so the values are identical and only the shape differs:
        // input and output keys gain a prefix, while "active-when" moves up unchanged.
        const QJsonObject flat{{"name", nested.value("name")},
                               {"uuid", nested.value("uuid")},
                               {"active-when", in.value("active-when")},
                               {"input-type", in.value("type")},
                               {"input-id", in.value("id")},
                               {"input-variable", in.value("variable")},
                               {"input-value", in.value("value")},
                               {"output-type", out.value("type")},
                               {"output-id", out.value("id")},
                               {"output-variable", out.value("variable")},
                               {"output-value", out.value("value")}};
        ShowData legacy(ShowData::BackEnd, QUuid::createUuid());
        legacy.fromJson({{"logic", QJsonObject{{"actions", QJsonArray{flat}}}}});
        QCOMPARE(legacy.rules()->getActions().size(), 1);
        // Comparing the complete JSON shows that name and uuid survive the conversion along with
        // the settings.
        QCOMPARE(legacy.rules()->getActions().first()->toJson(), nested);
        // An empty list is written too.
        Rules empty(Logic::Models(), 0, nullptr);
        QCOMPARE(empty.toJson(), QJsonObject({{"actions", QJsonArray()}}));
    }
};

// Runs on a core application without a display, so the cases cannot create widgets. The moc
// include after it is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(RulesTest)
#include "tst_rules.moc"
