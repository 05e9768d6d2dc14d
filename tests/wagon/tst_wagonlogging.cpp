// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "wagon/dkwagon.h"
#include "wagon/logging/logmanager.h"
#include "wagon/statuspeer.h"

#include <algorithm>

using KX::DKWagon;
using KX::LogManager;
using KX::MetaInfo;

namespace {

// A recorded sample as "state <name> <value>" or "value <name> <value>".
QString wagonLogLine(bool isState, const QString &name, double v)
{
    // 17 significant digits tell any two doubles apart, so lines are equal only when the numbers
    // are, and 'g' drops trailing zeros: 48.0 gives "48". The three-argument arg() fills all
    // places in one pass, so a "%2" inside a name is left as it is.
    return QStringLiteral("%1 %2 %3")
        .arg(isState ? QStringLiteral("state") : QStringLiteral("value"), name, QString::number(v, 'g', 17));
}

// The expected records of one confirmation, in recording order, for the
// wagon whose log names begin with `prefix`.
class Expected
{
public:
    // The prefix has to end in "/", because quantities are appended to it as they are: "Wagon/7/"
    // + "status" gives "Wagon/7/status".
    explicit Expected(const QString &prefix) : m_prefix(prefix) {}
    // States are ints in the store but come in here as doubles. A double holds each 32-bit int
    // exactly, so the text matches what the stateLogged handler writes, for example 0x8110 as
    // "33040".
    Expected &s(const QString &quantity, double v)
    {
        m_lines << wagonLogLine(true, m_prefix + quantity, v);
        return *this;
    }
    // Returning *this lets a table row chain its records, and the order of the chain is the order
    // the test demands.
    Expected &v(const QString &quantity, double value)
    {
        m_lines << wagonLogLine(false, m_prefix + quantity, value);
        return *this;
    }
    // Built on v(), so the three coordinates are expected as values and in the order x, y, phi.
    Expected &xyPhi(const QString &group, double x, double y, double phi)
    {
        return v(group + "/x", x).v(group + "/y", y).v(group + "/phi", phi);
    }
    // The three quantities recorded for every confirmation, last.
    Expected &always(double battery, double pressure, double followingError)
    {
        return v("battery_voltage", battery).v("pressure", pressure).v("following_error", followingError);
    }
    // Returned by value: a table row builds a temporary Expected, and the list has to outlive it.
    QStringList lines() const { return m_lines; }

private:
    QString m_prefix;
    // Finished lines, already carrying the prefix, in the form the signal handlers of the test
    // write, so that the two lists can be compared directly.
    QStringList m_lines;
};

// Axes come in the iteration order of the reply's map, which the protocol
// leaves open: each run of axis records is ordered by axis name, keeping
// the order within one axis.
QStringList axesByName(QStringList lines)
{
    // From "state Wagon/7/drive_unit_status/0/axis_status/A1/state 1" this cuts
    // "/axis_status/A1/state 1". Its sections between slashes are "", "axis_status" and "A1",
    // hence section 2. A null string marks a line that belongs to no axis.
    auto axisKey = [](const QString &line) {
        const int at = line.indexOf(QLatin1String("/axis_status/"));
        return at < 0 ? QString() : line.mid(at).section(QLatin1Char('/'), 2, 2);
    };
    // Runs are sorted one at a time, and the other lines keep their places. The angle and disabled
    // records of the next drive unit end a run, so axes of two units are never mixed.
    int i = 0;
    while (i < lines.size()) {
        if (axisKey(lines[i]).isNull()) {
            ++i;
            continue;
        }
        // Ends one past the last axis line of the run, as the iterator range of the sort needs it.
        int end = i;
        while (end < lines.size() && !axisKey(lines[end]).isNull())
            ++end;
        // Only the axis names are compared, so stability is what keeps state, voltage, current and
        // emergency code in recorded order. Lines for B, B, A1, A1 become A1, A1, B, B with each
        // pair unchanged, and a wrong order within an axis still shows up in the comparison.
        std::stable_sort(lines.begin() + i, lines.begin() + end,
                         [&](const QString &a, const QString &b) { return axisKey(a) < axisKey(b); });
        // The line at i had an axis key, so end is at least i + 1 and the loop moves on.
        i = end;
    }
    return lines;
}

} // namespace

