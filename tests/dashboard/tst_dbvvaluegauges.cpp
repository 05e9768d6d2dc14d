// test-labels: gui
#include "plotworld.h"

#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvaxisrect.h"
#include "dashboard/ui/dbvcircularaxis.h"
#include "dashboard/ui/dbvgaugerect.h"
#include "dashboard/ui/dbvvaluegaugehorizontal.h"
#include "dashboard/ui/dbvvaluegaugeradial.h"
#include "dashboard/ui/dbvvaluegaugevertical.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The value shown on the gauge, refreshed live.
template <typename Gauge> void show(PlotWorld &world, Gauge *gauge, double value)
{
    // Every gauge type has its own clock, since a static in a template exists once per
    // instantiation. It runs on from test to test, starting at 100.1, so each value shown is newer
    // than the one before it for that type.
    static double t = 100;
    t += 0.1;
    // The order matters: the value is stored, the world's time moves to it, and then the gauge
    // reads it. This refreshes the gauge but does not lay out or paint; tests that need pixels run
    // a pass afterwards.
    world.feed(0, t, value);
    world.at(t);
    gauge->refreshElement();
}

double degrees(double radians)
{
    // The circular axis gives its angles in radians, while the expected values in the tests are in
    // degrees.
    return radians * 180.0 / M_PI;
}

DbvColorSetting colour(const QColor &color)
{
    // The mode stays at its default, because the gauges' bands need just the colour.
    DbvColorSetting setting;
    setting.setColor(color);
    return setting;
}

} // namespace

// The tests bind a gauge to a parameter of the world, choose a scale mode, send values through
// show() and then read the scale, bar, needle or labels. Scale mode 0 follows the values seen, 1
// takes the parameter's range and 2 the minimum and maximum set on the gauge. Ranges and angles
// can be read right after show(), but positions and the record of what was drawn need a pass.
class TstDbvValueGauges : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void linearWithoutParameter_data();
    void linearWithoutParameter();
    void observedRange_data();
    void observedRange();
    void parameterRange_data();
    void parameterRange();
    void barFill_data();
    void barFill();
    void axisHiding_data();
    void axisHiding();
    void linearSettings_data();
    void linearSettings();
    void radialWithoutParameter();
    void radialAutomatic();
    void radialPinned_data();
    void radialPinned();
    void radialBands();
    void radialNaN_data();
    void radialNaN();
    void radialLabelsAndTicks();
    void radialWrapLabel();
    void radialLabelsApart_data();
    void radialLabelsApart();
    void radialLabelsInside_data();
    void radialLabelsInside();
    void radialDialFillsElement_data();
    void radialDialFillsElement();
    void radialSettings();
    void screenshots();
};

// Runs once before the first test function.
void TstDbvValueGauges::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
}

void TstDbvValueGauges::linearWithoutParameter_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("vertical") << false;
    QTest::newRow("horizontal") << true;
}

void TstDbvValueGauges::linearWithoutParameter()
{
    QFETCH(bool, horizontal);
    PlotWorld world(1);
    // The horizontal gauge derives from the vertical one, so a single pointer type serves both and
    // the same checks run for each direction.
    DbvValueGaugeVertical *gauge = horizontal ? world.add<DbvValueGaugeHorizontal>(QRect(0, 0, 8, 4))
                                              : world.add<DbvValueGaugeVertical>(QRect(0, 0, 2, 8));
    QVERIFY(gauge);
    QCOMPARE(gauge->elementName(), horizontal ? QStringLiteral("Value - Gauge Horizontal")
                                              : QStringLiteral("Value - Gauge Vertical"));
    QCOMPARE(gauge->defaultColumnSpan(), horizontal ? 8 : 2);
    QCOMPARE(gauge->defaultRowSpan(), horizontal ? 2 : 8);
    QVERIFY(gauge->tankMode());
    QCOMPARE(gauge->scaleMode(), 0);
    // A leftover sample, put in by hand. The pass has to remove it, since an unbound gauge must
    // not show a bar.
    gauge->bar()->addData(1, 5);
    world.at(100);
    world.board.pass();
    QCOMPARE(gauge->valueText()->text(), QStringLiteral("X"));
    QCOMPARE(gauge->bar()->data()->size(), 0);
    // The scale lies along the direction of the bar: below a horizontal one, to the left of a
    // vertical one.
    QCOMPARE(gauge->scaleAxis()->axisType(), horizontal ? QCPAxis::atBottom : QCPAxis::atLeft);
}

void TstDbvValueGauges::observedRange_data()
{
    // The expected scale is a point holding the lower end in x and the upper end in y.
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QPointF>("scale");
    // Zero belongs to the range from the start, so 5 and 3 give 0 to 5, and purely negative values
    // end at 0. Later values widen the range but do not narrow it.
    QTest::newRow("5 then 3") << QList<double>{5, 3} << QPointF(0, 5);
    QTest::newRow("then -2") << QList<double>{5, 3, -2} << QPointF(-2, 5);
    QTest::newRow("never shrinks") << QList<double>{5, 3, -2, 1, 0} << QPointF(-2, 5);
    QTest::newRow("all negative") << QList<double>{-4, -1} << QPointF(-4, 0);
}

