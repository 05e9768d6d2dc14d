// test-labels: gui
#include "dbvboardworld.h"

#include "dashboard/dataparameter.h"
#include "dashboard/ui/dbvelementhighlightedrect.h"
#include "dashboard/ui/dbvelementresizehandle.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvlayoutlist.h"
#include "dashboard/ui/elementregistry.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"

#include <QMenu>
#include <QMimeData>
#include <QtTest>

namespace {

// Tests that expect no menu wait this long for each click. It must stay well below the 10000 ms
// those tests allow for `done`, or they fail before the poll gives up.
constexpr int kPopupWaitMs = 3000;

// The pixel centre of a cell on the test board (columns of 40, rows of 20
// pixels from (2, 2)).
QPoint cellCentre(int column, int row)
{
    // Cell (3, 3) gives (142, 72). The result holds while the grid's rectangle is 960 x 480 pixels
    // with 24 columns and 24 rows; another board size or cell count moves the real cells away from
    // it.
    return QPoint(2 + column * 40 + 20, 2 + row * 20 + 10);
}

// What the poll saw of one popup. `done` is set whether or not a menu came, so tests wait for it
// and then look at `shown`. The object must live until `done` is set, because the poll writes
// through a plain pointer; use a new one for each menu, as nothing here resets it.
struct MenuSeen
{
    bool done = false;
    bool shown = false;
    QStringList enabled;
};

// Answers the next popup menu: runs `during` while it is open, records its
// enabled actions, triggers the one named `choice` (none when empty) and
// closes it. Gives up (shown false) after kPopupWaitMs without a menu.
void answerNextMenu(MenuSeen *seen, const QString &choice, std::function<void()> during = {})
{
    // Neither object has a parent; the callback frees both when the poll ends. Call this function
    // before the click, so that the timer already runs if the click does not return until the menu
    // is closed.
    auto *poll = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, seen, choice, during] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu && clock->elapsed() < kPopupWaitMs)
            return;
        // Stopped before anything else, because `during` or a triggered action may run an event
        // loop. Another timeout in there would read the deleted clock. The timer itself goes
        // through deleteLater because its own signal is being delivered.
        poll->stop();
        poll->deleteLater();
        delete clock;
        // Set ahead of the work below, yet the waiting test cannot see it too early: it runs on
        // the same thread and continues after this callback has returned.
        seen->done = true;
        if (!menu)
            return;
        seen->shown = true;
        if (during)
            during();
        // The texts are collected in a loop of their own before the choice is triggered, so the
        // list shows the menu as the user would have found it, not as the chosen action left it.
        for (QAction *action : menu->actions())
            if (action->isEnabled())
                seen->enabled << action->text();
        for (QAction *action : menu->actions())
            if (!choice.isEmpty() && action->text() == choice)
                action->trigger();
        // Triggering an action from code does not close the popup as a click on it would, so the
        // menu is closed here in either case.
        menu->close();
    });
    poll->start(10);
}

// A board with its layout laid out once.
struct Board
{
    // `board` has to be declared before `layout`, since members are initialised in this order and
    // the layout pointer is fetched from the board.
    TestBoard board;
    DbvLayoutReactive *layout = board.layout();

    Board() { board.show(); }
    // Returns null when the layout refuses the place. The refused element has been deleted by
    // then, so there is nothing left to clean up. On success the layout owns the element and the
    // pointer is valid until the element is closed, cleared or squeezed out by a smaller grid.
    TestElement *add(int column, int row, int width, int height, const QString &title = QString())
    {
        auto *element = new TestElement(nullptr, 1, 1, title);
        element->initializeElement(&board);
        if (!layout->addElement(element, column, row, width, height))
            return nullptr;
        // Pixel rectangles are worked out in a layout pass. Without it a test would read
        // outerRect() before the element has been given its place.
        board.pass();
        return element;
    }
};

} // namespace

// Drives a real board widget with made-up mouse, menu and drag events and checks the outcome in
// cells, pixels and signals. Each test sets up its own board, so locks, highlights and elements do
// not carry over; the registered element type is the state they share.
class TstDbvLayoutReactive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cellArithmetic();
    void widthFitting_data();
    void widthFitting();
    void rangeCheck_data();
    void rangeCheck();
    void badGeometryDoesNotStopThePage();
    void gridCounts();
    void simplifyKeepsWhatFits();
    void takeAndClear();
    void geometryFromJson_data();
    void geometryFromJson();
    void geometryRecordsRoundTrip();
    void resize_data();
    void resize();
    void moveOntoAnotherElement();
    void movePastTheEdgePins();
    void contextMenu();
    void noMenuWithoutPermissions();
    void closeAfterBoardReplaced();
    void closeAfterElementGone();
    void doubleClickOpensEditor();
    void dropElementType();
    void locking();
    void layoutGridSkipsUnchangedPasses();
    void layoutList();
    void screenshots();
};

void TstDbvLayoutReactive::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
    // dropElementType() depends on this entry: a drop carries just the type's name, and the
    // registry must turn it into an element. The factory's elements ask for 2 x 2 cells.
    ElementRegistry::insert(QString::fromLatin1(TestElement::Name), 2, QIcon(),
                            [] { return new TestElement(nullptr, 2, 2); });
}

