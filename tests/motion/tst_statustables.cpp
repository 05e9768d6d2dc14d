// test-labels: integration gui slow
// test-timeout: 300
// test-libs: tarvel_app
#include "statustableworld.h"

#include "core/windowconfig.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "motion/ui/constructtable.h"
#include "motion/ui/devicetable.h"
#include "motion/ui/grouptable.h"
#include "motion/ui/linktable.h"
#include "motion/ui/motionviewer.h"
#include "motion/ui/scenicobjectsetup.h"
#include "motion/ui/scenicobjecttable.h"
#include "motion/ui/statustablecells.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A window that records the keys its children leave to it.
class KeyWindow : public QWidget
{
public:
    // In order of arrival, so a test can compare the whole sequence.
    QList<int> pressed;

protected:
    // Only keys that the focused child ignores reach the parent, so an entry here proves that the
    // table did not use the key itself. The base class is not called, so the event stays accepted
    // and goes no further.
    void keyPressEvent(QKeyEvent *event) override { pressed << event->key(); }
};

// The result is in viewport coordinates and nothing is scrolled here. The cell must already be in
// view, or a click at this point misses it.
QPoint cellCentre(QTableWidget *table, int row, int column)
{
    return table->visualRect(table->model()->index(row, column)).center();
}

// Does not scroll either: with columns that may lie outside the viewport, call scrollToItem first,
// as selectableCells does.
void clickCell(QTableWidget *table, int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, cellCentre(table, row, column));
}
// A double-click as the window system delivers it: press, release,
// double-click, release.
void doubleClickCell(QTableWidget *table, int row, int column)
{
    const QPoint at = cellCentre(table, row, column);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}
// Drags the row header of the section at visual index from onto the one at
// to with the left button held.
void dragRowHeader(QHeaderView *header, int from, int to)
{
    QWidget *viewport = header->viewport();
    const int x = header->width() / 2;
    // Header positions are asked for by logical index, while from and to are visual ones, and the
    // two differ once a section has been moved. The press lands 4 pixels below the top edge of the
    // section.
    const QPoint start(x, header->sectionViewportPosition(header->logicalIndex(from)) + 4);
    // Ends 4 pixels above the bottom edge of the target, so a downward drag passes its middle: a
    // target at 60 with a height of 30 gives y = 86. The helper is laid out for from above to.
    const QPoint end(x, header->sectionViewportPosition(header->logicalIndex(to)) +
                            header->sectionSize(header->logicalIndex(to)) - 4);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on end. A distance of 80 is
        // covered in steps of 10.
        const QPoint at = start + (end - start) * i / steps;
        // Built by hand so that the left button is named as held. QHeaderView gives up a drag when
        // a move arrives with no button down.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // sendEvent delivers at once, so the header has handled each step before the next one is
        // computed.
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);
}
} // namespace

// The five status tables bound to a front-end mirror of a real show server:
// rows and cells follow the mirror, header gestures send commands that the
// back end logs, and nothing changes here before the server's echo.
class StatusTablesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<StatusTableWorld> m_world;

