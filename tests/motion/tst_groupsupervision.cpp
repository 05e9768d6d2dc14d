#include <QtTest>

#include "core/utils.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"

// The supervision of a back-end group: mean and spread, summed load, level
// and info text, and the quick stops of an active group.
//
// Fixture: the members are front-end device mirrors, so a quick stop of a
// member shows as its "device-stop" request (recorded in order) and nothing
// opens a socket; a report sets the member's values and emits the signals a
// drive's status would.
namespace {

struct Bench
{
    // Declared before the items, so that they outlive what the items'
    // destruction still reports.
    QStringList stops; // member names, in the order they were stopped
    QStringList logs;  // data of the group's log lines as relayed by the items
    Items items{false, nullptr, nullptr};

    Bench()
    {
        QObject::connect(&items, qOverload<QString, QString, QString>(&Items::log),
                         [this](const QString &, const QString &, const QString &data) { logs << data; });
    }

    Device *member(const QString &name, double position, double weight = 0, int level = Utils::StatusOK,
                   const QString &info = QStringLiteral("OK"))
    {
        Device *device = items.appendDevice(
            new Device(&items, name, true, nullptr, QStringLiteral("127.0.13.201"), 502, QString()));
        QObject::connect(device, &Device::clientRemoteCommand, [this, name](const QString &command) {
            if (command == QLatin1String("device-stop"))
                stops << name;
        });
        set(device, position, weight, level, info);
        return device;
    }

    Group *group(const QList<Device *> &members, bool clientMode = false)
    {
        Group *g = items.appendGroup(new Group(&items, "Line", clientMode, items.devices(), QString()));
        for (Device *device : members)
            g->addDevice(device, false);
        return g;
    }

    static void set(Device *device, double position, double weight, int level, const QString &info)
    {
        device->statusFromJson(QJsonObject{{"position", position},
                                           {"speed", 0.0},
                                           {"accel", 0.0},
                                           {"weight", weight},
                                           {"status", info},
                                           {"info", Utils::statusName(level)}});
    }
    static void move(Device *device, double position)
    {
        set(device, position, device->weight(), device->status(), device->info());
        emit device->positionChanged(device);
    }
    static void weigh(Device *device, double weight)
    {
        set(device, device->position(), weight, device->status(), device->info());
        emit device->loadChanged(device);
    }
};

} // namespace

class GroupSupervisionTest : public QObject
{
    Q_OBJECT

private slots:
    // Members at 1000.4 and 1100.6, tolerance 100: when the second reports,
    // high = low = 1100.6, then low = 1000: position 1051 (2101 / 2 rounded
    // up), delta 101, and both members stop in member order, once.
    void spreadOverToleranceStopsAll()
    {
        Bench bench;
        Device *a = bench.member("A", 0);
        Device *b = bench.member("B", 0);
        Group *group = bench.group({a, b});
        QSignalSpy changed(group, &Group::statusChanged);
        Bench::set(a, 1000.4, 0, 0, "OK");
        Bench::move(b, 1100.6);
        QCOMPARE(group->position(), 1051.0);
        QCOMPARE(group->delta(), 101.0);
        QCOMPARE(bench.stops, (QStringList{"A", "B"}));
        QCOMPARE(bench.logs, QStringList{"Supervision Stop: spread 101 over tolerance 100"});
        QCOMPARE(changed.count(), 1);

        // The spread grows further: every new value above the tolerance stops
        // them again; back within it, nothing stops.
        Bench::move(b, 1300);
        QCOMPARE(bench.stops.size(), 4);
        Bench::move(b, 1050);
        QCOMPARE(group->delta(), 50.0);
        QCOMPARE(bench.stops.size(), 4);
    }