void TstDbvValueGauges::observedRange()
{
    QFETCH(QList<double>, values);
    QFETCH(QPointF, scale);
    PlotWorld world(1);
    auto *gauge = world.add<DbvValueGaugeVertical>(QRect(0, 0, 2, 8));
    gauge->addParameter(world.parameters.at(0));
    // The values go through one at a time, because the range grows with every refresh.
    for (double value : values)
        show(world, gauge, value);
    QCOMPARE(gauge->scaleAxis()->range().lower, scale.x());
    QCOMPARE(gauge->scaleAxis()->range().upper, scale.y());
    // The range found is also written back to the gauge's minimum and maximum, so they agree with
    // the axis.
    QCOMPARE(gauge->scaleMin(), scale.x());
    QCOMPARE(gauge->scaleMax(), scale.y());
    // The bar holds just the latest value, however many were shown.
    QCOMPARE(gauge->bar()->data()->size(), 1);
}

void TstDbvValueGauges::parameterRange_data()
{
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QPointF>("scale");
    QTest::newRow("valid range") << true << QPointF(-1000, 1000);
    // Without a valid range the gauge falls back to the values seen: 40 and then 12 give 0 to 40,
    // although -1000 and 1000 are still set.
    QTest::newRow("no valid range") << false << QPointF(0, 40);
}

void TstDbvValueGauges::parameterRange()
{
    QFETCH(bool, valid);
    QFETCH(QPointF, scale);
    PlotWorld world(1);
    // The same expectation is checked for a linear and a radial gauge, which keep their scale in
    // different axis classes.
    for (int radial = 0; radial < 2; ++radial) {
        // The common base lets the config be set in one place. The cast gives both branches of the
        // condition the same pointer type.
        DbvValueDisplay *gauge =
            radial
                ? static_cast<DbvValueDisplay *>(world.add<DbvValueGaugeRadial>(QRect(radial * 6, 0, 4, 8)))
                : world.add<DbvValueGaugeVertical>(QRect(0, 0, 2, 8));
        QVERIFY(gauge);
        gauge->addParameter(world.parameters.at(0));
        DbvParamConfig *config = gauge->parameter(0)->config().data();
        config->setRangeMinimum(-1000);
        config->setRangeMaximum(1000);
        // The flag decides whether the two limits above are used. They are set in both rows so
        // that only the flag differs.
        config->setValidRange(valid);
        QCPRange shown;
        if (auto *linear = qobject_cast<DbvValueGaugeVertical *>(gauge)) {
            linear->setScaleMode(1);
            show(world, linear, 40);
            // The second value is smaller, so a scale that followed just the latest value would
            // end at 12 and fail.
            show(world, linear, 12);
            shown = linear->scaleAxis()->range();
        } else {
            auto *round = qobject_cast<DbvValueGaugeRadial *>(gauge);
            round->setScaleMode(1);
            show(world, round, 40);
            show(world, round, 12);
            shown = round->gaugeRect()->circularAxis()->range();
        }
        QCOMPARE(shown.lower, scale.x());
        QCOMPARE(shown.upper, scale.y());
    }
}

// The bar's ends in pixels of the scale: tank mode fills from the scale's
// low end, otherwise the bar runs from value 0.
void TstDbvValueGauges::barFill_data()
{
    // The column "from" is the scale value at which the bar has to begin. For the tank on 20 to 80
    // a value of 50 fills from 20, half of the scale; without tank mode on -50 to 50 the bar
    // covers 0 to 20.
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("tank");
    QTest::addColumn<QPointF>("scale");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("from");
    QTest::newRow("tank on (20, 80)") << false << true << QPointF(20, 80) << 50.0 << 20.0;
    QTest::newRow("bar on (-50, 50)") << false << false << QPointF(-50, 50) << 20.0 << 0.0;
    QTest::newRow("tank on (-50, 50)") << false << true << QPointF(-50, 50) << 20.0 << -50.0;
    QTest::newRow("horizontal tank") << true << true << QPointF(20, 80) << 50.0 << 20.0;
    QTest::newRow("horizontal bar") << true << false << QPointF(-50, 50) << 20.0 << 0.0;
}

