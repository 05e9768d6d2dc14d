// test-labels: gui
#include "plotworld.h"

#include "dashboard/ui/dbvaxisrect.h"
#include "dashboard/ui/dbvgraph.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvplottime.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Copies the keys in the order of the curve's data container, which QCustomPlot keeps sorted by
// key. The tests can therefore take first() as the oldest and last() as the newest point, and the
// copy stays as it is when a later refresh changes the curve.
QList<double> keysOf(const DbvGraph *curve)
{
    QList<double> keys;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
        keys << it->key;
    return keys;
}

// Values come in key order, not in the order they were fed, so a test can compare the whole list
// with the values it expects over time.
QList<double> valuesOf(const DbvGraph *curve)
{
    QList<double> values;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
        values << it->value;
    return values;
}

DbvColorSetting colour(const QColor &color)
{
    DbvColorSetting setting;
    setting.setColor(color);
    return setting;
}

// Two clearly different colours, so that a band or threshold can be told from its neighbour by its
// pen colour alone.
const QColor kRed(220, 40, 40);
const QColor kOrange(240, 150, 30);

} // namespace

// Tests of the time plot on a small dashboard. Each test builds its own PlotWorld, so no state
// passes from one to the next and they may run in any order. The usual course is to feed samples,
// set the board's time with at(), call refreshElement() and then read the curve, axes or legend
// back. A slot ending in _data supplies the rows for the slot of the same name, and Qt Test runs
// that slot once per row.
class TstDbvPlotTime : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaults();
    void legendPositions_data();
    void legendPositions();
    void ninthReplacesEighth();
    void removeParameterShifts();
    void removeParameterOutOfRange_data();
    void removeParameterOutOfRange();
    void constantSignalWidenedOnce();
    void steadyValueRunsOn_data();
    void steadyValueRunsOn();
    void scaleModes_data();
    void scaleModes();
    void thresholds_data();
    void thresholds();
    void bandsDrawInOrder();
    void settingsJsonTypes_data();
    void settingsJsonTypes();
    void settingsRoundTrips();
    void directionTwice();
    void liveCurveTrimmed();
    void midnight();
    void pauseResumeKeepsSamplesOnce();
    void outOfRangeAtTheEdge_data();
    void outOfRangeAtTheEdge();
    void screenshots();
};

// Qt Test calls this once before the first test function, so the setting holds for all of them.
void TstDbvPlotTime::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
}

// The values a new plot has before anything is set. Other tests build on them: settingsRoundTrips
// picks values that differ from these, and settingsJsonTypes replaces the history of 30 before it
// loads anything.
void TstDbvPlotTime::defaults()
{
    PlotWorld world;
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 8, 6));
    QVERIFY(plot);
    QCOMPARE(plot->history(), 30);
    QCOMPARE(plot->legendPosition(), 1);
    QVERIFY(plot->legendVisible());
    QVERIFY(plot->valueLabelsVisible() && plot->valueGridVisible() && !plot->valueTicksVisible());
    QVERIFY(plot->timeLabelsVisible() && plot->timeGridVisible() && !plot->timeTicksVisible());
    QCOMPARE(plot->scaleMode(), 0);
    QVERIFY(plot->thresholdsVisible());
    QCOMPARE(plot->direction(), 0);
    QCOMPARE(plot->maximumParameters(), 8);
    QCOMPARE(plot->configKind(), 6);
    QCOMPARE(plot->defaultColumnSpan(), 8);
    QCOMPARE(plot->defaultRowSpan(), 6);
    QCOMPARE(plot->elementName(), QStringLiteral("Plot - Graphs Y=f(t)"));

    // The axes as the plot area sets them up.
    QCPAxis *time = plot->axisRect()->axis(QCPAxis::atBottom);
    QCPAxis *value = plot->axisRect()->axis(QCPAxis::atLeft);
    QCOMPARE(time->basePen().style(), Qt::NoPen);
    QCOMPARE(value->tickPen().style(), Qt::NoPen);
    QCOMPARE(value->grid()->pen().style(), Qt::DotLine);
    QCOMPARE(value->tickLabelColor(), world.board.axisColor());
    QVERIFY(qSharedPointerDynamicCast<QCPAxisTickerDateTime>(time->ticker()));

    // Without parameters the legend is not placed: the plot area alone.
    world.board.pass();
    // Two elements are in the legend layout before any parameter is added, and each parameter adds
    // one entry. This is why later tests expect 4 elements for two parameters and 10 for eight.
    QCOMPARE(plot->legendLayout()->elementCount(), 2);
    QVERIFY(!plot->legendLayout()->visible());
    QCOMPARE(plot->mainLayout()->elementCount(), 1);
    QCOMPARE(plot->mainLayout()->elementAt(0), static_cast<QCPLayoutElement *>(plot->axisRect()));
    // With no legend beside it the plot area should take nearly the whole width; the remaining
    // tenth leaves room for margins.
    QVERIFY(plot->axisRect()->outerRect().width() > 0.9 * plot->outerRect().width());
}

