/*
 * Drives Output against the playbacks, tree cues and IO cell of a LogicWorld. Tests build outputs
 * through output(), switch them with on() and off(), and read the effect from the world's own
 * objects. The return value of a switch reports the latch, so it can be true although there was no
 * target to act on. A setter's flag picks between applying at once (false) and sending a request
 * (true), as settingsAndCommands() shows for the variable. A new world is built for each test and
 * data row, and the outputs must go before it does.
 */
#include <QtTest>

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "framework/logicworld.h"
#include "io/io.h"
#include "logic/output.h"
#include "motion/device.h"

#include <QSignalSpy>

// Effects: settings, latch, and execution on real playbacks, tree cues and
// IO cells of a back-end items container.
class OutputTest : public QObject
{
    Q_OBJECT
private:
    LogicWorld *m_world = nullptr;

    // The type goes first and the value last, because a change of type sets the value back to 0: a
    // value given before it would be lost.
    Output *output(int type, const Logic::TargetId &id, int action, int value = 0)
    {
        auto *out = new Output(m_world->models(), QUuid::createUuid(), this);
        out->setType(type, false);
        out->setId(id, false);
        out->setVariable(action, false);
        out->setValue(value, false);
        return out;
    }
    // Playbacks are numbered from 1 and stored from index 0, so playback(3) reads entry 2. The
    // number must lie within the list.
    Playback *playback(int number) const { return m_world->pbHolder->playbacks().at(number - 1); }
    Cue *topCue(const QString &name)
    {
        Cue *cue = m_world->simpleCue->addCue(false, nullptr);
        cue->setName(name, false);
        return cue;
    }

private slots:
    void init() { m_world = new LogicWorld; }
    void cleanup()
    {
        // Outputs are children of the test object, which outlives the single test, so they are
        // deleted by hand. They go before the world because they were built with its models.
        qDeleteAll(findChildren<Output *>());
        delete m_world;
    }

    void settingsAndCommands()
    {
        Output *out = output(Output::TypeNotSet, {}, Output::ActionNotSet, -1);
        const QJsonObject fresh = out->toJson();
        QCOMPARE(fresh.value("type").toString(), QStringLiteral("not-set"));
        QCOMPARE(fresh.value("variable").toString(), QStringLiteral("not-set"));
        QCOMPARE(fresh.value("value").toInt(), -1);
        // Resets set the value to 0.
        out->setType(Output::TypeTreeCue, false);
        QCOMPARE(out->getValue(), 0);
        QSignalSpy client(out, &Output::clientRemoteCommand);
        QSignalSpy server(out, &Output::serverRemoteCommand);
        // With the flag true the output keeps its old variable and emits the wish as a client
        // command, whose second argument is the payload.
        out->setVariable(Output::Load, true);
        QCOMPARE(out->getVariable(), int(Output::ActionNotSet));
        QCOMPARE(client.count(), 1);
        QCOMPARE(client.at(0).at(1).toJsonObject().value("output-variable").toString(),
                 QStringLiteral("load"));
        out->processMessageFromRemote("output-set-variable", {{"output-variable", "load"}});
        // Three values arrive: 3.9 is cut to 3, 1e10 lies above 2147483647 and is dropped with a
        // warning, and the text "5" is dropped for its type. The value ends at 3.
        out->processMessageFromRemote("output-set-value", {{"output-value", 3.9}});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("outside the int32 range"));
        out->processMessageFromRemote("output-set-value", {{"output-value", 1e10}});
        out->processMessageFromRemote("output-set-value", {{"output-value", "5"}});
        QCOMPARE(out->getVariable(), int(Output::Load));
        QCOMPARE(out->getValue(), 3);
        QVERIFY(out->isCueLoadAction());
        // Of the four messages two took effect, the variable and the 3.9, and those alone were
        // announced.
        QCOMPARE(server.count(), 2);

