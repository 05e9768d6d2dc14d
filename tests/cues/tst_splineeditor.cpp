// test-labels: gui
#include "cues/ui/segmentproperties.h"
#include "cues/ui/splineeditor.h"
#include "framework/screenshot.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

#include <memory>

// The points column of endPointOperations_data() is carried in a QVariant, which needs this type
// known to the meta-type system. The macro has to stand at global scope and before the first
// addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(QVector<QPointF>)

namespace {
constexpr int kPopupWait = 20000; // ms; generous bound on a loaded machine

// A code is a list of x,y pairs, three points to a segment: two handles, then the end point. The
// start (0,0) is not written. These 12 numbers are 6 points and so 2 segments; end points are
// where index % 3 is 2, here index 2 (the inner one) and index 5 (the final one).
const QString kStandardCode = QStringLiteral("[0.4,0.075,0.45,0.24,0.5,0.5,0.55,0.76,0.7,0.9,1,1]");

// Rounds to whole pixels, because mouse events carry integer positions. The numbers in these tests
// put (0,0) at pixel (160,480), with 640 px to a unit of x and 320 px to a unit of y, y growing
// upwards. So (0.5,0.5) is exactly (480,320), but y 0.99 is 163.2 and becomes 163.
QPoint pixelOf(const QPointF &curvePoint)
{
    return SplineEditor::toPixel(curvePoint).toPoint();
}

bool nearlyEqual(const QPointF &a, const QPointF &b)
{
    // The tolerance absorbs floating-point noise and is still far below one pixel, which is about
    // 0.0016 in x and 0.0031 in y, so a point that is off by a pixel fails the comparison.
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// What a context menu offered and the answer given to it.
struct MenuSeen
{
    // Stays false when no popup came up in time, which lets a test tell a missing menu from one
    // without actions.
    bool shown = false;
    QStringList texts;
    bool smoothChecked = false;
};

// Answers the next popup menu: records its actions, triggers the one named
// `choice` (none when empty) and closes the menu.
void answerNextMenu(MenuSeen *seen, const QString &choice)
{
    // Both objects have to outlive this function, since it returns before the menu exists. They
    // are therefore allocated here and released by the timer's own callback.
    auto *poll = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, seen, choice] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu && clock->elapsed() < kPopupWait)
            return;
        // Reached once, either with a menu or after the time limit. The timer is stopped first so
        // that the callback cannot run again on the deleted clock, and it goes through
        // deleteLater() because its own signal is still being delivered.
        poll->stop();
        poll->deleteLater();
        delete clock;
        if (!menu)
            return;
        // Texts and check state are recorded in a first pass, before an action is triggered, so
        // the record shows the menu as it was offered and not as the chosen action left it.
        seen->shown = true;
        for (QAction *action : menu->actions()) {
            seen->texts << action->text();
            if (action->text() == QLatin1String("Smooth point"))
                seen->smoothChecked = action->isChecked();
        }
        for (QAction *action : menu->actions())
            if (!choice.isEmpty() && action->text() == choice)
                action->trigger();
        // Calling trigger() on an action does not close its menu, so the menu is closed
        // explicitly, with or without a choice. That lets the code that opened it carry on.
        menu->close();
    });
    poll->start(10);
}

// A context menu request at a pixel of the editor, answered by `choice`.
MenuSeen contextMenu(SplineEditor *editor, const QPoint &pos, const QString &choice)
{
    MenuSeen seen;
    // The timer must be armed before the event is sent. The record is returned as soon as
    // sendEvent() comes back, so it is filled in only while the editor's handler is still inside
    // the menu's own event loop.
    answerNextMenu(&seen, choice);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, editor->mapToGlobal(pos));
    QApplication::sendEvent(editor, &event);
    return seen;
}

QString lastCode(const QSignalSpy &spy)
{
    // The code is the signal's first argument. An empty string means that nothing was emitted,
    // which differs from "[]", the code of a curve without points.
    return spy.isEmpty() ? QString() : spy.last().at(0).toString();
}
} // namespace