void TstDbvLayoutReactive::cellArithmetic()
{
    Board b;
    QCOMPARE(b.layout->rowCount(), 24);
    QCOMPARE(b.layout->columnCount(), 24);
    b.layout->setSingleElementColumns(2);
    b.layout->setSingleElementRows(3);
    TestElement *element = b.add(1, 2, 3, 2);
    QVERIFY(element);
    // 960 pixels over 24 columns give 40 per column, 480 over 24 rows give 20 per row. The pixel
    // numbers in the other tests rest on these two sizes.
    QCOMPARE(b.layout->rect(), QRect(2, 2, 960, 480));
    QCOMPARE(b.layout->columnWidth(), 40.0);
    QCOMPARE(b.layout->rowHeight(), 20.0);
    // The cells start at x = 2 + 1 * 40 = 42 and y = 2 + 2 * 20 = 42 and span 120 x 40 pixels. An
    // inset of 2 pixels on each side leaves (44, 44) and 116 x 36.
    QCOMPARE(element->outerRect(), QRect(44, 44, 116, 36));
    // The same inset applies to the single size: 2 * 40 - 4 = 76 wide and 3 * 20 - 4 = 56 high.
    QCOMPARE(b.layout->singleElementSize(), QSizeF(76, 56));
    // The handle sits in the element's bottom-right corner.
    QCOMPARE(b.layout->resizeHandle(0)->outerRect(), QRect(156, 76, 4, 4));
    // Cell lookup: the left margin maps to the first column; the right
    // margin has no cell.
    QCOMPARE(b.layout->elementAtPosition(QPointF(50, 50)), element);
    // The element covers columns 1 to 3 and rows 2 to 3, so (3, 3) is its last cell and column 4
    // is the first one outside.
    QCOMPARE(b.layout->elementAtCell(3, 3), element);
    QCOMPARE(b.layout->elementAtCell(4, 3), nullptr);
    QCOMPARE(b.layout->elementWithGeometry(1, 2, 3, 2), element);
    int column = -1, row = -1;
    QVERIFY(b.layout->cellAt(QPointF(0, 0), &column, &row));
    QCOMPARE(column, 0);
    // The grid's pixels run from x = 2 to x = 961, so 963 is already past the last column.
    QVERIFY(!b.layout->cellAt(QPointF(963, 10), &column, &row));
}

// An element that asks for too many cells is cut down to the free ones, not refused. The test
// places it at row 3, except for the bottom case, which uses row 21.
void TstDbvLayoutReactive::widthFitting_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("occupied"); // (-1, -1) for none
    QTest::addColumn<QSize>("placed");

    // Columns 5 and 6 are free and column 7 is taken, so a width of 4 shrinks to 2.
    QTest::newRow("beside an occupied cell") << 5 << 4 << 1 << QPoint(7, 3) << QSize(2, 1);
    QTest::newRow("at the grid's edge") << 22 << 4 << 1 << QPoint(-1, -1) << QSize(2, 1);
    QTest::newRow("last column, one wide") << 23 << 1 << 1 << QPoint(-1, -1) << QSize(1, 1);
    // The obstacle at (6, 5) lies below the element's second column, so the height must be checked
    // over the full width: rows 3 and 4 are free, row 5 is not, and 4 rows become 2.
    QTest::newRow("height above an occupied row") << 5 << 2 << 4 << QPoint(6, 5) << QSize(2, 2);
    QTest::newRow("height at the bottom") << 0 << 1 << 5 << QPoint(-1, -1) << QSize(1, 3);
    // A span of -1 asks for the element's own default, here the 3 x 2 given to its constructor.
    QTest::newRow("default spans") << 0 << -1 << -1 << QPoint(-1, -1) << QSize(3, 2);
}

void TstDbvLayoutReactive::widthFitting()
{
    QFETCH(int, column);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QPoint, occupied);
    QFETCH(QSize, placed);
    Board b;
    if (occupied.x() >= 0)
        QVERIFY(b.add(occupied.x(), occupied.y(), 1, 1));
    // Row 21 of 24 leaves rows 21, 22 and 23, which is where the expected height of 3 comes from.
    const int row = QTest::currentDataTag() == QByteArray("height at the bottom") ? 21 : 3;
    auto *element = new TestElement(&b.board, 3, 2);
    element->initializeElement(&b.board);
    QVERIFY(b.layout->addElement(element, column, row, width, height));
    // The new element has the highest index. It is 0 or 1, depending on whether the obstacle was
    // added first.
    const int index = b.layout->elementCount() - 1;
    QCOMPARE(b.layout->elementAt(index), element);
    QCOMPARE(QSize(b.layout->elementWidth(index), b.layout->elementHeight(index)), placed);
}

void TstDbvLayoutReactive::rangeCheck_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("message");

    QTest::newRow("column -1") << -1 << 0
                               << "void DbvLayoutReactive::addElement(QCPLayoutElement*, int, int, int, int) "
                                  "Requested column/width (-1/1) exceeds layout dimension (24/24)";
    QTest::newRow("column 24") << 24 << 0
                               << "void DbvLayoutReactive::addElement(QCPLayoutElement*, int, int, int, int) "
                                  "Requested column/width (24/1) exceeds layout dimension (24/24)";
    QTest::newRow("negative row")
        << 0 << -3
        << "void DbvLayoutReactive::addElement(QCPLayoutElement*, int, int, int, int) "
           "Requested row/height (-3/1) exceeds layout dimension (24/24)";
}

