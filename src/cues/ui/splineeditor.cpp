/*
 * Turns mouse, menu, preset and code input into changes of m_points and rebuilds the QEasingCurve
 * from them. An edit writes the points and ends in rebuildCurve, which goes through
 * setEasingCurve, where both signals are emitted and the points are read back from the curve. The
 * smooth flags are state of their own: they are derived from the geometry when a preset or code is
 * loaded or a point is added or removed, and kept during drags. The segment rows mirror the
 * points, refilled in place while the segment count stays the same and built anew when it changes.
 */
#include "cues/ui/splineeditor.h"

#include "cues/ui/segmentproperties.h"
#include "ui_pane.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {
// With these values (0, 0) lies at pixel (160, 480) and (1, 1) at (800, 160). paintEvent has the
// same positions written as literals, so both must change together.
constexpr double kSplineLeft = 160;   // px of x = 0
constexpr double kSplineBottom = 480; // px of y = 0
constexpr double kSplineWidth = 640;  // px per unit of x
constexpr double kSplineHeight = 320; // px per unit of y
constexpr double kSplineHitRadius = 10;

// Stops at the lower of the segment count and the number of complete point triples, so a count
// that is too high cannot read past the end: 7 points with segments = 3 give two segments.
QEasingCurve splineCurveOf(const QVector<QPointF> &points, int segments)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    for (int k = 0; k < segments && 3 * k + 2 < points.size(); ++k)
        curve.addCubicBezierSegment(points.at(3 * k), points.at(3 * k + 1), points.at(3 * k + 2));
    return curve;
}

// Scales by |x| + |y| instead of the true length, which is enough for comparing directions: (0.05,
// 0.26) becomes about (0.161, 0.839). A zero vector stays zero, which avoids a division by zero
// when a handle lies on its end point.
QPointF splineDirection(const QPointF &d)
{
    const double length = std::abs(d.x()) + std::abs(d.y());
    return length > 0 ? d / length : QPointF();
}
} // namespace

SplineEditor::SplineEditor(QWidget *parent) : QWidget(parent)
{
    setFixedSize(960, 640);
    // The standard easing points, set directly: the curve stays linear and
    // nothing is emitted until the first change.
    m_points = {{0.4, 0.075}, {0.45, 0.24}, {0.5, 0.5}, {0.55, 0.76}, {0.7, 0.9}, {1, 1}};

    m_pointMenu = new QMenu(this);
    m_deleteAction = m_pointMenu->addAction(tr("Delete point"));
    m_smoothAction = m_pointMenu->addAction(tr("Smooth point"));
    m_smoothAction->setCheckable(true);
    m_cornerAction = m_pointMenu->addAction(tr("Corner point"));
    m_curveMenu = new QMenu(this);
    m_addPoint = m_curveMenu->addAction(tr("Add point"));
    // The lambdas read m_menuPoint and m_menuPos when the action fires, so contextMenuEvent must
    // store both before it opens a menu.
    connect(m_deleteAction, &QAction::triggered, this, [this] { removeEndPoint(m_menuPoint); });
    connect(m_smoothAction, &QAction::triggered, this, [this] { makeSmooth(m_menuPoint); });
    connect(m_cornerAction, &QAction::triggered, this, [this] { makeCorner(m_menuPoint); });
    connect(m_addPoint, &QAction::triggered, this, [this] { insertEndPoint(m_menuPos); });

    buildPresets();
    // Needs m_points and m_segments in step: the six points above match the initial m_segments of
    // 2.
    recomputeSmoothFlags();
}

SplineEditor::~SplineEditor() = default;

