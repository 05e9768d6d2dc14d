// test-labels: integration
#include <QtTest>

#include "framework/testenv.h"

#include "core/showsettings.h"
#include "core/utils.h"
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "framework/cueworld.h"
#include "framework/fakeiodevice.h"
#include "framework/iotestdevice.h"
#include "framework/mirrorpair.h"
#include "io/io.h"
#include "logic/indicator.h"
#include "logic/indicatordatastore.h"
#include "logic/input.h"
#include "logic/paneldisplay.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// A pair whose shows have the logic module on, the mirror joined.
void startPair(MirrorPair *pair)
{
    // The module is switched on before the mirror joins, so the mirror has to learn the setting
    // from the join itself. A failed check here returns from this helper alone, and the calling
    // test runs on, marked as failed.
    pair->backEnd()->showSettings()->setLogicModule(true, false);
    pair->connectMirror();
    QVERIFY(pair->mirror()->showSettings()->logicModule());
}
} // namespace

// The indicator container across a back-end show and its mirror, joined as
// the show server joins them: every test ends with both copies equal.
class PanelDisplayTest : public QObject
{
    Q_OBJECT
private:
    static PanelDisplay *back(MirrorPair &pair) { return pair.backEnd()->panelDisplay(); }
    static PanelDisplay *front(MirrorPair &pair) { return pair.mirror()->panelDisplay(); }
    // Changes cross the link with a delay, so the two copies are polled until their JSON agrees.
    // Tests also call this midway as a barrier: after it, an indicator made on the back end can be
    // looked up in front().
    static void verifyEqual(MirrorPair &pair)
    {
        QTRY_COMPARE_WITH_TIMEOUT(front(pair)->toJson(), back(pair)->toJson(), 5000);
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void naming_data()
    {
        // The rows fix how a name follows from the last one. Exactly two words split at single
        // blanks, the second a number, give "Indicator" plus that number and one: "Pump 4" leads
        // to "Indicator 5", so the first word is not kept. Two words without a number give "New
        // indicator". One word or three start again at "Indicator 1".
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("next");
        QTest::newRow("Indicator 7") << "Indicator 7"
                                     << "Indicator 8";
        // The number is read as a value, so the leading zero is lost: 09 becomes 9 and then 10.
        QTest::newRow("Indicator 09") << "Indicator 09"
                                      << "Indicator 10";
        QTest::newRow("Indicator x") << "Indicator x"
                                     << "New indicator";
        QTest::newRow("Pressure") << "Pressure"
                                  << "Indicator 1";
        QTest::newRow("Pump 4") << "Pump 4"
                                << "Indicator 5";
        QTest::newRow("Tank level 3") << "Tank level 3"
                                      << "Indicator 1";
        // The double blank yields an empty middle word, which makes three parts, and the 5 is not
        // used.
        QTest::newRow("two blanks") << "Indicator  5"
                                    << "Indicator 1";
        // One more than the largest 32-bit int must not wrap to a negative number, so the sum has
        // to be formed in a wider type.
        QTest::newRow("largest int") << "Indicator 2147483647"
                                     << "Indicator 2147483648";
    }
    void naming()
    {
        QFETCH(QString, last);
        QFETCH(QString, next);
        MirrorPair pair;
        startPair(&pair);
        // With an empty list there is no last name to follow, and counting starts at 1.
        QCOMPARE(back(pair)->nextName(), QStringLiteral("Indicator 1"));
        Indicator *indicator = back(pair)->newIndicator(false);
        QCOMPARE(indicator->getName(), QStringLiteral("Indicator 1"));
        indicator->setName(last, false);
        // The renamed indicator is the sole entry of the list, so the new name can come from
        // nothing but its name.
        QCOMPARE(back(pair)->newIndicator(false)->getName(), next);
        verifyEqual(pair);
    }

    // A front end only asks; the back end names the indicator after its own
    // list, whatever name was proposed.
    void addFromTheMirror()
    {
        MirrorPair pair;
        startPair(&pair);
        back(pair)->newIndicator(false)->setName("Indicator 4", false);
        verifyEqual(pair);
        // The spy is set after the first indicator has crossed, so it counts the two later
        // additions and not "Indicator 4".
        QSignalSpy added(front(pair), &PanelDisplay::indicatorAdded);
        // On the mirror the call returns null and leaves the list at one entry, because the
        // indicator does not exist until the back end has made and announced it. Callers there
        // cannot go on with the result.
        QVERIFY(!front(pair)->newIndicator(true));
        QCOMPARE(front(pair)->getIndicators().size(), 1);
        // The back end takes its own name, whatever is proposed.
        pair.backEnd()->processMessageFromRemote("indicator-add", {{"name", "Mine"}}, "operator");
        QTRY_COMPARE_WITH_TIMEOUT(back(pair)->getIndicators().size(), 3, 5000);
        QCOMPARE(pair.toBackEnd().first().command, QStringLiteral("indicator-add"));
        // The mirror did propose a name, worked out from its own copy of the list: after
        // "Indicator 4" comes "Indicator 5".
        QCOMPARE(pair.toBackEnd().first().data.value("name").toString(), QStringLiteral("Indicator 5"));
        // Two requests are under way, one over the link and one handed in directly. Whichever the
        // back end handles first becomes 5 and the other 6, so the check does not depend on their
        // order.
        QCOMPARE(back(pair)->getIndicators().at(1)->getName(), QStringLiteral("Indicator 5"));
        QCOMPARE(back(pair)->getIndicators().at(2)->getName(), QStringLiteral("Indicator 6"));
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 2, 5000);
        verifyEqual(pair);
    }

