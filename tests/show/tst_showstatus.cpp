/*
 * Checks how a ShowData reports its state as JSON and how another one takes that report over. The
 * back end, built with 0 and rebuilt with two devices before each test, collects changes until
 * statusToJson(false) hands them out once and forgets them; statusToJson(true) gives the full
 * state and leaves the pending changes alone. A mirror, built with 1, reads a status through
 * statusFromJson, and needs applyNewShow first wherever the status is to reach devices.
 */
#include <QtTest>

#include "core/utils.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "show/showdata.h"

namespace {

// Written with the same Utils::uuidToText as the status texts they are compared with, so a test
// can use them directly as keys.
const QString kDeviceA = Utils::uuidToText(QUuid("{0b9e7d1c-5a43-4f2e-8c61-3d2f1e0a9b01}"));
const QString kDeviceB = Utils::uuidToText(QUuid("{0b9e7d1c-5a43-4f2e-8c61-3d2f1e0a9b02}"));

QJsonObject twoDeviceShow()
{
    return QJsonObject{
        {"show", QJsonObject{{"items", QJsonObject{{"devices", QJsonArray{QJsonObject{{"name", "Hoist A"},
                                                                                      {"uuid", kDeviceA},
                                                                                      {"ip", "127.0.0.2"},
                                                                                      {"port", 502}},
                                                                          QJsonObject{{"name", "Hoist B"},
                                                                                      {"uuid", kDeviceB},
                                                                                      {"ip", "127.0.0.3"},
                                                                                      {"port", 502}}}}}}}},
    };
}

// The status objects of the devices in a show status, by uuid text.
QHash<QString, QJsonObject> deviceStatus(const QJsonObject &status)
{
    // A status without "items" or "devices" yields an empty array at the end of the chain and so
    // an empty hash, which lets the tests check for absent devices by key.
    QHash<QString, QJsonObject> byUuid;
    const QJsonArray devices = status.value("items").toObject().value("devices").toArray();
    for (const QJsonValue &device : devices)
        byUuid.insert(device.toObject().value("uuid").toString(), device.toObject());
    return byUuid;
}

} // namespace

class ShowStatusTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Back-end devices get neither drive link nor simulator: no sockets.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }

    void init()
    {
        // A fresh ShowData for each test, so a change left pending by one test cannot turn up in
        // the next one's delta.
        m_backEnd.reset(new ShowData(0, QUuid::createUuid()));
        m_backEnd->applyNewShow(twoDeviceShow());
        // A failed check in init() makes QTest skip the test function, so the tests may index
        // devices 0 and 1 without checking again.
        QCOMPARE(m_backEnd->items()->devices()->size(), 2);
        // Whatever the load itself raised goes out with the first delta.
        m_backEnd->statusToJson(false);
    }
    void cleanup() { m_backEnd.reset(); }

    void unchangedShowGivesEmptyObject()
    {
        QCOMPARE(m_backEnd->statusToJson(false), QJsonObject());

        ShowData empty(0, QUuid::createUuid());
        // Takes out whatever construction itself raised; only the second delta has to be empty.
        empty.statusToJson(false);
        QCOMPARE(empty.statusToJson(false), QJsonObject());
    }

    void changedOnlyDelta()
    {
        // A random uuid is sure to differ from the device's unset driver uuid, so the setter makes
        // a real change.
        const QUuid driver = QUuid::createUuid();
        m_backEnd->items()->devices()->at(1)->setDriverUuid(driver);

        const QJsonObject first = m_backEnd->statusToJson(false);
        // A delta names only the parts that changed, so there is no "engine" key here although a
        // full status has one.
        QCOMPARE(first.keys(), QStringList({"items"}));
        const QHash<QString, QJsonObject> devices = deviceStatus(first);
        QCOMPARE(devices.keys(), QStringList({kDeviceB}));
        QCOMPARE(devices.value(kDeviceB).value("driver-uuid").toString(), Utils::uuidToText(driver));

        // The previous call used the change up, so the same question now gets an empty object.
        QCOMPARE(m_backEnd->statusToJson(false), QJsonObject());
    }

    // A full status for a new front end leaves the pending change to the
    // next delta, which the other front ends still need.
    void fullStatusKeepsPendingChanges()
    {
        const QUuid driver = QUuid::createUuid();
        m_backEnd->items()->devices()->at(0)->setDriverUuid(driver);

        const QJsonObject full = m_backEnd->statusToJson(true);
        QCOMPARE(deviceStatus(full).size(), 2);
        QCOMPARE(deviceStatus(full).value(kDeviceA).value("driver-uuid").toString(),
                 Utils::uuidToText(driver));
        // Asking twice gives the same answer, so a full status consumes nothing.
        QCOMPARE(m_backEnd->statusToJson(true), full);

        const QJsonObject delta = m_backEnd->statusToJson(false);
        QCOMPARE(deviceStatus(delta).keys(), QStringList({kDeviceA}));
        QCOMPARE(deviceStatus(delta).value(kDeviceA).value("driver-uuid").toString(),
                 Utils::uuidToText(driver));
        QCOMPARE(m_backEnd->statusToJson(false), QJsonObject());
    }

    // The engine's load travels under "engine" in a full status and is taken
    // over by a mirror.
    void engineLoadTravels()
    {
        const QJsonObject full = m_backEnd->statusToJson(true);
        // Only the type is checked, as the measured load differs from run to run.
        QVERIFY(full.value("engine").toObject().value("busy-avg").isDouble());

        // This mirror gets no show: the engine part applies without devices.
        ShowData mirror(1, QUuid::createUuid());
        mirror.statusFromJson(QJsonObject{{"engine", QJsonObject{{"busy-avg", 0.25}}}});
        QCOMPARE(mirror.engine()->busyAvg(), 0.25);
    }

    void mirrorAppliesStatus()
    {
        ShowData mirror(1, QUuid::createUuid());
        mirror.applyNewShow(m_backEnd->newShowData());
        QCOMPARE(mirror.items()->devices()->size(), 2);

        const QUuid driver = QUuid::createUuid();
        m_backEnd->items()->devices()->at(1)->setDriverUuid(driver);
        mirror.statusFromJson(m_backEnd->statusToJson(true));
        // Device 1 takes the driver while device 0, also in the full status, keeps its null uuid,
        // so entries are matched to the right device.
        QCOMPARE(mirror.items()->devices()->at(1)->driverUuid(), driver);
        QCOMPARE(mirror.items()->devices()->at(0)->driverUuid(), QUuid());
    }

    // Only an object under a key reaches the part.
    void mirrorIgnoresOtherValues_data()
    {
        QTest::addColumn<QJsonObject>("status");
        // Under a plain "items" key this object would give Hoist A a driver, so a row that let it
        // through would fail on device 0.
        const QJsonObject devices{
            {"devices", QJsonArray{QJsonObject{{"uuid", kDeviceA},
                                               {"driver-uuid", Utils::uuidToText(QUuid::createUuid())}}}}};

        QTest::newRow("empty") << QJsonObject();
        QTest::newRow("items as array") << QJsonObject{{"items", QJsonArray{devices}}};
        QTest::newRow("items as number") << QJsonObject{{"items", 3}};
        QTest::newRow("file key") << QJsonObject{{"show_settings", devices}, {"panel_display", devices}};
        // The content is right but sits one level too deep: the keys must be at the top of the
        // status.
        QTest::newRow("data envelope") << QJsonObject{{"data", QJsonObject{{"items", devices}}}};
    }
    void mirrorIgnoresOtherValues()
    {
        QFETCH(QJsonObject, status);
        ShowData mirror(1, QUuid::createUuid());
        mirror.applyNewShow(m_backEnd->newShowData());
        // Comparing the whole show document also catches changes outside the one device looked at.
        const QJsonObject before = mirror.toJson();

        mirror.statusFromJson(status);
        QCOMPARE(mirror.items()->devices()->at(0)->driverUuid(), QUuid());
        QCOMPARE(mirror.toJson(), before);
    }

private:
    QScopedPointer<ShowData> m_backEnd;
};

QTEST_GUILESS_MAIN(ShowStatusTest)
#include "tst_showstatus.moc"
