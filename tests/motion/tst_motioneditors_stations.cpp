// test-labels: integration gui slow
// test-timeout: 300
// test-libs: tarvel_app
#include <QtTest>

#include "core/appproperties.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/testenv.h"
#include "motion/library/curvelib.h"
#include "motion/ui/axispointstable.h"
#include "motion/ui/axissettings.h"
#include "motion/ui/linksettingtable.h"
#include "motioneditorworld.h"
#include "show/access.h"
#include "show/logger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace MotionEditorWorld;

namespace {
// The server and both clients share this loopback address; the port is chosen at run time in
// initTestCase.
const QHostAddress kStationsAddress(QStringLiteral("127.0.37.11"));

// Copies the ids in list order, so an order taken before a move can still be compared after the
// curve has been reordered.
QList<QUuid> pointUuids(const QList<InterPoint *> &points)
{
    QList<QUuid> out;
    for (const InterPoint *point : points)
        out.append(point->uuid());
    return out;
}
} // namespace

// Two front ends of one show server on loopback, as two stations: the
// designer's station "A" opened the show; station "B" edits as a designer,
// then as a programmer, whose edits the server's filter refuses.
class MotionEditorStationsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The declaration order matters: members are destroyed in reverse, so the clients go before
    // the worker they connect to and before the settings they hold raw pointers to.
    std::unique_ptr<AppProperties> m_settingsA, m_settingsB;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_a, m_b;
    // Each station and the back end has its own object for the construct, so it is kept by id and
    // looked up on the side in question.
    QUuid m_construct;

    static Construct *constructOf(const LoggedInClient &client, const QUuid &uuid)
    {
        return client.items()->findConstruct(uuid);
    }
    Construct *mirrorA() const { return constructOf(*m_a, m_construct); }
    Construct *mirrorB() const { return constructOf(*m_b, m_construct); }
    // Serves as a polling condition, so it must cope with a construct that has not arrived yet.
    // The sizes cover what the tests index: link row 2 and point rows 0 to 4.
    static bool holdsWorld(const LoggedInClient &client, const QUuid &uuid)
    {
        const Construct *construct = constructOf(client, uuid);
        return construct && construct->links().size() == 3 &&
               construct->getAxis(Axis::Circuit)->curve()->points().size() == 5;
    }
    // Reads the back end's construct on its own thread.
    template <typename F> auto onBackEnd(F f)
    {
        // decltype names the return type of f without calling it; the type must be default
        // constructible and assignable. The lambda below captures locals by reference, so this
        // relies on run() finishing before it returns. Callers should return plain values such as
        // a double, not pointers into the back end's show.
        decltype(f(static_cast<Construct *>(nullptr))) result{};
        m_worker->run([&] { result = f(m_worker->backEnd()->show()->items()->findConstruct(m_construct)); });
        return result;
    }
    // Refused commands in the back end's log whose data holds every part.
    int blockedRecords(const QStringList &dataParts)
    {
        int count = 0;
        m_worker->run([&] {
            // Only the newest 200 records are searched, so a refusal pushed out by later commands
            // is no longer counted.
            for (const Logger::CommandLogRecord &record :
                 m_worker->backEnd()->logger()->newestCommandRecords(200)) {
                // The suffix on the user name marks a refusal. Without this check, the designer's
                // accepted edit to the same value would count as well.
                if (!record.user.endsWith(QStringLiteral(" ***BLOCKED***")))
                    continue;
                // The parts may occur in any order within the data. An empty list matches every
                // refused record.
                if (std::all_of(dataParts.begin(), dataParts.end(),
                                [&](const QString &part) { return record.data.contains(part); }))
                    ++count;
            }
        });
        return count;
    }