// A wagon's records of its status confirmations in the process-wide log
// store, for confirmations that python3-protobuf builds; its log names and
// its meta-information helpers. (The once-per-process registration of the
// wagon's meta information has a test executable of its own.)
class WagonLoggingTest : public QObject
{
    Q_OBJECT

    QStringList m_recorded;

private slots:
    // Qt Test calls this once, before the first test function. The connections last for the whole
    // run, so the tests only have to empty the list.
    void initTestCase()
    {
        LogManager &store = LogManager::getInstance();
        // The qlonglong argument is left out of the line, so the expected text does not depend on
        // it.
        connect(&store, &LogManager::stateLogged, this, [this](const QString &name, qlonglong, int state) {
            m_recorded << wagonLogLine(true, name, state);
        });
        // Both signals append to the same list, which keeps the order between states and values.
        // Two separate lists would lose it.
        connect(&store, &LogManager::valueLogged, this, [this](const QString &name, qlonglong, double value) {
            m_recorded << wagonLogLine(false, name, value);
        });
    }

    // Qt Test calls this before each test function and before each data row. Many rows log the
    // same names for wagon 7, and since the store records only changes, a sample left from the row
    // before would swallow an equal one.
    void init()
    {
        LogManager::getInstance().clear();
        LogManager::getInstance().clearMetaInfo();
        // Emptied last, so that nothing logged while the store is being cleared could stay in the
        // list.
        m_recorded.clear();
    }

    void logNames_data()
    {
        // Qt Test checks the type of each streamed cell against its column, hence the u suffix on
        // the ids in the rows.
        QTest::addColumn<quint32>("wagonId");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");

        // Zero is an ordinary id and appears in the name like any other.
        QTest::newRow("wagon 0") << 0u << "status"
                                 << "Wagon/0/status"
                                 << "Wagon/%1/status";
        QTest::newRow("wagon 12, two components") << 12u << "actual_position/x"
                                                  << "Wagon/12/actual_position/x"
                                                  << "Wagon/%1/actual_position/x";
        // 4294967295 is 2^32 - 1, the top of quint32. Formatting it through a signed int would
        // give -1.
        QTest::newRow("the largest id") << 4294967295u << "pressure"
                                        << "Wagon/4294967295/pressure"
                                        << "Wagon/%1/pressure";
        // The "%2" belongs to the quantity and must come through untouched. Only the wagon's own
        // place is filled in the name, and the pattern keeps "%1" next to "%2".
        QTest::newRow("a quantity with placeholders") << 3u << "drive_unit_status/%2/angle"
                                                      << "Wagon/3/drive_unit_status/%2/angle"
                                                      << "Wagon/%1/drive_unit_status/%2/angle";
        // The separator stays even with nothing after it.
        QTest::newRow("the empty quantity") << 5u << ""
                                            << "Wagon/5/"
                                            << "Wagon/%1/";
    }

    // logName() needs a wagon for its id, while logWildcardName() is static and leaves "%1" where
    // the id would stand. Meta information is registered under the second form, samples are logged
    // under the first.
    void logNames()
    {
        QFETCH(quint32, wagonId);
        QFETCH(QString, quantity);
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        const DKWagon wagon(wagonId);
        QCOMPARE(wagon.wagonId(), wagonId);
        QCOMPARE(wagon.logName(quantity), name);
        QCOMPARE(DKWagon::logWildcardName(quantity), pattern);
    }

    // States and values go to the process-wide store under the wagon's log
    // names, only when they change; two wagons keep apart.
    void logStateAndValue()
    {
        // Two wagons with the same quantity check that a change is judged per full log name and
        // not per quantity.
        DKWagon wagon(4);
        DKWagon other(5);
        wagon.logState(QStringLiteral("status"), 3);
        wagon.logState(QStringLiteral("status"), 3);
        // The same state as wagon 4 has, yet it is recorded, since "Wagon/5/status" has no sample
        // so far.
        other.logState(QStringLiteral("status"), 3);
        wagon.logValue(QStringLiteral("pressure"), 1.5);
        wagon.logValue(QStringLiteral("pressure"), 1.5);
        wagon.logValue(QStringLiteral("pressure"), -0.5);
        // Six calls leave four records: the second status 3 and the second pressure 1.5 of wagon 4
        // change nothing.
        QCOMPARE(m_recorded, (QStringList{"state Wagon/4/status 3", "state Wagon/5/status 3",
                                          "value Wagon/4/pressure 1.5", "value Wagon/4/pressure -0.5"}));
        // The signals alone would not show a repeat that was stored silently, so the number of
        // held samples is checked too.
        QCOMPARE(LogManager::getInstance().states(QStringLiteral("Wagon/4/status")).size(), 1);
        QCOMPARE(LogManager::getInstance().values(QStringLiteral("Wagon/4/pressure")).size(), 2);
    }

