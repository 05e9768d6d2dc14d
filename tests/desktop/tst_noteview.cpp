// test-labels: gui
#include <QtTest>

#include "../framework/screenshot.h"
#include "desktop/notes/notedata.h"
#include "desktop/notes/notemodel.h"
#include "desktop/notes/noteview.h"
#include "desktop/notes/notewidgetdelegate.h"

#include <QHoverEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>

// The note list as the notes window builds it: a NoteModel behind a
// case-insensitive filter on the content, a NoteView showing the filter and
// a NoteWidgetDelegate, the model's move signals wired to the view.
class TestNoteView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dateText_data();
    void dateText();
    void rowHeightAndInsert();
    void insertAndRemoveWhileSearching_data();
    void insertAndRemoveWhileSearching();
    void removeReturnsWhileAnimating();
    void leavingRowShrinksAboveItsFollower_data();
    void leavingRowShrinksAboveItsFollower();
    void moveToTop();
    void resetDropsLeavingRow();
    void longTitleEndsInEllipsis();
    void backgroundStopsShortWithScrollBar_data();
    void backgroundStopsShortWithScrollBar();
    void selectedRowColours();
    void viewportPressed_data();
    void viewportPressed();
    void noDragSelection();
    void screenshots();

private:
    // `count` notes "Note 0" .. with contents "content i", newest first.
    void fill(int count);
    QStringList shownTitles() const;
    void waitUntilIdle();
    QImage viewportImage() const;

    // Fixed time for the delegate's clock and the base of the dates set in fill(), so that the
    // expected date texts do not depend on the day of the run.
    const QDateTime m_now{QDate(2024, 1, 15), QTime(15, 7)};
    // Parent of the model, the proxy and the notes; it outlives the single test, and cleanup()
    // empties it.
    QObject m_owner;
    NoteModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    NoteView *m_view = nullptr;
    NoteWidgetDelegate *m_delegate = nullptr;
};

// Runs before every test function, and again for every data row, so that each starts with an empty
// model and a new view.
void TestNoteView::init()
{
    m_model = new NoteModel(&m_owner);
    m_proxy = new QSortFilterProxyModel(&m_owner);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterRole(NoteModel::ContentRole);
    m_proxy->setFilterKeyColumn(0);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_view = new NoteView;
    m_delegate = new NoteWidgetDelegate(m_view);
    const QDateTime now = m_now;
    // The lambda holds its own copy of the time and does not refer back to the test object.
    m_delegate->setClock([now] { return now; });
    m_view->setItemDelegate(m_delegate);
    m_view->setModel(m_proxy);
    // QSortFilterProxyModel passes a move in its source on as a layout change, which does not say
    // which row moved, so the view hears of moves from the model itself. The row numbers in these
    // signals are therefore the source model's; they match the view's rows as long as the filter
    // hides nothing.
    connect(m_model, &NoteModel::rowsAboutToBeMoved, m_view, &NoteView::rowsAboutToBeMoved);
    connect(m_model, &NoteModel::rowsMoved, m_view, &NoteView::rowsMoved);
    m_view->resize(240, 300);
    m_view->show();
    // The view finishes its set-up from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->styleSheet().isEmpty(), 10000);
}

void TestNoteView::cleanup()
{
    // The view goes first, while the proxy and the model it shows still exist; the delegate was
    // created with the view as its parent.
    delete m_view;
    m_view = nullptr;
    qDeleteAll(m_owner.children());
}

// Note i gets the id noteID_(i + 1) and a date i times ten minutes before m_now: "Note 3" is
// noteID_4, changed at 2:37 PM. The notes reach the model in one call, and the wait at the end
// lets callers start from a delegate at rest.
void TestNoteView::fill(int count)
{
    QList<NoteData *> notes;
    for (int i = 0; i < count; ++i) {
        auto *note = new NoteData(&m_owner);
        note->setId(QStringLiteral("noteID_%1").arg(i + 1));
        note->setFullTitle(QStringLiteral("Note %1").arg(i));
        note->setContent(QStringLiteral("Note %1\ncontent %1").arg(i));
        note->setModificationDate(m_now.addSecs(-600 * i));
        notes << note;
    }
    m_model->addListNote(notes);
    waitUntilIdle();
}

