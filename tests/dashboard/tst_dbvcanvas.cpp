// test-labels: gui
#include "dbvboardworld.h"

#include "dashboard/ui/dbvelementresizehandle.h"
#include "framework/testenv.h"

#include <QColorDialog>
#include <QFontInfo>
#include <QtTest>

// Tests the canvas in two forms. A bare DbvCanvas has no layout and serves for start values,
// colours and the palette; TestBoard comes with a layout and is used where elements, layers,
// drawing or the modal state matter.
class TstDbvCanvas : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startValues();
    void colorSequence();
    void timeOfDay();
    void theme();
    void colourDialogPalette();
    void boardLayers();
    void flags();
    void modalGuard();
};

void TstDbvCanvas::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
}

void TstDbvCanvas::startValues()
{
    DbvCanvas canvas;
    QCOMPARE(canvas.layout(), nullptr);
    QVERIFY(canvas.dataManager().isNull());
    QVERIFY(canvas.project().isNull());
    QVERIFY(!canvas.time().isValid());
    QVERIFY(canvas.isLive());
    QVERIFY(!canvas.isLoading());
    QVERIFY(!canvas.isModified());
    // Nothing has been drawn yet, so the first drawing has to be a full one.
    QVERIFY(canvas.isFullReplotPending());
    QCOMPARE(canvas.backgroundColor(), QColor(50, 65, 75));
    QCOMPARE(canvas.elementBackgroundColor(), QColor(25, 35, 45));
    QCOMPARE(canvas.axisColor(), QColor(120, 130, 140));
    // Only the canvas's own timers are searched, not those of its children. The one for the
    // modification check has no name to look for, so it is recognised by its interval.
    const QList<QTimer *> timers = canvas.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    const auto check = std::find_if(timers.begin(), timers.end(), [](QTimer *t) {
        return t->interval() == DbvCanvas::ModificationCheckMs;
    });
    // Checked before the iterator is used; the timer must already run when the constructor is
    // done, and must repeat.
    QVERIFY(check != timers.end());
    QVERIFY((*check)->isActive());
    QVERIFY(!(*check)->isSingleShot());
}

void TstDbvCanvas::colorSequence()
{
    DbvCanvas canvas;
    canvas.setupTheme();
    QList<int> hues;
    for (int i = 0; i < 3; ++i) {
        const QColor color = canvas.nextColor();
        hues << color.hsvHue();
        QCOMPARE(color.hsvSaturation(), 127);
        QCOMPARE(color.value(), 242);
        QCOMPARE(color.alpha(), 255);
    }
    // The hues fit steps of about 137.5 degrees around the colour circle, cut to whole degrees:
    // 137.5, then 275.0, then 412.5 less a full turn of 360, which is 52.5. Such a step keeps
    // neighbouring colours of the sequence far apart.
    QCOMPARE(hues, (QList<int>{137, 275, 52}));
    // The theme restarts the sequence.
    canvas.setupTheme();
    QCOMPARE(canvas.nextColor().hsvHue(), 137);
}

// The result is in seconds since midnight with the milliseconds as a fraction: 12 hours are 43200,
// and 1.5 seconds make 43201.5. A board that was given no time yet answers 0.
void TstDbvCanvas::timeOfDay()
{
    TestBoard board;
    QCOMPARE(board.timeOfDay(), 0.0);
    board.setTime(QDateTime(QDate(2026, 12, 18), QTime(12, 0, 1, 500), Qt::UTC));
    QCOMPARE(board.timeOfDay(), 43201.5);
}

void TstDbvCanvas::theme()
{
    TestBoard board;
    board.show();
    // QFontInfo describes the font really in use, not the one asked for, so a Roboto that failed
    // to load and was replaced shows up here. Only the start of the name is compared, because a
    // cut may be registered as its own family, such as Roboto Light.
    for (const QFont &font : {board.lightFont(), board.regularFont(), board.blackFont()})
        QVERIFY2(QFontInfo(font).family().startsWith("Roboto"), qPrintable(QFontInfo(font).family()));
    QCOMPARE(QFontInfo(board.lightFont()).weight(), int(QFont::Light));
    QCOMPARE(QFontInfo(board.blackFont()).weight(), int(QFont::Black));
    QCOMPARE(board.lightItalicFont().style(), QFont::StyleItalic);
    // The widget font, which every text element of the board inherits.
    QCOMPARE(board.font().family(), board.lightFont().family());
    QCOMPARE(board.font().weight(), board.lightFont().weight());
    // A flat background everywhere, also below the gradient's 350 pixels.
    board.pass();
    // The samples lie 10, 300 and 470 pixels down, so two are within the first 350 and one is
    // below. The board has to be larger than 900 by 470 for all three to fall inside the image.
    const QImage image = board.grab().toImage();
    for (const QPoint &at : {QPoint(500, 10), QPoint(500, 300), QPoint(900, 470)})
        QCOMPARE(image.pixelColor(at), board.backgroundColor());
}

