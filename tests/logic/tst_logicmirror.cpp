// test-labels: integration
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "framework/mirrorpair.h"
#include "io/io.h"
#include "logic/input.h"
#include "logic/output.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QSignalSpy>

#include <memory>

// Conditions and effects across a back-end show and its front-end mirror:
// each half of the pair resolves its targets in its own show document, and
// the commands pass between them as an owner relays them over the show link.
// What the back end applies reaches the mirror equal, names included.
namespace {

Logic::Models modelsOf(ShowData *show)
{
    // The pointers are borrowed from the show, so a condition or effect built on them must be
    // destroyed before it. Here the pairs are locals of a test, and the shows go later, in
    // cleanup.
    Logic::Models m;
    m.items = show->items();
    m.simpleCue = show->simpleCue();
    m.timeCue = show->timeCue();
    m.timerEngine = show->timerEngine();
    m.pbHolder = show->pbHolder();
    return m;
}

// A condition or an effect on each side, relayed as its owner would: the
// back end's server commands reach the mirror, the mirror's client commands
// reach the back end, both one event loop turn later. The back-end half
// reconnects to its source whenever its settings change, as the engine
// instance's owner does.
template <typename Part> struct Pair
{
    // Both halves get the same owner uuid, as the two copies of one action's part would. Their
    // parent is null, which leaves the unique_ptr members as the only owners.
    Pair(ShowData *back, ShowData *mirror)
        : owner(QUuid::createUuid()), backEnd(std::make_unique<Part>(modelsOf(back), owner, nullptr)),
          front(std::make_unique<Part>(modelsOf(mirror), owner, nullptr))
    {
        Part *f = front.get();
        Part *b = backEnd.get();
        // The receiving half is also the context object, so the connection ends with it and the
        // lambda cannot run on a deleted pointer. Delivery is queued: right after a change on the
        // back end the front still holds the old settings, and tests have to wait with the QTRY
        // macros.
        QObject::connect(
            b, &Part::serverRemoteCommand, f,
            [f](const QString &command, const QJsonObject &data) {
                f->processMessageFromRemote(command, data);
            },
            Qt::QueuedConnection);
        // The way back for edits made on the mirror. The front sees the result only when the back
        // end answers through the connection above, so an edit takes at least two queued
        // deliveries.
        QObject::connect(
            f, &Part::clientRemoteCommand, b,
            [b](const QString &command, const QJsonObject &data) {
                b->processMessageFromRemote(command, data);
            },
            Qt::QueuedConnection);
    }
    // Declared before the two halves because members are initialised in this order and both
    // constructors take the uuid.
    QUuid owner;
    std::unique_ptr<Part> backEnd;
    std::unique_ptr<Part> front;
};

struct InputPair : Pair<Input>
{
    InputPair(ShowData *back, ShowData *mirror) : Pair<Input>(back, mirror)
    {
        Input *b = backEnd.get();
        // Only the back-end half is connected to a source, so the front's getSource stays null.
        // The slot runs directly within the signal, so a source is already looked up when fromJson
        // or a setter returns.
        QObject::connect(b, &Input::settingsChanged, b, [b] { b->createConnection(); });
    }
};

QJsonObject target(const QUuid &uuid, const QUuid &sub = QUuid(), int index = 0)
{
    // The axis is fixed at -1, as no target in these tests is an axis. Devices, cues and stores
    // need just the first uuid, an io cell adds its own as the second, and a playback uses the
    // index alone.
    return Logic::targetIdToJson({uuid, -1, sub, index});
}

} // namespace