// Reads through the proxy, so the titles are those the filter lets through, in the order of the
// view's rows.
QStringList TestNoteView::shownTitles() const
{
    QStringList titles;
    for (int row = 0; row < m_proxy->rowCount(); ++row)
        titles << m_proxy->index(row, 0).data(NoteModel::FullTitleRole).toString();
    return titles;
}

// Waits for the end of the animation first and for the layout second, because a stopped time line
// does not mean that the view has measured its rows again. An empty list has no row to measure and
// passes the second wait at once. A timeout marks the test as failed but returns only from this
// function, so the caller still runs on.
void TestNoteView::waitUntilIdle()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->timeLineState(), QTimeLine::NotRunning, 10000);
    // Rows are laid out again from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(m_proxy->rowCount() == 0 || m_view->visualRect(m_proxy->index(0, 0)).height() ==
                                                             NoteWidgetDelegate::kRowHeight,
                             10000);
}

// Grabs the viewport and not the whole view, so pixel positions in the image are the same as those
// of visualRect() and of the mouse events.
QImage TestNoteView::viewportImage() const
{
    return m_view->viewport()->grab().toImage();
}

void TestNoteView::dateText_data()
{
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QString>("expected");
    // The clock says Monday 15 January 2024, 3:07 PM.
    const QTime morning(9, 5);
    QTest::newRow("today") << QDateTime(m_now.date(), morning) << "9:05 AM";
    QTest::newRow("yesterday") << QDateTime(m_now.date().addDays(-1), morning) << "Yesterday";
    // Three days before Monday the 15th is Friday the 12th, near enough to be named by its
    // weekday.
    QTest::newRow("three days") << QDateTime(m_now.date().addDays(-3), morning) << "Friday";
    QTest::newRow("ten days") << QDateTime(m_now.date().addDays(-10), morning) << "1/5/24";
    // A date after the clock's day gets the short date as well, not a word or a weekday.
    QTest::newRow("tomorrow") << QDateTime(m_now.date().addDays(1), morning) << "1/16/24";
}

void TestNoteView::dateText()
{
    QFETCH(QDateTime, modified);
    QFETCH(QString, expected);
    QCOMPARE(m_delegate->dateText(modified), expected);
}

void TestNoteView::rowHeightAndInsert()
{
    fill(3);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(m_view->visualRect(m_proxy->index(row, 0)).height(), NoteWidgetDelegate::kRowHeight);

    auto *note = new NoteData(&m_owner);
    note->setFullTitle(QStringLiteral("New Note"));
    note->setModificationDate(m_now);
    m_model->insertNote(note, 0);
    // The insert returns at once; the new row grows from nothing and is
    // selected.
    QCOMPARE(m_delegate->animationState(), NoteWidgetDelegate::Insert);
    QCOMPARE(m_delegate->timeLineState(), QTimeLine::Running);
    // Asks the delegate and not the view, whose layout may lag behind. No event loop has run since
    // the insert, so the time line is still at its start.
    QVERIFY(m_delegate->sizeHint(QStyleOptionViewItem(), m_proxy->index(0, 0)).height() <
            NoteWidgetDelegate::kRowHeight);
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 0);
    waitUntilIdle();
    QCOMPARE(m_delegate->animationState(), NoteWidgetDelegate::None);
    // The view lays its rows out again on its own delayed turn.
    for (int row = 0; row < 4; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(m_view->visualRect(m_proxy->index(row, 0)).top(),
                                  row * NoteWidgetDelegate::kRowHeight, 5000);
}