void TstDbvValueGauges::barFill()
{
    QFETCH(bool, horizontal);
    QFETCH(bool, tank);
    QFETCH(QPointF, scale);
    QFETCH(double, value);
    QFETCH(double, from);
    PlotWorld world(1);
    DbvValueGaugeVertical *gauge = horizontal ? world.add<DbvValueGaugeHorizontal>(QRect(0, 0, 12, 4))
                                              : world.add<DbvValueGaugeVertical>(QRect(0, 0, 4, 16));
    gauge->addParameter(world.parameters.at(0));
    // Mode 2 makes the scale independent of the value, so the positions can be predicted from the
    // row.
    gauge->setTankMode(tank);
    gauge->setScaleMode(2);
    gauge->setScaleMin(scale.x());
    gauge->setScaleMax(scale.y());
    show(world, gauge, value);
    // Pixel positions are valid once the layout has given the axes their size.
    world.board.pass();
    QCPAxis *axis = gauge->scaleAxis();
    // The bar has an axis of its own, on which it starts at 0. In tank mode that 0 must lie at the
    // low end of the visible scale, so the two axes are compared by pixel and not by number.
    QCPAxis *barAxis = gauge->barValueAxis();
    QCOMPARE(axis->range().lower, scale.x());
    QCOMPARE(axis->range().upper, scale.y());
    // The stored value need not be the value shown. What counts is that its end falls on the right
    // place of the scale.
    const double barValue = gauge->bar()->data()->constBegin()->value;
    // Half a pixel allows for rounding without accepting a visible shift.
    QVERIFY(std::abs(barAxis->coordToPixel(0) - axis->coordToPixel(from)) < 0.5);
    QVERIFY(std::abs(barAxis->coordToPixel(barValue) - axis->coordToPixel(value)) < 0.5);
    QCOMPARE(gauge->bar()->brush().color(), gauge->parameter(0)->color());
}

// With ticks, labels and grid all off, the horizontal gauge hides its axis altogether, while the
// vertical one keeps it.
void TstDbvValueGauges::axisHiding_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("visible");
    QTest::newRow("horizontal hides") << true << false;
    QTest::newRow("vertical keeps") << false << true;
}

void TstDbvValueGauges::axisHiding()
{
    QFETCH(bool, horizontal);
    QFETCH(bool, visible);
    PlotWorld world(1);
    DbvValueGaugeVertical *gauge = horizontal ? world.add<DbvValueGaugeHorizontal>(QRect(0, 0, 12, 4))
                                              : world.add<DbvValueGaugeVertical>(QRect(0, 0, 4, 16));
    QVERIFY(gauge->scaleAxis()->visible());
    gauge->setTicksVisible(false);
    gauge->setLabelsVisible(false);
    // The grid is still on, and one remaining part is enough to keep the axis. The setters take
    // effect at once, so no pass is needed in this test.
    QVERIFY(gauge->scaleAxis()->visible());
    gauge->setGridVisible(false);
    QCOMPARE(gauge->scaleAxis()->visible(), visible);
    QCOMPARE(gauge->scaleAxis()->tickPen().style(), Qt::NoPen);
    QVERIFY(!gauge->scaleAxis()->tickLabels());
    QVERIFY(!gauge->scaleAxis()->grid()->visible());
    // Bringing back any one part has to bring back the axis as well, shown here with the labels.
    gauge->setLabelsVisible(true);
    QVERIFY(gauge->scaleAxis()->visible());
}

void TstDbvValueGauges::linearSettings_data()
{
    // Each row loads a fragment with one key. A value of the wrong type leaves the default, which
    // is tank mode on and scale mode 0; the missing keys change nothing either.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("tank");
    QTest::addColumn<int>("mode");
    QTest::newRow("tank flag as number") << QByteArray(R"({"gauge": {"tank-mode": 0}})") << true << 0;
    QTest::newRow("tank flag as bool") << QByteArray(R"({"gauge": {"tank-mode": false}})") << false << 0;
    QTest::newRow("mode as text") << QByteArray(R"({"axis": {"scale-mode": "2"}})") << true << 0;
    QTest::newRow("mode as number") << QByteArray(R"({"axis": {"scale-mode": 2}})") << true << 2;
}

void TstDbvValueGauges::linearSettings()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, tank);
    QFETCH(int, mode);
    PlotWorld world;
    auto *gauge = world.add<DbvValueGaugeVertical>(QRect(0, 0, 2, 8));
    gauge->loadSettingsJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(gauge->tankMode(), tank);
    QCOMPARE(gauge->scaleMode(), mode);

    // Both stored forms carry every setting.
    gauge->setTankMode(false);
    gauge->setScaleMode(2);
    gauge->setScaleMin(-3.5);
    gauge->setScaleMax(9);
    gauge->setGridVisible(false);
    gauge->setFormat(1);
    QJsonObject saved;
    gauge->saveSettingsJson(saved);
    // Declared before the settings, so the folder outlives them and they can still be written when
    // they are destroyed.
    QTemporaryDir folder;
    QSettings settings(folder.filePath("gauge.ini"), QSettings::IniFormat);
    gauge->saveSettings(&settings);
    for (int form = 0; form < 2; ++form) {
        // The copies are horizontal though the settings were saved by a vertical gauge, so both
        // kinds must use the same keys. Each copy gets four rows of its own.
        auto *copy = world.add<DbvValueGaugeHorizontal>(QRect(4, form * 4, 8, 4));
        QVERIFY(copy);
        if (form == 0)
            copy->loadSettingsJson(saved);
        else
            copy->loadSettings(&settings);
        QVERIFY(!copy->tankMode());
        QCOMPARE(copy->scaleMode(), 2);
        QCOMPARE(copy->scaleMin(), -3.5);
        QCOMPARE(copy->scaleMax(), 9.0);
        QVERIFY(!copy->gridVisible());
        // Loading must also reach the axis and not just set the flag.
        QVERIFY(!copy->scaleAxis()->grid()->visible());
        QCOMPARE(copy->format(), 1);
    }
}