    // A copy announces "indicator-new" with defaults, then the copied
    // settings in order, then the condition; never name, cloud logging or
    // interval.
    void copyAcrossTheLink()
    {
        MirrorPair pair;
        startPair(&pair);
        Device *device = pair.backEnd()->items()->addDevice(false);
        Indicator *source = back(pair)->newIndicator(false);
        source->setDisplayName("Hoist", false);
        source->setEnableDisplayName(true, false);
        source->setEnableRemoteLogging(true, false);
        // Cloud logging and an interval of 2000 are set on the source so that their absence from
        // the copy can be seen further down.
        source->setEnableCustomCloudLogging(true, false);
        source->setLoggingInterval(2000, false);
        source->getInput()->setType(Input::TypeDevice, false);
        source->getInput()->setId(Logic::TargetId{device->uuid(), -1, QUuid(), 0}, false);
        source->getInput()->setVariable(Input::Position, false);
        verifyEqual(pair);
        // The record is emptied once the source has crossed, so that the lists compared below hold
        // the commands of the copy alone.
        pair.clearRecord();

        front(pair)->copyIndicator(front(pair)->getIndicator(source->getUuid()), true);
        QTRY_COMPARE_WITH_TIMEOUT(front(pair)->getIndicators().size(), 2, 5000);
        verifyEqual(pair);
        // The commands are read after both copies agree; read earlier, the list could still lack
        // the last input settings.
        QStringList commands = pair.commandsToMirror();
        QCOMPARE(pair.commandsToBackEnd(), QStringList{"indicator-copy"});
        // The first seven commands must come in exactly this order, with the creation leading,
        // since the settings that follow need an indicator to apply to. The input commands after
        // them are checked by prefix alone.
        QCOMPARE(commands.mid(0, 7),
                 QStringList({"indicator-new", "indicator-set-display-name", "indicator-set-unit",
                              "indicator-enable-name", "indicator-enable-unit",
                              "indicator-enable-display-name", "indicator-enable-remote-logging"}));
        QVERIFY(commands.size() > 7);
        for (const QString &command : commands.mid(7))
            QVERIFY2(command.startsWith("indicator-input-"), qPrintable(command));
        const Indicator *copy = back(pair)->getIndicators().last();
        // The copy does not go through nextName(), which would give "Indicator 2" after the
        // source. Source and copy share a name here, so a name does not identify an indicator; the
        // uuid does.
        QCOMPARE(copy->getName(), QStringLiteral("Indicator 1"));
        QCOMPARE(copy->getDisplayName(), QStringLiteral("Hoist"));
        QVERIFY(copy->getEnableRemoteLogging());
        QVERIFY(!copy->getEnableCustomCloudLogging());
        // 500 is what a new indicator starts with, not the 2000 of the source.
        QCOMPARE(copy->getLoggingInterval(), 500);

        // An unknown source copies nothing.
        pair.mirror()->processMessageFromRemote(
            "indicator-copy", {{"uuid", Utils::uuidToText(QUuid::createUuid())}}, QString());
        back(pair)->processMessageFromRemote("indicator-copy",
                                             {{"uuid", Utils::uuidToText(QUuid::createUuid())}});
        QCOMPARE(back(pair)->getIndicators().size(), 2);
    }