void TestNoteView::insertAndRemoveWhileSearching_data()
{
    QTest::addColumn<bool>("searching");
    QTest::addColumn<bool>("animated");
    QTest::newRow("no search") << false << true;
    QTest::newRow("search running") << true << false;
}

// The same insert and removal run with and without a search. While the view is searching, the
// delegate must stay at rest, with the time line stopped and the state None; the model must end up
// the same either way.
void TestNoteView::insertAndRemoveWhileSearching()
{
    QFETCH(bool, searching);
    QFETCH(bool, animated);
    fill(3);
    m_view->setSearching(searching);
    const QTimeLine::State expected = animated ? QTimeLine::Running : QTimeLine::NotRunning;

    auto *note = new NoteData(&m_owner);
    note->setFullTitle(QStringLiteral("Added"));
    m_model->insertNote(note, 0);
    QCOMPARE(m_delegate->timeLineState(), expected);
    QCOMPARE(m_delegate->animationState(), animated ? NoteWidgetDelegate::Insert : NoteWidgetDelegate::None);
    waitUntilIdle();

    // Row 1 is "Note 0", which the insert pushed down from row 0, so "Note 1" and "Note 2" stay
    // below "Added".
    m_model->removeNote(m_model->index(1));
    QCOMPARE(m_delegate->timeLineState(), expected);
    QCOMPARE(m_delegate->animationState(), animated ? NoteWidgetDelegate::Remove : NoteWidgetDelegate::None);
    waitUntilIdle();
    QCOMPARE(shownTitles(), QStringList({"Added", "Note 1", "Note 2"}));
}

void TestNoteView::removeReturnsWhileAnimating()
{
    fill(5);
    // Keeps the notes that removeNote() hands back, to show afterwards which ones were really
    // taken.
    QList<NoteData *> removed;
    removed << m_model->removeNote(m_model->index(1));
    // The removal has returned and the row is gone while the animation
    // plays; a second removal in that time takes the row it names.
    QCOMPARE(m_delegate->timeLineState(), QTimeLine::Running);
    QCOMPARE(shownTitles(), QStringList({"Note 0", "Note 2", "Note 3", "Note 4"}));
    // Row 2 is counted in the list as it is now, without "Note 1": "Note 0", "Note 2", "Note 3",
    // "Note 4". It therefore names "Note 3", although the first row is still closing on screen.
    removed << m_model->removeNote(m_model->index(2));
    QCOMPARE(m_delegate->timeLineState(), QTimeLine::Running);
    QCOMPARE(removed.at(0)->fullTitle(), QStringLiteral("Note 1"));
    QCOMPARE(removed.at(1)->fullTitle(), QStringLiteral("Note 3"));
    QCOMPARE(shownTitles(), QStringList({"Note 0", "Note 2", "Note 4"}));
    waitUntilIdle();
    // Once at rest, the rows must lie one under the other without a gap left by either removal.
    for (int row = 0; row < 3; ++row) {
        const QRect rect = m_view->visualRect(m_proxy->index(row, 0));
        QCOMPARE(rect.top(), row * NoteWidgetDelegate::kRowHeight);
        QCOMPARE(rect.height(), NoteWidgetDelegate::kRowHeight);
    }
}

void TestNoteView::leavingRowShrinksAboveItsFollower_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("followed");
    // With three rows, removing row 1 brings the third note up into its place; removing row 2
    // leaves nothing to follow.
    QTest::newRow("middle row") << 1 << true;
    QTest::newRow("last row") << 2 << false;
}