// Here "rows" means that legend and plot area are stacked in two rows, which also decides the
// orientation expected of the entries; "legendFirst" tells which of the two is in the first cell.
void TstDbvPlotTime::legendPositions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("legendFirst");
    QTest::addColumn<bool>("rows");
    QTest::newRow("top") << 0 << true << true;
    QTest::newRow("right") << 1 << false << false;
    QTest::newRow("bottom") << 2 << false << true;
    QTest::newRow("left") << 3 << true << false;
    // For a position above 3 the test returns before it reads the two flags, so their values in
    // this row have no effect.
    QTest::newRow("outside the table") << 7 << false << false;
}

void TstDbvPlotTime::legendPositions()
{
    QFETCH(int, position);
    QFETCH(bool, legendFirst);
    QFETCH(bool, rows);
    PlotWorld world(2);
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    plot->addParameter(world.parameters.at(0));
    plot->addParameter(world.parameters.at(1));
    // The position is set after both parameters are added. updateLabels() and a pass of the board
    // follow before the layout is read, as the geometry checks below need finished rectangles.
    plot->setLegendPosition(position);
    plot->updateLabels();
    world.board.pass();
    QCPLayoutGrid *main = plot->mainLayout();
    int placed = 0;
    // A QCPLayoutGrid counts its cells, empty ones included, and elementAt() gives null for an
    // empty cell. Only cells that hold an element are counted here.
    for (int i = 0; i < main->elementCount(); ++i)
        placed += main->elementAt(i) ? 1 : 0;
    // An unknown position places neither the legend nor the plot area, so the main layout has no
    // filled cell and nothing is left to check.
    if (position > 3) {
        QCOMPARE(placed, 0);
        return;
    }
    QCOMPARE(placed, 2);
    QCOMPARE(main->rowCount(), rows ? 2 : 1);
    QCPLayoutElement *first = main->elementAt(0);
    // Both branches are cast to the common base class, since the conditional operator needs one
    // type for its two pointers.
    QCOMPARE(first, legendFirst ? static_cast<QCPLayoutElement *>(plot->legendLayout())
                                : static_cast<QCPLayoutElement *>(plot->axisRect()));
    QVERIFY(plot->legendLayout()->visible());
    QCOMPARE(plot->legendLayout()->elementCount(), 4);
    for (int i = 0; i < 2; ++i) {
        // Entries have orientation 0 when the legend is above or below the plot and 1 when it is
        // at a side.
        QCOMPARE(plot->legendEntry(i)->orientation(), rows ? 0 : 1);
        QCOMPARE(plot->legendEntry(i)->parameter(0), plot->parameter(i));
    }
    // The legend beside or above the plot, never over it.
    const QRect legend = plot->legendLayout()->outerRect();
    const QRect area = plot->axisRect()->outerRect();
    QVERIFY(!legend.intersects(area));
    QVERIFY(plot->outerRect().contains(legend) && plot->outerRect().contains(area));
    // An entry never larger than a single-value element.
    const QSizeF single = world.board.layout()->singleElementSize();
    // The size of a single element is fractional while the laid out rectangle has whole pixels, so
    // the limit is rounded before the comparison.
    QVERIFY(plot->legendEntry(0)->outerRect().width() <= std::lround(single.width()));
}

// At the limit of eight parameters a further one takes the last slot instead of being refused or
// added as a ninth.
void TstDbvPlotTime::ninthReplacesEighth()
{
    PlotWorld world(9);
    // Each parameter gets a different number of samples and its own tens of values: parameter 7
    // has 10 samples from 70 to 79, parameter 8 has 11 from 80 to 90. Points left over from the
    // wrong parameter would show in the count and in the values.
    for (int i = 0; i < 9; ++i)
        for (int s = 0; s < 3 + i; ++s)
            world.feed(i, 100 + s, i * 10 + s);
    // The samples are fed before the plot exists and no refresh follows, so the points in the
    // curves come from the history that addParameter() loads.
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    for (int i = 0; i < 8; ++i)
        plot->addParameter(world.parameters.at(i));
    QCOMPARE(plot->curveCount(), 8);
    QCOMPARE(plot->legendLayout()->elementCount(), 10);
    QCOMPARE(plot->curve(7)->data()->size(), 10);

    plot->addParameter(world.parameters.at(8));
    QCOMPARE(plot->parameterCount(), 8);
    QCOMPARE(plot->curveCount(), 8);
    QCOMPARE(plot->legendLayout()->elementCount(), 10);
    QCOMPARE(plot->parameter(7)->uuid(), world.parameters.at(8)->uuid());
    QCOMPARE(plot->legendEntry(7)->parameter(0), plot->parameter(7));
    // The last curve holds the new parameter's history only.
    QCOMPARE(valuesOf(plot->curve(7)), (QList<double>{80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90}));
    QCOMPARE(keysOf(plot->curve(7)).first(), 100.0);
}

// Removing the first parameter moves the later ones down by one in three places that must stay in
// step: the parameters, the curves and the legend entries.
void TstDbvPlotTime::removeParameterShifts()
{
    PlotWorld world(3);
    // One sample for each parameter with the values 1, 2 and 3, so a curve's value tells whose it
    // is.
    for (int i = 0; i < 3; ++i)
        world.feed(i, 100, i + 1);
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    for (int i = 0; i < 3; ++i)
        plot->addParameter(world.parameters.at(i));
    const DbvDashboardElement::ParameterPtr second = plot->parameter(1);
    // Kept only to compare addresses afterwards: the second curve must move to slot 0 as the same
    // object with its data, not be built anew.
    const DbvGraph *secondCurve = plot->curve(1);
    plot->removeParameter(0);
    QCOMPARE(plot->parameterCount(), 2);
    QCOMPARE(plot->curveCount(), 2);
    QCOMPARE(plot->legendLayout()->elementCount(), 4);
    QCOMPARE(plot->parameter(0), second);
    QCOMPARE(plot->curve(0), secondCurve);
    QCOMPARE(valuesOf(plot->curve(0)), QList<double>{2});
    QCOMPARE(plot->legendEntry(0)->parameter(0), second);
    QCOMPARE(plot->legendEntry(1)->parameter(0), plot->parameter(1));
}