// Nothing is bound, so the dial rests on a small range around 0. Its value of 0 lies in the
// middle, which turns the needle straight up.
void TstDbvValueGauges::radialWithoutParameter()
{
    PlotWorld world;
    auto *gauge = world.add<DbvValueGaugeRadial>(QRect(0, 0, 4, 8));
    QVERIFY(gauge);
    QCOMPARE(gauge->elementName(), QStringLiteral("Value - Gauge Radial"));
    QCOMPARE(gauge->defaultColumnSpan(), 4);
    QCOMPARE(gauge->defaultRowSpan(), 8);
    world.at(100);
    world.board.pass();
    QCOMPARE(gauge->valueText()->text(), QStringLiteral("X"));
    DbvGaugeRect *rect = gauge->gaugeRect();
    QCOMPARE(rect->circularAxis()->range().lower, -0.1);
    QCOMPARE(rect->circularAxis()->range().upper, 0.1);
    QCOMPARE(rect->value(), 0.0);
    // An invalid colour means that no parameter has given one.
    QVERIFY(!rect->color().isValid());
    // Straight up: rotated half a turn from its rest direction.
    QCOMPARE(rect->needleRotation(), 180.0);
    // The needle is drawn even without a parameter, because the resting value 0 is a number.
    // radialNaN() covers the case in which it is not.
    QVERIFY(rect->drewNeedle());
    QCOMPARE(rect->circularAxis()->tickLengthOut(), 6);
    QCOMPARE(rect->circularAxis()->subTickLengthOut(), 3);
    QCOMPARE(rect->circularAxis()->tickLengthIn(), 0);
    // Laid out: the scale has a size of its own.
    QVERIFY(rect->circularAxis()->radius() > 5);
}

// The last value is not the largest, so the scale has to remember 40. On 0 to 40 the value 20 is
// halfway: 135 + 0.5 * 270 = 270 degrees, a needle rotation of 180.
void TstDbvValueGauges::radialAutomatic()
{
    PlotWorld world(1);
    auto *gauge = world.add<DbvValueGaugeRadial>(QRect(0, 0, 4, 8));
    gauge->addParameter(world.parameters.at(0));
    show(world, gauge, 10);
    show(world, gauge, 40);
    show(world, gauge, 20);
    DbvCircularAxis *axis = gauge->gaugeRect()->circularAxis();
    QCOMPARE(axis->range().lower, 0.0);
    QCOMPARE(axis->range().upper, 40.0);
    QCOMPARE(degrees(axis->angleOf(20)), 270.0);
    QCOMPARE(gauge->gaugeRect()->needleRotation(), 180.0);
    QCOMPARE(gauge->gaugeRect()->color(), gauge->parameter(0)->color());
}

void TstDbvValueGauges::radialPinned_data()
{
    // The scale starts at 135 degrees and spans 270, so 25 of 100 lies at 135 + 0.25 * 270 =
    // 202.5. Angles run on past a full turn, which puts the end at 405 and not at 45.
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("angle");
    // Values outside the scale stop at its ends: -30 gets the angle of 0, and 250 that of 100.
    QTest::newRow("below") << -30.0 << 135.0;
    QTest::newRow("start") << 0.0 << 135.0;
    QTest::newRow("quarter") << 25.0 << 202.5;
    QTest::newRow("end") << 100.0 << 405.0;
    QTest::newRow("above") << 250.0 << 405.0;
}

void TstDbvValueGauges::radialPinned()
{
    QFETCH(double, value);
    QFETCH(double, angle);
    PlotWorld world(1);
    auto *gauge = world.add<DbvValueGaugeRadial>(QRect(0, 0, 4, 8));
    gauge->addParameter(world.parameters.at(0));
    gauge->setScaleMode(2);
    gauge->setScaleMin(0);
    gauge->setScaleMax(100);
    show(world, gauge, value);
    // The value itself is kept as it came. Just the angle is limited, so the gauge still knows the
    // true reading.
    QCOMPARE(gauge->gaugeRect()->value(), value);
    QVERIFY(std::abs(degrees(gauge->gaugeRect()->circularAxis()->angleOf(value)) - angle) < 1e-9);
    // The rotation counts from the needle's rest direction, which lies 90 degrees further on than
    // the axis's zero: 135 becomes 45 and 405 becomes 315.
    QVERIFY(std::abs(gauge->gaugeRect()->needleRotation() - (angle - 135 + 45)) < 1e-9);
}