void TestNoteView::leavingRowShrinksAboveItsFollower()
{
    QFETCH(int, row);
    QFETCH(bool, followed);
    fill(3);
    m_model->removeNote(m_model->index(row));
    // The row that took the leaving row's place carries its gap, which
    // closes as the time line runs down; a last row leaves its gap below.
    QCOMPARE(m_delegate->leavingRowAtEnd(), !followed);
    QVERIFY(m_delegate->leavingHeight() > 0);
    if (followed) {
        // After the removal the same row number names the follower, which has moved up by one.
        const QModelIndex follower = m_proxy->index(row, 0);
        QVERIFY(m_delegate->sizeHint(QStyleOptionViewItem(), follower).height() >
                NoteWidgetDelegate::kRowHeight);
        // Laid out at once: the time line moves only from the event loop.
        m_view->doItemsLayout();
        QVERIFY(m_view->visualRect(follower).height() > NoteWidgetDelegate::kRowHeight);
    }
    waitUntilIdle();
    // At the end neither a height nor the mark for a gap below the list may be left, or later rows
    // would be laid out with space for a row long gone.
    QCOMPARE(m_delegate->leavingHeight(), 0);
    QCOMPARE(m_delegate->leavingRowAtEnd(), false);
    for (int r = 0; r < 2; ++r)
        QTRY_COMPARE_WITH_TIMEOUT(m_view->visualRect(m_proxy->index(r, 0)).height(),
                                  NoteWidgetDelegate::kRowHeight, 5000);
}

void TestNoteView::moveToTop()
{
    fill(5);
    // Takes "Note 3" from row 3 and puts it before row 0. Rows 0 to 2 slide down by one, and "Note
    // 4" stays at row 4.
    QVERIFY(m_model->moveRow(QModelIndex(), 3, QModelIndex(), 0));
    // The moved note is current at the top and comes in there; its old
    // place closes above the row that followed it.
    QCOMPARE(m_view->currentIndex().row(), 0);
    QCOMPARE(m_view->currentIndex().data(NoteModel::FullTitleRole).toString(), QStringLiteral("Note 3"));
    QCOMPARE(m_delegate->animationState(), NoteWidgetDelegate::MoveIn);
    QCOMPARE(m_delegate->timeLineState(), QTimeLine::Running);
    QVERIFY(m_delegate->leavingHeight() > 0);
    // Row 4 is the old follower of the moved note, so the gap is added to its height.
    QVERIFY(m_delegate->sizeHint(QStyleOptionViewItem(), m_proxy->index(4, 0)).height() >
            NoteWidgetDelegate::kRowHeight);
    // The row coming in keeps its full height.
    QCOMPARE(m_delegate->sizeHint(QStyleOptionViewItem(), m_proxy->index(0, 0)).height(),
             NoteWidgetDelegate::kRowHeight);
    waitUntilIdle();
    QCOMPARE(shownTitles(), QStringList({"Note 3", "Note 0", "Note 1", "Note 2", "Note 4"}));
    for (int row = 0; row < 5; ++row)
        QTRY_COMPARE_WITH_TIMEOUT(m_view->visualRect(m_proxy->index(row, 0)).top(),
                                  row * NoteWidgetDelegate::kRowHeight, 5000);
}

void TestNoteView::resetDropsLeavingRow()
{
    fill(3);
    // Removing the last of three rows puts the gap below the list, where no remaining row carries
    // it; a reset has to clear it separately.
    m_model->removeNote(m_model->index(2));
    QVERIFY(m_delegate->leavingRowAtEnd());
    // The list emptied while the last row was leaving: nothing of it stays.
    m_model->clearNotes();
    QCOMPARE(m_delegate->leavingRowAtEnd(), false);
    QCOMPARE(m_delegate->leavingHeight(), 0);
    QCOMPARE(m_delegate->animationState(), NoteWidgetDelegate::None);
    waitUntilIdle();
}