// An element whose starting cell is off the grid is refused, unlike one that is merely too large,
// which is shrunk.
void TstDbvLayoutReactive::rangeCheck()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, message);
    Board b;
    // A QPointer turns null when its object is destroyed, so it shows that addElement() deletes
    // what it refuses. After a false result the caller must neither use nor delete the element.
    QPointer<TestElement> element = new TestElement(&b.board);
    // The expected message has to be announced before the call, and the text must match in full,
    // signature included. The test also fails if the message does not come.
    QTest::ignoreMessage(QtDebugMsg, message.toUtf8().constData());
    QVERIFY(!b.layout->addElement(element, column, row, 1, 1));
    QVERIFY(element.isNull());
    QCOMPARE(b.layout->elementCount(), 0);
    QTest::ignoreMessage(
        QtDebugMsg,
        "void DbvLayoutReactive::addElement(QCPLayoutElement*, int, int, int, int) Can't add null element");
    QVERIFY(!b.layout->addElement(nullptr, 0, 0, 1, 1));
}

// A stored page whose first element lies at column -1: that element is
// dropped with its message, the next one is placed, nothing else touches
// the dropped one (a page loader keeps only what addElement kept).
void TstDbvLayoutReactive::badGeometryDoesNotStopThePage()
{
    Board b;
    const QJsonArray stored{QJsonObject{{"column", -1}, {"row", 0}, {"width", 2}, {"height", 1}},
                            QJsonObject{{"column", 3}, {"row", 4}, {"width", 2}, {"height", 2}}};
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Requested column/width \\(-1/2\\)"));
    QList<TestElement *> kept;
    for (const QJsonValue &geometry : stored) {
        auto *element = new TestElement;
        element->initializeElement(&b.board);
        if (b.layout->addElementInCells(element, DbvLayoutReactive::geometryFromJson(geometry.toObject())))
            kept << element;
    }
    QCOMPARE(kept.size(), 1);
    QCOMPARE(b.layout->elementCount(), 1);
    // The placed element has index 0 although it was second in the stored page: a refused record
    // takes up no index.
    QCOMPARE(b.layout->geometryToJson(0), stored.at(1).toObject());
    b.board.pass();
    // Column 3 starts at 2 + 120 and row 4 at 2 + 80, each plus the inset of 2, giving (124, 84).
    // Two columns and two rows less the insets are 76 x 36.
    QCOMPARE(kept.first()->outerRect(), QRect(2 + 120 + 2, 2 + 80 + 2, 76, 36));
}

void TstDbvLayoutReactive::gridCounts()
{
    // Counts from 1 to 200 are the accepted range tried here. A value outside it leaves the old
    // count of 24 in place and is not clamped to the nearest limit.
    Board b;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("setRowCount.*201"));
    b.layout->setRowCount(201);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("setColumnCount.*1000"));
    b.layout->setColumnCount(1000);
    b.layout->setRowCount(0);
    b.layout->setColumnCount(-4);
    QCOMPARE(b.layout->rowCount(), 24);
    QCOMPARE(b.layout->columnCount(), 24);
    b.layout->setRowCount(200);
    b.layout->setColumnCount(200);
    QCOMPARE(b.layout->rowCount(), 200);
    // With 200 columns and rows the last valid cell is (199, 199), so this placement also shows
    // that both limits were really applied.
    QVERIFY(b.add(199, 199, 1, 1));
}

void TstDbvLayoutReactive::simplifyKeepsWhatFits()
{
    // Shrinking the grid deletes elements that no longer fit, so the test holds them by QPointer
    // and can ask afterwards which ones are left.
    Board b;
    QPointer<TestElement> fits = b.add(18, 18, 2, 2); // reaches column 19 and row 19
    QPointer<TestElement> wide = b.add(0, 0, 21, 1);  // reaches column 20
    QPointer<TestElement> tall = b.add(22, 0, 1, 21); // reaches row 20
    QVERIFY(fits && wide && tall);
    // Columns 0 to 19 remain. `fits` ends at column 18 + 2 - 1 = 19 and stays, while `wide`
    // reaches column 20 and is deleted.
    b.layout->setColumnCount(20);
    QVERIFY(wide.isNull());
    b.layout->setRowCount(20);
    QVERIFY(tall.isNull());
    QVERIFY(!fits.isNull());
    QCOMPARE(b.layout->elementCount(), 1);
    QCOMPARE(b.layout->elementAtCell(19, 19), fits.data());
}

void TstDbvLayoutReactive::takeAndClear()
{
    Board b;
    TestElement *first = b.add(0, 0, 1, 1);
    QPointer<TestElement> second = b.add(1, 0, 1, 1);
    // Taking an element hands it back to the caller: it has no layout any more, and the test has
    // to delete it itself further down.
    QVERIFY(b.layout->take(first));
    QCOMPARE(first->layout(), nullptr);
    QCOMPARE(b.layout->elementCount(), 1);
    QCOMPARE(b.layout->elementAtCell(0, 0), nullptr);
    // The remaining element moves down to index 0 and its geometry moves with it. An index
    // remembered from before a take may therefore name another element.
    QCOMPARE(b.layout->geometryToJson(0).value("column").toInt(), 1);
    QTest::ignoreMessage(QtDebugMsg,
                         "virtual bool DbvLayoutReactive::take(QCPLayoutElement*) Element not in this "
                         "layout, couldn't take");
    QVERIFY(!b.layout->take(first));
    QTest::ignoreMessage(QtDebugMsg,
                         "virtual bool DbvLayoutReactive::take(QCPLayoutElement*) Can't take null element");
    QVERIFY(!b.layout->take(nullptr));
    QTest::ignoreMessage(QtDebugMsg,
                         "virtual QCPLayoutElement* DbvLayoutReactive::takeAt(int) Attempt to take "
                         "invalid index: 5");
    QCOMPARE(b.layout->takeAt(5), nullptr);
    delete first;
    // An element taken by hand goes back in at a free place.
    b.layout->clearElements();
    // clearElements() destroys the elements, in contrast to take(), which releases them alive.
    QVERIFY(second.isNull());
    QCOMPARE(b.layout->elementCount(), 0);
    // An index without an element yields a record of -1 values, so callers can ask without
    // checking the count first.
    QCOMPARE(b.layout->geometryToJson(0),
             (QJsonObject{{"column", -1}, {"row", -1}, {"width", -1}, {"height", -1}}));
}

