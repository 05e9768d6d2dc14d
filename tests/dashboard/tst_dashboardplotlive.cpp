// test-labels: integration gui
// test-timeout: 300
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvaxisrect.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvcircularaxis.h"
#include "dashboard/ui/dbvgaugerect.h"
#include "dashboard/ui/dbvgraph.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/dbvplottime.h"
#include "dashboard/ui/dbvvaluegaugeradial.h"
#include "dashboard/ui/dbvvaluegaugevertical.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"

#include <QAtomicInt>
#include <QThread>
#include <QtTest>

#include <cmath>

namespace {

constexpr int kWait = 20000; // ms; generous on a loaded machine
constexpr int kParameters = 8;
constexpr double kConstant = 64.0;

// The value of parameter i at sample k: sine, ramp, constant, steps across
// 20 and 80, and four more sines.
double producedValue(int i, int k)
{
    switch (i) {
    case 1:
        return k % 100;
    case 2:
        return kConstant;
    case 3:
        return (k / 10) % 2 ? 90.0 : 10.0;
    default:
        return 50 + 40 * std::sin(k * 0.1 + i);
    }
}

double secondsOfDay()
{
    return QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay() / 1000.0;
}

// Feeds the parameters ten times a second from a thread of its own.
class Producer : public QThread
{
public:
    Producer(QSharedPointer<DbvDataManager> manager, QList<QUuid> uuids)
        : m_manager(std::move(manager)), m_uuids(std::move(uuids))
    {
    }
    void stop()
    {
        m_stop = 1;
        wait();
    }
    int samples() const { return m_samples.loadAcquire(); }

protected:
    void run() override
    {
        for (int k = 0; !m_stop.loadAcquire(); ++k) {
            const double t = secondsOfDay();
            for (int i = 0; i < m_uuids.size(); ++i)
                m_manager->addValue(m_uuids.at(i), t, DbvSampleValue::fromFloat(float(producedValue(i, k))));
            m_samples.storeRelease(k + 1);
            msleep(100);
        }
    }

private:
    QSharedPointer<DbvDataManager> m_manager;
    QList<QUuid> m_uuids;
    QAtomicInt m_stop{0};
    QAtomicInt m_samples{0};
};

} // namespace

// A board on a real data manager fed by a producer thread: the plot's
// curves hold the last history window of samples, the gauges the newest
// value, and the board's image shows them where the data put them.
class DashboardPlotLiveTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }
    void producerFeedsBoard();
};

