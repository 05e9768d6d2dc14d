#include <QtTest>

#include "core/utils.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/timecue.h"
#include "framework/logicworld.h"
#include "logic/button.h"
#include "logic/output.h"

#include <QSignalSpy>

// A button on its own: switching through the effect's latch on real
// playbacks, the setters and their commands, the derived texts, the show
// file and the status in both directions.
class ButtonTest : public QObject
{
    Q_OBJECT
private:
    LogicWorld *m_world = nullptr;

    Logic::Models models() const { return m_world->models(); }
    Button *button(int mode = 0, const QString &name = QStringLiteral("Lift"))
    {
        return new Button(this, name, models(), mode, QString());
    }
    // Play and stop on playback 3, which holds a cue that keeps running (a
    // hoist from 0 to 400).
    void playAndStopOnPlayback3(Button *b)
    {
        reportDrive(m_world->device, 0);
        Cue *cue = m_world->simpleCue->addCue(false, nullptr);
        cue->setDeviceTargetValue(m_world->device, Target::Position, 400, false);
        m_world->pbHolder->playbacks().at(2)->setMasterCue(cue, false);
        b->getOutput()->setType(Output::TypePlayback, false);
        b->getOutput()->setId({QUuid(), -1, QUuid(), 3}, false);
        b->getOutput()->setVariable(Output::PlayAndStop, false);
    }
    int playback3() const { return m_world->pbHolder->playbacks().at(2)->status(); }

private slots:
    void init() { m_world = new LogicWorld; }
    void cleanup()
    {
        qDeleteAll(findChildren<Button *>(QString(), Qt::FindDirectChildrenOnly));
        delete m_world;
    }

    // Press and release on the back end: the playback plays and stops, a
    // repeated press acts once, and each executed switch is one status
    // change with its time.
    void toggleThroughLatch()
    {
        Button *b = button();
        playAndStopOnPlayback3(b);
        QSignalSpy status(b, &Button::statusUpdate);
        QSignalSpy server(b, &Button::serverRemoteCommand);

        b->toggle(true, false);
        QCOMPARE(playback3(), int(Utils::PlaybackPlaying));
        const QTime firstOn = b->getActiveTime();
        QVERIFY(b->isActive() && b->isActiveTriggered() && firstOn.isValid());
        b->toggle(true, false);
        QCOMPARE(status.count(), 1);
        QCOMPARE(b->getActiveTime(), firstOn);

        b->toggle(false, false);
        QCOMPARE(playback3(), int(Utils::PlaybackStopped));
        QVERIFY(!b->isActive() && b->isDeactiveTriggered() && b->getDeactiveTime().isValid());
        QCOMPARE(status.count(), 2);
        QCOMPARE(server.count(), 0); // the status delta tells the front ends

        // A cleared latch lets the same direction act again.
        b->createConnection();
        b->toggle(false, false);
        QCOMPARE(status.count(), 3);
    }

    // A new button's first release runs the off side at once.
    void firstReleaseRunsOffSide()
    {
        Button *b = button();
        playAndStopOnPlayback3(b);
        m_world->pbHolder->playbacks().at(2)->play(false);
        QCOMPARE(playback3(), int(Utils::PlaybackPlaying));
        QSignalSpy status(b, &Button::statusUpdate);
        b->toggle(false, false);
        QCOMPARE(playback3(), int(Utils::PlaybackStopped));
        QCOMPARE(status.count(), 1);
        QVERIFY(!b->isActive() && b->isDeactiveTriggered() && !b->isActiveTriggered());
    }

