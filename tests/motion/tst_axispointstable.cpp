// test-labels: integration gui
#include <QtTest>

#include "framework/screenshot.h"
#include "motion/library/curvelib.h"
#include "motion/ui/axispointstable.h"
#include "motioneditorworld.h"

#include <QHeaderView>
#include <QScrollBar>

#include <climits>

#include <memory>

using namespace MotionEditorWorld;

namespace {
const QString kReorder = QStringLiteral("construct-axis-interpoint-reorder");

QList<QUuid> uuidsOf(const QList<InterPoint *> &points)
{
    QList<QUuid> out;
    for (const InterPoint *point : points)
        out.append(point->uuid());
    return out;
}

// The points as the rows show them, top to bottom.
QList<QUuid> shownOrder(const AxisPointsTable &table)
{
    QList<QUuid> out;
    for (int visual = 0; visual < table.rowCount(); ++visual) {
        const InterPoint *point = table.pointOfRow(table.verticalHeader()->logicalIndex(visual));
        out.append(point ? point->uuid() : QUuid());
    }
    return out;
}

// Rows whose visual place is their row number: none moved by a drag.
bool rowsInPlace(const AxisPointsTable &table)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.verticalHeader()->visualIndex(row) != row)
            return false;
    }
    return true;
}

void selectCells(AxisPointsTable &table, const QList<QPair<int, int>> &cells)
{
    table.clearSelection();
    for (const auto &cell : cells)
        table.item(cell.first, cell.second)->setSelected(true);
}
} // namespace