// QColorDialog keeps its palette in static data for the whole process, so setupTheme can fill it,
// and the test can read it, without opening a dialog.
void TstDbvCanvas::colourDialogPalette()
{
    DbvCanvas canvas;
    canvas.setupTheme();
    const QStringList columns[] = {
        {"#1F60C4", "#3274D9", "#5794F2", "#8AB8FF", "#C0D8FF"},
        {"#8F3BB8", "#A352CC", "#B877D9", "#CA95E5", "#DEB6F2"},
        {"#37872D", "#56A64B", "#73BF69", "#96D98D", "#C8F2C2"},
        {"#E0B400", "#F2CC0C", "#FADE2A", "#FFEE52", "#FFF899"},
        {"#FA6400", "#FF780A", "#FF9830", "#FFB357", "#FFCB7D"},
        {"#C4162A", "#E02F44", "#F2495C", "#FF7383", "#FFA6B0"},
    };
    const QColor grey("#a0afb9");
    // The standard colours are numbered down the columns, six to a column: column 2, row 3 is
    // index 15 and must be #96D98D. Five rows hold the shades and the sixth is grey.
    for (int column = 0; column < 6; ++column) {
        for (int row = 0; row < 5; ++row)
            QCOMPARE(QColorDialog::standardColor(column * 6 + row), QColor(columns[column].at(row)));
        // The sixth slot of the last column is index 35, which the loop below covers together with
        // the unused slots up to 47.
        if (column < 5)
            QCOMPARE(QColorDialog::standardColor(column * 6 + 5), grey);
    }
    for (int i = 35; i < 48; ++i)
        QCOMPARE(QColorDialog::standardColor(i), grey);
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QCOMPARE(QColorDialog::customColor(i), grey);
}

void TstDbvCanvas::boardLayers()
{
    TestBoard board;
    QVERIFY(board.layout());
    // The plot's outer layout holds the board's own layout and nothing else, so the axis rect that
    // QCustomPlot puts there by default is gone.
    QCOMPARE(board.plotLayout()->elementCount(), 1);
    QCOMPARE(board.plotLayout()->elementAt(0), board.layout());
    const QCPLayer *background = board.layer("background");
    // Layers are drawn in the order of their index, so the element backgrounds come right above
    // the board's background and below whatever the higher layers draw.
    QCOMPARE(board.layer(background->index() + 1)->name(), QString("elements_background"));
    // A buffered layer has a paint buffer of its own and can be redrawn without the others.
    for (const char *name : {"grid", "main", "axes"})
        QCOMPARE(board.layer(QString::fromLatin1(name))->mode(), QCPLayer::lmBuffered);
    QVERIFY(!board.layout()->isLocked());
}

// The layout's page changes reach the board; the elements' requests for a
// full replot too.
void TstDbvCanvas::flags()
{
    TestBoard board;
    board.show();
    auto *element = new TestElement;
    element->initializeElement(&board);
    QVERIFY(board.layout()->addElement(element, 0, 0, 2, 2));
    board.pass();
    // Adding an element from code and drawing it do not count as a change by the user.
    QVERIFY(!board.isModified());
    // The point lies on the element, which starts at the top left cell. A press and release there
    // marks the page as modified, even without a move in between.
    QTest::mousePress(&board, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseRelease(&board, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(board.isModified());
    // Polled, since the drag need not be over when the release returns.
    QTRY_VERIFY_WITH_TIMEOUT(!board.layout()->isDragging(), 5000);
    board.requestFullReplot();
    QVERIFY(board.isFullReplotPending());
    // The element's background: a real change asks for a full replot.
    QCOMPARE(element->backgroundBrush().color(), board.elementBackgroundColor());
    QCOMPARE(element->layer()->name(), QString("elements_background"));
}

// Work given to whenIdle runs at once when no guard exists, and waits in a queue while one does.
// The guards nest: the inner one's end releases nothing, and the queue is worked off in order when
// the outer one goes.
void TstDbvCanvas::modalGuard()
{
    TestBoard board;
    QStringList ran;
    board.whenIdle([&] { ran << "at once"; });
    QCOMPARE(ran, QStringList{"at once"});
    {
        DbvCanvas::ModalGuard outer(&board);
        QVERIFY(board.isModalActive());
        board.whenIdle([&] { ran << "first"; });
        {
            DbvCanvas::ModalGuard inner(&board);
            board.whenIdle([&] {
                ran << "second";
                // Work that runs modal work itself queues what it asks for.
                DbvCanvas::ModalGuard again(&board);
                // While the queue is being emptied this call is held back too, so the list still
                // has three entries on the next line: "at once", "first" and "second". "third"
                // must follow before the outer guard's end is complete.
                board.whenIdle([&] { ran << "third"; });
                QCOMPARE(ran.size(), 3);
            });
        }
        QCOMPARE(ran.size(), 1);
        QVERIFY(board.hasDeferredWork());
    }
    QCOMPARE(ran, (QStringList{"at once", "first", "second", "third"}));
    QVERIFY(!board.isModalActive());
    QVERIFY(!board.hasDeferredWork());
    // A guard that outlives its board does nothing.
    auto *gone = new TestBoard;
    // Both are made on the heap so that they can be destroyed in this order; as local variables
    // the guard would go before the board.
    auto *guard = new DbvCanvas::ModalGuard(gone);
    delete gone;
    delete guard;
}

QTEST_MAIN(TstDbvCanvas)
#include "tst_dbvcanvas.moc"