void TstDbvLayoutReactive::geometryFromJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QRect>("cells");
    QTest::addColumn<QSize>("placed");

    // A missing width or height leaves the rectangle's right or bottom edge at -1, so the
    // resulting span depends on the start. From column 5 the width is -1 - 5 + 1 = -5; a negative
    // span means the element's default, here 2 columns.
    QTest::newRow("column 5 alone") << QJsonObject{{"column", 5}, {"row", 0}}
                                    << QRect(QPoint(5, 0), QPoint(-1, -1)) << QSize(2, 1);
    // From column 0 the same missing width comes out as -1 - 0 + 1 = 0. Zero is not negative, so
    // the default is not used and the element gets a single column.
    QTest::newRow("column 0 alone") << QJsonObject{{"column", 0}, {"row", 0}}
                                    << QRect(QPoint(0, 0), QPoint(-1, -1)) << QSize(1, 1);
    QTest::newRow("complete") << QJsonObject{{"column", 3}, {"row", 4}, {"width", 2}, {"height", 5}}
                              << QRect(3, 4, 2, 5) << QSize(2, 5);
    // Numbers stored as text count as missing: the column falls back to 0 and the width to 0,
    // which is placed as 1. The height is -1 - 1 + 1 = -1 and so takes the default of 1.
    QTest::newRow("texts are not numbers") << QJsonObject{{"column", "3"}, {"row", 1}, {"width", "2"}}
                                           << QRect(QPoint(0, 1), QPoint(-1, -1)) << QSize(1, 1);
}

void TstDbvLayoutReactive::geometryFromJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(QRect, cells);
    QFETCH(QSize, placed);
    const QRect read = DbvLayoutReactive::geometryFromJson(json);
    // The four edges are compared instead of width and height because the reader's handling of
    // missing values shows in the right and bottom edges.
    QCOMPARE(read.left(), cells.left());
    QCOMPARE(read.top(), cells.top());
    QCOMPARE(read.right(), cells.right());
    QCOMPARE(read.bottom(), cells.bottom());
    // The element asks for two columns and one row by default.
    Board b;
    auto *element = new TestElement(nullptr, 2, 1);
    element->initializeElement(&b.board);
    QVERIFY(b.layout->addElementInCells(element, read));
    QCOMPARE(QSize(b.layout->elementWidth(0), b.layout->elementHeight(0)), placed);
}

void TstDbvLayoutReactive::geometryRecordsRoundTrip()
{
    Board b;
    QVERIFY(b.add(6, 7, 3, 4));
    const QJsonObject json = b.layout->geometryToJson(0);
    QCOMPARE(DbvLayoutReactive::geometryFromJson(json), QRect(6, 7, 3, 4));
    QSettings settings(QDir::temp().filePath("tst_dbvlayoutreactive.ini"), QSettings::IniFormat);
    // The file lies in the temporary directory and may still hold values from an earlier run, so
    // it is emptied before use.
    settings.clear();
    b.layout->saveGeometry(0, &settings);
    QCOMPARE(DbvLayoutReactive::loadGeometry(&settings), QRect(6, 7, 3, 4));
    settings.clear();
    // Empty settings read the same as a JSON record without keys: start at (0, 0) with both far
    // edges at -1, which is a width and height of 0.
    QCOMPARE(DbvLayoutReactive::loadGeometry(&settings), QRect(QPoint(0, 0), QPoint(-1, -1)));
}

void TstDbvLayoutReactive::resize_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QSize>("cells");

    QTest::newRow("below one cell") << QPoint(-200, -200) << QSize(1, 1);
    // The element starts at column 2 and row 2, so 24 - 2 = 22 cells remain in each direction. A
    // drag beyond that stops at the grid's edge.
    QTest::newRow("past the edge") << QPoint(2000, 2000) << QSize(22, 22);
    // The same 40 pixels are one column but two rows, since cells are 40 wide and 20 high: 2 x 2
    // becomes 3 x 4.
    QTest::newRow("one column and two rows more") << QPoint(40, 40) << QSize(3, 4);
}

