/*
 * Checks that DKWagon::setupLogMetaData() fills the catalogue of the process-wide LogManager with
 * a fixed table, in a fixed order and one time only. The table is written out by hand in
 * wagonMetaExpected(). The first test compares it with the catalogue at each metaInfoChanged
 * signal and once more at the end. The second test needs the first to have run before it, as Qt
 * Test does by calling the slots in the order of their declaration: run alone, it would itself
 * make the registering call and fail.
 */
#include <QtTest>

#include "wagon/dkwagon.h"
#include "wagon/logging/logmanager.h"

using KX::DKWagon;
using KX::LogManager;
using KX::MetaInfo;

namespace {

using Params = QList<MetaInfo::ParamInfo>;

// These three are joined into lists below in the order wagon, unit, axis, matching "%1", "%2" and
// "%3" in the paths.
const MetaInfo::ParamInfo wagonMetaId{0, "Wagon ID", "The ID of the wagon", "wagonID"};
const MetaInfo::ParamInfo wagonMetaUnit{1, "Drive unit index", "", ""};
const MetaInfo::ParamInfo wagonMetaAxis{2, "Axis name", "", ""};

MetaInfo wagonMeta(const QString &path, const QString &name, const QString &description, const Params &params)
{
    MetaInfo info;
    info.path = path;
    info.name = name;
    info.description = description;
    info.params = params;
    return info;
}

// The wagon's registrations in their order: 13 nodes and 45 names.
QList<MetaInfo> wagonMetaExpected()
{
    QList<MetaInfo> out;
    // Nodes carry no parameters, even where the path holds placeholders, and their paths are
    // written in full with the closing "/".
    auto node = [&out](const QString &path, const QString &name, const QString &description = QString()) {
        out << wagonMeta(path, name, description, {});
    };
    // Names are given without "Wagon/%1/", which is put in front here. The wagon id is the default
    // parameter list, so only drive unit and axis names have to pass their own.
    auto name = [&out](const QString &quantity, const QString &name, const QString &description = QString(),
                       const Params &params = {wagonMetaId}) {
        out << wagonMeta("Wagon/%1/" + quantity, name, description, params);
    };
    // For the groups with coordinates, called right after the node of the group so that the node
    // comes first.
    auto xyPhi = [&name](const QString &group) {
        name(group + "/x", "X");
        name(group + "/y", "Y");
        name(group + "/phi", "Phi");
    };
    const Params unit{wagonMetaId, wagonMetaUnit};
    const Params axis{wagonMetaId, wagonMetaUnit, wagonMetaAxis};
    const QString laser = "navigation_status/laser_status/";

    // The order of these calls is part of the expectation: the test takes the position in the list
    // as the number of the announcement. A new registration has to be entered at its exact place,
    // and the total of 58 adjusted.
    node("Wagon/", "Wagon", "A Dornbeck wagon");
    name("status", "Status", "The status flags of the wagon");
    name("estop_status", "E-stop status", "The e-stop status flags of the wagon");
    node("Wagon/%1/actual_position/", "Actual position", "The actual position of the wagon");
    xyPhi("actual_position");
    node("Wagon/%1/actual_velocity/", "Actual velocity", "The actual velocity of the wagon");
    xyPhi("actual_velocity");
    node("Wagon/%1/drive_unit_status/", "Drive unit status", "Current status of a drive unit");
    name("drive_unit_status/%2/angle", "Drive unit angle", QString(), unit);
    name("drive_unit_status/%2/disabled", "Drive unit disabled?", QString(), unit);
    node("Wagon/%1/drive_unit_status/%2/axis_status/", "Axis status", "Current status of an axis");
    name("drive_unit_status/%2/axis_status/%3/state", "Axis state", QString(), axis);
    name("drive_unit_status/%2/axis_status/%3/voltage", "Axis voltage", QString(), axis);
    name("drive_unit_status/%2/axis_status/%3/current", "Axis current", QString(), axis);
    name("drive_unit_status/%2/axis_status/%3/emergency_code", "Axis emergency code", QString(), axis);
    node("Wagon/%1/wagon_offset/", "Wagon offset", "The pivot offset of the wagon");
    xyPhi("wagon_offset");
    node("Wagon/%1/comm_status/", "Communication status");
    name("comm_status/level", "Level");
    name("comm_status/packet_loss", "Packet loss");
    node("Wagon/%1/que_status/", "Current que status");
    name("que_status/nr_of_segments", "Number of segments", "Number of segments in current que");
    name("que_status/current_segment_id", "Current segment ID");
    name("que_status/progress", "Progress");
    node("Wagon/%1/que_status/reverse_position/", "Reverse position");
    xyPhi("que_status/reverse_position");
    node("Wagon/%1/que_status/forward_position/", "Forward position");
    xyPhi("que_status/forward_position");
    // Has no names directly below it, just the nodes for line and laser status with theirs.
    node("Wagon/%1/navigation_status/", "Navigation status");
    node("Wagon/%1/navigation_status/line_status/", "Navigation line status");
    name("navigation_status/line_status/x_status", "X status");
    name("navigation_status/line_status/y_status", "Y status");
    name("navigation_status/line_status/phi_status", "Phi status");
    node("Wagon/%1/navigation_status/laser_status/", "Navigation laser status");
    name(laser + "d_x", "Delta X");
    name(laser + "d_y", "Delta Y");
    name(laser + "d_phi", "Delta Phi");
    name(laser + "performance_status", "Performance status");
    name(laser + "innovation_score", "Innovation score");
    name(laser + "constellation_score", "Constellation score");
    name(laser + "association_score", "Association score");
    name(laser + "heading_offset_1", "Heading offset 1");
    name(laser + "heading_offset_2", "Heading offset 2");
    name(laser + "reflections_per_rev", "Reflections per revolution");
    name(laser + "associations_per_rev", "Associations per revolution");
    name("battery_voltage", "Battery voltage");
    name("pressure", "Pressure");
    name("following_error", "Following error");
    return out;
}

} // namespace