    void logStatus_data()
    {
        QTest::addColumn<quint32>("wagonId");
        // The name under which StatusPeer::confirmation() finds the message to build, not the
        // message itself.
        QTest::addColumn<QString>("sample");
        // Axis records have to be listed here by axis name within each unit, because only the
        // recorded side goes through axesByName().
        QTest::addColumn<QStringList>("expected");

        // 65559 is 0x10017, that is bits 0, 1, 2, 4 and 16, and it is expected as one number, not
        // split into flags. The e-stop record is there although the sample sets none.
        QTest::newRow("only status: the raw mask, zero e-stop and the three always")
            << 7u << "only-status"
            << Expected("Wagon/7/").s("status", 65559).s("estop_status", 0).always(0, 0, 0).lines();
        // These five records are the minimum: a reply with nothing set still yields them, all
        // zero.
        QTest::newRow("the default reply")
            << 0u << "empty"
            << Expected("Wagon/0/").s("status", 0).s("estop_status", 0).always(0, 0, 0).lines();
        // A group that is present is recorded whole, with 0 for the missing y and phi. A group
        // that is absent, here the velocity, gives no record at all.
        QTest::newRow("a position with only x, absent velocity") << 7u << "only-x"
                                                                 << Expected("Wagon/7/")
                                                                        .s("status", 0)
                                                                        .s("estop_status", 0)
                                                                        .xyPhi("actual_position", 2.5, 0, 0)
                                                                        .always(0, 0, 0)
                                                                        .lines();
        // Presence of the group decides, not its content: position and velocity are all zero and
        // still give three records each.
        QTest::newRow("present coordinates without or with zero wrappers")
            << 7u << "zero-wrappers"
            << Expected("Wagon/7/")
                   .s("status", 0)
                   .s("estop_status", 0)
                   .xyPhi("actual_position", 0, 0, 0)
                   .xyPhi("actual_velocity", 0, 0, 0)
                   .xyPhi("wagon_offset", 0, 0, -0.5)
                   .always(0, 0, 0)
                   .lines();
        const QString u0 = "drive_unit_status/0/";
        QTest::newRow("axes with and without emergency codes, a unit without axes")
            << 7u << "drive-units"
            << Expected("Wagon/7/")
                   .s("status", 0)
                   .s("estop_status", 0)
                   .v(u0 + "angle", 0.25)
                   .s(u0 + "disabled", 0)
                   .s(u0 + "axis_status/A1/state", 1)
                   .v(u0 + "axis_status/A1/voltage", 48)
                   .v(u0 + "axis_status/A1/current", 1.5)
                   .s(u0 + "axis_status/A2/state", 7)
                   .v(u0 + "axis_status/A2/voltage", 0)
                   .v(u0 + "axis_status/A2/current", 0)
                   .s(u0 + "axis_status/A2/emergency_code", 0)
                   .s(u0 + "axis_status/B/state", -3)
                   .v(u0 + "axis_status/B/voltage", 0)
                   .v(u0 + "axis_status/B/current", 0)
                   .s(u0 + "axis_status/B/emergency_code", 0x8110)
                   .v("drive_unit_status/1/angle", 0)
                   .s("drive_unit_status/1/disabled", 1)
                   .v("drive_unit_status/2/angle", -1.5)
                   .s("drive_unit_status/2/disabled", 0)
                   .s("drive_unit_status/2/axis_status/\u00fcber/state", 0)
                   .v("drive_unit_status/2/axis_status/\u00fcber/voltage", 0)
                   .v("drive_unit_status/2/axis_status/\u00fcber/current", 0)
                   .s("drive_unit_status/2/axis_status/\u00fcber/emergency_code", -1)
                   .always(0, 0, 0)
                   .lines();
        // One set of records for A, with the later entry's state 2 and voltage 20. Records for
        // both entries would show up as extra lines.
        QTest::newRow("a repeated axis key: the later entry") << 7u << "repeated-axis-key"
                                                              << Expected("Wagon/7/")
                                                                     .s("status", 0)
                                                                     .s("estop_status", 0)
                                                                     .v(u0 + "angle", 0)
                                                                     .s(u0 + "disabled", 0)
                                                                     .s(u0 + "axis_status/A/state", 2)
                                                                     .v(u0 + "axis_status/A/voltage", 20)
                                                                     .v(u0 + "axis_status/A/current", 0)
                                                                     .always(0, 0, 0)
                                                                     .lines();
        // Unlike the wagon's own position, the two queue positions are recorded as zeros when they
        // are absent. The queue's whole numbers are expected as values, not as states.
        QTest::newRow("a queue status without positions")
            << 7u << "queue-without-positions"
            << Expected("Wagon/7/")
                   .s("status", 0)
                   .s("estop_status", 0)
                   .v("que_status/nr_of_segments", 5)
                   .v("que_status/current_segment_id", 2)
                   .v("que_status/progress", 77)
                   .xyPhi("que_status/reverse_position", 0, 0, 0)
                   .xyPhi("que_status/forward_position", 0, 0, 0)
                   .always(0, 0, 0)
                   .lines();
        // The navigation status has no record of its own, so without its two parts the outcome
        // equals that of the default reply.
        QTest::newRow("a navigation status without line and laser status")
            << 7u << "navigation-empty"
            << Expected("Wagon/7/").s("status", 0).s("estop_status", 0).always(0, 0, 0).lines();
        const QString laser = "navigation_status/laser_status/";
        // Each part is recorded whole once it is present: three zero states for the line status,
        // eleven records for the laser status, of which only the innovation score is not zero.
        // Offsets and deltas are values, while scores and counts are states.
        QTest::newRow("an empty line status, a laser status with one score")
            << 7u << "navigation-parts"
            << Expected("Wagon/7/")
                   .s("status", 0)
                   .s("estop_status", 0)
                   .s("navigation_status/line_status/x_status", 0)
                   .s("navigation_status/line_status/y_status", 0)
                   .s("navigation_status/line_status/phi_status", 0)
                   .v(laser + "d_x", 0)
                   .v(laser + "d_y", 0)
                   .v(laser + "d_phi", 0)
                   .s(laser + "performance_status", 0)
                   .s(laser + "innovation_score", 12)
                   .s(laser + "constellation_score", 0)
                   .s(laser + "association_score", 0)
                   .v(laser + "heading_offset_1", 0)
                   .v(laser + "heading_offset_2", 0)
                   .s(laser + "reflections_per_rev", 0)
                   .s(laser + "associations_per_rev", 0)
                   .always(0, 0, 0)
                   .lines();
        // The owner leaves no trace in the log. The empty queue and communication status are
        // present and so give their zero records.
        QTest::newRow("empty owner, queue and communication status")
            << 7u << "empty-owner-and-queue"
            << Expected("Wagon/7/")
                   .s("status", 0)
                   .s("estop_status", 0)
                   .s("comm_status/level", 0)
                   .v("comm_status/packet_loss", 0)
                   .v("que_status/nr_of_segments", 0)
                   .v("que_status/current_segment_id", 0)
                   .v("que_status/progress", 0)
                   .xyPhi("que_status/reverse_position", 0, 0, 0)
                   .xyPhi("que_status/forward_position", 0, 0, 0)
                   .always(0, 0, 0)
                   .lines();
        // Numbers without a name must arrive unchanged. States are signed, so masks with the top
        // bit set turn negative: 0xFFFFFFFF & ~0x37133F7 is 0xFC8ECC08, or -57750520, and
        // 0xFFFFFFFF & ~0x8F is 0xFFFFFF70, or -144. The cast to qint32 does the same conversion
        // on the expected side.
        QTest::newRow("numbers outside their lists, unnamed mask bits")
            << 7u << "open-enums"
            << Expected("Wagon/7/")
                   .s("status", qint32(0xFFFFFFFFu & ~0x37133F7u))
                   .s("estop_status", qint32(0xFFFFFFFFu & ~0x8Fu))
                   .v(u0 + "angle", 0)
                   .s(u0 + "disabled", 0)
                   .s(u0 + "axis_status/A/state", -5)
                   .v(u0 + "axis_status/A/voltage", 0)
                   .v(u0 + "axis_status/A/current", 0)
                   .s("comm_status/level", 9)
                   .v("comm_status/packet_loss", 0)
                   .s("navigation_status/line_status/x_status", 8)
                   .s("navigation_status/line_status/y_status", 0)
                   .s("navigation_status/line_status/phi_status", 0)
                   .always(0, 0, 0)
                   .lines();
        // Fixes the order of all groups together: masks, position, velocity, drive units, offset,
        // communication, queue, navigation and the closing three. Non-zero numbers that mostly
        // differ make swapped fields visible, such as reverse and forward position.
        QTest::newRow("every field, wagon 12") << 12u << "full"
                                               << Expected("Wagon/12/")
                                                      .s("status", 65559)
                                                      .s("estop_status", 143)
                                                      .xyPhi("actual_position", 1500, -2000, 1.5)
                                                      .xyPhi("actual_velocity", 250, -0.5, 0.25)
                                                      .v(u0 + "angle", 0.5)
                                                      .s(u0 + "disabled", 1)
                                                      .s(u0 + "axis_status/drive/state", 2)
                                                      .v(u0 + "axis_status/drive/voltage", 48.5)
                                                      .v(u0 + "axis_status/drive/current", 2.5)
                                                      .s(u0 + "axis_status/drive/emergency_code", 0x8110)
                                                      .s(u0 + "axis_status/steer/state", 1)
                                                      .v(u0 + "axis_status/steer/voltage", 47)
                                                      .v(u0 + "axis_status/steer/current", -1.25)
                                                      .v("drive_unit_status/1/angle", -1.5)
                                                      .s("drive_unit_status/1/disabled", 0)
                                                      .xyPhi("wagon_offset", 10, -20, 0.125)
                                                      .s("comm_status/level", 4)
                                                      .v("comm_status/packet_loss", 3)
                                                      .v("que_status/nr_of_segments", 120)
                                                      .v("que_status/current_segment_id", 17)
                                                      .v("que_status/progress", 42)
                                                      .xyPhi("que_status/reverse_position", 1000, -2000, 1.5)
                                                      .xyPhi("que_status/forward_position", 2000, -3000, -1.5)
                                                      .s("navigation_status/line_status/x_status", 4)
                                                      .s("navigation_status/line_status/y_status", 2)
                                                      .s("navigation_status/line_status/phi_status", 3)
                                                      .v(laser + "d_x", 0.5)
                                                      .v(laser + "d_y", -0.25)
                                                      .v(laser + "d_phi", 0.125)
                                                      .s(laser + "performance_status", 1)
                                                      .s(laser + "innovation_score", 80)
                                                      .s(laser + "constellation_score", 90)
                                                      .s(laser + "association_score", 70)
                                                      .v(laser + "heading_offset_1", 0.0625)
                                                      .v(laser + "heading_offset_2", -0.03125)
                                                      .s(laser + "reflections_per_rev", 100)
                                                      .s(laser + "associations_per_rev", 60)
                                                      .always(51.25, 6.5, 0.375)
                                                      .lines();
    }

