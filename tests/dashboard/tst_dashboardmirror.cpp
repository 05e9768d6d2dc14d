// test-labels: integration
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "framework/fakeiodevice.h"
#include "framework/iotestdevice.h"
#include "framework/mirrorpair.h"
#include "io/io.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/paneldisplay.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QJsonArray>
#include <QPointer>

namespace {
constexpr int kMirrorWait = 20000; // ms; generous on a loaded machine
}

// Indicators on a mirror fed by a libmodbus IO unit through the back end:
// their input registers reach the mirror's data manager as Int32 samples,
// and keep doing so after the back end's whole show is applied again (what
// every login does), twice in a row.
class DashboardMirrorTest : public QObject
{
    Q_OBJECT
private:
    // Every mirrored indicator's parameter is registered and its newest
    // sample is the expected register value.
    static bool samplesAre(MirrorPair &pair, const QList<QUuid> &uuids, const QVector<qint32> &values)
    {
        const QSharedPointer<DbvDataManager> manager = pair.mirror()->dataManager();
        if (manager->parameters().size() != uuids.size())
            return false;
        for (int i = 0; i < uuids.size(); ++i) {
            const DbvSample last = manager->lastSample(uuids.at(i));
            if (!manager->parameter(uuids.at(i)) || last.value != DbvValue::fromInt32(values.at(i)))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void samplesSurviveShowReloads()
    {
        FakeIoDevice fake(QStringLiteral("127.0.68.3"));
        QVERIFY(fake.start());
        fake.setInput(1, 1, {11, 22, 0xFFDD});
        MirrorPair pair;
        pair.backEnd()->showSettings()->setLogicModule(true, false);
        pair.connectMirror();
        QVERIFY(pair.mirror()->showSettings()->logicModule());

        const QJsonArray blocks{IoTestDevice::datablock(
            {"int16", "int16", "int16"}, {{"modbus-register", 1}, {"type", "input-register"}})};
        const QJsonObject json{{"name", "Rack"},       {"uuid", Utils::uuidToText(QUuid::createUuid())},
                               {"ip", "127.0.68.3"},   {"port", fake.port()},
                               {"protocol", "modbus"}, {"datablocks", blocks}};
        IO *io = pair.backEnd()->items()->appendIo(IO::fromJson(json, false, pair.backEnd()->items()));
        QVERIFY(io);
        const QList<QUuid> cells = IoTestDevice::cells(*io);
        QCOMPARE(cells.size(), 3);
        QList<QUuid> uuids;
        for (const QUuid &cell : cells) {
            Indicator *indicator = pair.backEnd()->panelDisplay()->newIndicator(false);
            Input *input = indicator->getInput();
            input->setType(Input::TypeDigitalInput, false);
            input->setId(Logic::TargetId{io->getUuid(), -1, cell, 0}, false);
            input->setVariable(Input::State, false);
            input->setActiveWhen(Input::Greater, false);
            input->setValue(10, false);
            uuids << indicator->getUuid();
        }
        QTRY_COMPARE_WITH_TIMEOUT(pair.mirror()->panelDisplay()->toJson(),
                                  pair.backEnd()->panelDisplay()->toJson(), kMirrorWait);
        QTRY_VERIFY_WITH_TIMEOUT(samplesAre(pair, uuids, {11, 22, -35}), kMirrorWait);

        // The back end's whole show, applied twice before the event loop
        // runs: the replaced indicators go later, with the same uuids.
        QList<QPointer<Indicator>> replaced;
        for (Indicator *indicator : pair.mirror()->panelDisplay()->getIndicators())
            replaced << indicator;
        for (int i = 0; i < 2; ++i)
            pair.mirror()->processMessageFromRemote(QStringLiteral("newshow"), pair.backEnd()->newShowData(),
                                                    QString());
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(replaced.cbegin(), replaced.cend(),
                                              [](const QPointer<Indicator> &old) { return !old.isNull(); }),
                                 kMirrorWait);
        QCOMPARE(pair.mirror()->panelDisplay()->getIndicators().size(), 3);

        fake.setInput(1, 1, {44, 0x8000, 66});
        QTRY_VERIFY_WITH_TIMEOUT(samplesAre(pair, uuids, {44, -32768, 66}), kMirrorWait);
        const QSharedPointer<DbvDataManager> manager = pair.mirror()->dataManager();
        for (const QUuid &uuid : uuids) {
            QCOMPARE(manager->parameter(uuid)->label(),
                     pair.mirror()->panelDisplay()->getIndicator(uuid)->getDisplayNameText());
            // The history went on across the reloads.
            QVERIFY(manager->history(uuid).size() >= 2);
        }
    }
};

QTEST_GUILESS_MAIN(DashboardMirrorTest)
#include "tst_dashboardmirror.moc"