// The wagon's once-per-process registration of its meta information, in a
// process of its own: the registration flag is process-wide and never
// reset.
class WagonLogMetaTest : public QObject
{
    Q_OBJECT

private slots:
    // The first call registers the table in its order, each entry whole,
    // and announces each; the tree holds the nodes' empty components.
    void firstCallRegistersInOrder()
    {
        LogManager &store = LogManager::getInstance();
        const QList<MetaInfo> expected = wagonMetaExpected();
        // 13 nodes and 45 names make 58. This checks the hand-written table itself before anything
        // is measured against it.
        QCOMPARE(expected.size(), 58);
        // At the k-th announcement the k-th entry is there and the next not.
        int announced = 0;
        // Mismatches are collected, because a failing QCOMPARE inside the lambda would return from
        // the lambda alone and the test would go on.
        QStringList outOfOrder;
        connect(&store, &LogManager::metaInfoChanged, this, [&] {
            // value() gives an empty MetaInfo past the end of the list, so a surplus announcement
            // is still counted and then fails the comparison with 58.
            const MetaInfo &now = expected.value(announced);
            if (store.metaInfo(now.path) != now)
                outOfOrder << QStringLiteral("%1: %2").arg(announced).arg(now.path);
            // An empty path means not registered. At announcement 0 "Wagon/" must be there and
            // "Wagon/%1/status" must not, which rules out filling the catalogue first and
            // announcing afterwards. The bound spares the last entry, which has no successor.
            if (announced + 1 < expected.size() &&
                !store.metaInfo(expected[announced + 1].path).path.isEmpty())
                outOfOrder << QStringLiteral("%1: %2 early").arg(announced).arg(expected[announced + 1].path);
            ++announced;
        });
        DKWagon::setupLogMetaData();
        QCOMPARE(announced, 58);
        QCOMPARE(outOfOrder, QStringList());
        // Looks again after the last call, since a later registration could have changed an entry
        // that was right when announced.
        for (const MetaInfo &info : expected)
            QCOMPARE(store.metaInfo(info.path), info);
        // The empty key comes from the node "Wagon/", and "%1" is the branch that holds all the
        // other entries.
        QCOMPARE(store.metaInfoPathItem(QStringLiteral("Wagon")).children.keys(),
                 (QStringList{QString(), QStringLiteral("%1")}));
        QCOMPARE(
            store.metaInfoPathItem(QStringLiteral("Wagon/%1/drive_unit_status/%2/axis_status/%3")).parentPath,
            QStringLiteral("Wagon/%1/drive_unit_status/%2/axis_status"));
        QCOMPARE(store.metaInfoPathItem(QStringLiteral("Wagon/%1/drive_unit_status/%2/axis_status"))
                     .children.keys(),
                 (QStringList{QString(), QStringLiteral("%3")}));
        // The lambda refers to local variables of this function, and the next test makes the store
        // send the same signal.
        disconnect(&store, &LogManager::metaInfoChanged, this, nullptr);
    }

    // Later calls register nothing and announce nothing, also once the
    // catalogue was cleared.
    void laterCallsDoNothing()
    {
        LogManager &store = LogManager::getInstance();
        QSignalSpy changed(&store, &LogManager::metaInfoChanged);
        DKWagon::setupLogMetaData();
        QCOMPARE(changed.count(), 0);
        // Clearing announces itself once, which accounts for the count of 1. The call after it
        // must not raise that to 2, so an empty catalogue is no reason to register again.
        store.clearMetaInfo();
        QCOMPARE(changed.count(), 1);
        DKWagon::setupLogMetaData();
        QCOMPARE(changed.count(), 1);
        // Looks into the catalogue as well, because entries could have come back without a signal.
        QVERIFY(store.metaInfo(QStringLiteral("Wagon/%1/status")).path.isEmpty());
    }
};

QTEST_GUILESS_MAIN(WagonLogMetaTest)
#include "tst_wagonlogmeta.moc"