void TstDbvLayoutReactive::resize()
{
    QFETCH(QPoint, delta);
    QFETCH(QSize, cells);
    Board b;
    TestElement *element = b.add(2, 2, 2, 2);
    QSignalSpy modified(b.layout, &DbvLayoutReactive::pageModified);
    // The element's rectangle is (84, 44) with 76 x 36 pixels. Its far corner is at (160, 80), and
    // the handle takes the last 4 pixels in each direction.
    const QPoint grip(158, 78); // inside the 4-pixel handle at (156, 76)
    b.board.moveMouse(grip, Qt::NoButton);
    QCOMPARE(b.board.cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mousePress(&b.board, Qt::LeftButton, Qt::NoModifier, grip);
    QVERIFY(b.layout->isDragging());
    QCOMPARE(b.layout->dragAction(), DbvLayoutReactive::daResizeElement);
    b.board.moveMouse(grip + delta);
    // The cells change while the button is still down; the release merely ends the drag.
    QCOMPARE(QSize(b.layout->elementWidth(0), b.layout->elementHeight(0)), cells);
    QTest::mouseRelease(&b.board, Qt::LeftButton, Qt::NoModifier, grip + delta);
    // The signal comes once for the whole drag, not once for each step of the mouse.
    QCOMPARE(modified.count(), 1);
    // The drag outlasts the release for a while, so its end is waited for before the highlight and
    // the drag index are checked.
    QTRY_VERIFY_WITH_TIMEOUT(!b.layout->isDragging(), 5000);
    QVERIFY(!b.layout->highlight()->visible());
    QCOMPARE(b.layout->dragIndex(), -1);
    b.board.pass();
    // The cell counts are already final, but the pixel rectangle follows in the next layout pass.
    QCOMPARE(element->outerRect(), b.layout->cellRect(2, 2, cells.width(), cells.height()));
}

void TstDbvLayoutReactive::moveOntoAnotherElement()
{
    Board b;
    TestElement *moved = b.add(0, 0, 2, 2);
    TestElement *other = b.add(4, 0, 2, 2);
    const QRect otherRect = other->outerRect();
    const QPoint press = cellCentre(0, 0);
    QTest::mousePress(&b.board, Qt::LeftButton, Qt::NoModifier, press);
    QCOMPARE(b.layout->dragAction(), DbvLayoutReactive::daMoveElement);
    QVERIFY(b.layout->highlight()->visible());
    // Three columns right: the element's cells would overlap the other's.
    b.board.moveMouse(press + QPoint(160, 3));
    // A shift of 160 pixels would put the element on columns 4 and 5, which the other one holds.
    // The element therefore keeps its cells, while the highlight follows the mouse by the exact
    // pixel distance.
    QCOMPARE(b.layout->elementColumn(0), 0);
    QCOMPARE(b.layout->highlight()->outerRect().topLeft(), moved->outerRect().topLeft() + QPoint(160, 3));
    // One column right is free: the element jumps there.
    b.board.moveMouse(press + QPoint(38, 0));
    // 38 pixels are a little less than one column, yet the element already takes column 1. Its old
    // first column is free at once, before the button is released.
    QCOMPARE(b.layout->elementColumn(0), 1);
    QCOMPARE(b.layout->elementAtCell(0, 0), nullptr);
    QTest::mouseRelease(&b.board, Qt::LeftButton, Qt::NoModifier, press + QPoint(38, 0));
    // The highlight goes back to the element's new place, then hides.
    QVERIFY(b.layout->highlight()->visible());
    QTRY_VERIFY_WITH_TIMEOUT(!b.layout->highlight()->visible(), 5000);
    // The highlight keeps its last rectangle when hidden, so the place it returned to can still be
    // read here.
    QCOMPARE(b.layout->highlight()->outerRect(), b.layout->cellRect(1, 0, 2, 2));
    b.board.pass();
    QCOMPARE(other->outerRect(), otherRect);
    QCOMPARE(b.layout->elementColumn(1), 4);
}

void TstDbvLayoutReactive::movePastTheEdgePins()
{
    Board b;
    QVERIFY(b.add(0, 5, 2, 2));
    const QPoint press = cellCentre(0, 5);
    QTest::mousePress(&b.board, Qt::LeftButton, Qt::NoModifier, press);
    b.board.moveMouse(press + QPoint(2000, -2000));
    // A move keeps the element's size, so a width of 2 stops at column 24 - 2 = 22. Upwards it
    // stops at row 0.
    QCOMPARE(b.layout->elementColumn(0), 22);
    QCOMPARE(b.layout->elementRow(0), 0);
    QTest::mouseRelease(&b.board, Qt::LeftButton, Qt::NoModifier, press + QPoint(2000, -2000));
    QTRY_VERIFY_WITH_TIMEOUT(!b.layout->isDragging(), 5000);
}

void TstDbvLayoutReactive::contextMenu()
{
    Board b;
    TestElement *edited = b.add(0, 0, 2, 2);
    QPointer<TestElement> closed = b.add(4, 0, 2, 2);
    QSignalSpy modified(b.layout, &DbvLayoutReactive::pageModified);

    MenuSeen edit;
    // The answer is prepared before the click, because the poll has to be running by the time the
    // menu opens.
    answerNextMenu(&edit, "Edit");
    QTest::mousePress(&b.board, Qt::RightButton, Qt::NoModifier, cellCentre(1, 1));
    QTRY_VERIFY_WITH_TIMEOUT(edit.done, 10000);
    QVERIFY(edit.shown);
    QCOMPARE(edit.enabled, (QStringList{"Edit", "Close"}));
    QCOMPARE(edited->editorRuns, 1);
    QCOMPARE(b.layout->elementCount(), 2);

    // Only "Close" allowed on the second element.
    b.layout->setElementEditable(1, false);
    // A fresh record for this menu: the first one already has `done` set, so waiting on it would
    // return at once.
    MenuSeen close;
    answerNextMenu(&close, "Close");
    QTest::mousePress(&b.board, Qt::RightButton, Qt::NoModifier, cellCentre(4, 0));
    QTRY_VERIFY_WITH_TIMEOUT(close.done, 10000);
    QCOMPARE(close.enabled, QStringList{"Close"});
    QCOMPARE(b.layout->elementCount(), 1);
    QCOMPARE(b.layout->elementAt(0), edited);
    // The element leaves the layout first and is destroyed a little later, so its end is waited
    // for instead of checked directly.
    QTRY_VERIFY_WITH_TIMEOUT(closed.isNull(), 5000);
    // Neither editing nor closing through the menu emits pageModified; moving on from here, a
    // change to that would show up in this count.
    QCOMPARE(modified.count(), 0);

    // Dismissed: nothing.
    MenuSeen dismissed;
    answerNextMenu(&dismissed, QString());
    QTest::mousePress(&b.board, Qt::RightButton, Qt::NoModifier, cellCentre(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(dismissed.done, 10000);
    QCOMPARE(b.layout->elementCount(), 1);
    QCOMPARE(edited->editorRuns, 1);
}

void TstDbvLayoutReactive::noMenuWithoutPermissions()
{
    Board b;
    // A plain layout element, not a dashboard one. The layout accepts it but grants neither
    // permission, so there is nothing a menu could offer.
    auto *placeholder = new QCPLayoutElement(&b.board);
    QVERIFY(b.layout->addElement(placeholder, 10, 10, 2, 2));
    QVERIFY(!b.layout->isElementEditable(0));
    QVERIFY(!b.layout->isElementClosable(0));
    b.board.pass();
    // The second position, (3, 3), is an empty cell. The test covers both ways of having no menu:
    // an element without permissions and no element at all.
    for (const QPoint &at : {cellCentre(10, 10), cellCentre(3, 3)}) {
        MenuSeen seen;
        answerNextMenu(&seen, "Close");
        QTest::mousePress(&b.board, Qt::RightButton, Qt::NoModifier, at);
        QTRY_VERIFY_WITH_TIMEOUT(seen.done, 10000);
        QVERIFY(!seen.shown);
    }
    QCOMPARE(b.layout->elementCount(), 1);
}

// The project is replaced (another station's save) while the menu is
// open: the board's reload waits for the menu, and "Close" closes nothing
// of the new page.
void TstDbvLayoutReactive::closeAfterBoardReplaced()
{
    auto project = QSharedPointer<DbvProject>::create();
    TestBoard board(QSharedPointer<DbvDataManager>(), project);
    board.show();
    DbvLayoutReactive *layout = board.layout();
    // Places an element in row 0. A failed QVERIFY in here leaves just the lambda, not the test,
    // so the element counts checked later matter as well.
    auto place = [&](int column) {
        auto *element = new TestElement;
        element->initializeElement(&board);
        QVERIFY(layout->addElement(element, column, 0, 2, 2));
    };
    place(0);
    place(4);
    board.pass();
    // These pointers turn null when the old page's elements are destroyed, which tells a real
    // reload from elements that were merely moved.
    QPointer<QCPLayoutElement> old0 = layout->elementAt(0), old1 = layout->elementAt(1);
    int reloads = 0;
    connect(project.data(), &DbvProject::loaded, &board, [&] {
        // whenIdle() puts the reload off while the menu is open. Clearing the layout right in the
        // signal would destroy the element the menu belongs to.
        board.whenIdle([&] {
            ++reloads;
            layout->clearElements();
            // The new page again has an element at column 4, the cell the menu was opened on. If
            // "Close" looked its target up by cell, it would hit this one.
            place(4);
            place(8);
        });
    });

    MenuSeen seen;
    answerNextMenu(&seen, "Close", [&] {
        // Loading the project emits `loaded` while the menu is up. The reload must be queued but
        // not yet run, hence the zero count right after.
        project->fromJson(QJsonObject());
        QVERIFY(board.hasDeferredWork());
        QCOMPARE(reloads, 0);
    });
    QTest::mousePress(&board, Qt::RightButton, Qt::NoModifier, cellCentre(4, 0));
    QTRY_VERIFY_WITH_TIMEOUT(seen.done, 10000);
    QVERIFY(seen.shown);
    // By now the menu is gone and the queued reload has run exactly once. Both elements of the new
    // page must still be there, so the count stays at 2.
    QCOMPARE(reloads, 1);
    QVERIFY(!board.hasDeferredWork());
    QVERIFY(old0.isNull() && old1.isNull());
    QCOMPARE(layout->elementCount(), 2);
    QCOMPARE(layout->elementColumn(0), 4);
    QCOMPARE(layout->elementColumn(1), 8);
    board.pass();
}

// The element the menu was opened on went away meanwhile: "Close" takes
// nothing else.
void TstDbvLayoutReactive::closeAfterElementGone()
{
    Board b;
    QPointer<TestElement> target = b.add(0, 0, 2, 2);
    TestElement *other = b.add(4, 0, 2, 2);
    MenuSeen seen;
    // Deleting the element takes it out of the layout, and `other` moves down to index 0, the
    // target's former index. A "Close" that went by a remembered index would remove the wrong
    // element.
    answerNextMenu(&seen, "Close", [&] { delete target.data(); });
    QTest::mousePress(&b.board, Qt::RightButton, Qt::NoModifier, cellCentre(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(seen.done, 10000);
    QVERIFY(target.isNull());
    QCOMPARE(b.layout->elementCount(), 1);
    QCOMPARE(b.layout->elementAt(0), other);
}

void TstDbvLayoutReactive::doubleClickOpensEditor()
{
    Board b;
    TestElement *element = b.add(3, 3, 2, 2);
    // Cell (4, 4) is the element's last cell. Its centre at (182, 92) is clear of the resize
    // handle, which starts at (196, 96).
    QTest::mouseDClick(&b.board, Qt::LeftButton, Qt::NoModifier, cellCentre(4, 4));
    // The editor may open after the double click has returned, so the count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(element->editorRuns, 1, 5000);
    QTest::mouseDClick(&b.board, Qt::LeftButton, Qt::NoModifier, cellCentre(10, 10));
    QCOMPARE(element->editorRuns, 1);
}

void TstDbvLayoutReactive::dropElementType()
{
    Board b;
    QVERIFY(b.add(2, 2, 2, 2));
    QSignalSpy modified(b.layout, &DbvLayoutReactive::pageModified);
    QMimeData mime;
    // The drag carries the registered type name as its data; position and size are not part of it.
    // The cell comes from the mouse and the size from the new element.
    mime.setData("dbv/element", QByteArray(TestElement::Name));

    // Over an occupied cell: refused, no highlight.
    QDragMoveEvent overOccupied(cellCentre(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    b.layout->dragMoveElement(&overOccupied);
    QVERIFY(!overOccupied.isAccepted());
    QVERIFY(!b.layout->highlight()->visible());
    // Over a free cell: one cell highlighted.
    QDragMoveEvent overFree(cellCentre(10, 6), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    b.layout->dragMoveElement(&overFree);
    QVERIFY(overFree.isAccepted());
    QVERIFY(b.layout->highlight()->visible());
    // During the drag one cell is marked, although the element dropped there later takes 2 x 2.
    // The highlight shows the starting cell, not the final area.
    QCOMPARE(b.layout->highlight()->outerRect(), b.layout->cellRect(10, 6, 1, 1));

    QDropEvent onOccupied(cellCentre(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The event is marked as ignored first, so that the accepted state checked below can come from
    // dropElement() alone.
    onOccupied.ignore();
    b.layout->dropElement(&onOccupied);
    // The drop is accepted even though it places nothing. It also hides the highlight that the
    // last drag move left visible.
    QVERIFY(onOccupied.isAccepted());
    QVERIFY(!b.layout->highlight()->visible());
    QCOMPARE(b.layout->elementCount(), 1);
    QCOMPARE(modified.count(), 0);

    QDropEvent onFree(cellCentre(10, 6), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    b.layout->dropElement(&onFree);
    QCOMPARE(b.layout->elementCount(), 2);
    QCOMPARE(modified.count(), 1);
    // The registered kind asks for 2 x 2 cells.
    QCOMPARE(b.layout->geometryToJson(1),
             (QJsonObject{{"column", 10}, {"row", 6}, {"width", 2}, {"height", 2}}));
    // A dropped element has to end up on this named layer; the board must therefore have the layer
    // before a drop can work.
    QCOMPARE(b.layout->elementAt(1)->layer()->name(), QString("elements_background"));

    QMimeData unknown;
    unknown.setData("dbv/element", "No - Such Element");
    QDropEvent notRegistered(cellCentre(20, 20), Qt::CopyAction, &unknown, Qt::LeftButton, Qt::NoModifier);
    b.layout->dropElement(&notRegistered);
    // An unregistered name is treated like an occupied cell: the event is accepted and the page
    // stays as it was.
    QVERIFY(notRegistered.isAccepted());
    QCOMPARE(b.layout->elementCount(), 2);
}

void TstDbvLayoutReactive::locking()
{
    Board b;
    TestElement *first = b.add(0, 0, 2, 2);
    QVERIFY(b.add(4, 0, 2, 2));
    // Locking covers the whole page at once: handles, dragging, the editor on double click and the
    // context menu are tried one after the other below, without touching the permissions of single
    // elements.
    b.layout->setLocked(true);
    QVERIFY(!b.layout->resizeHandle(0)->visible());
    QVERIFY(!b.layout->resizeHandle(1)->visible());
    QTest::mousePress(&b.board, Qt::LeftButton, Qt::NoModifier, cellCentre(0, 0));
    QVERIFY(!b.layout->isDragging());
    b.board.moveMouse(cellCentre(10, 10));
    // The press started no drag, so the following mouse move must not carry the element along.
    QCOMPARE(b.layout->elementColumn(0), 0);
    QTest::mouseRelease(&b.board, Qt::LeftButton, Qt::NoModifier, cellCentre(10, 10));
    QTest::mouseDClick(&b.board, Qt::LeftButton, Qt::NoModifier, cellCentre(0, 0));
    QCOMPARE(first->editorRuns, 0);
    MenuSeen seen;
    answerNextMenu(&seen, "Close");
    QTest::mousePress(&b.board, Qt::RightButton, Qt::NoModifier, cellCentre(0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(seen.done, 10000);
    QVERIFY(!seen.shown);

    // The handle's own setting is changed while the page is locked. Unlocking must not simply show
    // all handles: handle 0 returns, handle 1 stays hidden.
    b.layout->setResizeHandleShown(1, false);
    b.layout->setLocked(false);
    QVERIFY(b.layout->resizeHandle(0)->visible());
    QVERIFY(!b.layout->resizeHandle(1)->visible());
    QTest::mousePress(&b.board, Qt::LeftButton, Qt::NoModifier, cellCentre(0, 0));
    QVERIFY(b.layout->isDragging());
    QTest::mouseRelease(&b.board, Qt::LeftButton, Qt::NoModifier, cellCentre(0, 0));
    // The drag runs on after the release, so it must be over before the next press, where
    // isDragging() has to be false for another reason.
    QTRY_VERIFY_WITH_TIMEOUT(!b.layout->isDragging(), 5000);

    // An element that is not movable is not dragged.
    b.layout->setElementMovable(0, false);
    QTest::mousePress(&b.board, Qt::LeftButton, Qt::NoModifier, cellCentre(0, 0));
    QVERIFY(!b.layout->isDragging());
}

void TstDbvLayoutReactive::layoutGridSkipsUnchangedPasses()
{
    Board b;
    auto *element = new TestElement;
    element->initializeElement(&b.board);
    auto *grid = new DbvLayoutGrid;
    QVERIFY(b.layout->addElement(element, 0, 0, 4, 4));
    // The grid lives inside the element's rectangle, as elements arrange
    // their parts.
    auto *holder = new DbvLayoutGrid;
    QVERIFY(b.layout->addElement(holder, 6, 0, 4, 4));
    // The grid under test is nested in `holder`, so it gets its rectangle from a parent grid and
    // not directly from the page layout.
    holder->addElement(0, 0, grid);
    b.board.pass();
    // The count after the first pass is taken as the base, because how many passes the set-up
    // needs is not part of the rule; at least one is enough.
    const int first = grid->layoutPasses();
    QVERIFY(first >= 1);
    b.board.pass();
    // A pass with the same rectangle and no dirty mark must not lay the grid out again.
    QCOMPARE(grid->layoutPasses(), first);
    grid->setDirty(true);
    b.board.pass();
    QCOMPARE(grid->layoutPasses(), first + 1);
    // The pass clears the mark itself. If it stayed set, the grid would be laid out again on later
    // passes without need.
    QVERIFY(!grid->isDirty());
    // A new board size changes the grid's rectangle, which must cause one more layout although the
    // dirty mark is not set.
    b.board.resize(1000, 600);
    b.board.pass();
    QCOMPARE(grid->layoutPasses(), first + 2);
}

void TstDbvLayoutReactive::layoutList()
{
    Board b;
    auto *list = new DbvLayoutList;
    QVERIFY(b.layout->addElement(list, 0, 0, 2, 3)); // 76 x 56 pixels, inner 72 x 52
    list->setItemHeight(20);
    list->setSpacing(4);
    QList<QCPLayoutElement *> items;
    for (int i = 0; i < 3; ++i) {
        items << new QCPLayoutElement(&b.board);
        list->addElement(items.last());
    }
    b.board.pass();
    const QRect inner = list->rect();
    QCOMPARE(items.at(0)->outerRect(), QRect(inner.left(), inner.top(), inner.width(), 20));
    // The second item starts after one height and one gap: 20 + 4 = 24 pixels below the top.
    QCOMPARE(items.at(1)->outerRect(), QRect(inner.left(), inner.top() + 24, inner.width(), 20));
    // The third would end at 68 > 52: no room.
    QCOMPARE(items.at(2)->outerRect().size(), QSize(0, 0));
    QTest::ignoreMessage(QtDebugMsg,
                         "void DbvLayoutList::addElement(QCPLayoutElement*) Can't add null element");
    list->addElement(nullptr);
    // take() releases the item without destroying it, so the test deletes it below. The null
    // element added before left no entry, which is why 2 of the 3 items remain.
    QCOMPARE(list->take(items.at(1)), true);
    QCOMPARE(list->elementCount(), 2);
    delete items.at(1);
}

void TstDbvLayoutReactive::screenshots()
{
    auto manager = QSharedPointer<DbvDataManager>::create();
    TestBoard board(manager);
    // 964 x 484 pixels are 24 columns of 40 and 24 rows of 20, plus a margin of 2 on each side.
    board.resize(964, 484);
    board.show();
    // One element of the sample page: its title and unit, its place in cells, and the one value it
    // shows.
    struct Shown
    {
        QString title, unit;
        int column, row, width, height;
        qint32 value;
    };
    const QList<Shown> shown{{"Hoist 1 load", "kg", 0, 0, 6, 4, 412},
                             {"Hoist 2 load", "kg", 6, 0, 6, 4, 1890},
                             {"Winch speed", "mm/s", 12, 0, 4, 4, -35},
                             {"Door state", "", 16, 0, 8, 2, 1},
                             {"Deck temperature", "C", 0, 6, 8, 6, 23}};
    for (const Shown &s : shown) {
        auto parameter = QSharedPointer<DataParameter>::create();
        parameter->setLabel(s.title);
        parameter->setUnit(s.unit);
        QVERIFY(manager->addParameter(parameter));
        manager->addValue(parameter->uuid(), 3600, DbvSampleValue::fromInt32(s.value));
        auto *element = new TestElement(nullptr, 1, 1, s.title);
        element->initializeElement(&board);
        QVERIFY(board.layout()->addElement(element, s.column, s.row, s.width, s.height));
        element->addParameter(parameter);
        // Of the sample values just 1890 passes this test. It also lies above the threshold of
        // 1500 set below, so one element of the picture has a value in the alarm range.
        if (s.value > 1000) {
            DbvColorSetting alarm;
            alarm.setColor(QColor("#E02F44"));
            alarm.setMode(DbvColorSetting::Background);
            element->parameter(0)->config()->thresholds().addHighThreshold(1500, alarm);
        }
    }
    board.pass();
    QVERIFY(saveScreenshot(&board, "dashboard_board_unlocked"));
    board.layout()->setLocked(true);
    // Another pass after locking, so that the second picture is taken from a board laid out in its
    // locked state.
    board.pass();
    QVERIFY(saveScreenshot(&board, "dashboard_board_locked"));
}

// These tests need a full QApplication, because they show widgets, open menus and take pictures.
QTEST_MAIN(TstDbvLayoutReactive)
#include "tst_dbvlayoutreactive.moc"