// Tests that only call methods build a bare SplineEditor on the stack. Those that send mouse or
// menu events take one from shownEditor(), because windowHandle() is null until the widget has a
// native window.
class TestSplineEditor : public QObject
{
    Q_OBJECT

    // Mouse events go through the editor's window, as the platform
    // delivers them, so moves with a held button reach the widget.
    std::unique_ptr<SplineEditor> shownEditor()
    {
        auto editor = std::make_unique<SplineEditor>();
        editor->show();
        // QVERIFY leaves its function with a plain return, which would not compile in a function
        // returning a pointer. Inside the lambda it compiles, but a failure only ends the lambda:
        // the test is marked as failed and the editor is still handed back.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(editor.get())); }();
        return editor;
    }

private slots:
    // A new editor holds the standard points but the curve is still
    // linear; its inner end point and both of its handles are smooth and
    // drawn as circles, the outer handles as squares.
    void newEditorIsLinearWithStandardPoints()
    {
        SplineEditor editor;
        // Points and curve are separate states here: the curve type is Linear although the code
        // already lists the standard points. presets() relies on this difference.
        QCOMPARE(editor.easingCurve().type(), QEasingCurve::Linear);
        QCOMPARE(editor.curveCode(), kStandardCode);
        QCOMPARE(editor.segmentCount(), 2);
        QCOMPARE(editor.segmentListWidget()->parentWidget(), &editor);

        const QImage image = editor.grab().toImage();
        // One entry for indexes 0 to 4. The final end point, index 5, is left out.
        const QList<bool> circles{false, true, true, true, false};
        for (int i = 0; i < circles.size(); ++i) {
            QCOMPARE(editor.isPointSmooth(i), circles.at(i));
            // The corner pixel of the shape's box lies on a square's
            // outline and outside a circle.
            const int h = i % 3 == 2 ? 6 : 4;
            // The half size is 6 px for an end point and 4 px for a handle. For index 2 at pixel
            // (480,320) the sampled pixel is (474,314): still the white background if a circle is
            // drawn, and part of the outline if it is a square.
            const QPoint corner = pixelOf(editor.controlPoints().at(i)) - QPoint(h, h);
            QCOMPARE(image.pixelColor(corner) == QColor(Qt::white), circles.at(i));
        }
    }