void TstDbvPlotTime::removeParameterOutOfRange_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("negative") << -1;
    // With two parameters the valid indexes are 0 and 1, so 2 is the first one beyond the end.
    QTest::newRow("past the end") << 2;
    QTest::newRow("far") << 40;
}

void TstDbvPlotTime::removeParameterOutOfRange()
{
    QFETCH(int, index);
    PlotWorld world(2);
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    plot->addParameter(world.parameters.at(0));
    plot->addParameter(world.parameters.at(1));
    // An index out of range is ignored, and parameters, curves and legend entries all keep their
    // number.
    plot->removeParameter(index);
    QCOMPARE(plot->parameterCount(), 2);
    QCOMPARE(plot->curveCount(), 2);
    QCOMPARE(plot->legendLayout()->elementCount(), 4);
}

// A constant signal has no span of its own, so the automatic scale must open a range around it.
// That range has to stay put on later refreshes; widening the last result again each time would
// make the axis creep.
void TstDbvPlotTime::constantSignalWidenedOnce()
{
    PlotWorld world(1);
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    plot->addParameter(world.parameters.at(0));
    QCPAxis *value = plot->axisRect()->axis(QCPAxis::atLeft);
    world.feed(0, 100, 5);
    world.at(100);
    plot->refreshElement();
    const QCPRange first = value->range();
    QVERIFY(first.contains(5));
    // Automatic scaling records its result in lastAutoRange() and also in scaleMin() and
    // scaleMax(). A test that relies on those two fields has to set them again after a refresh in
    // this mode.
    QCOMPARE(plot->lastAutoRange().lower, first.lower);
    QCOMPARE(plot->scaleMin(), first.lower);
    QCOMPARE(plot->scaleMax(), first.upper);
    for (int s = 1; s <= 5; ++s) {
        world.feed(0, 100 + s, 5);
        world.at(100 + s);
        plot->refreshElement();
        QCOMPARE(value->range().lower, first.lower);
        QCOMPARE(value->range().upper, first.upper);
    }
    // A new value widens again, by 5 % about the data's middle.
    world.feed(0, 110, 15);
    world.at(110);
    plot->refreshElement();
    QCOMPARE(value->range().lower, 10 - 0.5 * 1.05 * 10);
    QCOMPARE(value->range().upper, 10 + 0.5 * 1.05 * 10);
}

// A value that stays (no sample after the first, as a hoist at rest sends
// none) is drawn as a flat line up to the board's time, across midnight
// too; a new sample continues the curve after the held stretch.
void TstDbvPlotTime::steadyValueRunsOn_data()
{
    QTest::addColumn<double>("start");
    QTest::newRow("day") << 1000.0;
    // Starts 4 s before midnight at 86396, so the board's time passes 86400 during the 10 s of
    // ticks.
    QTest::newRow("midnight") << 86400.0 - 4;
}

void TstDbvPlotTime::steadyValueRunsOn()
{
    QFETCH(double, start);
    PlotWorld world(1);
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    plot->addParameter(world.parameters.at(0));
    plot->setHistory(30);
    // The only sample until the end of the loop. All further points of the curve must come from
    // the refreshes, which carry the last value on.
    world.feed(0, start, 9000);
    // 21 refreshes half a second apart bring the board to start + 10.
    for (int tick = 0; tick <= 20; ++tick) {
        world.at(start + tick * 0.5);
        plot->refreshElement();
    }
    const QList<double> keys = keysOf(plot->curve(0));
    // Keys are seconds of the current day. From 1000 the last key is 1010; from 86396 it is 86406
    // - 86400 = 6, and the first sample then lies at about -4, so that the difference of the keys
    // still gives the true time span.
    const double now = std::fmod(start + 10, 86400.0);
    QCOMPARE(keys.last(), now);
    QVERIFY2(keys.last() - keys.first() >= 9.5 - 1e-9, qPrintable(QString::number(keys.first())));
    // Strictly ascending keys show that holding the value never leaves two points at the same
    // time, even where the day changes.
    for (int i = 1; i < keys.size(); ++i)
        QVERIFY2(keys.at(i) > keys.at(i - 1), qPrintable(QString::number(i)));
    for (auto it = plot->curve(0)->data()->constBegin(); it != plot->curve(0)->data()->constEnd(); ++it)
        QCOMPARE(it->value, 9000.0);
    QVERIFY(plot->axisRect()->axis(QCPAxis::atLeft)->range().contains(9000));
    // A new sample goes on from there.
    world.feed(0, std::fmod(start + 10.2, 86400.0), 9100);
    world.at(start + 10.2);
    plot->refreshElement();
    QCOMPARE(keysOf(plot->curve(0)).last(), std::fmod(start + 10.2, 86400.0));
    QCOMPARE((plot->curve(0)->data()->constEnd() - 1)->value, 9100.0);
}