    // Exactly the quantities the confirmation carries, in recording order,
    // each once, with the raw wire masks; nothing else enters the store.
    void logStatus()
    {
        QFETCH(quint32, wagonId);
        QFETCH(QString, sample);
        QFETCH(QStringList, expected);
        bool ok = false;
        // ok starts as false and is checked before the message is used, so a sample that could not
        // be built fails here and not as a puzzling difference in the records.
        const auto status = StatusPeer::confirmation(sample, &ok);
        QVERIFY(ok);

        DKWagon wagon(wagonId);
        wagon.logStatus(status);
        // The whole lists are compared, so a missing, extra, repeated or misplaced record fails
        // the row.
        QCOMPARE(axesByName(m_recorded), expected);
        // Messages do not pass through the two connected signals, so the store has to be asked for
        // them.
        QVERIFY(LogManager::getInstance().messages().isEmpty());

        // The same confirmation again is no change anywhere; the store holds
        // one sample under every name.
        m_recorded.clear();
        // Needs the samples of the first call still in the store, which is why just the list was
        // emptied in between.
        wagon.logStatus(status);
        QCOMPARE(m_recorded, QStringList());
        for (const QString &line : expected) {
            // A line has the form "kind name value" and the names used here contain no space, so
            // the middle section is the full log name.
            const QString name = line.section(QLatin1Char(' '), 1, 1);
            // States and values are held apart in the store, so the first word of the line picks
            // the list to count in.
            const int held = line.startsWith(QLatin1String("state"))
                                 ? LogManager::getInstance().states(name).size()
                                 : LogManager::getInstance().values(name).size();
            QVERIFY2(held == 1, qPrintable(line));
        }
    }