    // A report that leaves the rounded mean and spread as they were emits
    // nothing; a new mean with the same spread emits once and stops nothing,
    // even with the spread above the tolerance.
    void onlyNewValuesCount()
    {
        Bench bench;
        Device *a = bench.member("A", 0);
        Device *b = bench.member("B", 500);
        Device *c = bench.member("C", 250);
        Group *group = bench.group({a, b, c});
        QCOMPARE(group->delta(), 500.0);
        bench.stops.clear();
        QSignalSpy changed(group, &Group::statusChanged);

        Bench::move(c, 250.3);
        QCOMPARE(changed.count(), 0);
        Bench::move(c, 262);
        QCOMPARE(group->position(), 254.0);
        QCOMPARE(group->delta(), 500.0);
        QCOMPARE(changed.count(), 1);
        QVERIFY(bench.stops.isEmpty());
    }

    // A member far from the others, added to an active group, stops them
    // all at once: the membership change recomputes the spread.
    void farMemberAddedStopsAll()
    {
        Bench bench;
        Device *a = bench.member("A", 100);
        Device *b = bench.member("B", 120);
        Device *far = bench.member("Far", 5000);
        Group *group = bench.group({a, b});
        QVERIFY(bench.stops.isEmpty());
        group->addDevice(far, false);
        QCOMPARE(bench.stops, (QStringList{"A", "B", "Far"}));
        QCOMPARE(bench.logs.size(), 1);
    }

    // Taking a single member out recomputes and may stop the others, but a
    // group that is removed lets go of its members without stopping any.
    void removedGroupStopsNothing()
    {
        Bench bench;
        Device *a = bench.member("A", 0);
        Device *b = bench.member("B", 50);
        Device *c = bench.member("C", 500);
        Group *group = bench.group({a, b, c});
        Group *other = bench.group({a, b, c});
        bench.stops.clear();
        other->removeDevice(a, false); // the spread becomes 450
        QCOMPARE(bench.stops, (QStringList{"B", "C"}));
        bench.stops.clear();
        bench.items.removeGroup(group, false);
        QVERIFY(group->devices().isEmpty());
        QVERIFY(bench.stops.isEmpty());
        Bench::move(a, 3000);
        QVERIFY(bench.stops.isEmpty());
    }

    void loadWindow_data()
    {
        QTest::addColumn<QVector<double>>("weights");
        QTest::addColumn<double>("overload");
        QTest::addColumn<double>("underload");
        QTest::addColumn<int>("load");
        QTest::addColumn<QStringList>("logs");
        const QStringList none;
        QTest::newRow("0.6 + 0.6 is 1") << QVector<double>{0.6, 0.6} << 9999.0 << 0.0 << 1 << none;
        QTest::newRow("1.5 + 1.5 is 3") << QVector<double>{1.5, 1.5} << 9999.0 << 0.0 << 3 << none;
        QTest::newRow("-0.25 - 0.25 rounds away from zero")
            << QVector<double>{-0.25, -0.25} << 9999.0 << -1.0 << -1 << none;
        QTest::newRow("at the overload") << QVector<double>{4999.5, 4999.0} << 9999.0 << 0.0 << 9999 << none;
        QTest::newRow("over the default overload")
            << QVector<double>{5000.0, 5000.0} << 9999.0 << 0.0 << 10000
            << QStringList{"Supervision Stop: load 10000 over overload 9999"};
        QTest::newRow("under the default underload")
            << QVector<double>{0.4, -1.0} << 9999.0 << 0.0 << -1
            << QStringList{"Supervision Stop: load -1 under underload 0"};
        QTest::newRow("overload below underload: two rounds")
            << QVector<double>{7.0, 8.0} << 10.0 << 20.0 << 15
            << QStringList{"Supervision Stop: load 15 over overload 10",
                           "Supervision Stop: load 15 under underload 20"};
    }

