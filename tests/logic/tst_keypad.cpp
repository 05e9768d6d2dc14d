// test-labels: integration
// test-timeout: 240
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "framework/cueworld.h"
#include "framework/fakeiodevice.h"
#include "framework/iotestdevice.h"
#include "framework/mirrorpair.h"
#include "io/io.h"
#include "logic/button.h"
#include "logic/keypad.h"
#include "logic/output.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// IO devices of this test live on 127.0.25.x.
const QString IoAddress = QStringLiteral("127.0.25.1");

// An IO device object with one writable bool cell (holding register 10 of
// unit 2).
QJsonObject ioDevice(const QString &protocol, quint16 port, QUuid *cell = nullptr)
{
    const QJsonObject block = IoTestDevice::datablock(
        {"bool"},
        {{"modbus-register", 10}, {"address", 2}, {"type", "holding-register"}, {"do-write", true}});
    if (cell)
        *cell = Utils::textToUuid(block.value("cells").toArray().at(0).toObject().value("cell-uuid"));
    return QJsonObject{{"name", "Rack"},       {"uuid", Utils::uuidToText(QUuid::createUuid())},
                       {"ip", IoAddress},      {"port", port},
                       {"protocol", protocol}, {"datablocks", QJsonArray{block}}};
}

void setEffect(Button *button, int type, const Logic::TargetId &id, int action, int value = 0)
{
    Output *output = button->getOutput();
    output->setType(type, false);
    output->setId(id, false);
    output->setVariable(action, false);
    output->setValue(value, false);
}

QStringList uuids(const QVector<MirrorPair::Message> &messages, const QString &command)
{
    QStringList found;
    for (const MirrorPair::Message &m : messages) {
        if (m.command == command)
            found << m.data.value("uuid").toString();
    }
    return found;
}

} // namespace