private slots:
    void initTestCase()
    {
        // Paired with releaseDevices(), the last step of cleanupTestCase.
        MirrorPair::holdDevicesIdle();
        QVERIFY(m_dir.isValid());
        m_settingsA.reset(new AppProperties);
        m_settingsB.reset(new AppProperties);
        const quint16 port = TestEnv::freeTcpPort(kStationsAddress);
        m_worker.reset(new WorkerBackEnd(0, m_dir.path(),
                                         loopbackServerOptions(kStationsAddress, port, m_dir.filePath("b"))));
        m_worker->start();
        m_a.reset(new LoggedInClient(m_settingsA.get(), kStationsAddress, port, QStringLiteral("designer")));
        m_b.reset(new LoggedInClient(m_settingsB.get(), kStationsAddress, port, QStringLiteral("designer")));
        // Login completes asynchronously, so both stations must have reached designer level before
        // the show is opened.
        QTRY_COMPARE_WITH_TIMEOUT(m_a->access->accessType(), Access::Designer, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_b->access->accessType(), Access::Designer, 30000);

        // The show is made elsewhere and opened by station A.
        ShowData made(ShowData::BackEnd, QUuid::createUuid());
        // The local show data ends with this function, so only the id is kept. The waits below
        // find the construct under that same id on both stations.
        m_construct = build(made.items())->uuid();
        QVERIFY(m_a->mirror->openShowObject(made.newShowData(), true));
        QTRY_VERIFY_WITH_TIMEOUT(holdsWorld(*m_a, m_construct), 30000);
        // B never opens the show itself; its copy can only come through the server, so it gets a
        // wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(holdsWorld(*m_b, m_construct), 30000);
        // holdsWorld checks only the structure, so the axis's active state is awaited separately.
        QTRY_VERIFY_WITH_TIMEOUT(mirrorB()->getAxis(Axis::Circuit)->isActive(), 30000);
    }
    void cleanupTestCase()
    {
        // Clients go first, then the server they talk to, then the settings the clients were
        // using.
        m_b.reset();
        m_a.reset();
        m_worker.reset();
        m_settingsB.reset();
        m_settingsA.reset();
        MirrorPair::releaseDevices();
    }

    // A's drag reaches B's table as a reorder it did not ask for: rebuilt.
    void otherStationsReorderRebuilds()
    {
        AxisPointsTable tableA, tableB;
        tableA.setCurve(mirrorA()->getAxis(Axis::Circuit)->curve());
        Curve *curveB = mirrorB()->getAxis(Axis::Circuit)->curve();
        tableB.setCurve(curveB);
        const QList<QUuid> before = pointUuids(curveB->points());
        // Moves the first section to position 3: points 0,1,2,3,4 become 1,2,3,0,4, which is the
        // order expected on B.
        tableA.verticalHeader()->moveSection(0, 3);
        QTRY_COMPARE_WITH_TIMEOUT(pointUuids(curveB->points()),
                                  QList<QUuid>({before[1], before[2], before[3], before[0], before[4]}),
                                  30000);
        // A's own move must also be settled, leaving no pending count once the change has gone
        // round.
        QTRY_COMPARE_WITH_TIMEOUT(tableA.pendingMoveCount(), 0, 30000);
        // A rebuilt table has its header in natural order, with row n shown at position n and
        // holding the curve's point n. A table that had merely moved its header section would fail
        // the first check.
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(tableB.verticalHeader()->visualIndex(row), row);
            QCOMPARE(tableB.pointOfRow(row)->uuid(), curveB->points().at(row)->uuid());
        }
    }

    // A's link edit redraws B's row; B sends nothing.
    void otherStationsLinkChangeRedraws()
    {
        LinkSettingTable tableA, tableB;
        tableA.setConstruct(mirrorA());
        tableB.setConstruct(mirrorB());
        // Created after both tables are filled, so it counts only what B sends from here on.
        QSignalSpy sentByB(m_b->mirror.get(), &ShowData::clientRemoteCommand);
        tableA.clearSelection();
        tableA.item(2, 7)->setSelected(true);
        tableA.item(2, 7)->setText(QStringLiteral("-75"));
        qobject_cast<QComboBox *>(tableA.cellWidget(2, 1))->setCurrentIndex(7);
        QTRY_COMPARE_WITH_TIMEOUT(tableB.item(2, 7)->text(), QString("-75"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<QComboBox *>(tableB.cellWidget(2, 1))->currentText(),
                                  QString("Direct from Circuit"), 30000);
        // Checked once both changes are on display, so a command sent by B while redrawing would
        // already be counted.
        QCOMPARE(sentByB.size(), 0);
    }

    // A programmer's station keeps every control enabled; the server refuses
    // its axis and path edits (logged as blocked) and nothing changes on
    // the back end or on the designer's station. The designer's same edits
    // act; a library path edits at every level.
    void accessOfTheLoggedInLevel()
    {
        m_b->logIn(QStringLiteral("programmer"));
        // The edits below must not start until the new level is in force, or they would still be
        // made as a designer.
        QTRY_COMPARE_WITH_TIMEOUT(m_b->access->accessType(), Access::Programmer, 30000);

        AxisSettings editorB;
        editorB.setAxis(mirrorB()->getAxis(Axis::Circuit), 0, mirrorB()->devices());
        for (QLineEdit *edit : editorB.findChildren<QLineEdit *>())
            QVERIFY2(edit->isEnabled(), qPrintable(edit->objectName()));
        QVERIFY(editorB.findChild<QComboBox *>(QStringLiteral("comboDirectDrive"))->isEnabled());
        QVERIFY(editorB.findChild<QCheckBox *>(QStringLiteral("activeCheckBox"))->isEnabled());
        AxisPointsTable pointsB;
        pointsB.setCurve(mirrorB()->getAxis(Axis::Circuit)->curve());
        QVERIFY(pointsB.isEnabled());

        QLineEdit *speedB = editorB.findChild<QLineEdit *>(QStringLiteral("manualSpeed"));
        // With the old text selected, the typed digits replace it instead of being added to it;
        // Return then commits the value.
        speedB->selectAll();
        QTest::keyClicks(speedB, QStringLiteral("800"));
        QTest::keyClick(speedB, Qt::Key_Return);
        // The id is kept as text because the log's data is searched as text; it is turned back
        // into a QUuid further down.
        const QString pointText = Utils::uuidToText(pointsB.pointOfRow(1)->uuid());
        pointsB.clearSelection();
        pointsB.item(1, 0)->setSelected(true);
        pointsB.item(1, 0)->setData(Qt::DisplayRole, 4321);
        // Waiting for the refusals first gives the "nothing changed" checks their meaning, as the
        // server has dealt with both edits by then. The count must be exactly 1, so a repeated
        // command would fail.
        QTRY_COMPARE_WITH_TIMEOUT(blockedRecords({QStringLiteral("\"manualspeed\":800")}), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(blockedRecords({pointText, QStringLiteral("4321")}), 1, 30000);
        QCOMPARE(onBackEnd([](Construct *c) {
                     return c->getAxis(Axis::Circuit)->getSetting(Axis::ManualSpeed).toDouble();
                 }),
                 100.0);
        const QUuid point = Utils::textToUuid(pointText);
        // Compares the back end with A's mirror instead of a fixed number. The later check against
        // 4321 rules out that both took the refused value.
        QCOMPARE(onBackEnd(
                     [&](Construct *c) { return c->getAxis(Axis::Circuit)->curve()->findPoint(point)->x(); }),
                 mirrorA()->getAxis(Axis::Circuit)->curve()->findPoint(point)->x());
        QCOMPARE(mirrorA()->getAxis(Axis::Circuit)->getSetting(Axis::ManualSpeed).toDouble(), 100.0);
        QVERIFY(mirrorA()->getAxis(Axis::Circuit)->curve()->findPoint(point)->x() != 4321.0);

        // The designer's station: the same edits act.
        AxisSettings editorA;
        editorA.setAxis(mirrorA()->getAxis(Axis::Circuit), 0, mirrorA()->devices());
        QLineEdit *speedA = editorA.findChild<QLineEdit *>(QStringLiteral("manualSpeed"));
        speedA->selectAll();
        QTest::keyClicks(speedA, QStringLiteral("800"));
        QTest::keyClick(speedA, Qt::Key_Return);
        AxisPointsTable pointsA;
        pointsA.setCurve(mirrorA()->getAxis(Axis::Circuit)->curve());
        // The row is found by id, not assumed to be row 1 as in B's table.
        const int rowA = pointsA.rowOfUuid(point);
        pointsA.clearSelection();
        pointsA.item(rowA, 0)->setSelected(true);
        pointsA.item(rowA, 0)->setData(Qt::DisplayRole, 4321);
        // Unlike the refused edits, accepted ones have to travel to the back end, so the new
        // values are polled for.
        QTRY_COMPARE_WITH_TIMEOUT(
            onBackEnd([](Construct *c) {
                return c->getAxis(Axis::Circuit)->getSetting(Axis::ManualSpeed).toDouble();
            }),
            800.0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(onBackEnd([&](Construct *c) {
                                      return c->getAxis(Axis::Circuit)->curve()->findPoint(point)->x();
                                  }),
                                  4321.0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(pointsB.item(pointsB.rowOfUuid(point), 0)->data(Qt::DisplayRole).toInt(),
                                  4321, 30000);

        // A library path: in place, whatever the level.
        CurveLib path;
        // Declared before the table, which is given a pointer to it, so the table is destroyed
        // first.
        AxisPointsTable library;
        library.setCurveLib(&path);
        library.addPoint();
        library.item(0, 2)->setSelected(true);
        library.item(0, 2)->setData(Qt::DisplayRole, 55);
        // No wait is needed: the edit of column 2 lands directly in the local path's z, with no
        // server involved.
        QCOMPARE(path.points().at(0)->z(), 55.0);

        // The client is shared by the whole class, so B is returned to the level initTestCase gave
        // it.
        m_b->logIn(QStringLiteral("designer"));
        QTRY_COMPARE_WITH_TIMEOUT(m_b->access->accessType(), Access::Designer, 30000);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include follows because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(MotionEditorStationsTest)
#include "tst_motioneditors_stations.moc"