    // The members' weights are summed as doubles and rounded once (halves
    // away from zero); a new load outside the window stops every member, once
    // per limit that it passes, and logs each round.
    void loadWindow()
    {
        QFETCH(QVector<double>, weights);
        QFETCH(double, overload);
        QFETCH(double, underload);
        QFETCH(int, load);
        QFETCH(QStringList, logs);

        Bench bench;
        Device *a = bench.member("A", 0);
        Device *b = bench.member("B", 0);
        Group *group = bench.group({a, b});
        group->setOverload(overload, false);
        group->setUnderload(underload, false);
        Bench::weigh(a, weights.at(0));
        bench.stops.clear();
        bench.logs.clear();
        Bench::weigh(b, weights.at(1));
        QCOMPARE(group->load(), double(load));
        QCOMPARE(bench.logs, logs);
        QStringList stops;
        for (int i = 0; i < logs.size(); ++i)
            stops << "A"
                  << "B";
        QCOMPARE(bench.stops, stops);
    }

    void levelAndText_data()
    {
        QTest::addColumn<QVector<int>>("levels");
        QTest::addColumn<QStringList>("infos");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("info");
        QTest::newRow("pieces once, in the order met")
            << QVector<int>{Utils::StatusActive, Utils::StatusActive}
            << QStringList{"BRAKING | MOVING UP", "MOVING UP"} << int(Utils::StatusActive)
            << "BRAKING | MOVING UP";
        QTest::newRow("offline before error")
            << QVector<int>{Utils::StatusError, Utils::StatusOffline} << QStringList{"LIMIT", "Offline"}
            << int(Utils::StatusOffline) << "LIMIT | Offline";
        QTest::newRow("warning before active") << QVector<int>{Utils::StatusActive, Utils::StatusWarning}
                                               << QStringList{"", " | A"} << int(Utils::StatusWarning) << "A";
        QTest::newRow("info counts for nothing") << QVector<int>{Utils::StatusInfo, Utils::StatusOK}
                                                 << QStringList{"", ""} << int(Utils::StatusOK) << "OK";
    }

    void levelAndText()
    {
        QFETCH(QVector<int>, levels);
        QFETCH(QStringList, infos);
        QFETCH(int, level);
        QFETCH(QString, info);

        Bench bench;
        Device *a = bench.member("A", 0, 0, levels.at(0), infos.at(0));
        Device *b = bench.member("B", 0, 0, levels.at(1), infos.at(1));
        Group *group = bench.group({a, b});
        QCOMPARE(group->statusLevel(), level);
        QCOMPARE(group->info(), info);
        QVERIFY(bench.stops.isEmpty());
    }

    // An inactive group and a mirror never stop; the mirror does not even
    // compute. Removing the last member keeps the last status.
    void whoStops()
    {
        Bench bench;
        Device *a = bench.member("A", 0);
        Device *b = bench.member("B", 0, 0, Utils::StatusWarning, "W");
        Group *inactive = bench.group({a, b});
        inactive->setActive(false, false);
        Group *mirror = bench.group({a, b}, true);
        mirror->setActive(true, false);
        Bench::move(b, 900);
        Bench::weigh(a, 20000);
        QCOMPARE(inactive->delta(), 900.0);
        QCOMPARE(inactive->load(), 20000.0);
        QCOMPARE(inactive->statusLevel(), int(Utils::StatusWarning));
        QCOMPARE(mirror->delta(), 0.0);
        QCOMPARE(mirror->load(), 0.0);
        QCOMPARE(mirror->statusLevel(), int(Utils::StatusOK));
        QVERIFY(bench.stops.isEmpty());

        inactive->removeDevice(a, false); // recomputed from B alone
        QCOMPARE(inactive->position(), 900.0);
        QCOMPARE(inactive->load(), 0.0);
        QSignalSpy changed(inactive, &Group::statusChanged);
        inactive->removeDevice(b, false);
        Bench::move(b, 1000); // no longer followed
        QCOMPARE(changed.count(), 0);
        QCOMPARE(inactive->position(), 900.0);
        QCOMPARE(inactive->delta(), 0.0);
        QCOMPARE(inactive->statusLevel(), int(Utils::StatusWarning));
        QCOMPARE(inactive->info(), QStringLiteral("W"));
        QVERIFY(bench.stops.isEmpty());
    }
};

QTEST_GUILESS_MAIN(GroupSupervisionTest)
#include "tst_groupsupervision.moc"