// The keypad across a back-end show and its mirror joined as by the show
// server: the mirror asks, the back end names, creates, copies, removes and
// switches, and the mirror follows through the commands and the 100 ms
// status delta. Every case ends with both copies equal.
class KeypadTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> m_pair;

    ShowData *back() const { return m_pair->backEnd(); }
    ShowData *mirror() const { return m_pair->mirror(); }
    Keypad *backPad() const { return back()->keypad(); }
    Keypad *mirrorPad() const { return mirror()->keypad(); }

    // Settings and full status equal on both sides.
    bool copiesEqual() const
    {
        return mirrorPad()->toJson() == backPad()->toJson() &&
               mirrorPad()->statusToJson(true) == backPad()->statusToJson(true);
    }
    Button *mirrored(Button *button) const { return mirrorPad()->getButton(button->getUuid()); }
    // A back-end button, once the mirror holds it too.
    Button *addButton(const QString &name = QString(), const QString &hotkey = QString())
    {
        Button *button = backPad()->newButton(false);
        if (!name.isNull())
            button->setName(name, false);
        if (!hotkey.isNull())
            button->setHotkey(hotkey, false);
        return button;
    }
    Playback *playback(ShowData *show, int number) const
    {
        return show->pbHolder()->playbacks().at(number - 1);
    }
    Cue *cue(const QString &name)
    {
        Cue *c = back()->simpleCue()->addCue(false, nullptr);
        c->setName(name, false);
        return c;
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void init() { m_pair = MirrorPair::create(MirrorPair::LogicModule); }
    void cleanup()
    {
        if (!QTest::currentTestFailed())
            QTRY_VERIFY_WITH_TIMEOUT(copiesEqual(), 5000);
        m_pair.reset();
    }

    // The mirror's Add: the back end names the button after its own last
    // one, whatever name the request proposes.
    void naming_data()
    {
        QTest::addColumn<QString>("last"); // null: an empty keypad
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("next");
        QTest::newRow("empty") << QString() << false << "Button 1";
        QTest::newRow("number") << "Button 7" << false << "Button 8";
        QTest::newRow("leading zero") << "Button 07" << false << "Button 8";
        QTest::newRow("first word not compared") << "Lift 3" << false << "Button 4";
        QTest::newRow("no number") << "Lift A" << false << "New Button";
        QTest::newRow("one word") << "Lift" << false << "Button 1";
        QTest::newRow("three words") << "Main lift 2" << false << "Button 1";
        QTest::newRow("two blanks") << "Button  3" << false << "Button 1";
        // The name text counts: the effect's automatic name has five words.
        QTest::newRow("automatic name") << "Button 3" << true << "Button 1";
    }
    void naming()
    {
        QFETCH(QString, last);
        QFETCH(bool, automatic);
        QFETCH(QString, next);
        if (!last.isNull()) {
            Button *b = addButton(last);
            if (automatic)
                setEffect(b, Output::TypePlayback, {QUuid(), -1, QUuid(), 3}, Output::PlayAndStop);
            QTRY_VERIFY_WITH_TIMEOUT(copiesEqual(), 5000);
        }
        const int before = backPad()->getButtons().size();
        QCOMPARE(mirrorPad()->newButton(true), nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(mirrorPad()->getButtons().size(), before + 1, 5000);
        QCOMPARE(mirrorPad()->getButtons().last()->getName(), next);
        QCOMPARE(backPad()->getButtons().last()->getName(), next);
        QCOMPARE(backPad()->getButtons().last()->getDisplayName(), next);

        // A proposed name is not read.
        back()->processMessageFromRemote("button-add", {{"name", "Whatever"}}, "operator");
        QVERIFY(backPad()->getButtons().last()->getName() != QLatin1String("Whatever"));
    }

    // A copy: "button-new" with the defaults, then the display name, then
    // the effect's settings; the copy gets its own name and no hotkey.
    void copy()
    {
        Button *source = addButton("Lift A", "f5");
        source->setDisplayName("Up", false);
        source->setEnableDisplayName(true, false);
        setEffect(source, Output::TypePlayback, {QUuid(), -1, QUuid(), 3}, Output::PlayOnly, 0);
        QTRY_VERIFY_WITH_TIMEOUT(mirrored(source), 5000);
        m_pair->clearRecord();

        mirrorPad()->copyButton(mirrored(source), true);
        QTRY_COMPARE_WITH_TIMEOUT(mirrorPad()->getButtons().size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_pair->commandsToMirror().size(), 6, 5000);
        QCOMPARE(m_pair->commandsToBackEnd(), QStringList{"button-copy"});
        QCOMPARE(
            m_pair->commandsToMirror(),
            QStringList({"button-new", "button-set-display-name", "button-output-set-type",
                         "button-output-set-id", "button-output-set-variable", "button-output-set-value"}));
        Button *copy = mirrorPad()->getButtons().last();
        // Named after the source's name text, the effect's automatic name.
        QCOMPARE(copy->getName(), QStringLiteral("Button 1"));
        QCOMPARE(copy->getDisplayName(), QStringLiteral("Up"));
        QCOMPARE(copy->getHotkey(), QString());
        QVERIFY(!copy->getEnableDisplayName());
        QCOMPARE(copy->getOutput()->toJson(), source->getOutput()->toJson());

        // A copy of nothing makes nothing.
        back()->processMessageFromRemote("button-copy", {{"uuid", Utils::uuidToText(QUuid::createUuid())}},
                                         "operator");
        QCOMPARE(backPad()->getButtons().size(), 2);
    }

    // Removal: an unknown uuid changes nothing; clear goes last first, each
    // button announced.
    void removeAndClear()
    {
        QList<Button *> buttons{addButton(), addButton(), addButton()};
        QTRY_COMPARE_WITH_TIMEOUT(mirrorPad()->getButtons().size(), 3, 5000);
        // Removed buttons go with the event loop: their uuids are taken now.
        QStringList expected;
        for (int i : {0, 2, 1})
            expected << Utils::uuidToText(buttons.at(i)->getUuid());
        m_pair->clearRecord();
        QSignalSpy removed(backPad(), &Keypad::buttonRemoved);
        QSignalSpy server(backPad(), &Keypad::serverRemoteCommand);
        back()->processMessageFromRemote("button-remove", {{"uuid", Utils::uuidToText(QUuid::createUuid())}},
                                         "operator");
        QCOMPARE(server.count(), 0);

        // The mirror's Remove, then the rest cleared.
        mirrorPad()->removeButton(mirrored(buttons.at(0)), true);
        QTRY_COMPARE_WITH_TIMEOUT(mirrorPad()->getButtons().size(), 2, 5000);
        backPad()->clear();
        QCOMPARE(removed.count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(Utils::uuidToText(removed.at(i).at(0).toUuid()), expected.at(i));
        QTRY_VERIFY_WITH_TIMEOUT(mirrorPad()->getButtons().isEmpty(), 5000);
        QCOMPARE(uuids(m_pair->toMirror(), "button-remove"), expected);
    }

    // The delta carries only switched buttons, once; a full status every
    // button; the mirror shows the switch.
    void statusDelta()
    {
        QList<Button *> buttons{addButton(), addButton(), addButton()};
        QTRY_COMPARE_WITH_TIMEOUT(mirrorPad()->getButtons().size(), 3, 5000);
        m_pair->setStatusDeltaRunning(false);
        QCOMPARE(backPad()->statusToJson(false), QJsonObject());
        QVERIFY(!back()->statusToJson(false).contains("keypad"));

        mirrored(buttons.at(1))->toggle(true, true);
        QTRY_VERIFY_WITH_TIMEOUT(buttons.at(1)->isActive(), 5000);
        const QJsonObject delta = backPad()->statusToJson(false);
        const QJsonArray entries = delta.value("buttons").toArray();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).toObject().size(), 6);
        QCOMPARE(entries.at(0).toObject().value("uuid").toString(),
                 Utils::uuidToText(buttons.at(1)->getUuid()));
        QCOMPARE(backPad()->statusToJson(false), QJsonObject());
        QCOMPARE(backPad()->statusToJson(true).value("buttons").toArray().size(), 3);

        // Entries without a uuid, or not objects, are skipped.
        mirrorPad()->statusFromJson(
            {{"buttons", QJsonArray{5, QJsonObject{{"is-active", true}}, entries.at(0)}}});
        QVERIFY(mirrored(buttons.at(1))->isActive());
        QVERIFY(!mirrored(buttons.at(0))->isActive());
        m_pair->setStatusDeltaRunning(true);
    }

    // A hotkey switches every button with exactly that hotkey, in list
    // order, on real playbacks: both load into playback 3, the second wins.
    void hotkeysInListOrder()
    {
        Cue *first = cue("First");
        Cue *second = cue("Second");
        Button *a1 = addButton("Load 1", "a");
        Button *other = addButton("Other", "b");
        Button *a2 = addButton("Load 2", "a");
        Button *none = addButton("None");
        setEffect(a1, Output::TypeTreeCue, {first->uuid(), -1, QUuid(), 0}, Output::Load, 3);
        setEffect(a2, Output::TypeTreeCue, {second->uuid(), -1, QUuid(), 0}, Output::Load, 3);
        setEffect(other, Output::TypeTreeCue, {first->uuid(), -1, QUuid(), 0}, Output::Load, 4);
        setEffect(none, Output::TypeTreeCue, {first->uuid(), -1, QUuid(), 0}, Output::Load, 5);
        QTRY_VERIFY_WITH_TIMEOUT(copiesEqual(), 5000);
        QList<Button *> order;
        for (Button *b : backPad()->getButtons())
            connect(b, &Button::statusUpdate, this, [&order](Button *button) { order << button; });

        // Nothing answers an empty hotkey, nor one that differs in case.
        mirrorPad()->checkHotkey(true, "", true);
        mirrorPad()->checkHotkey(true, "A", true);
        QTRY_COMPARE_WITH_TIMEOUT(m_pair->commandsToBackEnd().count("button-check-hotkey"), 2, 5000);
        QVERIFY(order.isEmpty());

        mirrorPad()->checkHotkey(true, "a", true);
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 5000);
        QCOMPARE(order, (QList<Button *>{a1, a2}));
        QCOMPARE(playback(back(), 3)->masterCue(), second);
        QCOMPARE(playback(back(), 4)->masterCue(), nullptr);
        QCOMPARE(playback(back(), 5)->masterCue(), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(mirrored(a1)->isActive() && mirrored(a2)->isActive(), 5000);
        QVERIFY(!mirrored(other)->isActive() && !mirrored(none)->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(playback(mirror(), 3)->masterCue() != nullptr, 5000);
        QCOMPARE(playback(mirror(), 3)->masterCue()->uuid(), second->uuid());

        // Release: both off, in the same order.
        order.clear();
        mirrorPad()->checkHotkey(false, "a", true);
        QTRY_COMPARE_WITH_TIMEOUT(order, (QList<Button *>{a1, a2}), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!mirrored(a1)->isActive() && !mirrored(a2)->isActive(), 5000);
    }

    // Pressed and released from the mirror, a button drives a playback.
    void pressAndReleasePlayback()
    {
        Device *hoist = back()->items()->addDevice(false);
        reportDrive(hoist, 0);
        Cue *c = cue("Fly");
        c->setDeviceTargetValue(hoist, Target::Position, 400, false);
        playback(back(), 2)->setMasterCue(c, false);
        Button *b = addButton("Fly");
        setEffect(b, Output::TypePlayback, {QUuid(), -1, QUuid(), 2}, Output::PlayAndStop);
        QTRY_VERIFY_WITH_TIMEOUT(mirrored(b), 5000);

        mirrored(b)->toggle(true, true);
        QTRY_COMPARE_WITH_TIMEOUT(playback(back(), 2)->status(), int(Utils::PlaybackPlaying), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(mirrored(b)->isActive(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(playback(mirror(), 2)->status(), int(Utils::PlaybackPlaying), 5000);
        mirrored(b)->toggle(false, true);
        QTRY_COMPARE_WITH_TIMEOUT(playback(back(), 2)->status(), int(Utils::PlaybackStopped), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(mirrored(b)->isDeactiveTriggered() && !mirrored(b)->isActive(), 5000);
    }

    // Pressed and released from the mirror, a button sets and clears a
    // digital output: the register on the libmodbus unit follows.
    void digitalOutputOnRegisters()
    {
        FakeIoDevice fake(IoAddress);
        QVERIFY(fake.start());
        QUuid cell;
        const QJsonObject json = ioDevice("modbus", fake.port(), &cell);
        back()->processMessageFromRemote("io-new", json, "operator");
        IO *io = back()->items()->findIo(Utils::textToUuid(json.value("uuid")));
        QVERIFY(io);
        QTRY_COMPARE_WITH_TIMEOUT(io->statusLevel(), Utils::StatusOK, 20000);
        Button *b = addButton("Lamp");
        setEffect(b, Output::TypeDigitalOutput, {io->getUuid(), -1, cell, 0}, Output::SetAndClear);
        QTRY_VERIFY_WITH_TIMEOUT(mirrored(b) && copiesEqual(), 5000);

        mirrored(b)->toggle(true, true);
        QTRY_COMPARE_WITH_TIMEOUT(fake.holding(2, 10, 1), QVector<quint16>{1}, 10000);
        mirrored(b)->toggle(false, true);
        QTRY_COMPARE_WITH_TIMEOUT(fake.holding(2, 10, 1), QVector<quint16>{0}, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(copiesEqual(), 5000);
        // The IO device goes before the fake unit it talks to.
        back()->items()->removeIo(io, false);
        QTRY_VERIFY_WITH_TIMEOUT(mirror()->items()->ios()->isEmpty(), 5000);
    }

    // Show file: buttons round-trip; a twin uuid, from the file or from a
    // "button-new", is refused and the first button stays.
    void showFileAndTwins()
    {
        Button *b = addButton("Lift A", "f5");
        b->setEnableName(true, false);
        b->setDisplayName("Up", false);
        setEffect(b, Output::TypePlayback, {QUuid(), -1, QUuid(), 4}, Output::PlayAndPause);
        addButton("Lift B", "a");
        QTemporaryDir dir;
        const QString path = dir.filePath("show.kx");
        QVERIFY(back()->saveFileAs(path));

        ShowData loaded(ShowData::BackEnd, QUuid::createUuid());
        QVERIFY(loaded.readFile(path, false));
        QCOMPARE(loaded.keypad()->toJson(), backPad()->toJson());
        QCOMPARE(loaded.keypad()->getButtons().at(0)->getNameText(), QStringLiteral("Lift A"));
        QCOMPARE(loaded.keypad()->getButtons().at(0)->getHotkeyText(), QStringLiteral("Ctrl+Shift+F5"));

        const QJsonObject twin{{"name", "Twin"}, {"uuid", Utils::uuidToText(b->getUuid())}};
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("refused: .* names a button of the keypad already"));
        back()->processMessageFromRemote("button-new", twin, "operator");
        QCOMPARE(backPad()->getButtons().size(), 2);
        QCOMPARE(backPad()->getButtons().at(0)->getName(), QStringLiteral("Lift A"));

        Keypad fromFile(Logic::Models(), ShowData::BackEnd, nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("names a button of the keypad already"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not an object"));
        fromFile.fromJson(
            {{"buttons", QJsonArray{b->toJson(), 7, twin, QJsonObject{{"name", "Lift C"}, {"uuid", ""}}}}});
        QCOMPARE(fromFile.getButtons().size(), 2);
        QCOMPARE(fromFile.getButtons().at(0)->getName(), QStringLiteral("Lift A"));
        QCOMPARE(fromFile.getButtons().at(1)->getName(), QStringLiteral("Lift C"));
    }

    // Switching the logic module off removes the IO devices and the buttons,
    // each list last first; button commands are then dropped.
    void logicModuleOff()
    {
        const QJsonObject io1 = ioDevice("mpr-psn", 7001);
        const QJsonObject io2 = ioDevice("mpr-psn", 7002);
        back()->processMessageFromRemote("io-new", io1, "operator");
        back()->processMessageFromRemote("io-new", io2, "operator");
        QStringList lastFirst;
        for (int i = 0; i < 3; ++i)
            lastFirst.prepend(Utils::uuidToText(addButton()->getUuid()));
        QTRY_COMPARE_WITH_TIMEOUT(mirror()->items()->ios()->size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(mirrorPad()->getButtons().size(), 3, 5000);
        m_pair->clearRecord();

        mirror()->showSettings()->setLogicModule(false, true);
        QTRY_VERIFY_WITH_TIMEOUT(!mirror()->showSettings()->logicModule(), 5000);
        QVERIFY(backPad()->getButtons().isEmpty());
        QVERIFY(mirrorPad()->getButtons().isEmpty());
        QVERIFY(mirror()->items()->ios()->isEmpty());
        QCOMPARE(uuids(m_pair->toMirror(), "io-remove"),
                 QStringList({io2.value("uuid").toString(), io1.value("uuid").toString()}));
        QCOMPARE(uuids(m_pair->toMirror(), "button-remove"), lastFirst);

        back()->processMessageFromRemote("button-add", {}, "operator");
        QVERIFY(backPad()->getButtons().isEmpty());
    }
};

QTEST_GUILESS_MAIN(KeypadTest)
#include "tst_keypad.moc"