// The point table on the front-end mirror's path (MirrorPair: the back end
// answers every command and the rows follow only its answers), and on a
// library path edited in place.
class AxisPointsTableTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> m_pair;
    Construct *m_back = nullptr;
    Construct *m_mirror = nullptr;
    std::unique_ptr<SentRecord> m_sent;

    Curve *backCurve() const { return m_back->getAxis(Axis::Circuit)->curve(); }
    Curve *mirrorCurve() const { return m_mirror->getAxis(Axis::Circuit)->curve(); }
    QVector<QJsonObject> sentPath(const QString &suffix) const
    {
        return m_sent->data(QStringLiteral("construct-axis-interpoint-") + suffix);
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void init()
    {
        m_pair.reset(new MirrorPair);
        m_back = build(m_pair->backEnd()->items());
        m_pair->connectMirror();
        QVERIFY(settle(*m_pair));
        m_mirror = mirrorConstruct(*m_pair, m_back->uuid());
        QVERIFY(m_mirror);
        m_sent.reset(new SentRecord(m_pair->mirror()));
        QCOMPARE(mirrorCurve()->points().size(), 5);
    }
    void cleanup()
    {
        m_sent.reset();
        m_mirror = m_back = nullptr;
        m_pair.reset();
    }

    void layout()
    {
        AxisPointsTable table;
        QCOMPARE(table.columnCount(), 3);
        QCOMPARE(table.rowCount(), 0);
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(table.horizontalHeaderItem(column)->text(), QString("XYZ").mid(column, 1));
            QCOMPARE(table.columnWidth(column), 120);
        }
        QVERIFY(table.verticalHeader()->sectionsMovable());

        table.setCurve(mirrorCurve());
        QCOMPARE(table.rowCount(), 5);
        QCOMPARE(shownOrder(table), uuidsOf(mirrorCurve()->points()));
        QVERIFY(!table.verticalHeaderItem(0)->icon().isNull());
        QCOMPARE(table.verticalHeaderItem(0)->text(), QString());
        QCOMPARE(table.verticalHeaderItem(0)->data(Qt::UserRole).toByteArray(),
                 mirrorCurve()->points().at(0)->uuid().toRfc4122());
        table.resize(420, 240);
        QVERIFY(saveScreenshot(&table, "axispointstable-five-points"));
    }

    // Half away from zero, as integer display data (an integer editor).
    void cellsShowWholeNumbers_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("shown");
        QTest::newRow("2.5") << 2.5 << 3;
        QTest::newRow("-2.5") << -2.5 << -3;
        QTest::newRow("2.49") << 2.49 << 2;
        QTest::newRow("-0.5") << -0.5 << -1;
        QTest::newRow("1e12") << 1e12 << INT_MAX;
    }
    void cellsShowWholeNumbers()
    {
        QFETCH(double, x);
        QFETCH(int, shown);
        CurveLib path;
        path.newPoint()->setX(x, false);
        AxisPointsTable table;
        table.setCurveLib(&path);
        const QVariant data = table.item(0, 0)->data(Qt::DisplayRole);
        QCOMPARE(int(data.type()), int(QVariant::Int));
        QCOMPARE(data.toInt(), shown);
    }

    // One typed number goes to every selected cell, into its own column,
    // as the mirror's commands; the cells change with the back end's echo.
    void typedNumberToEverySelectedCell()
    {
        AxisPointsTable table;
        table.setCurve(mirrorCurve());
        selectCells(table, {{0, 0}, {1, 1}, {2, 2}});
        m_sent->clear();
        table.item(0, 0)->setData(Qt::DisplayRole, 12);
        QCOMPARE(table.item(0, 0)->data(Qt::DisplayRole).toInt(), 3); // the old value until the echo
        const QList<InterPoint *> points = backCurve()->points();
        QTRY_COMPARE_WITH_TIMEOUT(points.at(2)->z(), 12.0, 10000);
        QCOMPARE(points.at(0)->x(), 12.0);
        QCOMPARE(points.at(1)->y(), 12.0);
        const char *const suffixes[] = {"set-x", "set-y", "set-z"};
        for (int i = 0; i < 3; ++i) {
            const QVector<QJsonObject> commands = sentPath(suffixes[i]);
            QCOMPARE(commands.size(), 1);
            QCOMPARE(commands.at(0).value("value").toDouble(), 12.0);
            QCOMPARE(commands.at(0).value("point-uuid").toString(), Utils::uuidToText(points.at(i)->uuid()));
            QCOMPARE(commands.at(0).value("type").toString(), QString("circuit"));
            QCOMPARE(commands.at(0).value("uuid").toString(), Utils::uuidToText(m_back->uuid()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(table.item(2, 2)->data(Qt::DisplayRole).toInt(), 12, 10000);
        QCOMPARE(table.item(0, 0)->data(Qt::DisplayRole).toInt(), 12);
        QCOMPARE(table.item(1, 1)->data(Qt::DisplayRole).toInt(), 12);

        // A text that is no number restores the row and sends nothing.
        m_sent->clear();
        table.item(3, 0)->setText(QStringLiteral("abc"));
        QCOMPARE(table.item(3, 0)->data(Qt::DisplayRole).toInt(), 200);
        QCoreApplication::processEvents();
        QVERIFY(m_sent->size() == 0);
    }

    // A drag sends one reorder; its echo leaves the rows as dragged.
    // Another station's reorder (applied on the back end) rebuilds them.
    void dragAndForeignReorder()
    {
        AxisPointsTable table;
        table.setCurve(mirrorCurve());
        const QList<QUuid> before = uuidsOf(backCurve()->points());
        m_sent->clear();
        table.verticalHeader()->moveSection(0, 2);
        QCOMPARE(table.pendingMoveCount(), 1);
        const QVector<QJsonObject> commands = sentPath("reorder");
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0).value("point-uuid").toString(), Utils::uuidToText(before.at(0)));
        QCOMPARE(commands.at(0).value("from").toInt(), 0);
        QCOMPARE(commands.at(0).value("to").toInt(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(table.pendingMoveCount(), 0, 10000);
        QCOMPARE(uuidsOf(mirrorCurve()->points()),
                 QList<QUuid>({before[1], before[2], before[0], before[3], before[4]}));
        QCOMPARE(shownOrder(table), uuidsOf(mirrorCurve()->points()));
        QVERIFY(!rowsInPlace(table)); // absorbed: not rebuilt

        backCurve()->reorderPoint(backCurve()->points().at(4), 4, 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(rowsInPlace(table), 10000);
        QCOMPARE(uuidsOf(mirrorCurve()->points()), uuidsOf(backCurve()->points()));
        QCOMPARE(shownOrder(table), uuidsOf(mirrorCurve()->points()));
    }

    // A reorder the back end never gets: the rows return to the path's
    // order, and the next drag sends the right positions.
    void lostReorderRebuildsFromThePath()
    {
        AxisPointsTable table;
        table.setCurve(mirrorCurve());
        const QList<QUuid> order = uuidsOf(backCurve()->points());
        m_pair->setDroppedCommands({kReorder});
        table.verticalHeader()->moveSection(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_pair->droppedCommands().size(), 1, 10000);
        QVERIFY(!rowsInPlace(table));
        QTRY_VERIFY_WITH_TIMEOUT(rowsInPlace(table), 10000);
        QCOMPARE(table.pendingMoveCount(), 0);
        QCOMPARE(shownOrder(table), order);

        m_pair->setDroppedCommands({});
        m_sent->clear();
        table.verticalHeader()->moveSection(table.verticalHeader()->logicalIndex(3), 4);
        QTRY_COMPARE_WITH_TIMEOUT(uuidsOf(backCurve()->points()),
                                  QList<QUuid>({order[0], order[1], order[2], order[4], order[3]}), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(table.pendingMoveCount(), 0, 10000);
        QCOMPARE(shownOrder(table), uuidsOf(mirrorCurve()->points()));
        QCOMPARE(sentPath("reorder").size(), 1);
    }

    // Rows come and go with the back end's answers; a point selected in
    // several cells is removed once.
    void addAndRemoveFollowTheBackEnd()
    {
        AxisPointsTable table;
        table.setCurve(mirrorCurve());
        table.addPoint();
        QCOMPARE(table.rowCount(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(table.rowCount(), 6, 10000);
        QCOMPARE(backCurve()->points().size(), 6);
        QCOMPARE(shownOrder(table), uuidsOf(mirrorCurve()->points()));

        const QList<QUuid> order = uuidsOf(backCurve()->points());
        selectCells(table, {{1, 0}, {1, 1}, {3, 2}, {1, 2}, {3, 0}});
        m_sent->clear();
        table.removeSelectedPoints();
        QCOMPARE(table.rowCount(), 6);
        const QVector<QJsonObject> removes = sentPath("remove");
        QCOMPARE(removes.size(), 2);
        QCOMPARE(removes.at(0).value("point-uuid").toString(), Utils::uuidToText(order.at(1)));
        QCOMPARE(removes.at(1).value("point-uuid").toString(), Utils::uuidToText(order.at(3)));
        QTRY_COMPARE_WITH_TIMEOUT(table.rowCount(), 4, 10000);
        QCOMPARE(shownOrder(table), QList<QUuid>({order[0], order[2], order[4], order[5]}));
    }

    // A library path changes at once; nothing leaves the table.
    void libraryPathEditedInPlace()
    {
        CurveLib path;
        AxisPointsTable table;
        table.setCurveLib(&path);
        QSignalSpy added(&path, &CurveLib::pointAdded);
        for (int i = 0; i < 4; ++i) {
            table.addPoint();
            QCOMPARE(table.rowCount(), i + 1);
        }
        QCOMPARE(added.size(), 4);
        const QList<QUuid> order = uuidsOf(path.points());

        selectCells(table, {{0, 1}, {2, 0}});
        table.item(0, 1)->setData(Qt::DisplayRole, 7);
        QCOMPARE(path.points().at(0)->y(), 7.0);
        QCOMPARE(path.points().at(2)->x(), 7.0);
        QCOMPARE(table.item(2, 0)->data(Qt::DisplayRole).toInt(), 7);

        // Two drags in a row: each moves the path at once and the second
        // starts from the order the first made.
        table.verticalHeader()->moveSection(0, 2);
        QCOMPARE(uuidsOf(path.points()), QList<QUuid>({order[1], order[2], order[0], order[3]}));
        QCOMPARE(shownOrder(table), uuidsOf(path.points()));
        table.verticalHeader()->moveSection(table.verticalHeader()->logicalIndex(3), 0);
        QCOMPARE(uuidsOf(path.points()), QList<QUuid>({order[3], order[1], order[2], order[0]}));
        QCOMPARE(shownOrder(table), uuidsOf(path.points()));
        QCOMPARE(table.pendingMoveCount(), 0);

        table.clearSelection();
        table.item(table.rowOfUuid(order[1]), 0)->setSelected(true);
        table.removeSelectedPoints();
        QCOMPARE(path.points().size(), 3);
        QCOMPARE(shownOrder(table), uuidsOf(path.points()));

        // Set again: the rows follow the path's order.
        table.setCurveLib(&path);
        QVERIFY(rowsInPlace(table));
        QCOMPARE(shownOrder(table), uuidsOf(path.points()));
    }

    // The rows follow their points' changes however often the path is set
    // again, after another path was shown in between, and after many
    // points came and went; a point of a path no longer shown changes no
    // row.
    void rowsFollowPointsAcrossRebinds()
    {
        CurveLib first;
        CurveLib second;
        for (int i = 0; i < 3; ++i) {
            first.newPoint()->setX(i, false);
            second.newPoint()->setX(100 + i, false);
        }
        AxisPointsTable table;
        const auto shownX = [&table](int row) { return table.item(row, 0)->data(Qt::DisplayRole).toInt(); };
        table.setCurveLib(&first);
        table.setCurveLib(&first);
        first.points().at(1)->setX(11, false);
        QCOMPARE(shownX(1), 11);

        table.setCurveLib(&second);
        first.points().at(1)->setX(12, false);
        QCOMPARE(table.rowCount(), 3);
        QCOMPARE(shownX(1), 101);
        second.points().at(2)->setX(202, false);
        QCOMPARE(shownX(2), 202);

        table.setCurveLib(&first);
        QCOMPARE(shownX(1), 12);
        first.points().at(1)->setX(13, false);
        QCOMPARE(shownX(1), 13);

        // Many points added and removed: the ones left still reach their rows.
        for (int i = 0; i < 200; ++i)
            table.addPoint();
        while (first.points().size() > 4)
            first.removePoint(first.points().last());
        QCOMPARE(table.rowCount(), 4);
        table.setCurveLib(&first);
        for (int row = 0; row < 4; ++row) {
            first.points().at(row)->setX(50 + row, false);
            QCOMPARE(shownX(row), 50 + row);
        }
    }

    // Setting a path again gives the rows a new table would show, whatever
    // the rows held: another path, a selection, a current cell, a resized or
    // dragged row, a scrolled view.
    void setAgainAsNew_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("same path") << "same";
        QTest::newRow("longer path before") << "longer";
        QTest::newRow("shorter path before") << "shorter";
        QTest::newRow("selection and current cell") << "selected";
        QTest::newRow("resized row") << "resized";
        QTest::newRow("dragged row") << "dragged";
        QTest::newRow("scrolled") << "scrolled";
    }
    void setAgainAsNew()
    {
        QFETCH(QString, before);
        CurveLib path;
        CurveLib other;
        for (int i = 0; i < 60; ++i) {
            InterPoint *point = path.newPoint();
            point->setX(i, false);
            point->setY(-2 * i, false);
            point->setZ(0.5 * i, false);
        }
        for (int i = 0; i < (before == "shorter" ? 5 : 90); ++i)
            other.newPoint()->setX(1000 + i, false);
        AxisPointsTable table;
        table.resize(420, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.setCurveLib(before == "longer" || before == "shorter" ? &other : &path);
        if (before == "selected") {
            table.setCurrentCell(3, 1);
            selectCells(table, {{3, 1}, {7, 2}});
        } else if (before == "resized") {
            table.verticalHeader()->resizeSection(4, 70);
        } else if (before == "dragged") {
            table.verticalHeader()->moveSection(0, 2);
        } else if (before == "scrolled") {
            table.scrollToBottom();
        }
        table.setCurveLib(&path);

        AxisPointsTable fresh;
        fresh.resize(420, 300);
        fresh.setCurveLib(&path);
        QCOMPARE(table.rowCount(), 60);
        for (int row = 0; row < 60; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QTableWidgetItem *cell = table.item(row, column);
                QVERIFY(cell);
                QCOMPARE(cell->data(Qt::DisplayRole), fresh.item(row, column)->data(Qt::DisplayRole));
            }
            const QTableWidgetItem *header = table.verticalHeaderItem(row);
            QCOMPARE(header->data(Qt::UserRole), fresh.verticalHeaderItem(row)->data(Qt::UserRole));
            QCOMPARE(header->data(Qt::DisplayRole), fresh.verticalHeaderItem(row)->data(Qt::DisplayRole));
            QVERIFY(!header->icon().isNull());
            QCOMPARE(table.pointOfRow(row), path.points().at(row));
            QCOMPARE(table.verticalHeader()->sectionSize(row), fresh.verticalHeader()->sectionSize(row));
        }
        QVERIFY(rowsInPlace(table));
        QVERIFY(table.selectedItems().isEmpty());
        QVERIFY(!table.currentIndex().isValid());
        QCOMPARE(table.verticalScrollBar()->value(), 0);
        // The rows still follow their points.
        path.points().at(59)->setX(-7, false);
        QCOMPARE(table.item(59, 0)->data(Qt::DisplayRole).toInt(), -7);
    }
};

QTEST_MAIN(AxisPointsTableTest)
#include "tst_axispointstable.moc"