void TstDbvValueGauges::radialBands()
{
    PlotWorld world(1);
    auto *gauge = world.add<DbvValueGaugeRadial>(QRect(0, 0, 4, 8));
    gauge->addParameter(world.parameters.at(0));
    const QColor red(220, 40, 40);
    const QColor orange(240, 150, 30);
    DbvThresholds &thresholds = gauge->parameter(0)->config()->thresholds();
    // The thresholds are added in mixed order, the low ones from the inside and the high ones from
    // the outside, so the bands cannot simply follow the order of adding.
    thresholds.addLowThreshold(20, colour(orange));
    thresholds.addLowThreshold(10, colour(red));
    thresholds.addHighThreshold(90, colour(red));
    thresholds.addHighThreshold(80, colour(orange));
    gauge->setScaleMode(2);
    gauge->setScaleMin(0);
    gauge->setScaleMax(100);
    show(world, gauge, 50);
    world.board.pass();
    const QList<DbvGaugeRect::Arc> bands = gauge->gaugeRect()->bands();
    QCOMPARE(bands.size(), 4);
    DbvCircularAxis *axis = gauge->gaugeRect()->circularAxis();
    // On each side the bands are listed from the end of the scale inwards and meet without
    // overlapping: low 10 covers 0 to 10, and low 20 just the rest up to 20.
    const QList<QPair<double, double>> spans{{0, 10}, {10, 20}, {90, 100}, {80, 90}};
    const QList<QColor> colours{red, orange, red, orange};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(bands.at(i).from, axis->angleOf(spans.at(i).first));
        QCOMPARE(bands.at(i).to, axis->angleOf(spans.at(i).second));
        // The hue comes from the threshold, while the transparency is the gauge's own. rgb()
        // leaves the alpha out, so it is checked separately.
        QCOMPARE(bands.at(i).color.rgb(), colours.at(i).rgb());
        QCOMPARE(bands.at(i).color.alpha(), 150);
    }
}

void TstDbvValueGauges::radialNaN_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("needle") << 0;
    QTest::newRow("arc") << 1;
}

// A first ordinary value proves that the chosen style draws at all. Without it, the absence of
// needle and arc at the end would prove nothing.
void TstDbvValueGauges::radialNaN()
{
    QFETCH(int, style);
    PlotWorld world(1);
    auto *gauge = world.add<DbvValueGaugeRadial>(QRect(0, 0, 4, 8));
    gauge->addParameter(world.parameters.at(0));
    gauge->setStyle(style);
    show(world, gauge, 3);
    world.board.pass();
    QCOMPARE(gauge->gaugeRect()->drewNeedle(), style == 0);
    QCOMPARE(gauge->gaugeRect()->drewArc(), style != 0);
    // A sample of a kind no gauge can read gives NaN.
    world.manager->addValue(world.parameters.at(0)->uuid(), 500, DbvSampleValue(0, DbvSampleValue::Type(77)));
    // Done by hand, because show() can feed plain numbers only. The time 500 lies well after the
    // clock in show(), so this sample is the current one.
    world.at(500);
    gauge->refreshElement();
    QVERIFY(std::isnan(gauge->gaugeRect()->value()));
    // The two flags describe the last painting, so the gauge has to be painted again before they
    // are read.
    world.board.pass();
    QVERIFY(!gauge->gaugeRect()->drewNeedle());
    QVERIFY(!gauge->gaugeRect()->drewArc());
}

// The labels exist twice: the list belonging to the ticks changes with the setter, while the list
// of those drawn changes with the next painting. Hence the pass between the two checks.
void TstDbvValueGauges::radialLabelsAndTicks()
{
    PlotWorld world(1);
    auto *gauge = world.add<DbvValueGaugeRadial>(QRect(0, 0, 4, 8));
    gauge->addParameter(world.parameters.at(0));
    gauge->setScaleMode(2);
    gauge->setScaleMax(100);
    show(world, gauge, 30);
    world.board.pass();
    DbvCircularAxis *axis = gauge->gaugeRect()->circularAxis();
    QVERIFY(axis->tickVectorLabels().size() >= 3);
    QVERIFY(!axis->drawnLabels().isEmpty());
    gauge->setLabelsVisible(false);
    QVERIFY(axis->tickVectorLabels().isEmpty());
    world.board.pass();
    QVERIFY(axis->drawnLabels().isEmpty());
    gauge->setTicksVisible(false);
    QCOMPARE(axis->basePen().style(), Qt::NoPen);
    QCOMPARE(axis->tickPen().style(), Qt::NoPen);
    QCOMPARE(axis->subTickPen().style(), Qt::NoPen);
    // The colour has to survive the time without a pen, so it is taken from the axis's tick colour
    // when the ticks return.
    gauge->setTicksVisible(true);
    QCOMPARE(axis->basePen().color(), axis->tickColor());
}

// A scale whose last tick comes back to the first one's direction prints
// one label there.
void TstDbvValueGauges::radialWrapLabel()
{
    PlotWorld world(1);
    auto *gauge = world.add<DbvValueGaugeRadial>(QRect(0, 0, 6, 10));
    gauge->addParameter(world.parameters.at(0));
    gauge->setScaleMode(2);
    gauge->setScaleMin(0);
    gauge->setScaleMax(10);
    DbvCircularAxis *axis = gauge->gaugeRect()->circularAxis();
    // Over 270 degrees "0" and "10" lie apart and both are drawn. Over 360 they share a direction,
    // so one fewer is drawn, although the tick list still holds both.
    for (double span : {270.0, 360.0}) {
        // The span is set before show(), so the refresh and the painting after it work with the
        // new one.
        axis->setSpan(span);
        show(world, gauge, 4);
        world.board.pass();
        const QVector<QString> labels = axis->tickVectorLabels();
        QVERIFY(labels.size() >= 3);
        QCOMPARE(labels.first(), QStringLiteral("0"));
        QCOMPARE(labels.last(), QStringLiteral("10"));
        QCOMPARE(axis->drawnLabels().size(), span == 360.0 ? labels.size() - 1 : labels.size());
    }
}