    void presets()
    {
        SplineEditor editor;
        QSignalSpy changed(&editor, &SplineEditor::easingCurveChanged);
        QSignalSpy codes(&editor, &SplineEditor::easingCurveCodeChanged);
        // Counts as a change although the code text stays the same, because the curve goes from
        // linear to a spline. The second, identical call below finds the spline already in place
        // and must emit nothing.
        editor.setPreset(QStringLiteral("Standard Easing"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(codes.count(), 1);
        QCOMPARE(lastCode(codes), kStandardCode);
        editor.setPreset(QStringLiteral("Standard Easing"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(codes.count(), 1);

        editor.setPreset(QStringLiteral("Complex Bounce"));
        QCOMPARE(editor.segmentCount(), 5);
        QCOMPARE(editor.segmentRows().size(), 5);
        QCOMPARE(editor.presetList().size(), 7);

        // An unknown name gives a linear curve: no points left.
        editor.setPreset(QStringLiteral("No such preset"));
        // The curve was a spline before, so becoming linear is a change: it is announced, and both
        // the points and the rows are emptied.
        QCOMPARE(lastCode(codes), QStringLiteral("[]"));
        QVERIFY(editor.controlPoints().isEmpty());
        QCOMPARE(editor.segmentRows().size(), 0);
        // The argument is in pixels, the centre of the unit square. With no segment to split, the
        // call has to leave the empty list as it is.
        editor.insertEndPoint(QPointF(480, 320)); // nothing to split
        QVERIFY(editor.controlPoints().isEmpty());

        // On a new editor the curve is already linear: nothing changes.
        SplineEditor fresh;
        QSignalSpy freshCodes(&fresh, &SplineEditor::easingCurveCodeChanged);
        fresh.setPreset(QStringLiteral("No such preset"));
        QCOMPARE(freshCodes.count(), 0);
        // Since nothing changed, the standard points are kept too. The same unknown name thus
        // empties an editor that holds a spline and leaves a new one untouched.
        QCOMPARE(fresh.curveCode(), kStandardCode);
    }

    void codeIn_data()
    {
        QTest::addColumn<QString>("code");
        // Six numbers make one segment, so 12 numbers give 2.
        QTest::addColumn<int>("segments"); // 0: refused, nothing changes
        QTest::addColumn<QString>("emitted");
        QTest::newRow("6 numbers") << "[0.3,0.1,0.6,0.9,1,1]" << 1 << "[0.3,0.1,0.6,0.9,1,1]";
        QTest::newRow("12 numbers") << "[0.1,0.2,0.3,0.4,0.5,0.5,0.6,0.6,0.7,0.8,1,1]" << 2
                                    << "[0.1,0.2,0.3,0.4,0.5,0.5,0.6,0.6,0.7,0.8,1,1]";
        // Blanks around numbers and empty parts are dropped before counting: the nine parts of
        // this text leave six numbers.
        QTest::newRow("empty parts and spaces")
            << "[0.3, 0.1,,0.6 ,0.9,1,1,]" << 1 << "[0.3,0.1,0.6,0.9,1,1]";
        // The emitted code is rounded and can differ from the text that was set: 0.123 as an x
        // becomes 0.12, and 0.1234 as a y becomes 0.123.
        QTest::newRow("x to two digits, y to three")
            << "[0.123,0.1234,0.6,0.9,1,1]" << 1 << "[0.12,0.123,0.6,0.9,1,1]";
        // The next three rows have a count that is not a multiple of six. Eight numbers are four
        // whole points, yet still no whole number of segments.
        QTest::newRow("5 numbers") << "[0.3,0.1,0.6,0.9,1]" << 0 << QString();
        QTest::newRow("7 numbers") << "[0.3,0.1,0.6,0.9,1,1,1]" << 0 << QString();
        QTest::newRow("8 numbers") << "[0.3,0.1,0.6,0.9,1,1,1,1]" << 0 << QString();
        QTest::newRow("not a number") << "[0.3,0.1,0.6,x,1,1]" << 0 << QString();
        QTest::newRow("no brackets") << "0.3,0.1,0.6,0.9,1,1" << 0 << QString();
        // Blanks are accepted between the numbers but not in front of the opening bracket.
        QTest::newRow("space before bracket") << " [0.3,0.1,0.6,0.9,1,1]" << 0 << QString();
        QTest::newRow("empty") << "" << 0 << QString();
    }
    void codeIn()
    {
        QFETCH(QString, code);
        QFETCH(int, segments);
        QFETCH(QString, emitted);
        SplineEditor editor;
        // Starting from a preset gives the refused rows real points to keep, and ones that differ
        // from a new editor's, so a silent reset to the standard curve would be noticed.
        editor.setPreset(QStringLiteral("Simple Bounce"));
        const QVector<QPointF> before = editor.controlPoints();
        QSignalSpy codes(&editor, &SplineEditor::easingCurveCodeChanged);
        editor.setEasingCurve(code);
        // A refused code must be refused as a whole: no signal, and no points taken over from the
        // part that could be read.
        if (segments == 0) {
            QCOMPARE(codes.count(), 0);
            QCOMPARE(editor.controlPoints(), before);
            return;
        }
        QCOMPARE(codes.count(), 1);
        QCOMPARE(lastCode(codes), emitted);
        QCOMPARE(editor.segmentCount(), segments);
        QCOMPARE(editor.segmentRows().size(), segments);
        QCOMPARE(editor.easingCurve().type(), QEasingCurve::BezierSpline);
    }

    // A listener that answers a code with another code does not feed back.
    void codeListenerDoesNotFeedBack()
    {
        SplineEditor editor;
        QSignalSpy codes(&editor, &SplineEditor::easingCurveCodeChanged);
        // The listener calls back into the editor while the signal is still being emitted. That
        // inner call has to be ignored; otherwise it would replace the preset and emit a second
        // time.
        connect(&editor, &SplineEditor::easingCurveCodeChanged, &editor,
                [&editor] { editor.setEasingCurve(QStringLiteral("[0.3,0.1,0.6,0.9,1,1]")); });
        editor.setPreset(QStringLiteral("Simple"));
        QCOMPARE(codes.count(), 1);
        QCOMPARE(editor.segmentCount(), 1);
        // This is the preset's own code and not the listener's. The y value 0.0025 survives, so
        // the three digits kept for y count from the first digit that is not zero.
        QCOMPARE(editor.curveCode(), QStringLiteral("[0.43,0.0025,0.65,1,1,1]"));
    }

    void hitTest_data()
    {
        QTest::addColumn<QPointF>("offset"); // px from the point
        QTest::addColumn<int>("index");      // the point aimed at
        QTest::addColumn<int>("hit");
        QTest::newRow("on the point") << QPointF(0, 0) << 2 << 2;
        // The hit radius ends between 9 and 10 px: a distance of 9 still finds the point, a
        // distance of 10 gives -1.
        QTest::newRow("9 px away") << QPointF(9, 0) << 0 << 0;
        QTest::newRow("10 px away") << QPointF(0, 10) << 0 << -1;
        // The final end point cannot be picked even when hit exactly, so it can be neither dragged
        // nor given a point menu.
        QTest::newRow("final end point") << QPointF(0, 0) << 5 << -1;
    }
    void hitTest()
    {
        QFETCH(QPointF, offset);
        QFETCH(int, index);
        QFETCH(int, hit);
        SplineEditor editor;
        QCOMPARE(editor.hitPoint(SplineEditor::toPixel(editor.controlPoints().at(index)) + offset), hit);
    }

    // Presses, moves and releases on the shown widget.
    void dragEndPointCarriesHandles()
    {
        auto editor = shownEditor();
        QSignalSpy codes(editor.get(), &SplineEditor::easingCurveCodeChanged);
        const QPoint start = pixelOf({0.5, 0.5});
        QTest::mousePress(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, start);
        // 64 px right and 32 px up are 0.1 in both x and y. The end point goes from (0.5,0.5) to
        // (0.6,0.6) and its handles shift by the same amount, for example (0.45,0.24) to
        // (0.55,0.34), while the first handle at index 0 stays.
        QTest::mouseMove(editor->windowHandle(), start + QPoint(64, -32));
        QTest::mouseRelease(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, start + QPoint(64, -32));
        const QVector<QPointF> p = editor->controlPoints();
        QVERIFY(nearlyEqual(p.at(2), {0.6, 0.6}));
        QVERIFY(nearlyEqual(p.at(1), {0.55, 0.34}));
        QVERIFY(nearlyEqual(p.at(3), {0.65, 0.86}));
        QVERIFY(nearlyEqual(p.at(0), {0.4, 0.075}));
        QVERIFY(!codes.isEmpty());
        QCOMPARE(lastCode(codes), SplineEditor::curveCode(p));

        // A handle of the smooth end point moves its partner the other way.
        const QPoint handle = pixelOf(p.at(3));
        QTest::mousePress(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, handle);
        QTest::mouseMove(editor->windowHandle(), handle + QPoint(32, -16));
        QTest::mouseRelease(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, handle + QPoint(32, -16));
        const QVector<QPointF> q = editor->controlPoints();
        // The point goes to the pointer's position, so the rounding of the press pixel is part of
        // the movement. Index 3 at (0.65,0.86) lies at y pixel 204.8 and is pressed at 205; the
        // release at 189 is y 0.909375. The movement is therefore (0.05,0.049375) and not a round
        // 0.05 in both.
        const QPointF moved = SplineEditor::toCurve(handle + QPoint(32, -16)) - p.at(3);
        QVERIFY(nearlyEqual(q.at(3), p.at(3) + moved));
        // The partner moves by the same amount with the opposite sign, from (0.55,0.34) to
        // (0.5,0.290625), so the end point between them stays put.
        QVERIFY(nearlyEqual(q.at(1), p.at(1) - moved));
        QVERIFY(nearlyEqual(q.at(2), p.at(2)));

        // Without a point under the pointer nothing moves.
        QTest::mousePress(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(900, 600));
        QTest::mouseMove(editor->windowHandle(), QPoint(700, 300));
        QTest::mouseRelease(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 300));
        QCOMPARE(editor->controlPoints(), q);
    }

    void dragStopsAtLimits_data()
    {
        QTest::addColumn<QPoint>("target");
        QTest::addColumn<QPointF>("point");
        // Unlimited, this target would be (-0.875,-1). The limits are -0.25 to 1.25 in x and -0.5
        // to 1.5 in y, that is pixels 0 to 960 across and 0 to 640 down.
        QTest::newRow("left and below") << QPoint(-400, 800) << QPointF(-0.25, -0.5);
        QTest::newRow("right and above") << QPoint(1200, -300) << QPointF(1.25, 1.5);
        // Pixel (800,480) is exactly (1,0). It lies within the limits and has to arrive unchanged.
        QTest::newRow("inside") << QPoint(800, 480) << QPointF(1, 0);
    }
    void dragStopsAtLimits()
    {
        QFETCH(QPoint, target);
        QFETCH(QPointF, point);
        auto editor = shownEditor();
        const QPoint start = pixelOf(editor->controlPoints().at(0));
        QTest::mousePress(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(editor->windowHandle(), target);
        QTest::mouseRelease(editor->windowHandle(), Qt::LeftButton, Qt::NoModifier, target);
        QVERIFY2(nearlyEqual(editor->controlPoints().at(0), point),
                 qPrintable(SplineEditor::curveCode(editor->controlPoints())));
        // The first handle has no partner.
        QVERIFY(nearlyEqual(editor->controlPoints().at(4), {0.7, 0.9}));
    }

    void contextMenus_data()
    {
        QTest::addColumn<int>("index"); // -1: empty canvas
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("smoothChecked");
        const QStringList point{"Delete point", "Smooth point", "Corner point"};
        // Handles get the same menu as the empty canvas, even index 1, which is smooth itself. The
        // operations on a point belong to inner end points.
        QTest::newRow("handle") << 1 << QStringList{"Add point"} << false;
        QTest::newRow("first handle") << 0 << QStringList{"Add point"} << false;
        QTest::newRow("empty canvas") << -1 << QStringList{"Add point"} << false;
        QTest::newRow("smooth inner end point") << 2 << point << true;
    }
    void contextMenus()
    {
        QFETCH(int, index);
        QFETCH(QStringList, texts);
        QFETCH(bool, smoothChecked);
        auto editor = shownEditor();
        const QPoint pos = index < 0 ? QPoint(900, 600) : pixelOf(editor->controlPoints().at(index));
        // An empty choice closes the menu without triggering anything, which is why the code must
        // still be the standard one at the end.
        const MenuSeen seen = contextMenu(editor.get(), pos, QString());
        QVERIFY(seen.shown);
        QCOMPARE(seen.texts, texts);
        QCOMPARE(seen.smoothChecked, smoothChecked);
        QCOMPARE(editor->curveCode(), kStandardCode);
    }

    // The menu's operations on the inner end point (0.57, 0.99) of
    // "Simple Bounce", whose handles do not agree in direction.
    void endPointOperations_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QVector<QPointF>>("points");
        QTest::addColumn<bool>("smooth");
        // A smooth point gets handles along the line between its neighbouring end points, one
        // sixth of that distance to either side. The neighbours are (0,0) and (1,1), so the offset
        // is 1/6 in both directions.
        const double s = 1.0 / 6;
        QTest::newRow("smooth") << "Smooth point" << QVector<QPointF>{{0.43, 0.0025}, {0.57 - s, 0.99 - s},
                                                                      {0.57, 0.99},   {0.57 + s, 0.99 + s},
                                                                      {0.65, 1},      {1, 1}}
                                << true;
        // A corner's handles lie a third of the way to the neighbouring end points. Towards (0,0)
        // that is two thirds of (0.57,0.99), so (0.38,0.66); towards (1,1) it adds a third of
        // (0.43,0.01).
        QTest::newRow("corner") << "Corner point"
                                << QVector<QPointF>{{0.43, 0.0025}, {0.38, 0.66},
                                                    {0.57, 0.99},   {0.57 + 0.43 / 3, 0.99 + 0.01 / 3},
                                                    {0.65, 1},      {1, 1}}
                                << false;
        // Deleting takes the end point and both its handles. The outer handles (0.43,0.0025) and
        // (0.65,1) remain and form the single segment left.
        QTest::newRow("delete") << "Delete point" << QVector<QPointF>{{0.43, 0.0025}, {0.65, 1}, {1, 1}}
                                << false;
    }
    void endPointOperations()
    {
        QFETCH(QString, choice);
        QFETCH(QVector<QPointF>, points);
        QFETCH(bool, smooth);
        auto editor = shownEditor();
        editor->setPreset(QStringLiteral("Simple Bounce"));
        QVERIFY(!editor->isPointSmooth(2));
        QSignalSpy codes(editor.get(), &SplineEditor::easingCurveCodeChanged);
        const MenuSeen seen = contextMenu(editor.get(), pixelOf({0.57, 0.99}), choice);
        QVERIFY(seen.shown);
        QCOMPARE(seen.smoothChecked, false);
        const QVector<QPointF> got = editor->controlPoints();
        QCOMPARE(got.size(), points.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(nearlyEqual(got.at(i), points.at(i)), qPrintable(SplineEditor::curveCode(got)));
        // Points, segments and rows have to stay in step at three points to a segment: 6 points
        // are 2 segments, and 3 points after a deletion are 1.
        QCOMPARE(editor->segmentCount(), points.size() / 3);
        QCOMPARE(editor->segmentRows().size(), points.size() / 3);
        QCOMPARE(editor->isPointSmooth(2), smooth);
        QCOMPARE(lastCode(codes), SplineEditor::curveCode(got));
        // toCubicSpline() also leaves out the start (0,0), so the curve's list can be compared
        // with the control points directly.
        QCOMPARE(editor->easingCurve().toCubicSpline(), got);
    }

    // "Add point" left of every inner end point splits the first segment;
    // its right handle takes the middle towards the control point at
    // index 3, not towards the end point at index 2.
    void addPointSplitsFirstSegment()
    {
        auto editor = shownEditor();
        editor->setPreset(QStringLiteral("Simple Bounce"));
        const QPointF n(0.25, 0.5);
        const MenuSeen seen = contextMenu(editor.get(), pixelOf(n), QStringLiteral("Add point"));
        QCOMPARE(seen.texts, QStringList{"Add point"});
        const QVector<QPointF> p = editor->controlPoints();
        QCOMPARE(editor->segmentCount(), 3);
        QCOMPARE(p.size(), 9);
        QVERIFY(nearlyEqual(p.at(0), {0.43, 0.0025}));
        // The left handle is halfway from the start (0,0) to the new point, so (0.125,0.25).
        QVERIFY(nearlyEqual(p.at(1), n / 2));
        QVERIFY(nearlyEqual(p.at(2), n));
        // Halfway between (0.25,0.5) and (0.8,0.69), so (0.525,0.595). The old handles of the
        // split segment keep their values and end up at indexes 0 and 4.
        QVERIFY(nearlyEqual(p.at(3), (n + QPointF(0.8, 0.69)) / 2));
        QVERIFY(nearlyEqual(p.at(4), {0.38, 0.51}));
        QVERIFY(nearlyEqual(p.at(5), {0.57, 0.99}));

        // Right of the inner end point: the segment after it splits.
        const QPointF m(0.8, 0.8);
        contextMenu(editor.get(), pixelOf(m), QStringLiteral("Add point"));
        const QVector<QPointF> q = editor->controlPoints();
        QCOMPARE(q.size(), 12);
        QVERIFY(nearlyEqual(q.at(7), (QPointF(0.57, 0.99) + m) / 2));
        QVERIFY(nearlyEqual(q.at(8), m));
        // In the last segment the right handle does aim at the end point: halfway from (0.8,0.8)
        // to (1,1) is (0.9,0.9).
        QVERIFY(nearlyEqual(q.at(9), (m + QPointF(1, 1)) / 2));
        QVERIFY(nearlyEqual(q.at(10), {0.65, 1}));
    }

    // The rows show every segment; a typed value writes the point and the
    // end-point row applies its smooth box. A negative x stays negative.
    void segmentRows()
    {
        SplineEditor editor;
        editor.setEasingCurve(QStringLiteral("[-0.1,0.2,0.3,0.4,0.5,0.5,0.6,0.6,0.7,0.8,1,1]"));
        const QList<SegmentProperties *> rows = editor.segmentRows();
        QCOMPARE(rows.size(), 2);
        const auto box = [&rows](int segment, const char *row, const char *name) {
            return rows.at(segment)->findChild<QWidget *>(row)->findChild<QDoubleSpinBox *>(name);
        };
        // Labels count from zero, so the second row shows p1. Its end point is the final one,
        // which cannot be edited.
        QCOMPARE(rows.at(1)->findChild<QWidget *>("pRow")->findChild<QLabel *>("label")->text(), "p1");
        QVERIFY(!rows.at(1)->findChild<QWidget *>("pRow")->isEnabled());
        QVERIFY(rows.at(0)->findChild<QWidget *>("pRow")->isEnabled());
        // isHidden() asks whether the box itself was hidden. isVisible() would be false for
        // everything here, as the editor is not shown.
        QVERIFY(rows.at(0)->findChild<QWidget *>("c1Row")->findChild<QCheckBox *>("smooth")->isHidden());
        QCOMPARE(box(0, "c1Row", "p1_x")->value(), -0.1);

        QSignalSpy codes(&editor, &SplineEditor::easingCurveCodeChanged);
        box(0, "c1Row", "p1_y")->setValue(0.25);
        QVERIFY(nearlyEqual(editor.controlPoints().at(0), {-0.1, 0.25}));
        // Typing into a box writes the control point at once but does not rebuild the curve, so
        // listeners hear nothing yet.
        QCOMPARE(codes.count(), 0); // the curve follows at the next rebuild

        // The end point, made smooth from its row: its handles are set
        // around it and the curve is rebuilt.
        rows.at(0)->findChild<QWidget *>("pRow")->findChild<QCheckBox *>("smooth")->setChecked(true);
        QVERIFY(editor.isPointSmooth(2));
        QCOMPARE(codes.count(), 1);
        // The neighbours are (0,0) and (1,1), so the left handle lands at 0.5 - 1/6, about 0.3333,
        // in x and y. The value typed before, 0.25, must survive the rebuild.
        const QPointF t = (QPointF(1, 1) - QPointF(0, 0)) / 6;
        QVERIFY(nearlyEqual(editor.controlPoints().at(1), QPointF(0.5, 0.5) - t));
        QVERIFY(nearlyEqual(editor.controlPoints().at(0), {-0.1, 0.25}));
        // The rows were refreshed from the rebuilt points.
        QVERIFY(std::abs(box(0, "c2Row", "p1_x")->value() - (0.5 - 1.0 / 6)) < 1e-4);
    }

    void screenshot()
    {
        QWidget host;
        auto *layout = new QHBoxLayout(&host);
        auto *editor = new SplineEditor(&host);
        editor->setPreset(QStringLiteral("Simple Bounce"));
        QScrollArea *rows = editor->segmentListWidget();
        rows->setMinimumWidth(430);
        layout->addWidget(editor);
        // The scroll area starts as a child of the editor. Adding it to this layout makes it a
        // child of the host, which shows both side by side and deletes them when it goes out of
        // scope.
        layout->addWidget(rows);
        QVERIFY(saveScreenshot(&host, QStringLiteral("splineeditor_simplebounce")));
    }
};

// Widgets need a QApplication, which this macro creates. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSplineEditor)
#include "tst_splineeditor.moc"