private slots:
    void initTestCase()
    {
        m_world = std::make_unique<StatusTableWorld>("127.0.33.2", "127.0.33.1");
        // Must run before any test, since all of them bind their tables to the mirror of this one
        // world. Changes to the show carry over from test to test, so most tests put back what
        // they change.
        m_world->start();
    }
    void cleanupTestCase() { m_world.reset(); }

    // Constructs without an active axis are offered to the window to set
    // up; axis columns show only while some construct has the axis active.
    void constructBindingAndAxisColumns()
    {
        ConstructTable table;
        // Connected before setItems, because the constructs that need setting up are announced
        // while the table is being filled.
        QSignalSpy opened(&table, &ConstructTable::openUuid);
        // Gives the hidden column no width. The end of the test checks that it still comes back at
        // a usable 150 and not as an invisible strip.
        table.setColumnWidth(2, 0);
        table.setItems(m_world->items(), false, nullptr, false);
        QCOMPARE(table.rowCount(), 3);
        // Bare and Frame have no active axis and Truss has one, so two of the three constructs are
        // announced, in the order of the show.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(0).at(0).toUuid(), m_world->construct("Bare")->uuid());
        QCOMPARE(opened.at(1).at(0).toUuid(), m_world->construct("Frame")->uuid());
        QVERIFY(!table.isColumnHidden(1));
        // Column 1 stays because Truss uses that axis. Columns 2 to 7 belong to axes that no
        // construct has active yet.
        for (int column = 2; column <= 7; ++column)
            QVERIFY2(table.isColumnHidden(column), qPrintable(table.horizontalHeaderItem(column)->text()));
        const int truss = table.rowOf(m_world->construct("Truss"));
        QCOMPARE(table.item(truss, 0)->text(), QStringLiteral("Truss"));
        QCOMPARE(table.item(truss, 9)->text(), QStringLiteral("Hoist 1, Hoist 2"));
        QCOMPARE(table.item(table.rowOf(m_world->construct("Bare")), 9)->text(), QString());
        // A whole number followed by another in brackets, such as "1200 (-35)". A decimal point in
        // either would not match. The inactive axis in the next column starts with a slash
        // instead.
        QVERIFY(QRegularExpression("^-?\\d+ \\(-?\\d+\\)$").match(table.item(truss, 1)->text()).hasMatch());
        QCOMPARE(table.item(truss, 2)->text().left(1), QStringLiteral("/"));

        // The Y axis of Frame switched on through the server.
        m_world->construct("Frame")->findAxis(Axis::Y)->setSetting(0, true, true);
        // The setting was sent to the server, so the column can appear only after the echo. One
        // construct with the axis active is enough to show it for the whole table.
        QTRY_VERIFY_WITH_TIMEOUT(!table.isColumnHidden(2), 30000);
        QCOMPARE(table.columnWidth(2), 150);
    }

    // Cells follow the 100 ms deltas of the simulated devices.
    void deviceCellsFollowDeltas()
    {
        DeviceTable table;
        table.setItems(m_world->items(), false, nullptr, false);
        QCOMPARE(table.rowCount(), 4);
        Device *hoist = m_world->device("Hoist 3");
        const int row = table.rowOf(hoist);
        QCOMPARE(table.item(row, 0)->text(), QStringLiteral("Hoist 3"));
        // Going through QVariant gives the limit without needless decimals: a setting of 5000.0
        // reads "5000".
        QCOMPARE(table.item(row, 5)->text(), QVariant(hoist->getSetting(4).toDouble()).toString());
        // The numbers are sums of Qt alignment flags: 128 for AlignVCenter plus 1 for left, 2 for
        // right or 4 for centred. So 130 is right-aligned, and the 129 and 132 below are
        // left-aligned and centred.
        QCOMPARE(table.item(row, 8)->data(Qt::TextAlignmentRole).toInt(), 130);
        QCOMPARE(table.item(row, 0)->data(Qt::TextAlignmentRole).toInt(), 129);
        QCOMPARE(table.item(row, 1)->data(Qt::TextAlignmentRole).toInt(), 132);
        const double start = hoist->position();
        hoist->move(QUuid(), start + 400, 1000, 2000, 2000, 0, true);
        // Seeing the cell more than 50 away from the start shows that it follows the movement. The
        // next wait then checks that it settles on the rounded target.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(table.item(row, 1)->data(Qt::DisplayRole).toDouble() - start) > 50,
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(table.item(row, 1)->data(Qt::DisplayRole).toLongLong(),
                                  StatusTableCells::rounded(start + 400), 30000);
        QCOMPARE(table.item(row, 4)->text(), hoist->info());
        QCOMPARE(table.item(row, 4)->data(Qt::BackgroundRole).value<QColor>(),
                 Utils::statusColour(hoist->status(), 0));
        // Status updates arrive many times a second and must find their rows through the index
        // that was built when the table was filled.
        QCOMPARE(table.rowIndex().rebuildCount(), 0);
    }

    // Dragging a row header asks the server once; the dragged table keeps
    // its order, another table rebuilds in the model's new order.
    void headerDragReordersThroughTheServer()
    {
        DeviceTable dragged;
        DeviceTable other;
        dragged.setItems(m_world->items(), false, nullptr, false);
        other.setItems(m_world->items(), false, nullptr, false);
        // The device is followed by its name, since its place in the list is what the drag
        // changes.
        const QString first = m_world->items()->devices()->at(0)->getSetting(0).toString();
        dragged.resize(800, 300);
        dragged.show();
        // The drag works on real pixel positions, so the table must be laid out on screen. The
        // other table needs no window, as it only follows the model.
        QVERIFY(QTest::qWaitForWindowExposed(&dragged));
        const quint64 mark = m_world->mark();
        dragRowHeader(dragged.verticalHeader(), 0, 2);
        // Wait for the mirror first: the order here changes with the server's answer and not with
        // the drag itself.
        QTRY_COMPARE_WITH_TIMEOUT(m_world->items()->devices()->at(2)->getSetting(0).toString(), first, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(other.rebuildCount(), 1, 30000);
        // The header of the dragged table has already moved the section. A rebuild on top of that
        // would apply the move a second time.
        QCOMPARE(dragged.rebuildCount(), 0);
        const QStringList commands = m_world->commandNamesSince(mark);
        // The drag consists of eight mouse moves but must end in a single command.
        QCOMPARE(commands, QStringList{"device-reorder"});
        const QJsonObject data = StatusTableWorld::dataOf(m_world->commandsSince(mark).first());
        QCOMPARE(data.value("from").toInt(), 0);
        QCOMPARE(data.value("to").toInt(), 2);
        QCOMPARE(other.item(2, 0)->text(), first);
        // In the dragged table only the header's mapping changed: visual place 2 now shows logical
        // row 0. In the other table the items themselves are in the new order.
        QCOMPARE(dragged.verticalHeader()->logicalIndex(2), 0);
        // Status updates still find their rows after the rebuild.
        for (Device *device : *m_world->items()->devices())
            QCOMPARE(other.item(other.rowOf(device), 0)->text(), device->getSetting(0).toString());
        // Back to the show's first order for the other tests.
        dragged.verticalHeader()->moveSection(2, 0);
        // The next tests may start only when the old order has come back from the server, since
        // some of them address objects by their first place.
        QTRY_COMPARE_WITH_TIMEOUT(m_world->items()->devices()->at(0)->getSetting(0).toString(), first, 30000);
    }

    // Only the cells the column lists mark selectable take a selection; a
    // click on any other cell of a row selects the row's name, so a click
    // anywhere on a row selects its object.
    void selectableCells_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<int>>("selectable");
        // The construct table takes its name and its seven axis columns, as each axis can be moved
        // alone. The group table adds column 4, which is "Halt".
        QTest::newRow("construct") << "construct" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("device") << "device" << QList<int>{0};
        QTest::newRow("link") << "link" << QList<int>{0};
        QTest::newRow("group") << "group" << QList<int>{0, 4};
    }
    void selectableCells()
    {
        QFETCH(QString, table);
        QFETCH(QList<int>, selectable);
        // makeTable returns a table without a parent, so the smart pointer has to delete it.
        std::unique_ptr<QTableWidget> widget(makeTable(table));
        QVERIFY(widget->rowCount() > 0);
        // Flags belong to the items, so row 0 will do here even if it is hidden. The clicks
        // further down need a row that is on screen.
        for (int column = 0; column < widget->columnCount(); ++column) {
            const Qt::ItemFlags flags = widget->item(0, column)->flags();
            QCOMPARE(bool(flags & Qt::ItemIsSelectable), selectable.contains(column));
            QVERIFY(!(flags & Qt::ItemIsEditable));
        }
        widget->resize(1400, 400);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        const int row = firstVisibleRow(widget.get());
        for (int column = 0; column < widget->columnCount(); ++column) {
            // A hidden column has no area that could be clicked.
            if (widget->isColumnHidden(column))
                continue;
            // Without this, the selection left by the previous column could pass for the result of
            // this click.
            widget->clearSelection();
            widget->scrollToItem(widget->item(row, column));
            clickCell(widget.get(), row, column);
            const QModelIndexList selected = widget->selectionModel()->selectedIndexes();
            QCOMPARE(selected.size(), 1);
            QCOMPARE(selected.first().row(), row);
            // A click in column 5 of the device table must select column 0 of that row, while
            // column 4 of the group table selects itself.
            QCOMPARE(selected.first().column(), selectable.contains(column) ? column : 0);
        }
    }

    // A column-header click leaves nothing selected; a key goes to the
    // window that holds the table.
    void headerClicksAndKeys()
    {
        KeyWindow window;
        auto *layout = new QVBoxLayout(&window);
        auto *table = new ConstructTable(&window);
        layout->addWidget(table);
        table->setItems(m_world->items(), false, nullptr, false);
        // The test makes this connection itself, so the header click reaches the table's handler.
        // By default Qt selects the whole column on such a click.
        connect(table->horizontalHeader(), &QHeaderView::sectionClicked, table,
                &ConstructTable::horitzontalConstructHeaderClicked);
        window.resize(1200, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHeaderView *header = table->horizontalHeader();
        // Twenty pixels into the section keeps the click off the border, where the header would
        // take it as the start of a resize.
        const QPoint x(header->sectionViewportPosition(1) + 20, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, x);
        QVERIFY(table->selectionModel()->selectedIndexes().isEmpty());

        clickCell(table, 0, 0);
        QCOMPARE(table->selectionModel()->selectedIndexes().size(), 1);
        table->setFocus();
        // A plain table widget would move the current cell on Down and start a search on a letter.
        // Both keys must instead arrive at the window, and the selection must stay on row 0.
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_A);
        QCOMPARE(window.pressed, (QList<int>{Qt::Key_Down, Qt::Key_A}));
        QCOMPARE(table->selectionModel()->selectedIndexes().first().row(), 0);
    }

    // Objects outside this station's zones keep a hidden row.
    void zoneFilter_data()
    {
        // Links are left out: setFirstInZone has no branch for them and would change a scenic
        // object instead.
        QTest::addColumn<QString>("table");
        QTest::newRow("construct") << "construct";
        QTest::newRow("device") << "device";
        QTest::newRow("group") << "group";
        QTest::newRow("scenic") << "scenic";
    }
    void zoneFilter()
    {
        QFETCH(QString, table);
        std::unique_ptr<QTableWidget> widget(makeTable(table));
        const int rows = widget->rowCount();
        setFirstInZone(table, false);
        // The row is hidden and not removed, so the row numbers of the other objects stay as they
        // were. No wait is needed, because the flag is set on the mirror directly.
        QCOMPARE(widget->rowCount(), rows);
        QVERIFY(widget->isRowHidden(0));
        // Checks the way back and also leaves the shared show as it was.
        setFirstInZone(table, true);
        QVERIFY(!widget->isRowHidden(0));
    }

    // The viewers' compact tables: only the extra columns are hidden.
    void viewerCompactColumns_data()
    {
        // The kinds are passed as plain numbers. Kind 1 is missing because it has no table;
        // wagonViewerIsEmpty covers it.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QList<int>>("hidden");
        QTest::newRow("devices") << 0 << "Device Viewer"
                                 << "deviceTable" << QList<int>{7, 8};
        QTest::newRow("groups") << 2 << "Device Viewer"
                                << "deviceTable" << QList<int>{6};
        QTest::newRow("constructs") << 3 << "Object Viewer"
                                    << "objectTable" << QList<int>{8};
        QTest::newRow("links") << 4 << "Device Viewer"
                               << "linkTable" << QList<int>{};
    }
    void viewerCompactColumns()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, objectName);
        QFETCH(QList<int>, hidden);
        MotionViewer viewer(kind, nullptr, false, nullptr, m_world->items());
        QCOMPARE(viewer.windowTitle(), title);
        // The cast gives null if the viewer has no table or one of another type, and the check
        // after it ends the test before the pointer is used.
        auto *table = qobject_cast<QTableWidget *>(viewer.table());
        QVERIFY(table);
        QCOMPARE(table->objectName(), objectName);
        QVERIFY(table->verticalHeader()->isHidden());
        for (int column = 0; column < table->columnCount(); ++column) {
            // Axis columns follow the active axes, not the compact form.
            if (kind == 3 && column >= 2 && column <= 7)
                continue;
            QCOMPARE(table->isColumnHidden(column), hidden.contains(column));
        }
    }

    // The device viewer hides IP and Version; the manual control's table of
    // the same name keeps them after the widths are handed out again, as
    // opening a saved show does.
    void compactViewerLeavesTheFullTablesColumns()
    {
        // Both tables get the same configuration and store their widths under the same name, which
        // is how one could spoil the columns of the other.
        WindowConfig config;
        DeviceTable full;
        full.setItems(m_world->items(), false, &config, false);
        // Read before the viewer exists, so these are the widths of the full table without any
        // influence from the compact one.
        const int ip = full.columnWidth(7);
        const int version = full.columnWidth(8);
        QVERIFY(ip > 0 && version > 0);
        MotionViewer viewer(0, nullptr, false, &config, m_world->items());
        auto *compact = qobject_cast<QTableWidget *>(viewer.table());
        QVERIFY(compact && compact->isColumnHidden(7) && compact->isColumnHidden(8));
        // A resize in the compact table makes it store the widths of all its columns, including
        // the two it hides.
        compact->horizontalHeader()->resizeSection(0, 300);
        const QJsonArray stored =
            config.tableProperties().value("device-table").toObject().value("column-width").toArray();
        QCOMPARE(stored.size(), full.columnCount());
        QCOMPARE(stored.at(0).toInt(), 300);
        // The hidden columns must be stored with their real widths. A 0 written here would take IP
        // and Version away from the full table as soon as the widths are handed out.
        QCOMPARE(stored.at(7).toInt(), ip);
        QCOMPARE(stored.at(8).toInt(), version);
        // Setting the configuration's own properties again hands the stored widths to the tables.
        // The new 300 must reach the full table, while its columns 7 and 8 stay as they were.
        config.setTableProperties(config.tableProperties());
        QCOMPARE(full.columnWidth(0), 300);
        QCOMPARE(full.columnWidth(7), ip);
        QCOMPARE(full.columnWidth(8), version);
        QVERIFY(!full.isColumnHidden(7) && !full.isColumnHidden(8));
    }

    void wagonViewerIsEmpty()
    {
        MotionViewer viewer(1, nullptr, false, nullptr, m_world->items());
        // This kind sets up nothing: the title stays at its default and there is no table, so
        // callers of table() must be ready for null.
        QCOMPARE(viewer.windowTitle(), QStringLiteral("MainWindow"));
        QVERIFY(!viewer.table());
        QVERIFY(viewer.findChildren<QTableWidget *>().isEmpty());
    }

    void deviceNavigationWraps()
    {
        DeviceTable table;
        table.setItems(m_world->items(), false, nullptr, false);
        QSignalSpy opened(&table, &DeviceTable::openUuid);
        const QList<Device *> devices = *m_world->items()->devices();
        table.nextDevice();
        QVERIFY(opened.isEmpty()); // no current device yet
        // A double-click on a row header makes that device the current one. Starting from the last
        // device lets a single step show the wrap.
        table.verticalDeviceHeaderDoubleClicked(table.rowOf(devices.last()));
        table.nextDevice();
        QCOMPARE(opened.last().at(0).toUuid(), devices.first()->uuid());
        // From the first device one step back wraps to the last.
        table.previousDevice();
        QCOMPARE(opened.last().at(0).toUuid(), devices.last()->uuid());
        // Next followed by previous must end where it began: last, first, last. Only the newest
        // signal is compared, so the number of signals plays no part.
        table.nextDevice();
        table.previousDevice();
        QCOMPARE(opened.last().at(0).toUuid(), devices.last()->uuid());
    }

    // Links: one row per link, hidden without a device; a double-click opens
    // the link's device.
    void linkRows()
    {
        LinkTable table;
        QSignalSpy opened(&table, &LinkTable::openUuid);
        table.setItems(m_world->items(), false, nullptr);
        QCOMPARE(table.rowCount(), 3);
        Construct *truss = m_world->construct("Truss");
        const int row = table.rowOf(truss->links().first());
        QCOMPARE(row, 0);
        QCOMPARE(table.item(row, 0)->text(), QStringLiteral("Truss :: Hoist 1"));
        // The row header carries the link's uuid as the 16 raw bytes of RFC 4122, under the first
        // role after Qt::UserRole.
        QCOMPARE(table.verticalHeaderItem(row)->data(257).toByteArray(),
                 truss->links().first()->uuid().toRfc4122());
        const int bare = table.rowOf(m_world->construct("Bare")->links().first());
        // The rows follow the constructs: the two links of Truss take rows 0 and 1, so the one of
        // Bare is row 2. It is hidden but keeps its number.
        QCOMPARE(bare, 2);
        QVERIFY(table.isRowHidden(bare));
        table.verticalLinkHeaderDoubleClicked(1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().at(0).toUuid(), m_world->device("Hoist 2")->uuid());
        // This link has no device to open, so the count must stay at one from the call before.
        table.verticalLinkHeaderDoubleClicked(bare);
        QCOMPARE(opened.size(), 1);
    }

    // "Halt" switches supervision on the server; the cell changes only with
    // the echo. An operator's double-click is refused and the cell stays.
    void groupHaltToggle()
    {
        GroupTable table;
        table.setItems(m_world->items(), false, nullptr, false);
        table.resize(1200, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        Group *line = m_world->group("Line");
        const int row = table.rowOf(line);
        QCOMPARE(table.item(row, 4)->text(), QStringLiteral("OFF"));
        QCOMPARE(table.item(row, 4)->data(Qt::BackgroundRole).value<QColor>(),
                 Utils::statusColour(Utils::StatusWarning, 0));

        const quint64 mark = m_world->mark();
        QSignalSpy doubleClicks(&table, &QTableWidget::cellDoubleClicked);
        // A double-click outside the "Halt" column comes first. It must send nothing, which the
        // single command in the log proves later.
        doubleClickCell(&table, row, 1);
        // Lets the double-click interval run out, so the next press starts a new double-click and
        // is not joined to the one before.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        doubleClickCell(&table, row, 4);
        QCOMPARE(doubleClicks.size(), 2);
        QCOMPARE(table.item(row, 4)->text(), QStringLiteral("OFF")); // not before the echo
        QTRY_COMPARE_WITH_TIMEOUT(table.item(row, 4)->text(), QStringLiteral("ON"), 30000);
        QCOMPARE(table.item(row, 4)->data(Qt::BackgroundRole).value<QColor>(),
                 Utils::statusColour(Utils::StatusOK, 0));
        QCOMPARE(m_world->commandNamesSince(mark), QStringList{"group-set-active"});
        QCOMPARE(StatusTableWorld::dataOf(m_world->commandsSince(mark).first()).value("active").toBool(),
                 true);

        // A second front end with its own mirror and lesser rights, connected to the same server.
        auto operatorFront = m_world->frontEnd("operator");
        QTRY_COMPARE_WITH_TIMEOUT(operatorFront->items()->groups()->size(), 2, 60000);
        // The access level arrives separately from the show. Trying the cell before it is known
        // would not test an operator.
        QTRY_VERIFY_WITH_TIMEOUT(operatorFront->access->accessType() == Access::Operator, 30000);
        GroupTable watched;
        watched.setItems(operatorFront->items(), false, nullptr, false);
        // Looked up by uuid, because the Line object belongs to the first mirror and the
        // operator's mirror has an object of its own.
        const int operatorRow = watched.rowOf(line->uuid());
        QTRY_COMPARE_WITH_TIMEOUT(watched.item(operatorRow, 4)->text(), QStringLiteral("ON"), 30000);
        const quint64 operatorMark = m_world->mark();
        watched.oneCellDoubleClicked(operatorRow, 4);
        // The server logs the refused command with a prefix, so the request did go out and was
        // turned down there.
        QTRY_COMPARE_WITH_TIMEOUT(m_world->commandNamesSince(operatorMark, "operator"),
                                  QStringList{"BLOCKED group-set-active"}, 30000);
        // Leaves time for a wrong echo before both tables are checked for an unchanged cell.
        QTest::qWait(500);
        QCOMPARE(watched.item(operatorRow, 4)->text(), QStringLiteral("ON"));
        QCOMPARE(table.item(row, 4)->text(), QStringLiteral("ON"));

        // Back off for the other tests.
        line->setActive(false, true);
        QTRY_COMPARE_WITH_TIMEOUT(table.item(row, 4)->text(), QStringLiteral("OFF"), 30000);
    }

    // The scene set-up window: removal without a question, copy of nothing
    // sends nothing, a row-header double-click asks for the editor.
    void sceneSetup()
    {
        // Records any question the window might ask. The list must still be empty after the
        // removal at the end.
        ScriptedPrompt prompt;
        ScenicObjectSetup setup(m_world->items());
        QCOMPARE(setup.windowTitle(), QStringLiteral("Scene Setup"));
        QCOMPARE(setup.size(), QSize(763, 487));
        QCOMPARE(setup.findChild<QPushButton *>("addButton")->text(), QStringLiteral("Add Scenic Object"));
        QCOMPARE(setup.findChild<QPushButton *>("removeButton")->minimumWidth(), 150);
        QSignalSpy opened(&setup, &ScenicObjectSetup::openUuid);
        setup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&setup));
        ScenicObjectTable *table = setup.table();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("Flat B"));

        QHeaderView *rows = table->verticalHeader();
        // Five pixels below the top of section 1 lies inside the second row's header.
        QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(rows->width() / 2, rows->sectionViewportPosition(1) + 5));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().at(0).toUuid(), m_world->items()->scenicObjects()->at(1)->uuid());

        saveScreenshot(&setup, QStringLiteral("statustables_scenesetup"));

        quint64 mark = m_world->mark();
        // The copy button must cope with an empty selection: the click sends no command.
        table->clearSelection();
        QTest::mouseClick(setup.findChild<QPushButton *>("copyButton"), Qt::LeftButton);
        QTest::qWait(500);
        QCOMPARE(m_world->commandNamesSince(mark), QStringList());

        table->selectAll();
        QTest::mouseClick(setup.findChild<QPushButton *>("removeButton"), Qt::LeftButton);
        // Both scenic objects leave the show here, so tests that need one, such as zoneFilter,
        // have to run earlier.
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 0, 30000);
        QCOMPARE(m_world->commandNamesSince(mark),
                 (QStringList{"scenicobject-remove", "scenicobject-remove"}));
        QVERIFY(prompt.calls.isEmpty());
    }

    // A delta as the server sends it, with OK, Error and Offline devices,
    // a device driven by Truss, one driven by an object that is not a
    // construct, and Truss's links near their limits; then screenshots.
    void statusColoursAndScreenshots()
    {
        DeviceTable devices;
        LinkTable links;
        devices.setItems(m_world->items(), false, nullptr, false);
        links.setItems(m_world->items(), false, nullptr);
        Construct *truss = m_world->construct("Truss");
        // Builds one device entry of a status delta. The numbers are the same for each device;
        // level, text, version and driver decide what the checks tell apart.
        const auto deviceStatus = [](Device *device, int level, const QString &text, double version,
                                     const QUuid &driver) {
            return QJsonObject{{"uuid", Utils::uuidToText(device->uuid())},
                               {"position", 1250.5},
                               {"speed", -12.5},
                               {"accel", 0},
                               {"weight", 120.25},
                               {"status", text},
                               {"info", Utils::statusName(level)},
                               {"version", version},
                               {"driver-uuid", Utils::uuidToText(driver)}};
        };
        // The difference is derived from the percentage so that both agree: 0.875 gives 350, and
        // -0.5 gives -200.
        const auto linkStatus = [](Link *link, double percent, double speed) {
            return QJsonObject{{"link_uuid", Utils::uuidToText(link->uuid())},
                               {"length", 5000},
                               {"difference", percent * 400},
                               {"percent-difference", percent},
                               {"link-speed", speed},
                               {"link-accel", 0}};
        };
        const QJsonObject delta{
            {"devices", QJsonArray{deviceStatus(m_world->device("Hoist 1"), Utils::StatusError, "OVERLOAD",
                                                20105, truss->uuid()),
                                   deviceStatus(m_world->device("Hoist 2"), Utils::StatusOffline, "OFFLINE",
                                                1234567, truss->uuid()),
                                   deviceStatus(m_world->device("Hoist 3"), Utils::StatusOK, "OK", 100000,
                                                QUuid::createUuid())}},
            {"constructs",
             QJsonArray{QJsonObject{{"uuid", Utils::uuidToText(truss->uuid())},
                                    {"link", QJsonArray{linkStatus(truss->links().at(0), 0.875, 990),
                                                        linkStatus(truss->links().at(1), -0.5, 0)}}}}}};
        // Goes straight into this mirror and not through the server. The real server keeps sending
        // its own values, so the checks that follow must run before events are processed again.
        m_world->items()->statusFromJson(delta);

        const int error = devices.rowOf(m_world->device("Hoist 1"));
        QCOMPARE(devices.item(error, 4)->text(), QStringLiteral("OVERLOAD - Controlled by Truss"));
        // Halves are rounded away from zero: 1250.5 is shown as 1251 and -12.5 as -13.
        QCOMPARE(devices.item(error, 1)->data(Qt::DisplayRole).toLongLong(), 1251);
        QCOMPARE(devices.item(error, 2)->data(Qt::DisplayRole).toLongLong(), -13);
        // The version's digits are split from a plain number: 20105 becomes 20, 1 and 05. The six
        // digits of 100000 are split in another form, as 1, 00 and 000. Both texts end in a space.
        QCOMPARE(devices.item(error, 8)->text(), QStringLiteral("20.1.05 "));
        QCOMPARE(devices.item(error, 4)->data(Qt::BackgroundRole).value<QColor>(),
                 Utils::statusColour(Utils::StatusError, 0));
        const int other = devices.rowOf(m_world->device("Hoist 3"));
        // This device has a driver too, but its uuid belongs to no construct, so no name is added
        // to the status.
        QCOMPARE(devices.item(other, 4)->text(), QStringLiteral("OK"));
        QCOMPARE(devices.item(other, 8)->text(), QStringLiteral("1.00 (000) "));
        const int near = links.rowOf(truss->links().at(0));
        // Comparing rgba() looks at the four channels only. Comparing the QColor objects would
        // also depend on how each colour was specified.
        QCOMPARE(links.item(near, 3)->data(Qt::BackgroundRole).value<QColor>().rgba(),
                 QColor(255, 128, 0, 170).rgba());
        QCOMPARE(links.item(near, 8)->text(), QStringLiteral("OVERLOAD - Controlled by Truss"));
        // Max speed 1000: 990 is past the 0.95 threshold.
        QVERIFY(links.item(near, 4)->data(Qt::BackgroundRole).value<QColor>().green() < 255);

        devices.resize(1500, 200);
        links.resize(1500, 120);
        QVERIFY(saveScreenshot(&devices, QStringLiteral("statustables_device")));
        QVERIFY(saveScreenshot(&links, QStringLiteral("statustables_link")));
        // These two tables have no special status in the delta, so fresh ones are enough. The
        // screenshots come after all checks, as painting may let new server values in.
        for (const char *name : {"construct", "group"}) {
            std::unique_ptr<QTableWidget> table(makeTable(QString::fromLatin1(name)));
            table->resize(1500, 160);
            QVERIFY(saveScreenshot(table.get(), QStringLiteral("statustables_%1").arg(QLatin1String(name))));
        }
        MotionViewer viewer(0, nullptr, false, nullptr, m_world->items());
        QVERIFY(saveScreenshot(&viewer, QStringLiteral("statustables_deviceviewer")));
    }

    // Removing a construct removes its link rows and no other; last, as it
    // changes the show.
    void constructRemovalRemovesItsLinkRows()
    {
        LinkTable links;
        ConstructTable constructs;
        links.setItems(m_world->items(), false, nullptr);
        constructs.setItems(m_world->items(), false, nullptr, false);
        // Copied before the removal, so the later checks do not have to search a show that has
        // changed.
        const QUuid bare = m_world->construct("Bare")->uuid();
        m_world->items()->removeConstruct(m_world->construct("Truss"), true);
        // Three link rows less the two of Truss leave one. The wait is needed because the
        // construct goes only with the server's echo.
        QTRY_COMPARE_WITH_TIMEOUT(links.rowCount(), 1, 30000);
        // Role 256 of the row header holds the uuid of the link's construct, while 257 holds that
        // of the link. So the remaining row is known to be Bare's.
        QCOMPARE(StatusTableCells::uuidOf(links.verticalHeaderItem(0)->data(256)), bare);
        QCOMPARE(constructs.rowCount(), 2);
        // Bare must be found at the top, which shows that the lookup by uuid follows the rows as
        // they move up.
        QCOMPARE(constructs.rowOf(bare), 0);
    }