// Each QPointF holds a range, x as its lower and y as its upper end. "custom" goes into the plot's
// minimum and maximum fields.
void TstDbvPlotTime::scaleModes_data()
{
    QTest::addColumn<int>("mode");
    // Valid ranges of the two parameters ((0, 0): none).
    QTest::addColumn<QPointF>("range0");
    QTest::addColumn<QPointF>("range1");
    QTest::addColumn<QPointF>("custom");
    QTest::addColumn<QPointF>("expected");
    // A default QPointF is null and stands for no range; scaleModes() therefore leaves such a
    // parameter without a valid range.
    const QPointF none;
    // Data from -2 to 8 in every row: mode 0 shows (-2, 8) widened by 5 %.
    const QPointF automatic(3 - 5 * 1.05, 3 + 5 * 1.05);
    QTest::newRow("automatic") << 0 << none << none << none << automatic;
    QTest::newRow("ranges without a valid one") << 1 << none << none << none << automatic;
    // Mode 1 joins the parameters' valid ranges: 0 to 100 and -50 to 50 together make -50 to 100.
    // The data itself plays no part.
    QTest::newRow("first range, second widens")
        << 1 << QPointF(0, 100) << QPointF(-50, 50) << none << QPointF(-50, 100);
    // When the first parameter has no valid range the fields are the start, and the second range
    // can only extend them: -5 to 5 with -10 to 3 gives -10 to 5.
    QTest::newRow("second only widens the fields")
        << 1 << none << QPointF(-10, 3) << QPointF(-5, 5) << QPointF(-10, 5);
    QTest::newRow("second inside the fields")
        << 1 << none << QPointF(-1, 1) << QPointF(-5, 5) << QPointF(-5, 5);
    // Mode 2 takes the fields as they are. Neither the valid range of 0 to 100 nor the data value
    // 8 above the upper end changes the axis.
    QTest::newRow("custom exact") << 2 << QPointF(0, 100) << none << QPointF(-3, 7) << QPointF(-3, 7);
}

void TstDbvPlotTime::scaleModes()
{
    QFETCH(int, mode);
    QFETCH(QPointF, range0);
    QFETCH(QPointF, range1);
    QFETCH(QPointF, custom);
    QFETCH(QPointF, expected);
    PlotWorld world(2);
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    plot->addParameter(world.parameters.at(0));
    plot->addParameter(world.parameters.at(1));
    const QList<QPointF> ranges{range0, range1};
    for (int i = 0; i < 2; ++i) {
        if (ranges.at(i).isNull())
            continue;
        DbvParamConfig *config = plot->parameter(i)->config().data();
        config->setValidRange(true);
        config->setRangeMinimum(ranges.at(i).x());
        config->setRangeMaximum(ranges.at(i).y());
    }
    plot->setScaleMode(mode);
    QCPAxis *value = plot->axisRect()->axis(QCPAxis::atLeft);
    for (int s = 0; s < 4; ++s) {
        // In modes 1 and 2 the fields are set before each refresh, so every refresh starts from
        // the row's values whatever the last one left there. In mode 0 they are set once only,
        // because automatic scaling writes its own result into them.
        if (mode != 0 || s == 0) {
            plot->setScaleMin(custom.x());
            plot->setScaleMax(custom.y());
        }
        // The lowest value, -2, comes from the first parameter and the highest, 8, from the
        // second, so the automatic range is right only if it covers both curves.
        world.feed(0, 100 + s, s == 1 ? -2 : 3);
        world.feed(1, 100 + s, s == 2 ? 8 : 3);
        world.at(100 + s);
        plot->refreshElement();
    }
    QCOMPARE(value->range().lower, expected.x());
    QCOMPARE(value->range().upper, expected.y());
}

// Lines and bands are switched separately. Lines need both the plot's and the parameter's flag,
// while bands appear in colour mode 1 whether the plot's lines are shown or not.
void TstDbvPlotTime::thresholds_data()
{
    QTest::addColumn<int>("colourMode");
    QTest::addColumn<bool>("plotLines");
    QTest::addColumn<bool>("configLines");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("bands");
    QTest::newRow("value colour") << 1 << true << true << 4 << true;
    QTest::newRow("default colour") << 0 << true << true << 4 << false;
    QTest::newRow("custom colour") << 2 << true << true << 4 << false;
    QTest::newRow("plot lines off") << 1 << false << true << 0 << true;
    QTest::newRow("parameter lines off") << 0 << true << false << 0 << false;
}