void TestNoteView::longTitleEndsInEllipsis()
{
    auto *note = new NoteData(&m_owner);
    // 200 wide letters cannot fit into a view 240 pixels wide, so the title has to be shortened.
    note->setFullTitle(QString(200, QLatin1Char('W')));
    note->setModificationDate(m_now);
    m_model->addNote(note);
    waitUntilIdle();
    // Without a selection the row is drawn on plain white, and the grey level alone tells text
    // from background.
    m_view->selectionModel()->clear();

    // As the list shows it: the widget's own fonts and resolution.
    const QImage image = viewportImage();
    const int width = image.width();
    // Ink of the title line: none in the 10-pixel margin on the right,
    // though the title runs up to it; its last marks are the ellipsis's dots,
    // only a few pixels high, where a cut letter would be cap-high.
    auto inkRows = [&](int x) {
        // First and last dark line of column x within the top 22 pixels, or -1 and -1 when the
        // column holds no ink. A grey value below 128 counts as ink, so faint edges of smoothed
        // letters are passed over.
        QPair<int, int> span(-1, -1);
        for (int y = 0; y < 22; ++y) {
            if (qGray(image.pixel(x, y)) >= 128)
                continue;
            if (span.first < 0)
                span.first = y;
            span.second = y;
        }
        return span;
    };
    for (int x = width - 10; x < width; ++x)
        QVERIFY2(inkRows(x).first < 0, qPrintable(QStringLiteral("ink at column %1").arg(x)));
    // Walks left from the first column outside the margin to the last one with ink. In an image
    // 240 pixels wide the margin is columns 230 to 239, the walk starts at 229, and it must stop
    // beyond 210, or the title ended too early.
    int lastInk = width - 11;
    while (lastInk > 0 && inkRows(lastInk).first < 0)
        --lastInk;
    QVERIFY2(lastInk > width - 30, qPrintable(QString::number(lastInk)));
    // Start values outside the range being searched, so that the first column with ink replaces
    // both.
    int top = 22;
    int bottom = -1;
    // Looks at four columns, so that a dot is measured over more than its edge.
    for (int x = lastInk - 3; x <= lastInk; ++x) {
        const QPair<int, int> span = inkRows(x);
        if (span.first >= 0) {
            top = std::min(top, span.first);
            bottom = std::max(bottom, span.second);
        }
    }
    // A difference of 3 means a mark four pixels high, the most that is taken for a dot.
    QVERIFY2(bottom - top <= 3, qPrintable(QStringLiteral("last mark %1 pixels high").arg(bottom - top + 1)));
}

void TestNoteView::backgroundStopsShortWithScrollBar_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("uncovered");
    QTest::newRow("three rows, no scroll bar") << 3 << 0;
    // Rows are 42 pixels high: three need 126 of the view's 300 pixels, forty need 1680. With a
    // scroll bar, two columns at the right edge stay without the fill.
    QTest::newRow("forty rows, scroll bar") << 40 << 2;
}

void TestNoteView::backgroundStopsShortWithScrollBar()
{
    QFETCH(int, count);
    QFETCH(int, uncovered);
    fill(count);
    m_view->selectionModel()->select(m_proxy->index(0, 0), QItemSelectionModel::ClearAndSelect);
    // The number of uncovered columns also says whether a scroll bar is expected: 0 stands for
    // none.
    QTRY_COMPARE_WITH_TIMEOUT(m_view->verticalScrollBar()->maximum() > 0, uncovered > 0, 10000);
    // The selected row's fill and the list's own white differ.
    QTRY_VERIFY_WITH_TIMEOUT(viewportImage().pixel(5, 20) != qRgb(255, 255, 255), 10000);
    const QImage image = viewportImage();
    const int right = image.width() - 1;
    // With 0 uncovered columns the loop does not run and the check after it reads the last column
    // itself. With 2, the last two columns must be white and the third from the right must have
    // the row's fill.
    for (int x = right; x > right - uncovered; --x)
        QCOMPARE(QColor(image.pixel(x, 20)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(right - uncovered, 20)), QColor(image.pixel(5, 20)));
}