void SplineEditor::buildPresets()
{
    // Each list holds whole triples, so its size gives the segment count: the 15 points of
    // "Complex Bounce" make 5 segments. The translated name is the lookup key, so setPreset needs
    // a name as presetList() returns it.
    const auto add = [this](const QString &name, const QVector<QPointF> &points) {
        m_presets.insert(name, splineCurveOf(points, points.size() / 3));
        m_presetNames << name;
    };
    add(tr("Standard Easing"), {{0.4, 0.075}, {0.45, 0.24}, {0.5, 0.5}, {0.55, 0.76}, {0.7, 0.9}, {1, 1}});
    add(tr("Simple"), {{0.43, 0.0025}, {0.65, 1}, {1, 1}});
    add(tr("Simple Bounce"), {{0.43, 0.0025}, {0.38, 0.51}, {0.57, 0.99}, {0.8, 0.69}, {0.65, 1}, {1, 1}});
    add(tr("Slow in fast out"),
        {{0.4, 0.075}, {0.64, -0.0025}, {0.74, 0.23}, {0.84, 0.46}, {0.91, 0.77}, {1, 1}});
    add(tr("Snapping"), {{0.43, 0.0025}, {0.47, 0.51}, {0.59, 0.94}, {0.84, 0.95}, {0.99, 0.94}, {1, 1}});
    add(tr("Complex Bounce"), {{0.38, 0.35},
                               {0.38, 0.7},
                               {0.45, 0.99},
                               {0.48, 0.66},
                               {0.62, 0.62},
                               {0.66, 0.99},
                               {0.69, 0.76},
                               {0.77, 0.76},
                               {0.79, 0.99},
                               {0.83, 0.91},
                               {0.87, 0.92},
                               {0.91, 0.99},
                               {0.95, 0.95},
                               {0.97, 0.94},
                               {1, 1}});
    add(tr("Overshoot"), {{0.12, -0.12},
                          {0.23, -0.19},
                          {0.35, -0.09},
                          {0.47, 0.005},
                          {0.52, 1},
                          {0.62, 1.1},
                          {0.73, 1.2},
                          {0.91, 1},
                          {1, 1}});
}

// The text is rounded, so it does not carry the exact curve: an x of 0.456 is written as 0.46.
// Loading the code back can therefore move points slightly.
QString SplineEditor::curveCode(const QVector<QPointF> &points)
{
    QStringList numbers;
    for (const QPointF &p : points)
        numbers << QString::number(p.x(), 'g', 2) << QString::number(p.y(), 'g', 3);
    return QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']');
}

QPointF SplineEditor::toPixel(const QPointF &point)
{
    return {kSplineLeft + kSplineWidth * point.x(), kSplineBottom - kSplineHeight * point.y()};
}

// Inverse of toPixel, with y turned round because pixel rows grow downwards. Pixel (480, 320)
// gives x = 320 / 640 = 0.5 and y = 1 - 160 / 320 = 0.5.
QPointF SplineEditor::toCurve(const QPointF &pixel)
{
    return {(pixel.x() - kSplineLeft) / kSplineWidth,
            1 - (pixel.y() - (kSplineBottom - kSplineHeight)) / kSplineHeight};
}

// --- Curve value ---------------------------------------------------------------

void SplineEditor::setEasingCurve(QEasingCurve easingCurve)
{
    // An equal curve ends here, without repaint or signals. This also ends the loop when a
    // receiver sets the same curve again.
    if (easingCurve == m_curve)
        return;
    // While the signals run, the text overload ignores calls, so a receiver that writes the
    // received code back cannot replace the points by their rounded values.
    m_emitting = true;
    m_curve = easingCurve;
    // The points are read back from the curve; a curve type without a Bezier spline, such as
    // Linear, yields none and leaves zero segments. Flags and rows are left to the callers,
    // because rebuildCurve also comes through here and must not overwrite a smooth or corner
    // choice made by the user.
    m_points = m_curve.toCubicSpline();
    m_segments = m_points.size() / 3;
    update();
    emit easingCurveChanged();
    emit easingCurveCodeChanged(curveCode());
    m_emitting = false;
}

void SplineEditor::setPreset(QString name)
{
    // An unknown name falls back to the linear curve. The flags and rows are derived afterwards,
    // since both read the new points.
    setEasingCurve(m_presets.value(name, QEasingCurve(QEasingCurve::Linear)));
    recomputeSmoothFlags();
    buildSegmentRows();
}