void DashboardPlotLiveTest::producerFeedsBoard()
{
    auto manager = QSharedPointer<DbvDataManager>::create();
    auto project = QSharedPointer<DbvProject>::create();
    DbvCanvas board;
    board.initialize(manager, project);
    board.resize(964, 484);
    board.show();
    project->addPage(new DbvPage(QStringLiteral("Live"), QString()));
    project->requestPage(QStringLiteral("Live"));
    board.layout()->setSingleElementColumns(3);
    board.layout()->setSingleElementRows(3);

    QList<QUuid> uuids;
    for (int i = 0; i < kParameters; ++i) {
        auto parameter = QSharedPointer<DataParameter>::create();
        parameter->setLabel(QStringLiteral("Signal %1").arg(i + 1));
        manager->addParameter(parameter);
        uuids << parameter->uuid();
    }
    auto *plot = new DbvPlotTime(nullptr);
    plot->initializeElement(&board);
    QVERIFY(board.layout()->addElement(plot, 0, 0, 16, 24));
    plot->setHistory(5);
    for (const QUuid &uuid : uuids)
        plot->parameterFor(uuid);
    auto *vertical = new DbvValueGaugeVertical(nullptr);
    vertical->initializeElement(&board);
    QVERIFY(board.layout()->addElement(vertical, 16, 0, 3, 24));
    vertical->parameterFor(uuids.at(2));
    auto *radial = new DbvValueGaugeRadial(nullptr);
    radial->initializeElement(&board);
    QVERIFY(board.layout()->addElement(radial, 19, 0, 5, 12));
    radial->parameterFor(uuids.at(2));
    auto *ramp = new DbvValueGaugeRadial(nullptr);
    ramp->initializeElement(&board);
    QVERIFY(board.layout()->addElement(ramp, 19, 12, 5, 12));
    ramp->parameterFor(uuids.at(1));
    for (DbvValueDisplay *gauge : QList<DbvValueDisplay *>{vertical, radial}) {
        if (auto *linear = qobject_cast<DbvValueGaugeVertical *>(gauge)) {
            linear->setScaleMode(2);
            linear->setScaleMax(100);
        } else {
            auto *round = qobject_cast<DbvValueGaugeRadial *>(gauge);
            round->setScaleMode(2);
            round->setScaleMax(100);
        }
    }

    Producer producer(manager, uuids);
    producer.start();
    // Seven seconds of samples: more than the plot's history.
    QTRY_VERIFY_WITH_TIMEOUT(producer.samples() >= 70, kWait * 2);
    producer.stop();
    const double newest = std::fmod(manager->lastSample(uuids.at(0)).time, 86400);

    // The curves: points of the last history window (+ 1 s), each a value
    // the producer gave that parameter, the newest sample at its own time;
    // after it the newest value holds up to the board's time.
    const auto hasPointAt = [](const DbvGraph *curve, double key) {
        for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
            if (qAbs(it->key - key) < 1e-6)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(hasPointAt(plot->curve(0), newest), kWait);
    QCOMPARE(plot->curveCount(), kParameters);
    for (int i = 0; i < kParameters; ++i) {
        const DbvGraph *curve = plot->curve(i);
        QVERIFY(curve->data()->size() >= 20);
        QSet<float> given;
        for (int k = 0; k < producer.samples(); ++k)
            given << float(producedValue(i, k));
        const float held = float(manager->lastSample(uuids.at(i)).value.toDouble());
        for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
            QVERIFY2(it->key >= newest - 6 - 0.2, qPrintable(QString::number(it->key)));
            QVERIFY2(given.contains(float(it->value)), qPrintable(QString("%1: %2").arg(i).arg(it->value)));
            if (it->key > newest + 1e-6)
                QVERIFY2(float(it->value) == held,
                         qPrintable(QString("%1: %2 at %3").arg(i).arg(it->value).arg(it->key)));
        }
    }
    // The gauges: the newest value.
    const double lastRamp = manager->lastSample(uuids.at(1)).value.toDouble();
    QTRY_COMPARE_WITH_TIMEOUT(ramp->gaugeRect()->value(), lastRamp, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(vertical->valueText()->text(), QStringLiteral("64.00"), kWait);
    QCOMPARE(radial->gaugeRect()->value(), kConstant);
    board.replot(QCustomPlot::rpImmediateRefresh);
    QVERIFY(saveScreenshot(&board, QStringLiteral("dashboard_plot_live")));
    const QImage image = board.grab().toImage();

    // The bar's top at 64 on the scale (0, 100).
    const QRect area = vertical->axisRect()->rect();
    const QColor bar = vertical->parameter(0)->color();
    int top = -1;
    for (int y = area.top(); y <= area.bottom() && top < 0; ++y)
        if (QColor(image.pixel(area.center().x(), y)).rgb() == bar.rgb())
            top = y;
    const double expectedTop = vertical->scaleAxis()->coordToPixel(kConstant);
    QVERIFY2(top >= 0 && std::abs(top - expectedTop) <= 2,
             qPrintable(QString("%1 %2").arg(top).arg(expectedTop)));
    QVERIFY(std::abs((area.bottom() - top) / double(area.height()) - kConstant / 100) < 0.03);

    // The needle's direction: the mean angle of its pixels on a circle
    // halfway out, within a degree of 135 + 0.64 x 270.
    DbvCircularAxis *axis = radial->gaugeRect()->circularAxis();
    const QColor needle = radial->parameter(0)->color();
    double sum = 0;
    int hits = 0;
    for (double degrees = 0; degrees < 360; degrees += 0.1) {
        const double a = degrees * M_PI / 180;
        const QPoint at =
            (axis->center() + 0.5 * axis->radius() * QPointF(std::cos(a), std::sin(a))).toPoint();
        const QColor seen(image.pixel(at));
        if (std::abs(seen.red() - needle.red()) + std::abs(seen.green() - needle.green()) +
                std::abs(seen.blue() - needle.blue()) <
            30) {
            sum += degrees;
            ++hits;
        }
    }
    QVERIFY(hits > 0);
    const double expected = 135 + kConstant / 100 * 270;
    QVERIFY2(std::abs(sum / hits - expected) < 1.0,
             qPrintable(QString("%1 %2").arg(sum / hits).arg(expected)));
}

QTEST_MAIN(DashboardPlotLiveTest)
#include "tst_dashboardplotlive.moc"