private:
    // Returns a filled table without a parent and without a stored configuration; the caller owns
    // it. A name that matches no branch gives a scenic object table.
    QTableWidget *makeTable(const QString &kind)
    {
        Items *items = m_world->items();
        if (kind == "construct") {
            auto *table = new ConstructTable;
            table->setItems(items, false, nullptr, false);
            return table;
        }
        if (kind == "device") {
            auto *table = new DeviceTable;
            table->setItems(items, false, nullptr, false);
            return table;
        }
        if (kind == "link") {
            auto *table = new LinkTable;
            table->setItems(items, false, nullptr);
            return table;
        }
        if (kind == "group") {
            auto *table = new GroupTable;
            table->setItems(items, false, nullptr, false);
            return table;
        }
        auto *table = new ScenicObjectTable;
        table->setItems(items, false);
        return table;
    }

    // Changes only this front end's mirror. The first object must exist, and it matches row 0 of
    // the table under test.
    void setFirstInZone(const QString &kind, bool inZone)
    {
        Items *items = m_world->items();
        if (kind == "construct")
            items->constructs()->first()->setInZone(inZone);
        else if (kind == "device")
            items->devices()->first()->setInZone(inZone);
        else if (kind == "group")
            items->groups()->first()->setInZone(inZone);
        else
            items->scenicObjects()->first()->setInZone(inZone);
    }

    // Also returns 0 when there are no rows or all are hidden, so a caller must check first that
    // the table has something to click.
    static int firstVisibleRow(QTableWidget *table)
    {
        for (int row = 0; row < table->rowCount(); ++row)
            if (!table->isRowHidden(row))
                return row;
        return 0;
    }
};

// The slots run in the order of their declaration. sceneSetup empties the scenic objects and the
// last test removes Truss, so new tests that need them belong before those.
QTEST_MAIN(StatusTablesTest)
#include "tst_statustables.moc"