void TstDbvValueGauges::radialLabelsApart_data()
{
    QTest::addColumn<QRect>("cells");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("value");
    // No range given and a value that opens none: the first scale.
    QTest::newRow("empty range, small gauge") << QRect(0, 0, 4, 8) << 0 << 0.0;
    QTest::newRow("empty range, narrow gauge") << QRect(0, 0, 3, 10) << 0 << 0.0;
    // 3000 to 5000 gives labels of four digits on a small dial, and 4000 lies in the middle of it.
    QTest::newRow("custom range, small gauge") << QRect(0, 0, 4, 6) << 2 << 4000.0;
}

// However small the scale, the labels it prints lie apart: fewer of them,
// the first one always, none on another.
void TstDbvValueGauges::radialLabelsApart()
{
    QFETCH(QRect, cells);
    QFETCH(int, mode);
    QFETCH(double, value);
    PlotWorld world(1);
    auto *gauge = world.add<DbvValueGaugeRadial>(cells);
    QVERIFY(gauge);
    gauge->addParameter(world.parameters.at(0));
    gauge->setScaleMode(mode);
    // The limits are set in every row, but mode 0 does not use them and works out its own range.
    gauge->setScaleMin(3000);
    gauge->setScaleMax(5000);
    show(world, gauge, value);
    world.board.pass();
    world.board.pass();
    // The row's name becomes part of the file name, without spaces and commas: "empty range, small
    // gauge" ends as empty_range_small_gauge.
    QVERIFY(saveScreenshot(&world.board,
                           QStringLiteral("dashboard_radial_labels_") +
                               QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(',')));
    DbvCircularAxis *axis = gauge->gaugeRect()->circularAxis();
    const QVector<QRectF> boxes = axis->drawnLabelBoxes();
    // Boxes and labels correspond by index, which the message in the loop below depends on.
    QCOMPARE(boxes.size(), axis->drawnLabels().size());
    // With fewer than two labels there would be no pair to compare and the test would pass without
    // checking anything.
    QVERIFY2(boxes.size() >= 2, qPrintable(QString::number(boxes.size())));
    QCOMPARE(axis->drawnLabels().first(), axis->tickVectorLabels().first());
    // Starting j after i takes each pair once and does not compare a label with itself.
    for (int i = 0; i < boxes.size(); ++i)
        for (int j = i + 1; j < boxes.size(); ++j)
            QVERIFY2(
                !boxes.at(i).intersects(boxes.at(j)),
                qPrintable(axis->drawnLabels().at(i) + QStringLiteral(" on ") + axis->drawnLabels().at(j)));
}

void TstDbvValueGauges::radialLabelsInside_data()
{
    QTest::addColumn<QRect>("cells");
    // The maximum sets the length of the longest labels. The cells make either the width or the
    // height the limit: 4 x 16 cells are 160 x 320 pixels, 12 x 8 are 480 x 160.
    QTest::addColumn<double>("maximum");
    // Cells of 40 x 20 pixels, single elements of 2 x 2 cells.
    QTest::newRow("default span, a tonne") << QRect(0, 0, 4, 8) << 1000.0;
    QTest::newRow("tall, a tonne") << QRect(0, 0, 4, 16) << 1000.0;
    QTest::newRow("tall, long labels") << QRect(0, 0, 6, 20) << 100000.0;
    QTest::newRow("wide, a tonne") << QRect(0, 0, 12, 8) << 1000.0;
}

// The labels stay inside the gauge's drawing, whichever of its width and
// height sizes the dial: none on the element's header, unit or value text,
// none beyond the element's edge.
void TstDbvValueGauges::radialLabelsInside()
{
    QFETCH(QRect, cells);
    QFETCH(double, maximum);
    PlotWorld world(1);
    auto *gauge = world.add<DbvValueGaugeRadial>(cells);
    QVERIFY(gauge);
    gauge->addParameter(world.parameters.at(0));
    gauge->setScaleMode(2);
    gauge->setScaleMin(0);
    gauge->setScaleMax(maximum);
    show(world, gauge, 0.4 * maximum);
    world.board.pass();
    world.board.pass();
    QVERIFY(saveScreenshot(&world.board,
                           QStringLiteral("dashboard_radial_inside_") +
                               QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(',')));
    DbvCircularAxis *axis = gauge->gaugeRect()->circularAxis();
    // The gauge's own outer rectangle is used, not the element's. It leaves out the header, unit
    // and value texts, so one check covers both the texts and the edge.
    const QRectF drawing(gauge->gaugeRect()->outerRect());
    const QVector<QRectF> boxes = axis->drawnLabelBoxes();
    // A gauge that dropped nearly all its labels would stay inside easily, so at least three have
    // to be there.
    QVERIFY2(boxes.size() >= 3, qPrintable(QString::number(boxes.size())));
    for (int i = 0; i < boxes.size(); ++i) {
        const QRectF box = boxes.at(i);
        QVERIFY2(drawing.contains(box),
                 qPrintable(QStringLiteral("%1 at (%2, %3 %4 x %5) out of (%6, %7 %8 x %9)")
                                .arg(axis->drawnLabels().at(i))
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())
                                .arg(drawing.x())
                                .arg(drawing.y())
                                .arg(drawing.width())
                                .arg(drawing.height())));
    }
    // Still a dial, in what the labels leave of a small gauge.
    QVERIFY2(axis->radius() >= 15, qPrintable(QString::number(axis->radius())));
}