void TstDbvPlotTime::thresholds()
{
    QFETCH(int, colourMode);
    QFETCH(bool, plotLines);
    QFETCH(bool, configLines);
    QFETCH(int, lines);
    QFETCH(bool, bands);
    PlotWorld world(1);
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    plot->addParameter(world.parameters.at(0));
    DbvParamConfig *config = plot->parameter(0)->config().data();
    config->thresholds().addLowThreshold(10, colour(kRed));
    config->thresholds().addLowThreshold(20, colour(kOrange));
    config->thresholds().addHighThreshold(80, colour(kOrange));
    config->thresholds().addHighThreshold(90, colour(kRed));
    config->setItemColorMode(colourMode);
    config->setThresholdsVisible(configLines);
    config->setBrushStyle(1);
    plot->setThresholdsVisible(plotLines);
    // Run after all settings are made; the items and segments read below reflect the thresholds as
    // they are at this call.
    plot->updateLabels();

    const QList<QCPAbstractItem *> items = plot->axisRect()->items();
    QCOMPARE(items.size(), lines);
    // The heights go into a set because the order in which the lines are created does not matter,
    // only that there is one at each threshold.
    QSet<double> heights;
    for (QCPAbstractItem *item : items) {
        auto *line = qobject_cast<QCPItemStraightLine *>(item);
        QVERIFY(line);
        QCOMPARE(line->pen().style(), Qt::DashDotDotLine);
        QCOMPARE(line->pen().color().alpha(), 150);
        QCOMPARE(line->layer()->name(), QStringLiteral("grid"));
        // Two points with the same value make the straight line horizontal.
        QCOMPARE(line->point1->value(), line->point2->value());
        heights << line->point1->value();
    }
    if (lines)
        QCOMPARE(heights, (QSet<double>{10, 20, 80, 90}));

    DbvGraph *curve = plot->curve(0);
    if (!bands) {
        QCOMPARE(curve->segmentCount(), 0);
        return;
    }
    QCOMPARE(curve->segmentCount(), 4);
    // lowest() is the most negative double, whereas min() would be the smallest positive one and
    // leave values below zero out of the band.
    const double lowest = std::numeric_limits<double>::lowest();
    const double highest = std::numeric_limits<double>::max();
    // A band runs from its threshold outwards to the next one, or without end after the outermost:
    // up to 10 red, 10 to 20 orange, above 90 red, 80 to 90 orange. Between 20 and 80 there is no
    // band, so the curve keeps its own pen there. On each side the outermost band is listed first.
    const QList<QPair<double, double>> expected{{lowest, 10}, {10, 20}, {90, highest}, {80, 90}};
    const QList<QColor> colours{kRed, kOrange, kRed, kOrange};
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(curve->segmentLower(k), expected.at(k).first);
        QCOMPARE(curve->segmentUpper(k), expected.at(k).second);
        QCOMPARE(curve->segmentPen(k).color(), colours.at(k));
        QCOMPARE(curve->segmentBrush(k).color().alpha(), 50);
    }
}

// Values through the bands: each stretch in its band's colour, the rest in
// the curve's own pen widened by a point at both ends, sorted by begin.
void TstDbvPlotTime::bandsDrawInOrder()
{
    PlotWorld world;
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    QCPAxis *time = plot->axisRect()->axis(QCPAxis::atBottom);
    // The curve is built directly on the plot's axes with no parameter behind it, so its segments
    // and data are exactly those added here.
    auto *curve = new DbvGraph(time, plot->axisRect()->axis(QCPAxis::atLeft));
    curve->setPen(QPen(Qt::white));
    curve->addSegment(std::numeric_limits<double>::lowest(), 10, QPen(kRed), QBrush());
    curve->addSegment(90, std::numeric_limits<double>::max(), QPen(kOrange), QBrush());
    // Must stand before the call that logs the message. It also makes the test fail if the message
    // does not come, so the refusal of an empty segment is checked along with the count.
    QTest::ignoreMessage(QtDebugMsg, "Invalid segment : identical values");
    curve->addSegment(5, 5, QPen(Qt::green), QBrush());
    QCOMPARE(curve->segmentCount(), 2);
    // The index serves as key. Indexes 1 and 2 lie in the lower band, 4 and 5 in the upper one;
    // the NaN at 6 lies in neither.
    const QList<double> values{50, 5, 4, 50, 95, 96, std::nan(""), 50};
    for (int i = 0; i < values.size(); ++i)
        curve->addData(i, values.at(i));
    const QList<DbvGraph::StyledRange> ranges = curve->styledRanges();
    QList<QPair<int, int>> spans;
    QList<QColor> colours;
    for (const DbvGraph::StyledRange &range : ranges) {
        spans << qMakePair(range.range.begin(), range.range.end());
        colours << range.pen.color();
    }
    // The ends are exclusive. The bands take indexes 1 to 2 and 4 to 5. The stretches between
    // them, {0, 1}, {3, 4} and {6, 8}, grow by one point on each side where there is one, to {0,
    // 2}, {2, 5} and {5, 8}, so that the line joins the bands without a gap.
    QCOMPARE(spans, (QList<QPair<int, int>>{{0, 2}, {1, 3}, {2, 5}, {4, 6}, {5, 8}}));
    QCOMPARE(colours, (QList<QColor>{Qt::white, kRed, Qt::white, kOrange, Qt::white}));
    // Drawn without complaint on the board.
    time->setRange(0, 8);
    world.board.pass();
}