void TestNoteView::selectedRowColours()
{
    fill(2);
    m_view->activateWindow();
    if (!QTest::qWaitForWindowActive(m_view) || QGuiApplication::applicationState() != Qt::ApplicationActive)
        QSKIP("the platform does not make the application active");
    m_view->selectionModel()->select(m_proxy->index(0, 0), QItemSelectionModel::ClearAndSelect);
    // The selected row has two fills, and the flag set here chooses between them; the row itself
    // stays selected throughout.
    m_view->setCurrentRowActive(true);
    QTRY_COMPARE_WITH_TIMEOUT(QColor(viewportImage().pixel(5, 20)), QColor(0xda, 0xe9, 0xef), 10000);
    m_view->setCurrentRowActive(false);
    QTRY_COMPARE_WITH_TIMEOUT(QColor(viewportImage().pixel(5, 20)), QColor(0xaf, 0xd4, 0xe4), 10000);
    // The plain row below: white, with its separator on the bottom line.
    const QImage image = viewportImage();
    QCOMPARE(QColor(image.pixel(5, 42 + 20)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(20, 2 * 42 - 1)), QColor(0xdd, 0xdd, 0xdd));
    QCOMPARE(QColor(image.pixel(5, 2 * 42 - 1)), QColor(Qt::white));
}

void TestNoteView::viewportPressed_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("emitted");
    QTest::newRow("on a row") << 50 << 0;
    QTest::newRow("below the rows") << 250 << 1;
}

void TestNoteView::viewportPressed()
{
    QFETCH(int, y);
    QFETCH(int, emitted);
    fill(3);
    QSignalSpy spy(m_view, &NoteView::viewportPressed);
    // A click is a press and a release, yet it may give no more than one signal.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(100, y));
    QCOMPARE(spy.count(), emitted);
}

void TestNoteView::noDragSelection()
{
    fill(5);
    QWidget *viewport = m_view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(50, 20));
    QCOMPARE(m_view->currentIndex().row(), 0);
    for (int y = 30; y <= 3 * 42 + 20; y += 10) {
        // A move during a drag names no button of its own but reports the left one as held down;
        // without that the view would see plain hovering.
        QMouseEvent move(QEvent::MouseMove, QPointF(50, y), viewport->mapToGlobal(QPoint(50, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(50, 3 * 42 + 20));
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    // Neither the selection nor its size may follow the pointer: the pressed row stays the only
    // one selected.
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 0);
}

void TestNoteView::screenshots()
{
    fill(40);
    m_model->setData(m_model->index(1),
                     QStringLiteral("A title much longer than the list is wide, so that it ends "
                                    "in an ellipsis"),
                     NoteModel::FullTitleRole);
    // Row 2 is made current as well as selected; it is the row that leaves in the second picture.
    m_view->selectionModel()->setCurrentIndex(m_proxy->index(2, 0), QItemSelectionModel::ClearAndSelect);
    QWidget *viewport = m_view->viewport();
    const QPoint hover(60, 5 * 42 + 20);
    // Hovering is played with events sent straight to the viewport, first the entry from outside
    // at (-1, -1) and then a move, so no real pointer is needed.
    QHoverEvent enter(QEvent::HoverEnter, hover, QPoint(-1, -1));
    QApplication::sendEvent(viewport, &enter);
    QHoverEvent move(QEvent::HoverMove, hover, hover);
    QApplication::sendEvent(viewport, &move);
    // The scroll bar has to be there before the picture is taken.
    QTRY_VERIFY_WITH_TIMEOUT(m_view->verticalScrollBar()->maximum() > 0, 10000);
    QVERIFY(saveScreenshot(m_view, QStringLiteral("noteview_list")));

    // Halfway through the removal of the selected row.
    m_model->removeNote(m_model->index(2));
    // Normally ends when the gap has fallen below 30 pixels. The second condition covers an
    // animation that finishes between two looks, so a slow machine still gets its picture and the
    // test does not time out.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_delegate->leavingHeight() < 30 || m_delegate->timeLineState() != QTimeLine::Running, 10000);
    QVERIFY(saveScreenshot(m_view, QStringLiteral("noteview_removing")));
    waitUntilIdle();
}

QTEST_MAIN(TestNoteView)
#include "tst_noteview.moc"