void TstDbvValueGauges::radialDialFillsElement_data()
{
    QTest::addColumn<QRect>("cells");
    // Cells of 40 x 20 pixels, single elements of 2 x 2 cells.
    QTest::newRow("default span") << QRect(0, 0, 4, 8);
    // The smallest case, 80 x 40 pixels, in which header, unit, value, labels and dial share very
    // little height.
    QTest::newRow("single element") << QRect(0, 0, 2, 2);
    QTest::newRow("two single elements wide") << QRect(0, 0, 4, 2);
    QTest::newRow("two single elements high") << QRect(0, 0, 2, 4);
    QTest::newRow("four single elements") << QRect(0, 0, 4, 4);
}

// A gauge newly bound to a value that stays at 0 (a hoist at its lowest
// point) shows it on a scale with room (not the empty range's -0.1 ... 0.1),
// on a dial of its element's size whatever that size: the texts take at
// most a third of its height and the scale's margins a fifth of its side;
// the labels drawn stay inside the gauge.
void TstDbvValueGauges::radialDialFillsElement()
{
    QFETCH(QRect, cells);
    PlotWorld world(1);
    auto *gauge = world.add<DbvValueGaugeRadial>(cells);
    QVERIFY(gauge);
    gauge->addParameter(world.parameters.at(0));
    // The value 0 is shown twice with a pass after each, so the scale must also hold when the same
    // value comes again.
    show(world, gauge, 0);
    world.board.pass();
    show(world, gauge, 0);
    world.board.pass();
    QVERIFY(saveScreenshot(&world.board, QStringLiteral("dashboard_radial_dial_") +
                                             QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
    DbvCircularAxis *axis = gauge->gaugeRect()->circularAxis();
    QCOMPARE(axis->range().lower, 0.0);
    // With nothing but 0 seen, the range has no width of its own, so the gauge has to open one
    // upwards.
    QVERIFY2(axis->range().upper >= 1.0, qPrintable(QString::number(axis->range().upper)));
    QCOMPARE(gauge->scaleMin(), axis->range().lower);
    QCOMPARE(gauge->scaleMax(), axis->range().upper);
    const QRect element = gauge->rect();
    // The shorter side limits a round dial. For 80 x 40 pixels it is 40, so the dial has to be at
    // least 12 pixels across.
    const double side = std::min(element.width(), element.height());
    QVERIFY2(2 * axis->radius() >= 0.3 * side,
             qPrintable(QStringLiteral("dial %1 px across in %2 x %3, gauge %4 x %5 value %6")
                            .arg(2 * axis->radius())
                            .arg(element.width())
                            .arg(element.height())
                            .arg(gauge->gaugeRect()->outerRect().width())
                            .arg(gauge->gaugeRect()->outerRect().height())
                            .arg(gauge->valueText()->outerRect().height())));
    const QRectF drawing(gauge->gaugeRect()->outerRect());
    for (const QRectF &box : axis->drawnLabelBoxes())
        QVERIFY2(drawing.contains(box),
                 qPrintable(QStringLiteral("label at (%1, %2)").arg(box.x()).arg(box.y())));
    // The value moves on: the automatic scale follows it from 0.
    show(world, gauge, 9000);
    // The provisional upper end is replaced by the first real value, and the lower end stays at 0.
    QCOMPARE(axis->range().lower, 0.0);
    QCOMPARE(axis->range().upper, 9000.0);
}

void TstDbvValueGauges::radialSettings()
{
    PlotWorld world;
    auto *gauge = world.add<DbvValueGaugeRadial>(QRect(0, 0, 4, 8));
    gauge->setStyle(1);
    gauge->setTicksVisible(false);
    gauge->setScaleMode(1);
    gauge->setScaleMin(2);
    gauge->setScaleMax(4);
    QJsonObject json;
    gauge->saveSettingsJson(json);
    // The style is stored with the axis settings, and the copy below must find it there.
    QCOMPARE(json.value("axis").toObject().value("style").toInt(), 1);
    auto *copy = world.add<DbvValueGaugeRadial>(QRect(4, 0, 4, 8));
    // insert() replaces the whole axis object. The saved style is carried over, and one entry gets
    // the wrong type: "no" is not a bool, so the labels stay visible while its neighbours are
    // still loaded.
    json.insert("axis", QJsonObject{{"style", json.value("axis").toObject().value("style")},
                                    {"ticks-visible", false},
                                    {"labels-visible", "no"},
                                    {"scale-mode", 1},
                                    {"scale-min", 2},
                                    {"scale-max", 4}});
    copy->loadSettingsJson(json);
    QCOMPARE(copy->style(), 1);
    QVERIFY(!copy->ticksVisible());
    QVERIFY(copy->labelsVisible());
    QCOMPARE(copy->scaleMode(), 1);
    QCOMPARE(copy->scaleMax(), 4.0);
}

void TstDbvValueGauges::screenshots()
{
    PlotWorld world(2);
    // Larger single elements than in the other tests, set before any gauge is added.
    world.board.layout()->setSingleElementColumns(3);
    world.board.layout()->setSingleElementRows(3);
    auto *vertical = world.add<DbvValueGaugeVertical>(QRect(0, 0, 3, 24));
    auto *verticalBar = world.add<DbvValueGaugeVertical>(QRect(3, 0, 3, 24));
    auto *horizontal = world.add<DbvValueGaugeHorizontal>(QRect(6, 0, 18, 6));
    auto *horizontalBar = world.add<DbvValueGaugeHorizontal>(QRect(6, 6, 18, 6));
    auto *needle = world.add<DbvValueGaugeRadial>(QRect(6, 12, 9, 12));
    auto *arc = world.add<DbvValueGaugeRadial>(QRect(15, 12, 9, 12));
    QVERIFY(vertical && verticalBar && horizontal && horizontalBar && needle && arc);
    const QList<DbvValueDisplay *> gauges{vertical, verticalBar, horizontal, horizontalBar, needle, arc};
    // All the gauges show the same parameter, but the thresholds are set through each gauge's own
    // config.
    for (DbvValueDisplay *gauge : gauges) {
        gauge->addParameter(world.parameters.at(0));
        DbvThresholds &thresholds = gauge->parameter(0)->config()->thresholds();
        thresholds.addLowThreshold(-30, colour(QColor(220, 40, 40)));
        thresholds.addHighThreshold(60, colour(QColor(240, 150, 30)));
        thresholds.addHighThreshold(80, colour(QColor(220, 40, 40)));
    }
    for (DbvValueGaugeVertical *linear :
         QList<DbvValueGaugeVertical *>{vertical, verticalBar, horizontal, horizontalBar}) {
        // Linear and radial gauges get the same fixed scale, so the picture shows one value at
        // comparable positions and the pixel checks below know where to look.
        linear->setScaleMode(2);
        linear->setScaleMin(-50);
        linear->setScaleMax(100);
    }
    verticalBar->setTankMode(false);
    horizontalBar->setTankMode(false);
    for (DbvValueGaugeRadial *radial : {needle, arc}) {
        radial->setScaleMode(2);
        radial->setScaleMin(-50);
        radial->setScaleMax(100);
    }
    arc->setStyle(1);
    // Fed directly and not through show(), which would refresh a single gauge. The passes below
    // bring the value to all six.
    world.feed(0, 100, 64);
    world.at(100);
    world.board.pass();
    world.board.pass();
    QVERIFY(saveScreenshot(&world.board, QStringLiteral("dashboard_value_gauges")));

    // The tank bar's height against the scale: 64 on (-50, 100).
    const QImage image = world.board.grab().toImage();
    QCPAxis *scale = vertical->scaleAxis();
    const int x = vertical->axisRect()->rect().center().x();
    const QColor bar = vertical->parameter(0)->color();
    int top = -1;
    // The scan runs down the middle of the bar, and the first pixel in its colour is its upper
    // end. It stays at -1 if no such pixel is found, which the next check reports.
    for (int y = vertical->axisRect()->rect().top(); y <= vertical->axisRect()->rect().bottom(); ++y) {
        if (QColor(image.pixel(x, y)).rgb() == bar.rgb()) {
            top = y;
            break;
        }
    }
    QVERIFY(top >= 0);
    // 64 lies at (64 + 50) / 150 = 0.76 of the scale. Two pixels are allowed for rounding and the
    // bar's edge.
    QVERIFY2(std::abs(top - scale->coordToPixel(64)) <= 2,
             qPrintable(QString("%1 %2").arg(top).arg(scale->coordToPixel(64))));
    // The needle: the pixel along its angle, well inside the scale, has its
    // colour.
    DbvCircularAxis *axis = needle->gaugeRect()->circularAxis();
    // With the scale starting at 135 degrees and spanning 270, 64 lies at about 135 + 0.76 * 270 =
    // 340 degrees.
    const double a = axis->angleOf(64);
    // Pixel rows count downwards, so the sine is added without changing its sign and growing
    // angles turn clockwise, as on the dial. At 0.6 of the radius the point is away from the ticks
    // and bands of the scale.
    const QPointF tip = axis->center() + 0.6 * axis->radius() * QPointF(std::cos(a), std::sin(a));
    QCOMPARE(QColor(image.pixel(tip.toPoint())).rgb(), needle->parameter(0)->color().rgb());
}

// Supplies main() and runs the slots. The moc output is included after the class because the class
// is declared in this source file.
QTEST_MAIN(TstDbvValueGauges)
#include "tst_dbvvaluegauges.moc"