// A setting is taken only if its JSON value has the right type; otherwise the plot keeps what it
// had. Nothing is converted, so the text "30" is not read as a number and true is not read as
// direction 1.
void TstDbvPlotTime::settingsJsonTypes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("history");
    QTest::addColumn<bool>("legendVisible");
    QTest::addColumn<int>("direction");
    QTest::newRow("history as text") << QByteArray(R"({"time-axis": {"history": "30"}})") << 10 << true << 0;
    QTest::newRow("history as number") << QByteArray(R"({"time-axis": {"history": 12}})") << 12 << true << 0;
    QTest::newRow("legend flag as number")
        << QByteArray(R"({"general": {"legend-visible": 1}})") << 10 << true << 0;
    QTest::newRow("legend flag as bool")
        << QByteArray(R"({"general": {"legend-visible": false}})") << 10 << false << 0;
    QTest::newRow("object as array") << QByteArray(R"({"time-axis": [1, 2]})") << 10 << true << 0;
    QTest::newRow("direction") << QByteArray(R"({"time-axis": {"direction": 1}})") << 10 << true << 1;
    QTest::newRow("direction as bool")
        << QByteArray(R"({"time-axis": {"direction": true}})") << 10 << true << 0;
}

void TstDbvPlotTime::settingsJsonTypes()
{
    QFETCH(QByteArray, json);
    QFETCH(int, history);
    QFETCH(bool, legendVisible);
    QFETCH(int, direction);
    PlotWorld world;
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    // Different from the default of 30, so the rows can tell a kept value from one reset to the
    // default, and from the text "30" taken as a number.
    plot->setHistory(10);
    plot->loadSettingsJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(plot->history(), history);
    QCOMPARE(plot->legendVisible(), legendVisible);
    QCOMPARE(plot->direction(), direction);
    // Loading must also reach the axis and not just the stored setting.
    QCOMPARE(plot->axisRect()->axis(QCPAxis::atBottom)->rangeReversed(), direction != 0);
}

// Saves one plot as JSON and as an ini file, and loads each form into a fresh plot. The values
// differ from those checked in defaults(), so a setting lost on the way would show up as the
// default.
void TstDbvPlotTime::settingsRoundTrips()
{
    PlotWorld world;
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    plot->setLegendPosition(2);
    plot->setLegendVisible(false);
    plot->setValueTicksVisible(true);
    plot->setValueLabelsVisible(false);
    plot->setTimeGridVisible(false);
    plot->setScaleMode(2);
    plot->setScaleMin(-4.5);
    plot->setScaleMax(12.25);
    plot->setHistory(45);
    plot->setDirection(1);
    plot->setThresholdsVisible(false);
    plot->setTransparentBackground(true);
    QJsonObject json;
    plot->saveSettingsJson(json);
    QCOMPARE(json.value("time-axis").toObject().value("history").toInt(), 45);
    QCOMPARE(json.value("value-axis").toObject().size(), 7);

    QTemporaryDir folder;
    QSettings settings(folder.filePath("plot.ini"), QSettings::IniFormat);
    plot->saveSettings(&settings);
    settings.sync();
    // The two forms name the same setting differently: "time-axis" and "history" in JSON,
    // "TimeAxis/History" in the ini file.
    QCOMPARE(settings.value("TimeAxis/History").toInt(), 45);

    for (int form = 0; form < 2; ++form) {
        // Placed in the right half of the grid, beside the first plot. The copy is taken out at
        // the end of each round so that the same cells are free for the second form.
        auto *copy = world.add<DbvPlotTime>(QRect(12, 0, 12, 12));
        QVERIFY(copy);
        if (form == 0)
            copy->loadSettingsJson(json);
        else
            copy->loadSettings(&settings);
        QCOMPARE(copy->legendPosition(), 2);
        QVERIFY(!copy->legendVisible());
        QVERIFY(copy->valueTicksVisible());
        // The axis is checked as well as the flag: ticks switched on by loading must get the
        // board's axis colour, since a new plot has no tick pen.
        QCOMPARE(copy->axisRect()->axis(QCPAxis::atLeft)->tickPen().color(), world.board.axisColor());
        QVERIFY(!copy->valueLabelsVisible());
        QVERIFY(!copy->axisRect()->axis(QCPAxis::atLeft)->tickLabels());
        QVERIFY(!copy->timeGridVisible());
        QVERIFY(!copy->axisRect()->axis(QCPAxis::atBottom)->grid()->visible());
        QCOMPARE(copy->scaleMode(), 2);
        QCOMPARE(copy->scaleMin(), -4.5);
        QCOMPARE(copy->scaleMax(), 12.25);
        QCOMPARE(copy->history(), 45);
        QCOMPARE(copy->direction(), 1);
        QVERIFY(!copy->thresholdsVisible());
        QVERIFY(copy->transparentBackground());
        // The order matters: take() removes the copy from the layout without deleting it,
        // clearElement() needs the element still alive, and only then may the test delete it.
        world.board.layout()->take(copy);
        copy->clearElement();
        delete copy;
    }
}

void TstDbvPlotTime::directionTwice()
{
    PlotWorld world;
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    QCPAxis *time = plot->axisRect()->axis(QCPAxis::atBottom);
    plot->setDirection(1);
    QVERIFY(time->rangeReversed());
    // A second call with the same value does not touch the axis.
    time->setRangeReversed(false);
    plot->setDirection(1);
    QVERIFY(!time->rangeReversed());
    plot->setDirection(0);
    QVERIFY(!time->rangeReversed());
}