        Output *copy = output(Output::TypeNotSet, {}, Output::ActionNotSet);
        copy->copySettings(out);
        QCOMPARE(copy->toJson(), out->toJson());
        Output *read = output(Output::TypeNotSet, {}, Output::ActionNotSet);
        read->fromJson(out->toJson());
        QCOMPARE(read->toJson(), out->toJson());
    }

    // The latch remembers the last direction, so a repeated on() or off() returns false.
    // resetState() forgets it, which lets a second on() through.
    void latch()
    {
        Output *out = output(Output::TypeNotSet, {}, Output::ActionNotSet);
        QVERIFY(out->off()); // a new output acts at once in both directions
        QVERIFY(out->on());
        QVERIFY(!out->on());
        out->resetState();
        QVERIFY(out->on());
        QVERIFY(out->off());
        QVERIFY(!out->off());
        Output *timeCue =
            output(Output::TypeTimeCue, {QUuid::createUuid(), -1, QUuid(), 0}, Output::PlayOnly);
        QVERIFY(timeCue->on());
    }

    void playbackPlayAndStop()
    {
        // A cue that keeps running: it moves a hoist from 0 to 400.
        reportDrive(m_world->device, 0);
        Cue *cue = topCue("A");
        cue->setDeviceTargetValue(m_world->device, Target::Position, 400, false);
        playback(3)->setMasterCue(cue, false);
        // A playback is addressed by its number in the last field of the id, with both uuids null.
        // Checking playback 2 as well catches a number taken one too low.
        Output *out = output(Output::TypePlayback, {QUuid(), -1, QUuid(), 3}, Output::PlayAndStop);
        QVERIFY(out->on());
        QCOMPARE(playback(3)->status(), int(Utils::PlaybackPlaying));
        QCOMPARE(playback(2)->status(), int(Utils::PlaybackStopped));
        QVERIFY(out->off());
        QCOMPARE(playback(3)->status(), int(Utils::PlaybackStopped));
        QCOMPARE(out->getDescription(), QStringLiteral("Play and stop playback 3"));
        QCOMPARE(out->getAutomaticName(), QStringLiteral("Playback 3 Play and stop"));
    }

    // Playback numbers run from 1 to 32, so 0 and 33 lie just outside either end and 3 is the
    // valid case.
    void treeCueLoadAndRelease_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("0") << 0;
        QTest::newRow("3") << 3;
        QTest::newRow("33") << 33;
    }
    void treeCueLoadAndRelease()
    {
        QFETCH(int, value);
        Cue *cue = topCue("Opening");
        Cue *other = topCue("Finale");
        Output *load =
            output(Output::TypeTreeCue, {cue->uuid(), -1, QUuid(), 0}, Output::LoadAndRelease, value);
        if (value < 1 || value > 32)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Output: owner .* does not exist"));
        QVERIFY(load->on());
        // For 0 and 33 no playback has a matching number, so all must stay empty; for 3 that one
        // alone holds the cue.
        for (Playback *pb : m_world->pbHolder->playbacks())
            QCOMPARE(pb->masterCue(), pb->id() == value ? cue : nullptr);
        if (value != 3)
            return;
        QCOMPARE(load->getDescription(), QStringLiteral("Load and release playback #3 cue Opening"));
        // Release clears whatever cue the playback holds by then.
        playback(3)->setMasterCue(other, false);
        // This output names Opening while playback 3 holds Finale by now: the value 3 decides what
        // is cleared, not the cue.
        Output *release = output(Output::TypeTreeCue, {cue->uuid(), -1, QUuid(), 0}, Output::Release, 3);
        QVERIFY(release->on());
        QCOMPARE(playback(3)->masterCue(), nullptr);
    }

    void digitalOutputSetAndClear()
    {
        Output *out = output(Output::TypeDigitalOutput, {m_world->io->getUuid(), -1, m_world->output, 0},
                             Output::SetAndClear);
        QVERIFY(out->on());
        QTRY_VERIFY_WITH_TIMEOUT(m_world->io->digitalOutput(m_world->output)->value, 5000);
        QVERIFY(out->off());
        QTRY_VERIFY_WITH_TIMEOUT(!m_world->io->digitalOutput(m_world->output)->value, 5000);
        // Only writable blocks are offered.
        const Output::Options options = out->getIdOptions();
        QCOMPARE(options.size(), 2);
        // Entry 1 is the writable cell, and its text half must convert back to the id the output
        // holds.
        QCOMPARE(Logic::targetIdFromText(options.at(1).second), out->getId());
    }

    void missingTargetStillLatches()
    {
        Output *out = output(Output::TypeTimeStore, {QUuid::createUuid(), -1, QUuid(), 0}, Output::Load);
        // The diagnostic names the owner and the missing target.
        const QString target = Logic::targetIdToText(out->getId());
        // A plain string must match the whole message, which pins owner and target; the expression
        // used for off() is looser. Both are registered before the call, and an expected message
        // that never comes fails the test.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Output: owner %1 switched on but its "
                                                       "timestore target %2 does not exist")
                                            .arg(Utils::uuidToText(out->getOwnerUuid()), target)));
        QVERIFY(out->on());
        QVERIFY(!out->on());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Output: owner .* switched off .* does not exist"));
        QVERIFY(out->off());
        QCOMPARE(out->getTargetName(), QStringLiteral("not found"));
        QCOMPARE(out->getAutomaticName(), QString());
    }

    void optionLists()
    {
        Output *timer = output(Output::TypeTimer, {}, Output::PlayAndPause);
        QCOMPARE(timer->getIdOptions().size(), 1);
        QCOMPARE(timer->getIdOptions().at(0).first, QStringLiteral("Not Applicable"));
        QCOMPARE(timer->getDescription(), QStringLiteral("Play and pause timer ")); // empty target name
        QCOMPARE(timer->getAutomaticName(), QStringLiteral("Timer Play and pause"));
        QCOMPARE(timer->getVariableOptions().size(), 7);
        QStringList types;
        for (const auto &option : timer->getTypeOptions())
            types << option.second;
        // The comparison covers order as well as content, so adding, dropping or moving a type
        // fails here.
        QCOMPARE(types,
                 QStringList({"not-set", "timer", "playback", "digital-output", "treecue", "timestore"}));
    }
};

QTEST_GUILESS_MAIN(OutputTest)
#include "tst_output.moc"