    // The front end only asks; a mirror never runs the effect itself.
    void mirrorOnlyAsks()
    {
        Button *b = button(1);
        playAndStopOnPlayback3(b);
        QSignalSpy client(b, &Button::clientRemoteCommand);
        QSignalSpy status(b, &Button::statusUpdate);
        b->toggle(true, true);
        QCOMPARE(client.count(), 1);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("button-toggle"));
        QCOMPARE(client.at(0).at(1).toJsonObject(),
                 QJsonObject({{"uuid", Utils::uuidToText(b->getUuid())}, {"active", true}}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Button: a mirror does not execute"));
        b->processMessageFromRemote("button-toggle", {{"active", true}});
        QCOMPARE(playback3(), int(Utils::PlaybackStopped));
        QCOMPARE(status.count(), 0);
        QVERIFY(!b->isActive());
    }

    // Each setter: remote asks only; applied it stores, then announces, also
    // an unchanged value. The name fills an empty display name first.
    void settersAndCommands()
    {
        Button *b = button();
        QSignalSpy client(b, &Button::clientRemoteCommand);
        QSignalSpy server(b, &Button::serverRemoteCommand);
        QSignalSpy changed(b, &Button::settingsChanged);
        b->setHotkey("f5", true);
        QCOMPARE(b->getHotkey(), QString());
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("button-set-hotkey"));
        QCOMPARE(changed.count(), 0);

        const QList<std::pair<QString, QJsonObject>> commands{
            {"button-set-hotkey", {{"hotkey", "f5"}}},
            {"button-enable-name", {{"enable", true}}},
            {"button-enable-display-name", {{"enable", true}}},
            {"button-set-display-name", {{"display-name", ""}}},
            {"button-set-name", {{"name", "Fly out"}}},
            {"button-set-name", {{"name", 7}}},        // wrong type: ignored
            {"button-set-hotkey", {{"other", "f6"}}},  // missing: ignored
            {"button-enable-name", {{"enable", "1"}}}, // wrong type: ignored
        };
        for (const auto &c : commands)
            b->processMessageFromRemote(c.first, c.second);
        QCOMPARE(b->getHotkey(), QStringLiteral("f5"));
        QCOMPARE(b->getHotkeyText(), QStringLiteral("Ctrl+Shift+F5"));
        QVERIFY(b->getEnableName() && b->getEnableDisplayName());
        QCOMPARE(b->getName(), QStringLiteral("Fly out"));
        QCOMPARE(b->getDisplayName(), QStringLiteral("Fly out"));
        QStringList sent;
        for (const QList<QVariant> &args : server) {
            sent << args.at(0).toString();
            QCOMPARE(args.at(1).toJsonObject().value("uuid").toString(), Utils::uuidToText(b->getUuid()));
        }
        QCOMPARE(sent,
                 QStringList({"button-set-hotkey", "button-enable-name", "button-enable-display-name",
                              "button-set-display-name", "button-set-display-name", "button-set-name"}));
        QCOMPARE(changed.count(), 6);

        // The same name again still announces; the display name stays.
        server.clear();
        b->setName("Fly out", false);
        QCOMPARE(server.count(), 1);
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("button-set-name"));
    }

    // Name, display and description texts follow the flags and the effect.
    void derivedTexts()
    {
        Button *b = button(0, "Lift");
        QCOMPARE(b->getNameText(), QStringLiteral("Lift"));
        QCOMPARE(b->getHotkeyText(), QStringLiteral("Ctrl+Shift+[KEY]"));
        b->processMessageFromRemote("button-output-set-type", {{"output-type", "timer"}});
        b->processMessageFromRemote("button-output-set-variable", {{"output-variable", "play-and-pause"}});
        QCOMPARE(b->getAutomaticName(), QStringLiteral("Timer Play and pause"));
        QCOMPARE(b->getNameText(), QStringLiteral("Timer Play and pause"));
        QCOMPARE(b->getDisplayNameText(), QStringLiteral("Timer Play and pause"));
        QCOMPARE(b->getDescription(), QStringLiteral("Play and pause timer "));
        b->setEnableName(true, false);
        QCOMPARE(b->getNameText(), QStringLiteral("Lift"));
        b->setDisplayName("Go", false);
        QCOMPARE(b->getDisplayNameText(), QStringLiteral("Lift"));
        b->setEnableDisplayName(true, false);
        QCOMPARE(b->getDisplayNameText(), QStringLiteral("Go"));
    }

    // The effect's commands travel with "button-" in front, both ways.
    void effectCommandsRelayed()
    {
        Button *b = button();
        QSignalSpy server(b, &Button::serverRemoteCommand);
        QSignalSpy client(b, &Button::clientRemoteCommand);
        b->processMessageFromRemote("button-output-set-value", {{"output-value", 4}});
        QCOMPARE(b->getOutput()->getValue(), 4);
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("button-output-set-value"));
        QCOMPARE(server.at(0).at(1).toJsonObject().value("uuid").toString(), Utils::uuidToText(b->getUuid()));
        b->getOutput()->setType(Output::TypeTimer, true);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("button-output-set-type"));
        b->processMessageFromRemote("button-input-set-type", {{"input-type", "timer"}});
        b->processMessageFromRemote("button-new", b->toJson());
        QCOMPARE(server.count(), 1);
    }

    void hotkeyForm_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("hotkey");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << int(Qt::Key_A) << "a"
                                << "Ctrl+Shift+A";
        QTest::newRow("modifiers dropped") << int(Qt::CTRL | Qt::SHIFT | Qt::Key_A) << "a"
                                           << "Ctrl+Shift+A";
        QTest::newRow("digit") << int(Qt::Key_7) << "7"
                               << "Ctrl+Shift+7";
        QTest::newRow("function key") << int(Qt::Key_F5) << "f5"
                                      << "Ctrl+Shift+F5";
        QTest::newRow("space") << int(Qt::Key_Space) << "space"
                               << "Ctrl+Shift+Space";
        QTest::newRow("shift key") << int(Qt::Key_Shift) << "shift"
                                   << "Ctrl+Shift+Shift";
        QTest::newRow("control key") << int(Qt::Key_Control) << "ctrl"
                                     << "Ctrl+Shift+Ctrl";
        QTest::newRow("no key") << 0 << ""
                                << "Ctrl+Shift+[KEY]";
    }
    void hotkeyForm()
    {
        QFETCH(int, key);
        QFETCH(QString, hotkey);
        QFETCH(QString, text);
        QCOMPARE(Button::hotkeyForKey(key), hotkey);
        Button *b = button();
        b->setHotkey(Button::hotkeyForKey(key), false);
        QCOMPARE(b->getHotkeyText(), text);
    }

    // Show file: everything but the status round-trips; the entry needs a
    // name and a decodable uuid text.
    void showFile()
    {
        Button *b = button(0, "Lift");
        b->setHotkey("f5", false);
        b->setDisplayName("Up", false);
        b->setEnableDisplayName(true, false);
        b->getOutput()->setType(Output::TypePlayback, false);
        b->getOutput()->setId({QUuid(), -1, QUuid(), 2}, false);
        b->getOutput()->setVariable(Output::PlayOnly, false);
        b->toggle(true, false);
        const QJsonObject json = b->toJson();
        QCOMPARE(json.keys(), QStringList({"display-name", "enable-display", "enable-name", "hotkey", "name",
                                           "output", "uuid"}));
        Button *read = Button::fromJson(json, models(), 1, this);
        QVERIFY(read);
        QCOMPARE(read->toJson(), json);
        QCOMPARE(read->getAutomaticName(), b->getAutomaticName());
        QVERIFY(!read->isActive() && !read->isActiveTriggered());

        // Only the required keys: the constructor's values stay.
        Button *bare = Button::fromJson({{"name", "Bare"}, {"uuid", ""}}, models(), 0, this);
        QVERIFY(bare && !bare->getUuid().isNull());
        QCOMPARE(bare->getDisplayName(), QStringLiteral("Bare"));
        QCOMPARE(bare->getOutput()->getType(), int(Output::TypeNotSet));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("without a name or uuid"));
        QVERIFY(!Button::fromJson({{"name", "A"}, {"uuid", 12}}, models(), 0, this));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("without a name or uuid"));
        QVERIFY(!Button::fromJson({{"uuid", Utils::uuidToText(QUuid::createUuid())}}, models(), 0, this));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not decode"));
        QVERIFY(!Button::fromJson({{"name", "A"}, {"uuid", "!!"}}, models(), 0, this));
    }

    // Status: {} until a switch, the six keys once, then {} again; a full
    // status always; the mirror takes flag and time together, to the second,
    // and refuses a pair whose time text is no time of day.
    void statusBothWays()
    {
        Button *b = button();
        QCOMPARE(b->statusToJson(false), QJsonObject());
        QCOMPARE(b->statusToJson(true).size(), 6);
        b->toggle(true, false);
        const QJsonObject delta = b->statusToJson(false);
        QCOMPARE(delta.keys(), QStringList({"active-time", "active-triggered", "deactive-time",
                                            "deactive-triggered", "is-active", "uuid"}));
        QCOMPARE(delta.value("deactive-time").toString(), QString());
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$")
                    .match(delta.value("active-time").toString())
                    .hasMatch());
        QCOMPARE(b->statusToJson(false), QJsonObject());
        QCOMPARE(b->statusToJson(true), delta);

        Button *mirror = button(1);
        QSignalSpy update(mirror, &Button::statusUpdate);
        mirror->statusFromJson({{"active-triggered", true}, {"is-active", false}}); // no time: pair skipped
        QVERIFY(!mirror->isActiveTriggered());
        QCOMPARE(update.count(), 0);
        mirror->statusFromJson(delta);
        QCOMPARE(update.count(), 1);
        QVERIFY(mirror->isActive() && mirror->isActiveTriggered());
        QCOMPARE(mirror->getActiveTime().msec(), 0);
        QCOMPARE(mirror->getActiveTime().toString(Qt::TextDate), b->getActiveTime().toString(Qt::TextDate));
        QVERIFY(mirror->getDeactiveTime().isNull());
        mirror->statusFromJson(delta); // nothing new
        QCOMPARE(update.count(), 1);
        // A time text that is no time of day: the pair stays as it was.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Button: .*not a time of day"));
        mirror->statusFromJson({{"deactive-triggered", true}, {"deactive-time", "25:00:00"}});
        QVERIFY(!mirror->isDeactiveTriggered() && mirror->getDeactiveTime().isNull());
        QCOMPARE(update.count(), 1);
        QCOMPARE(mirror->statusToJson(false), QJsonObject()); // a mirror raises no flag
    }

    // A copy takes the display text and the effect, nothing else.
    void copySettings()
    {
        Button *source = button(0, "Lift");
        playAndStopOnPlayback3(source);
        source->setHotkey("a", false);
        source->setEnableName(true, false);
        Button *copy = button(0, "Button 2");
        QSignalSpy server(copy, &Button::serverRemoteCommand);
        copy->copySettings(source);
        QCOMPARE(copy->getDisplayName(), QStringLiteral("Lift"));
        QCOMPARE(copy->getOutput()->toJson(), source->getOutput()->toJson());
        QCOMPARE(copy->getHotkey(), QString());
        QVERIFY(!copy->getEnableName());
        QCOMPARE(copy->getName(), QStringLiteral("Button 2"));
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("button-set-display-name"));
        QCOMPARE(server.at(1).at(0).toString(), QStringLiteral("button-output-set-type"));
    }
};

QTEST_GUILESS_MAIN(ButtonTest)
#include "tst_button.moc"