// Live refreshes add a point each and drop those older than history + 1 s;
// the time axis shows the last history seconds.
void TstDbvPlotTime::liveCurveTrimmed()
{
    PlotWorld world(1);
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    plot->addParameter(world.parameters.at(0));
    plot->setHistory(5);
    // 101 ticks a tenth of a second apart, from 1000 to 1010, twice the history of 5 s, so that
    // old points have to be dropped.
    for (int tick = 0; tick <= 100; ++tick) {
        const double t = 1000 + tick * 0.1;
        world.feed(0, t, std::sin(tick * 0.1));
        world.at(t);
        plot->refreshElement();
    }
    const QList<double> keys = keysOf(plot->curve(0));
    // The oldest point allowed is 1010 - 5 - 1 = 1004. The small allowance absorbs the rounding of
    // times built from steps of 0.1.
    QVERIFY(keys.first() >= 1010 - 6 - 1e-9);
    QCOMPARE(keys.last(), 1010.0);
    // 6 s at ten points a second are about 61 points; the bounds leave some room for where the cut
    // falls.
    QVERIFY2(keys.size() >= 55 && keys.size() <= 62, qPrintable(QString::number(keys.size())));
    QCPAxis *time = plot->axisRect()->axis(QCPAxis::atBottom);
    QCOMPARE(time->range().lower, 1005.0);
    QCOMPARE(time->range().upper, 1010.0);
    // A paused board adds nothing and keeps the axis.
    world.board.setLiveFlagForTest(false);
    // A real new sample, so the unchanged size below comes from the pause and not from a lack of
    // data.
    world.feed(0, 1011, 1);
    plot->refreshElement();
    QCOMPARE(plot->curve(0)->data()->size(), keys.size());
}

// Samples from 23:59:50 to 00:00:20 UTC: one continuous curve while both
// days are in the window, and the day before gone once it left it.
void TstDbvPlotTime::midnight()
{
    PlotWorld world(1);
    const double start = 86400 - 10;
    // The first six samples, 23:59:50 to 23:59:55, are fed before the parameter is added and so
    // arrive as history; the loop adds the rest live.
    for (int s = 0; s < 6; ++s)
        world.feed(0, std::fmod(start + s, 86400), s);
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    plot->addParameter(world.parameters.at(0));
    plot->setHistory(10);
    for (int s = 6; s <= 30; ++s) {
        world.feed(0, std::fmod(start + s, 86400), s);
        world.at(start + s);
        plot->refreshElement();
        const QList<double> keys = keysOf(plot->curve(0));
        // Keys strictly ascending, one second apart, ending at now.
        const double now = std::fmod(start + s, 86400);
        QCOMPARE(keys.last(), now);
        for (int i = 1; i < keys.size(); ++i)
            QCOMPARE(keys.at(i) - keys.at(i - 1), 1.0);
        QVERIFY(keys.first() >= now - 11);
        if (s == 15) {
            // 23:59:54 to 00:00:05 in one curve.
            QCOMPARE(keys.first(), -6.0);
            QCOMPARE(plot->axisRect()->axis(QCPAxis::atBottom)->range().lower, -5.0);
        }
    }
    const QList<double> keys = keysOf(plot->curve(0));
    QCOMPARE(keys.first(), 9.0);
    QCOMPARE(keys.last(), 20.0);
    QCOMPARE(plot->axisRect()->axis(QCPAxis::atBottom)->range().upper, 20.0);

    // A history across midnight loads as one continuous curve too.
    plot->reloadData();
    const QList<double> loaded = keysOf(plot->curve(0));
    // Reloading brings back all 31 samples, from -10 to 20, and not just the last 11 s that the
    // live refreshes had kept.
    QCOMPARE(loaded.size(), 31);
    QCOMPARE(loaded.first(), -10.0);
    QCOMPARE(loaded.last(), 20.0);
}

// Each resume may load the history again. The samples already in the curve must then not appear
// twice, nor may any be lost.
void TstDbvPlotTime::pauseResumeKeepsSamplesOnce()
{
    PlotWorld world(2);
    for (int s = 0; s < 20; ++s) {
        world.feed(0, 500 + s * 0.1, s);
        world.feed(1, 500 + s * 0.1, -s);
    }
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 12, 12));
    plot->addParameter(world.parameters.at(0));
    plot->addParameter(world.parameters.at(1));
    world.at(502);
    world.board.setLiveFlagForTest(false);
    for (int cycle = 0; cycle < 3; ++cycle) {
        world.board.setLive(false);
        world.board.setLive(true);
    }
    for (int i = 0; i < 2; ++i) {
        const QList<double> keys = keysOf(plot->curve(i));
        QCOMPARE(keys.size(), 20);
        // The count alone would miss one sample lost and another doubled; the set shows that all
        // 20 keys differ.
        QCOMPARE(QSet<double>(keys.begin(), keys.end()).size(), 20);
    }
}

void TstDbvPlotTime::outOfRangeAtTheEdge_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("below");
    // The axis is fixed at 3000 to 5000, so 2727 belongs on its lower edge and 6100 on its upper
    // one.
    QTest::newRow("below") << 2727.0 << true;
    QTest::newRow("above") << 6100.0 << false;
}