    void categoryMetaData_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("registered");
        // This row and the next must end at the same registered path: a slash is added when
        // missing and not doubled when present.
        QTest::newRow("without a trailing slash") << "Wagon/%1/comm_status"
                                                  << "Wagon/%1/comm_status/";
        QTest::newRow("with a trailing slash") << "Wagon/%1/comm_status/"
                                               << "Wagon/%1/comm_status/";
        QTest::newRow("the category") << "Wagon"
                                      << "Wagon/";
    }

    // A node's meta information: the path with one trailing "/", no
    // parameters; the tree gets the empty component.
    void categoryMetaData()
    {
        QFETCH(QString, path);
        QFETCH(QString, registered);
        // The spy has to exist before the call, as it counts only signals sent after its
        // construction.
        QSignalSpy changed(&LogManager::getInstance(), &LogManager::metaInfoChanged);
        QVERIFY(DKWagon::setLogCategoryMetaData(path, QStringLiteral("Node"), QStringLiteral("About it")));
        QCOMPARE(changed.count(), 1);
        // Looked up with the trailing slash, whichever way the row wrote the path.
        const MetaInfo &info = LogManager::getInstance().metaInfo(registered);
        QCOMPARE(info.path, registered);
        QCOMPARE(info.name, QStringLiteral("Node"));
        QCOMPARE(info.description, QStringLiteral("About it"));
        QVERIFY(info.params.isEmpty());
        // Without its last slash, "Wagon/%1/comm_status/" names the tree item itself. The trailing
        // slash splits off an empty last component, and that is its one child here.
        QCOMPARE(LogManager::getInstance().metaInfoPathItem(registered.chopped(1)).children.keys(),
                 QStringList{QString()});
        // Without name and description the call returns false. The path is already taken here, and
        // quantityMetaData() makes the same check with a quantity not used before.
        QCOMPARE(DKWagon::setLogCategoryMetaData(path, QString(), QString()), false);
    }

    // A quantity's meta information: its name pattern, the wagon id's
    // parameter description first, then the given ones in their order.
    void quantityMetaData()
    {
        // The leading number is one less than the number of the placeholder it goes with: 0 for
        // "%1", 1 for "%2", 2 for "%3".
        const MetaInfo::ParamInfo wagonId{0, "Wagon ID", "The ID of the wagon", "wagonID"};
        const MetaInfo::ParamInfo axis{2, "Axis name", "", ""};
        const MetaInfo::ParamInfo unit{1, "Drive unit index", "", ""};
        // An empty description is accepted, and leaving out the parameters still gives the one for
        // the wagon id.
        QVERIFY(DKWagon::setLogMetaData(QStringLiteral("pressure"), QStringLiteral("Pressure"), QString()));
        const MetaInfo &plain = LogManager::getInstance().metaInfo(QStringLiteral("Wagon/%1/pressure"));
        QCOMPARE(plain.name, QStringLiteral("Pressure"));
        QCOMPARE(plain.params, QList<MetaInfo::ParamInfo>{wagonId});

        // The axis comes before the unit on purpose: the stored numbers must read 0, 2, 1, which a
        // list sorted by number would not give.
        QVERIFY(DKWagon::setLogMetaData(QStringLiteral("a/%3/%2"), QStringLiteral("A"), QStringLiteral("d"),
                                        {axis, unit}));
        const MetaInfo &withParams = LogManager::getInstance().metaInfo(QStringLiteral("Wagon/%1/a/%3/%2"));
        QCOMPARE(withParams.description, QStringLiteral("d"));
        QCOMPARE(withParams.params, (QList<MetaInfo::ParamInfo>{wagonId, axis, unit}));
        // Nothing is registered for "b" yet, so the refusal cannot come from a duplicate. As an
        // empty description passed above, it is the empty name that is refused.
        QCOMPARE(DKWagon::setLogMetaData(QStringLiteral("b"), QString(), QString()), false);
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include has to follow because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(WagonLoggingTest)
#include "tst_wagonlogging.moc"