// Every test gets a fresh pair of shows from init, filled with one target of each kind that needs
// a uuid: a device, an io with two cells, a cue and a store. The raw pointers refer to back-end
// objects and are valid only until cleanup.
class LogicMirrorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> m_pair;
    Device *m_device = nullptr;
    IO *m_io = nullptr;
    // The cell uuids are chosen here, not by the io, so that tests can name a cell as a target.
    // They stay the same for the whole run, while the io around them is built anew for each test.
    QUuid m_door = QUuid::createUuid();
    QUuid m_lamp = QUuid::createUuid();
    Cue *m_cue = nullptr;
    TimeCue::TimeCueStore *m_store = nullptr;

    // Usable only between init and cleanup, while m_pair is set.
    ShowData *back() const { return m_pair->backEnd(); }
    ShowData *mirror() const { return m_pair->mirror(); }

private slots:
    // Done once around the whole run, before the first device is created and after the last show
    // is gone.
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void init()
    {
        // The back end is filled first and the mirror connected last, so the mirror receives these
        // objects as part of the show it joins.
        m_pair = MirrorPair::create(MirrorPair::TimeModule | MirrorPair::LogicModule, false);
        Items *items = back()->items();
        m_device =
            items->appendDevice(new Device(items, QStringLiteral("Hoist 1"), false, back()->showSettings(),
                                           QStringLiteral("127.0.24.31"), 502, QString()));
        // A receive-only protocol: nothing opens a socket.
        const QJsonObject door{
            {"cell-uuid", Utils::uuidToText(m_door)}, {"format", "bool"}, {"name", "Door"}};
        const QJsonObject lamp{
            {"cell-uuid", Utils::uuidToText(m_lamp)}, {"format", "bool"}, {"name", "Lamp"}};
        // The door sits in an input block for conditions to read, the lamp in a writable output
        // block for effects to set. No test refers to the blocks themselves, so their uuids can be
        // random.
        const QJsonObject inputs{{"datablock-uuid", Utils::uuidToText(QUuid::createUuid())},
                                 {"type", "input-register"},
                                 {"cells", QJsonArray{door}}};
        const QJsonObject outputs{{"datablock-uuid", Utils::uuidToText(QUuid::createUuid())},
                                  {"type", "holding-register"},
                                  {"do-write", true},
                                  {"cells", QJsonArray{lamp}}};
        m_io = items->appendIo(IO::fromJson(QJsonObject{{"name", "Rack"},
                                                        {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                                        {"ip", "127.0.24.32"},
                                                        {"port", 502},
                                                        {"protocol", "mpr-psn"},
                                                        {"datablocks", QJsonArray{inputs, outputs}}},
                                            false, items));
        m_cue = back()->simpleCue()->addCue(false, nullptr);
        // The cue's name is part of the texts expected in the effect rows. The store is not named
        // here; the rows count on a new one being called "List 1".
        m_cue->setName(QStringLiteral("Opening"), false);
        back()->timeCue()->addNewStore(false);
        m_store = back()->timeCue()->stores().first();
        m_pair->connectMirror();
        // Checked without a wait: connectMirror has to return with the show's content already on
        // the mirror.
        QVERIFY(mirror()->items()->findDevice(m_device->uuid()));
        QVERIFY(mirror()->timeCue()->findStore(m_store->uuid));
    }
    // Deletes both shows. The raw pointers to their objects are stale from here until init sets
    // them again.
    void cleanup() { m_pair.reset(); }

    void conditionsReachTheMirror_data()
    {
        // This function runs before init, when the device and the store do not exist yet. The rows
        // therefore carry an empty id, and the test fills it in. The timer row has none, as that
        // type needs no target.
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("automaticName");
        QTest::addColumn<QJsonObject>("json");
        QTest::newRow("device") << "position in device Hoist 1 is greater than 1500"
                                << "Hoist 1 position"
                                << QJsonObject{{"active-when", "greater"},
                                               {"type", "device"},
                                               {"id", QJsonObject()},
                                               {"variable", "position"},
                                               {"value", 1500}};
        // Texts are compared exactly, spaces included. The state adds nothing after the target in
        // "Door ", and a timer has no name before " status". The stored numbers appear as words: 1
        // as "on" here, 12 as "at start" for the timer and 7 as "loaded" for the store.
        QTest::newRow("io cell") << "state in io Door is equal to on"
                                 << "Door "
                                 << QJsonObject{{"active-when", "equal"},
                                                {"type", "digital-input"},
                                                {"id", QJsonObject()},
                                                {"variable", "state"},
                                                {"value", 1}};
        QTest::newRow("timer") << "status in timer is equal to at start"
                               << " status"
                               << QJsonObject{{"active-when", "equal"},
                                              {"type", "timer"},
                                              {"variable", "status"},
                                              {"value", 12}};
        QTest::newRow("store") << "state in time cue store List 1 is different than loaded"
                               << "List 1 "
                               << QJsonObject{{"active-when", "different"},
                                              {"type", "timestore"},
                                              {"id", QJsonObject()},
                                              {"variable", "state"},
                                              {"value", 7}};
    }
    void conditionsReachTheMirror()
    {
        QFETCH(QString, description);
        QFETCH(QString, automaticName);
        QFETCH(QJsonObject, json);
        // The target of each row is in this test's show.
        const QString type = json.value("type").toString();
        if (type == QLatin1String("device"))
            json.insert("id", target(m_device->uuid()));
        else if (type == QLatin1String("digital-input"))
            json.insert("id", target(m_io->getUuid(), m_door));
        else if (type == QLatin1String("timestore"))
            json.insert("id", target(m_store->uuid));

        InputPair pair(back(), mirror());
        pair.backEnd->fromJson(json);
        // The back end has its settings at once, the front only after the queued command. Equal
        // JSON on both sides means that type, id, variable, comparison and value have all arrived.
        QTRY_COMPARE_WITH_TIMEOUT(pair.front->toJson(), pair.backEnd->toJson(), 5000);
        QCOMPARE(pair.backEnd->getDescription(), description);
        // The front builds this text from its own show, so a match also proves that it found the
        // target there by uuid.
        QCOMPARE(pair.front->getDescription(), description);
        QCOMPARE(pair.front->getAutomaticName(), automaticName);
        QVERIFY(pair.backEnd->getSource());
        QVERIFY(!pair.front->getSource()); // a mirror only holds settings

        // An edit on the mirror asks the back end, which applies it for both.
        const int before = pair.front->getActiveWhen();
        // With true the setter only sends a request. In the device row the front still reads
        // "greater" right after the call, then the back end takes Lower, and its answer brings the
        // front along.
        pair.front->setActiveWhen(Input::Lower, true);
        QCOMPARE(pair.front->getActiveWhen(), before);
        QTRY_COMPARE_WITH_TIMEOUT(pair.backEnd->getActiveWhen(), int(Input::Lower), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(pair.front->toJson(), pair.backEnd->toJson(), 5000);
    }

    // The source's new name reaches the mirror's texts through the refresh
    // command; the source's removal resets the condition on both sides.
    void sourceRenamedThenRemoved()
    {
        InputPair pair(back(), mirror());
        pair.backEnd->fromJson(QJsonObject{{"active-when", "greater"},
                                           {"type", "device"},
                                           {"id", target(m_device->uuid())},
                                           {"variable", "position"},
                                           {"value", 1500}});
        QTRY_COMPARE_WITH_TIMEOUT(pair.front->toJson(), pair.backEnd->toJson(), 5000);
        // Created after the first synchronisation, so that only signals caused by the rename are
        // recorded.
        QSignalSpy frontSettings(pair.front.get(), &Input::settingsChanged);
        // The condition refers to the device by uuid, so a rename leaves its settings as they
        // were. Comparing JSON would show nothing; the description and the signal are what tell
        // that the new name has arrived.
        m_device->setSetting(Device::Name, QStringLiteral("Hoist A"), false);
        QTRY_COMPARE_WITH_TIMEOUT(pair.front->getDescription(),
                                  QStringLiteral("position in device Hoist A is greater than 1500"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!frontSettings.isEmpty(), 5000);

        back()->items()->removeDevice(m_device, false);
        // The removed device must not be used again, so the pointer is cleared at once.
        m_device = nullptr;
        // A default TargetId is the unset target. Once the front has it, the variable must be
        // unset and the description empty too, as the checks below do not wait.
        QTRY_COMPARE_WITH_TIMEOUT(pair.front->getId(), Logic::TargetId(), 5000);
        QCOMPARE(pair.front->toJson(), pair.backEnd->toJson());
        QCOMPARE(pair.front->getVariable(), int(Input::VariableNotSet));
        QCOMPARE(pair.front->getDescription(), QString());
        QVERIFY(!pair.backEnd->getSource());
    }

    void effectsReachTheMirror_data()
    {
        // The value column matters for the tree cue only, where 3 is the playback to load into and
        // appears as "playback #3". The playback row also says 3, but there the number comes from
        // the target's index and the value is 0.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("automaticName");
        // The timer has no name of its own, which leaves the space at the end of "Reload timer ".
        // The digital output's automatic name starts with a space in the same way.
        QTest::newRow("timer") << "timer"
                               << "reload" << 0 << "Reload timer "
                               << "Timer Reload";
        QTest::newRow("playback") << "playback"
                                  << "play-and-stop" << 0 << "Play and stop playback 3"
                                  << "Playback 3 Play and stop";
        QTest::newRow("tree cue") << "treecue"
                                  << "load-and-release" << 3 << "Load and release playback #3 cue Opening"
                                  << "Cue Opening Load and release";
        QTest::newRow("digital output") << "digital-output"
                                        << "set-and-clear" << 0 << "Set and clear io Lamp"
                                        << " Lamp Set and clear";
        QTest::newRow("store") << "timestore"
                               << "load" << 0 << "Load time cue store List 1"
                               << "Store List 1 Load";
    }
    void effectsReachTheMirror()
    {
        QFETCH(QString, type);
        QFETCH(QString, action);
        QFETCH(int, value);
        QFETCH(QString, description);
        QFETCH(QString, automaticName);
        // The null target stays in place for the timer. The other types replace it, because their
        // uuids exist only after init has run.
        QJsonObject id = target(QUuid());
        if (type == QLatin1String("playback"))
            id = target(QUuid(), QUuid(), 3);
        else if (type == QLatin1String("treecue"))
            id = target(m_cue->uuid());
        else if (type == QLatin1String("digital-output"))
            id = target(m_io->getUuid(), m_lamp);
        else if (type == QLatin1String("timestore"))
            id = target(m_store->uuid);

        // The plain Pair is enough here: an effect has no source to connect to, unlike a
        // condition.
        Pair<Output> pair(back(), mirror());
        pair.backEnd->fromJson(
            QJsonObject{{"type", type}, {"id", id}, {"variable", action}, {"value", value}});
        QTRY_COMPARE_WITH_TIMEOUT(pair.front->toJson(), pair.backEnd->toJson(), 5000);
        QCOMPARE(pair.backEnd->getDescription(), description);
        QCOMPARE(pair.front->getDescription(), description);
        QCOMPARE(pair.front->getAutomaticName(), automaticName);
        // The mirror offers the back end's targets.
        const Logic::TargetId chosen = Logic::targetIdFromJson(id);
        bool offered = false;
        for (const auto &option : pair.front->getIdOptions())
            offered = offered || Logic::targetIdFromText(option.second) == chosen;
        QVERIFY(offered);

        Pair<Output> copy(back(), mirror());
        // Copies between back-end halves only; the second front learns of it through its own
        // command link. The two pairs have different owners, and their JSON can be equal only
        // because it does not contain the owner.
        copy.backEnd->copySettings(pair.backEnd.get());
        QTRY_COMPARE_WITH_TIMEOUT(copy.front->toJson(), pair.front->toJson(), 5000);
    }
};

// A core application is enough: the queued commands need an event loop, but no widget is created.
QTEST_GUILESS_MAIN(LogicMirrorTest)
#include "tst_logicmirror.moc"