// A value outside the shown range is drawn on the edge it lies beyond (the
// legend gives the value itself), not left out of the picture.
void TstDbvPlotTime::outOfRangeAtTheEdge()
{
    QFETCH(double, value);
    QFETCH(bool, below);
    PlotWorld world(1);
    auto *plot = world.add<DbvPlotTime>(QRect(0, 0, 16, 12));
    QVERIFY(plot);
    plot->addParameter(world.parameters.at(0));
    const QColor pen(40, 200, 90);
    // Mode 2 gives the curve this one custom colour, which the pixel search below looks for.
    // updateLabels() follows once both colour settings are made.
    plot->parameter(0)->config()->setItemColorMode(2);
    plot->parameter(0)->config()->setItemColor(pen);
    plot->updateLabels();
    plot->setScaleMode(2);
    plot->setScaleMin(3000);
    plot->setScaleMax(5000);
    for (int tick = 0; tick <= 100; ++tick) {
        const double t = 3600 + tick * 0.1;
        world.feed(0, t, value);
        world.at(t);
        plot->refreshElement();
    }
    world.board.pass();
    world.board.pass();
    QCOMPARE(plot->axisRect()->axis(QCPAxis::atLeft)->range(), QCPRange(3000, 5000));
    QVERIFY(saveScreenshot(&world.board, QStringLiteral("dashboard_plot_out_of_range_") +
                                             QString::fromLatin1(QTest::currentDataTag())));
    const QImage image = world.board.grab().toImage();
    const QRect area = plot->axisRect()->rect();
    QList<int> rows;
    // The search reaches 3 pixels beyond the area at top and bottom, because a line drawn on the
    // edge can have part of its width outside. Sideways it stays within the area, which keeps the
    // legend out.
    for (int y = area.top() - 3; y <= area.bottom() + 3; ++y) {
        for (int x = area.left(); x < area.right(); ++x) {
            // Only pixels of exactly the pen's colour count, and one in a row is enough to record
            // that row.
            if (QColor(image.pixel(x, y)).rgb() == pen.rgb()) {
                rows << y;
                break;
            }
        }
    }
    QVERIFY2(!rows.isEmpty(), "the curve is not drawn");
    const int edge =
        int(std::lround(plot->axisRect()->axis(QCPAxis::atLeft)->coordToPixel(below ? 3000 : 5000)));
    // Every row found must be within 2 pixels of the edge, which allows for the width of the line.
    // qAsConst keeps the loop from detaching the list.
    for (int y : qAsConst(rows))
        QVERIFY2(std::abs(y - edge) <= 2,
                 qPrintable(QStringLiteral("curve at row %1, edge at %2").arg(y).arg(edge)));
}

// Draws one plot for each of the four legend positions, with the same three curves, as a picture
// to look at, and then checks that something was drawn.
void TstDbvPlotTime::screenshots()
{
    PlotWorld world(3);
    world.board.resize(964, 484);
    world.board.layout()->setSingleElementColumns(3);
    world.board.layout()->setSingleElementRows(3);
    const QList<QRect> cells{QRect(0, 0, 12, 12), QRect(12, 0, 12, 12), QRect(0, 12, 12, 12),
                             QRect(12, 12, 12, 12)};
    QList<DbvPlotTime *> plots;
    for (int position = 0; position < 4; ++position) {
        auto *plot = world.add<DbvPlotTime>(cells.at(position));
        QVERIFY(plot);
        for (int i = 0; i < 3; ++i)
            plot->addParameter(world.parameters.at(i));
        plot->setLegendPosition(position);
        DbvParamConfig *config = plot->parameter(0)->config().data();
        config->thresholds().addHighThreshold(0.5, colour(kRed));
        config->setItemColorMode(1);
        // Gives brush styles 0, 1, 2 and 0 to the four plots, so the picture shows each style at
        // least once.
        plot->parameter(1)->config()->setBrushStyle(position % 3);
        plot->updateLabels();
        plots << plot;
    }
    for (int tick = 0; tick <= 300; ++tick) {
        const double t = 3600 + tick * 0.1;
        world.feed(0, t, std::sin(tick * 0.05));
        world.feed(1, t, 0.5 * std::cos(tick * 0.03) - 0.2);
        // The integer division makes a staircase: the value stays for 50 ticks and then rises by
        // 0.2, from -0.5 up to 0.7.
        world.feed(2, t, (tick / 50) * 0.2 - 0.5);
        world.at(t);
        for (DbvPlotTime *plot : plots)
            plot->refreshElement();
    }
    world.board.pass();
    world.board.pass();
    QVERIFY(saveScreenshot(&world.board, QStringLiteral("dashboard_plot_time")));
    // The curves are drawn: the plot area holds more than its background.
    const QImage image = world.board.grab().toImage();
    const QRect area = plots.first()->axisRect()->rect();
    QSet<QRgb> colours;
    // Every second pixel in both directions is enough to tell a drawn plot from an empty one and
    // saves time.
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2)
            colours << image.pixel(x, y);
    QVERIFY(colours.size() > 5);
    // 30 s of history at 10 points a second (and the passes' own points).
    for (DbvPlotTime *plot : plots) {
        // 301 ticks from 3600 to 3630 all lie within the history and its extra second, so none of
        // them is trimmed.
        const int points = plot->curve(0)->data()->size();
        QVERIFY2(points >= 300 && points <= 320, qPrintable(QString::number(points)));
    }
}

// Supplies main() with the application object that the board needs as a widget. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstDbvPlotTime)
#include "tst_dbvplottime.moc"