    void removeAndClear()
    {
        MirrorPair pair;
        startPair(&pair);
        for (int i = 0; i < 3; ++i)
            back(pair)->newIndicator(false);
        verifyEqual(pair);
        // The uuids are noted before clear(), as the indicators cannot be asked for them
        // afterwards.
        QList<QUuid> uuids;
        for (const Indicator *indicator : back(pair)->getIndicators())
            uuids << indicator->getUuid();
        QSignalSpy announced(back(pair), &PanelDisplay::serverRemoteCommand);
        back(pair)->processMessageFromRemote("indicator-remove",
                                             {{"uuid", Utils::uuidToText(QUuid::createUuid())}});
        // A uuid given as a number is ignored like the unknown one before it, and neither is
        // announced, so the mirror hears nothing of a removal that did not happen.
        back(pair)->processMessageFromRemote("indicator-remove", {{"uuid", 7}});
        QCOMPARE(announced.count(), 0);

        QSignalSpy removed(back(pair), &PanelDisplay::indicatorRemoved);
        // Clearing is done as single removals, each with its own signal and its own announcement,
        // so the mirror needs no separate command for it.
        back(pair)->clear();
        QCOMPARE(removed.count(), 3);
        QCOMPARE(announced.count(), 3);
        for (int i = 0; i < 3; ++i) {
            // Removal runs from the end of the list: with three indicators the first signal
            // carries uuid 2, then 1, then 0.
            QCOMPARE(removed.at(i).at(0).toUuid(), uuids.at(2 - i));
            QCOMPARE(announced.at(i).at(0).toString(), QStringLiteral("indicator-remove"));
            QCOMPARE(announced.at(i).at(1).toJsonObject().value("uuid").toString(),
                     Utils::uuidToText(uuids.at(2 - i)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(front(pair)->getIndicators().isEmpty(), 5000);
        // Their parameters left the mirror's data manager with them.
        QTRY_VERIFY_WITH_TIMEOUT(pair.mirror()->dataManager()->parameters().isEmpty(), 5000);
    }

    // A uuid that names a member already is refused, by command and in a
    // show file; nothing is announced for it.
    void duplicateUuidRefused()
    {
        MirrorPair pair;
        startPair(&pair);
        Indicator *first = back(pair)->newIndicator(false);
        verifyEqual(pair);
        QJsonObject twin = first->toJson();
        // The twin keeps the uuid but changes the name, so that an overwrite of the first
        // indicator would show in its name, not just in the count.
        twin.insert("name", "Twin");
        QSignalSpy announced(back(pair), &PanelDisplay::serverRemoteCommand);
        back(pair)->processMessageFromRemote("indicator-new", twin);
        QCOMPARE(back(pair)->getIndicators().size(), 1);
        QCOMPARE(announced.count(), 0);
        QCOMPARE(first->getName(), QStringLiteral("Indicator 1"));

        back(pair)->fromJson({{"indicators", QJsonArray{twin, twin}}});
        QCOMPARE(back(pair)->getIndicators().size(), 1);
        PanelDisplay fresh(Logic::Models(), 0, nullptr);
        // Of four entries one is kept: the second twin repeats a uuid, 5 is no object, and the
        // last has no uuid. This container has no models and is not linked, so the refusal is seen
        // to work within a single load as well.
        fresh.fromJson({{"indicators", QJsonArray{twin, twin, 5, QJsonObject{{"name", "No uuid"}}}}});
        QCOMPARE(fresh.getIndicators().size(), 1);
        verifyEqual(pair);
    }

    // A real device moved on the back end: the indicator's status reaches
    // the mirror in the delta, and the mirror's data manager gets kind-4
    // samples; an unchanged container gives no delta.
    void statusThroughTheDelta()
    {
        MirrorPair pair;
        startPair(&pair);
        Device *device = pair.backEnd()->items()->addDevice(false);
        Indicator *indicator = back(pair)->newIndicator(false);
        Input *input = indicator->getInput();
        input->setType(Input::TypeDevice, false);
        input->setId(Logic::TargetId{device->uuid(), -1, QUuid(), 0}, false);
        input->setVariable(Input::Position, false);
        // Active means greater than 0, so a position report above zero both changes the value and
        // turns the indicator active.
        input->setActiveWhen(Input::Greater, false);
        input->setValue(0, false);
        verifyEqual(pair);
        Indicator *mirrored = front(pair)->getIndicator(indicator->getUuid());
        QVERIFY(mirrored);
        QCOMPARE(mirrored->getNameText(), indicator->getNameText());
        // Waiting until no status is outstanding gives a quiet start. Otherwise an earlier change
        // could still arrive and be counted by the spy that is set next.
        QTRY_VERIFY_WITH_TIMEOUT(back(pair)->statusToJson(false).isEmpty(), 5000);

        QSignalSpy values(mirrored, &Indicator::newValue);
        reportDrive(device, 25000);
        QVERIFY(indicator->getInputValue() != 0);
        QVERIFY(indicator->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(mirrored->getInputValue(), indicator->getInputValue(), 5000);
        QVERIFY(mirrored->isActive());
        // Active time crosses the link in whole seconds, so the back end's time is cut the same
        // way before comparing; its milliseconds would make the two differ.
        QCOMPARE(mirrored->getActiveTime(),
                 QTime::fromString(indicator->getActiveTime().toString("HH:mm:ss")));
        QCOMPARE(values.count(), 1);
        bool carried = false;
        // It is enough that one recorded delta carries exactly one indicator; others may have been
        // empty.
        for (const QJsonObject &delta : pair.deltas())
            carried |= delta.value("display").toObject().value("indicators").toArray().size() == 1;
        QVERIFY(carried);

        const QSharedPointer<DbvDataManager> dashboards = pair.mirror()->dataManager();
        QVERIFY(dashboards);
        QCOMPARE(dashboards->parameter(indicator->getUuid())->label(), mirrored->getDisplayNameText());
        const DbvSample sample = dashboards->lastSample(indicator->getUuid());
        QCOMPARE(sample.value.type(), quint32(DbvSampleValue::Int32));
        // A double holds any 32-bit integer exactly, so nothing is lost in this comparison.
        QCOMPARE(sample.value.toDouble(), double(indicator->getInputValue()));

        // Nothing new: no delta; full: every indicator.
        back(pair)->newIndicator(false);
        verifyEqual(pair);
        // From here the test applies status by hand. A regular delta arriving in between could
        // change what the next calls return or replace the 77 set below.
        pair.setStatusDeltaRunning(false);
        QVERIFY(back(pair)->statusToJson(false).isEmpty());
        // The full form lists both indicators, the unchanged one included, where the delta form
        // has just come back empty.
        QCOMPARE(back(pair)->statusToJson(true).value("indicators").toArray().size(), 2);

        // An entry without uuid is skipped, the others applied.
        front(pair)->statusFromJson(
            {{"indicators", QJsonArray{QJsonObject{{"input-value", 99}},
                                       QJsonObject{{"uuid", Utils::uuidToText(indicator->getUuid())},
                                                   {"input-value", 77}}}}});
        QCOMPARE(mirrored->getInputValue(), 77);
        // The entry without uuid carried 99. The second indicator still reading 0 shows that the
        // value was not given to some other member.
        QCOMPARE(front(pair)->getIndicators().last()->getInputValue(), 0);
    }

    // A cell of an IO device polled from a libmodbus unit: its register
    // value reaches the mirror's indicator and its dashboard samples.
    void ioCellFromLibmodbus()
    {
        // The fake device is declared before the pair and is therefore destroyed after it, so it
        // is still there for as long as the show may poll it. It must be started before its port
        // is written into the JSON below.
        FakeIoDevice fake(QStringLiteral("127.0.25.3"));
        QVERIFY(fake.start());
        fake.setHolding(1, 1, {42});
        MirrorPair pair;
        startPair(&pair);
        const QJsonArray blocks{
            IoTestDevice::datablock({"int16"}, {{"modbus-register", 1}, {"type", "holding-register"}})};
        const QJsonObject json{{"name", "Rack"},       {"uuid", Utils::uuidToText(QUuid::createUuid())},
                               {"ip", "127.0.25.3"},   {"port", fake.port()},
                               {"protocol", "modbus"}, {"datablocks", blocks}};
        IO *io = pair.backEnd()->items()->appendIo(IO::fromJson(json, false, pair.backEnd()->items()));
        QVERIFY(io);
        const QUuid cell = IoTestDevice::cells(*io).first();

        Indicator *indicator = back(pair)->newIndicator(false);
        Input *input = indicator->getInput();
        input->setType(Input::TypeDigitalInput, false);
        // The id names the IO device first and the cell within it third; the cell's uuid is taken
        // from the device built from the JSON above.
        input->setId(Logic::TargetId{io->getUuid(), -1, cell, 0}, false);
        input->setVariable(Input::State, false);
        input->setActiveWhen(Input::Greater, false);
        // The threshold of 10 lies between the two register values used: 42 makes the indicator
        // active, -7 makes it inactive.
        input->setValue(10, false);
        verifyEqual(pair);
        Indicator *mirrored = front(pair)->getIndicator(indicator->getUuid());
        QVERIFY(mirrored);

        QTRY_COMPARE_WITH_TIMEOUT(mirrored->getInputValue(), 42, 15000);
        QVERIFY(mirrored->isActive());
        // A register holds 16 raw bits. 0xFFF9 is 65529 unsigned, and read as int16 it is 65529 -
        // 65536 = -7, so this also checks that the sign survives the way to the mirror.
        fake.setHolding(1, 1, {0xFFF9});
        QTRY_COMPARE_WITH_TIMEOUT(mirrored->getInputValue(), -7, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!mirrored->isActive(), 5000);
        QVERIFY(mirrored->isDeactiveTriggered());
        const DbvSample last = pair.mirror()->dataManager()->lastSample(indicator->getUuid());
        QCOMPARE(last.value.toDouble(), -7.0);
        verifyEqual(pair);
    }

    // Indicators survive the show file; the logic module's switch-off
    // removes them on both sides.
    void showFileAndLogicModule()
    {
        MirrorPair pair;
        startPair(&pair);
        Indicator *a = back(pair)->newIndicator(false);
        // Unit, interval and remote logging are moved off their defaults, so that a setting lost
        // in the file shows as a difference.
        a->setUnit("bar", false);
        a->setEnableUnit(true, false);
        a->setLoggingInterval(1000, false);
        back(pair)->newIndicator(false)->setEnableRemoteLogging(true, false);
        verifyEqual(pair);

        QTemporaryDir dir;
        const QString path = dir.filePath("indicators.kx");
        QVERIFY(!pair.backEnd()->writeFile(path).isEmpty());
        // The file is read into a separate show that is not linked to the pair, so whatever it
        // holds came from the file.
        ShowData loaded(ShowData::BackEnd, QUuid::createUuid());
        QVERIFY(loaded.readFile(path, false));
        QCOMPARE(loaded.panelDisplay()->toJson(), back(pair)->toJson());
        QCOMPARE(loaded.panelDisplay()->getIndicators().first()->getUnitText(), QStringLiteral("bar"));

        PanelDisplay empty(Logic::Models(), 0, nullptr);
        // A document without the "indicators" key is accepted and leaves the list empty.
        empty.fromJson({{"other", QJsonArray{}}});
        QVERIFY(empty.getIndicators().isEmpty());

        pair.backEnd()->showSettings()->setLogicModule(false, false);
        // The back end drops its indicators within the call itself, while the mirror follows over
        // the link and has to be waited for.
        QVERIFY(back(pair)->getIndicators().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(front(pair)->getIndicators().isEmpty(), 5000);
        verifyEqual(pair);
    }

    // The server program's variant: chosen before any show document, it
    // builds no data manager and runs no data-manager thread; indicators work
    // all the same.
    void withoutDashboards()
    {
        // A data manager of an earlier test may still be ending its thread. Without this wait the
        // check for that thread further down could find the old one.
        QTRY_VERIFY_WITH_TIMEOUT(!TestEnv::threadNames().contains(DbvDataManager::ThreadName), 5000);
        // The factory is shared by the whole program and is consulted when a show is built, so it
        // has to be cleared before the pair is made.
        IndicatorDataStore::setFactory(nullptr);
        {
            MirrorPair pair;
            startPair(&pair);
            QVERIFY(!pair.backEnd()->dataManager());
            QVERIFY(!front(pair)->getDataManager());
            Indicator *indicator = back(pair)->newIndicator(false);
            verifyEqual(pair);
            // The value is fed straight into the indicator, with no device behind it, to show that
            // status crosses the link without a data manager.
            indicator->inputNewValue(5);
            indicator->inputToggle(true);
            QTRY_COMPARE_WITH_TIMEOUT(front(pair)->getIndicators().first()->getInputValue(), 5, 5000);
            QVERIFY(!front(pair)->getIndicators().first()->hasDataParameter());
            QVERIFY(!TestEnv::threadNames().contains(DbvDataManager::ThreadName));
        }
        // The pair is gone by now, as its block has ended. Putting the factory back lets shows
        // made from here on have a data manager again, which the next show proves.
        IndicatorDataStore::setFactory(&DbvDataManager::createStore);
        ShowData withDashboards(ShowData::FrontEnd, QUuid::createUuid());
        QVERIFY(withDashboards.dataManager());
        QTRY_VERIFY_WITH_TIMEOUT(TestEnv::threadNames().contains(DbvDataManager::ThreadName), 5000);
    }
};

QTEST_GUILESS_MAIN(PanelDisplayTest)
#include "tst_paneldisplay.moc"