void SplineEditor::setEasingCurve(QString code)
{
    if (m_emitting)
        return;
    if (!code.startsWith(QLatin1Char('[')) || !code.endsWith(QLatin1Char(']')) || code.size() < 2)
        return;
    const QStringList parts = code.mid(1, code.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // A segment takes three points of two numbers, so the count must be a multiple of 6:
    // "[0.43,0.0025,0.65,1,1,1]" is one segment. Empty parts were dropped before counting.
    if (parts.size() < 6 || parts.size() % 6 != 0)
        return;
    QVector<QPointF> points;
    for (int i = 0; i < parts.size(); i += 2) {
        bool xOk = false, yOk = false;
        const double x = parts.at(i).toDouble(&xOk);
        const double y = parts.at(i + 1).toDouble(&yOk);
        // One unreadable number rejects the whole text; nothing has been changed up to this point.
        if (!xOk || !yOk)
            return;
        points << QPointF(x, y);
    }
    setEasingCurve(splineCurveOf(points, points.size() / 3));
    recomputeSmoothFlags();
    buildSegmentRows();
}

// Call after every change to m_points, with m_segments already correct, since it limits how many
// triples enter the curve. The rows are refilled in place, so a drag does not recreate widgets on
// every move.
void SplineEditor::rebuildCurve()
{
    setEasingCurve(splineCurveOf(m_points, m_segments));
    refreshSegmentRows();
}

void SplineEditor::setControlPoint(int index, const QPointF &point)
{
    if (index >= 0 && index < m_points.size())
        m_points[index] = point;
}

// --- Smooth flags ----------------------------------------------------------------

void SplineEditor::recomputeSmoothFlags()
{
    m_smoothFlags.clear();
    if (m_segments < 2)
        return;
    // Flag j belongs to end point 3j + 2. 15 points visit i = 2, 5, 8 and 11 and give four flags;
    // the final end gets none because no handle follows it.
    for (int i = 2; i + 1 < m_points.size(); i += 3)
        m_smoothFlags << tangentIsContinuous(i);
}

// Compares the directions into and out of an end point, not the handle lengths, after rounding to
// steps of 0.05. In "Complex Bounce" the x parts at point 2 are 0.194 and 0.083, which round to
// 0.2 and 0.1, so it counts as a corner. In the standard points both directions at point 2 are
// (0.161, 0.839), so it is smooth.
bool SplineEditor::tangentIsContinuous(int index) const
{
    if (index < 1 || index + 1 >= m_points.size())
        return false;
    const QPointF end = m_points.at(index);
    const QPointF out = splineDirection(m_points.at(index + 1) - end);
    const QPointF in = splineDirection(end - m_points.at(index - 1));
    const auto agree = [](double a, double b) {
        return qFuzzyCompare(qRound(a * 20) / 20.0, qRound(b * 20) / 20.0);
    };
    return agree(out.x(), in.x()) && agree(out.y(), in.y());
}

bool SplineEditor::isPointSmooth(int index) const
{
    const int count = m_points.size();
    if (index <= 0 || index >= count - 1 || m_segments <= 1)
        return false;
    // Maps a handle to the end point it touches: 3 goes back to 2, 4 goes on to 5, and 2 stays.
    // Handle 0 belongs to the fixed start and was rejected above; a handle of the final end is
    // rejected below.
    const int end = index % 3 == 0 ? index - 1 : index % 3 == 1 ? index + 1 : index;
    if (end >= count - 1)
        return false;
    const int flag = end / 3;
    return flag < m_smoothFlags.size() && m_smoothFlags.at(flag);
}

void SplineEditor::setSmoothFlag(int endIndex, bool smooth)
{
    const int flag = endIndex / 3;
    if (flag < 0)
        return;
    // The list may be shorter than the points require; the entries added here start as false, that
    // is, as corners.
    if (m_smoothFlags.size() <= flag)
        m_smoothFlags.resize(flag + 1);
    m_smoothFlags[flag] = smooth;
}

// --- End point operations ----------------------------------------------------------

QPointF SplineEditor::previousEnd(int index) const
{
    // The start (0, 0) is not in m_points, so the first inner end point, 2, has to get it from
    // here; for 5 the result is point 2.
    return index <= 3 ? QPointF(0, 0) : m_points.at(index - 3);
}

QPointF SplineEditor::nextEnd(int index) const
{
    return index + 3 < m_points.size() ? m_points.at(index + 3) : QPointF(1, 1);
}

// Accepts inner end points only: the index must be 3k + 2 and have a handle after it. Qt toggles a
// checkable action before it emits triggered, so isChecked() is already the state the user wants.
void SplineEditor::makeSmooth(int index)
{
    if (index < 2 || index % 3 != 2 || index + 1 >= m_points.size())
        return;
    if (m_smoothAction->isChecked()) {
        // Puts both handles on one line through the point, parallel to the line between its
        // neighbouring end points. For (0.57, 0.99) between (0, 0) and (1, 1), t is about (0.167,
        // 0.167) and the handles land near (0.403, 0.823) and (0.737, 1.157).
        const QPointF t = (nextEnd(index) - previousEnd(index)) / 6;
        m_points[index - 1] = m_points.at(index) - t;
        m_points[index + 1] = m_points.at(index) + t;
        setSmoothFlag(index, true);
    } else {
        // Unchecking leaves the handles where they are; it only stops them from moving together in
        // a drag.
        setSmoothFlag(index, false);
    }
    rebuildCurve();
    // When only the flag changed, the rebuilt curve can equal the old one and setEasingCurve skips
    // its repaint, yet the marks must still change between round and square.
    update();
}

void SplineEditor::makeCorner(int index)
{
    if (index < 2 || index % 3 != 2 || index + 1 >= m_points.size())
        return;
    const QPointF point = m_points.at(index);
    // Each handle goes a third of the way towards the neighbouring end point on its side. For
    // (0.57, 0.99) between (0, 0) and (1, 1) they become (0.38, 0.66) and about (0.713, 0.993).
    m_points[index - 1] = point + (previousEnd(index) - point) / 3;
    m_points[index + 1] = point + (nextEnd(index) - point) / 3;
    setSmoothFlag(index, false);
    rebuildCurve();
}

void SplineEditor::removeEndPoint(int index)
{
    if (index < 2 || index % 3 != 2 || index + 1 >= m_points.size())
        return;
    // Takes out the end point and the handles on both sides of it, so the outer handles of the two
    // segments form the merged one. Of six points with index 2, points 0, 4 and 5 remain.
    m_points.remove(index - 1, 3);
    --m_segments;
    recomputeSmoothFlags();
    // Rows are rebuilt before rebuildCurve, which only refills existing rows and would otherwise
    // work on a list with the old count.
    buildSegmentRows();
    rebuildCurve();
}

void SplineEditor::insertEndPoint(const QPointF &pos)
{
    if (m_points.isEmpty())
        return;
    const QPointF n = toCurve(pos);
    int d = 0;
    // Finds the last inner end point at or left of the click, stopping at the first one to the
    // right; d stays 0 when the click falls in the first segment.
    for (int i = 2; i < m_points.size() - 1; i += 3) {
        if (m_points.at(i).x() > n.x())
            break;
        d = i;
    }
    if (d > 0) {
        const QPointF e = m_points.at(d);
        const QPointF f = d + 3 < m_points.size() ? m_points.at(d + 3) : QPointF(1, 1);
        // Inserting three times at the same index reverses the order, so the list ends up as
        // handle, new end point, handle. With d = 2 they take places 4, 5 and 6, and the old
        // second handle moves from 4 to 7, which keeps the 3k + 2 pattern.
        m_points.insert(d + 2, (n + f) / 2);
        m_points.insert(d + 2, n);
        m_points.insert(d + 2, (e + n) / 2);
    } else {
        const QPointF f = m_points.size() > 3 ? m_points.at(3) : QPointF(1, 1);
        m_points.insert(1, (n + f) / 2);
        m_points.insert(1, n);
        // The first segment starts at (0, 0), so the midpoint between its start and the new point
        // is simply n / 2.
        m_points.insert(1, n / 2);
    }
    ++m_segments;
    recomputeSmoothFlags();
    buildSegmentRows();
    rebuildCurve();
}

// --- Segment rows ---------------------------------------------------------------------

QScrollArea *SplineEditor::segmentListWidget()
{
    // m_segmentArea is a QPointer: if a host that took the area deletes it, it reads as null and
    // the next call builds a new one.
    if (!m_segmentArea)
        buildSegmentRows();
    return m_segmentArea;
}

void SplineEditor::buildSegmentRows()
{
    // Position and frame are set on creation only, so later rebuilds leave a host's own placement
    // alone.
    if (!m_segmentArea) {
        m_segmentRows.clear();
        m_segmentArea = new QScrollArea(this);
        m_segmentArea->setFrameShape(QFrame::NoFrame);
        m_segmentArea->setWidgetResizable(true);
        m_segmentArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_segmentArea->setGeometry(2, 2, width() - 4, 148);
    }
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The fixed start point gets a disabled row of its own, because it is not part of m_points.
    // startUi may go out of scope: it only holds pointers to widgets owned by the row.
    auto *start = new QWidget(content);
    Ui::Pane startUi;
    startUi.setupUi(start);
    start->setObjectName(QStringLiteral("startRow"));
    startUi.label->setText(QStringLiteral("p0"));
    startUi.p1_x->setValue(0);
    startUi.p1_y->setValue(0);
    start->setEnabled(false);
    layout->addWidget(start);

    // The old rows die with the previous content in setWidget below, so their raw pointers must
    // leave the list.
    m_segmentRows.clear();
    for (int k = 0; k < m_segments && 3 * k + 2 < m_points.size(); ++k) {
        auto *row = new SegmentProperties(content);
        const bool last = k == m_segments - 1;
        // Row k gets points 3k to 3k + 2. The last row is never smooth, as its end point is the
        // end of the curve.
        row->setSegment(this, m_points.mid(3 * k, 3), k, !last && isPointSmooth(3 * k + 2), last);
        row->refreshRows();
        layout->addWidget(row);
        m_segmentRows << row;
    }
    layout->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
    m_segmentArea->setWidget(content); // deletes the previous content
    m_segmentArea->show();
}

void SplineEditor::refreshSegmentRows()
{
    // The rows are children of the area's content; once the area is gone, the pointers in
    // m_segmentRows must not be used.
    if (!m_segmentArea)
        return;
    for (int k = 0; k < m_segmentRows.size() && 3 * k + 2 < m_points.size(); ++k) {
        const bool last = k == m_segments - 1;
        m_segmentRows.at(k)->setSegment(this, m_points.mid(3 * k, 3), k, !last && isPointSmooth(3 * k + 2),
                                        last);
        m_segmentRows.at(k)->refreshRows();
    }
}

// --- Mouse ----------------------------------------------------------------------------

int SplineEditor::hitPoint(const QPointF &pos) const
{
    if (m_points.size() < 2)
        return -1;
    int best = -1;
    // Starting from the radius with a strict comparison leaves out a point exactly 10 px away.
    // Distances are taken in pixels because the two axes have different scales.
    double bestDistance = kSplineHitRadius;
    for (int i = 0; i < m_points.size() - 1; ++i) {
        const QPointF d = toPixel(m_points.at(i)) - pos;
        const double distance = std::hypot(d.x(), d.y());
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void SplineEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_activePoint = hitPoint(event->localPos());
    if (m_activePoint != -1)
        dragTo(event->localPos());
    m_pressPos = event->pos();
    event->accept();
}

void SplineEditor::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_activePoint = -1;
    m_dragging = false;
    event->accept();
}

void SplineEditor::mouseMoveEvent(QMouseEvent *event)
{
    dragTo(event->localPos());
}

void SplineEditor::dragTo(const QPointF &pos)
{
    const QPoint whole = pos.toPoint();
    // A drag starts only once the pointer has left the press position by more than the platform's
    // drag distance, and then stays on until the button is released.
    if (!m_dragging && std::abs(whole.x() - m_pressPos.x()) + std::abs(whole.y() - m_pressPos.y()) >
                           QApplication::startDragDistance())
        m_dragging = true;
    const int count = m_points.size();
    const int i = m_activePoint;
    if (!m_dragging || i < 0 || i >= count)
        return;
    const QPointF c = toCurve(pos);
    const QPointF target(qBound(MinX, c.x(), MaxX), qBound(MinY, c.y(), MaxY));
    // The offset is taken after limiting the target, so the handles move exactly as far as the
    // point does. Dragging point 2 from (0.5, 0.5) to (0.6, 0.4) shifts points 1 and 3 by (0.1,
    // -0.1).
    const QPointF offset = target - m_points.at(i);
    m_points[i] = target;
    if (i % 3 == 2) {
        if (i - 1 >= 0)
            m_points[i - 1] += offset;
        if (i + 1 < count)
            m_points[i + 1] += offset;
    } else if (i != 0 && isPointSmooth(i)) {
        // The partner is the handle on the other side of the same smooth end point, 1 for 3 and 3
        // for 1. It moves by the opposite offset: dragging 3 by (0.1, 0) moves 1 by (-0.1, 0).
        int partner = -1;
        if (i % 3 == 0 && i >= 3)
            partner = i - 2;
        else if (i % 3 == 1 && i < count - 2)
            partner = i + 2;
        if (partner >= 0)
            m_points[partner] -= offset;
    }
    rebuildCurve();
}

// --- Context menu -------------------------------------------------------------------

void SplineEditor::contextMenuEvent(QContextMenuEvent *event)
{
    const int a = hitPoint(event->pos());
    m_menuPos = event->pos();
    m_menuPoint = a;
    // Only inner end points get the point menu; a handle or an empty spot opens the curve menu,
    // whose action uses m_menuPos.
    if (a <= 0 || (a + 1) % 3 != 0) {
        m_curveMenu->exec(event->globalPos());
        return;
    }
    // setChecked emits toggled but not triggered, so preparing the menu does not run makeSmooth.
    m_smoothAction->setChecked(isPointSmooth(a));
    m_pointMenu->exec(event->globalPos());
}

// --- Painting -------------------------------------------------------------------------

void SplineEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width() - 1, height() - 1), Qt::white);
    painter.drawRect(QRect(0, 0, width() - 2, height() - 2));
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    // The dashed lines mark y = 0 and y = 1; the half pixel centres a 1 px line on a pixel row.
    painter.drawLine(QPointF(160.5, 480.5), QPointF(800.5, 480.5));
    painter.drawLine(QPointF(160.5, 160.5), QPointF(800.5, 160.5));

    const QPen outline(QColor(50, 50, 50, 140));
    painter.setPen(outline);
    painter.setBrush(QColor(160, 80, 80, 250));
    // The fixed squares are centred on the start and the end of the curve, which is why the loop
    // below leaves out the last point.
    painter.drawRect(QRectF(154.5, 474.5, 12, 12));
    painter.drawRect(QRectF(794.5, 154.5, 12, 12));

    for (int i = 0; i < m_points.size() - 1; ++i) {
        const bool end = i % 3 == 2;
        const double h = end ? 6 : 4;
        if (end)
            painter.setBrush(QColor(80, 80, 210, 150));
        else
            painter.setBrush(i == m_activePoint ? QColor(140, 140, 240) : QColor(120, 120, 220));
        const QPointF pixel = toPixel(m_points.at(i));
        const QRectF shape(pixel.x() - h + 0.5, pixel.y() - h + 0.5, 2 * h, 2 * h);
        // A handle takes the shape of its end point, so round marks show which handles move
        // together.
        if (isPointSmooth(i))
            painter.drawEllipse(shape);
        else
            painter.drawRect(shape);
    }
}
