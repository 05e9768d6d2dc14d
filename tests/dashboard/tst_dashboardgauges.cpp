// test-labels: integration gui
// test-timeout: 300
#include "dbvboardworld.h"
#include "dbvdropworld.h"
#include "mirrorboardworld.h"

#include "core/showsettings.h"
#include "core/utils.h"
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
#include "dashboard/ui/dbvpageoperations.h"
#include "dashboard/ui/dbvplottime.h"
#include "dashboard/ui/dbvstatedisplay.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "dashboard/ui/dbvvaluegaugehorizontal.h"
#include "dashboard/ui/dbvvaluegaugeradial.h"
#include "dashboard/ui/dbvvaluegaugevertical.h"
#include "framework/fakeiodevice.h"
#include "framework/iotestdevice.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/paneldisplay.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QJsonArray>
#include <QtTest>

using namespace DropWorld;

namespace {
constexpr int kWait = 20000; // ms; generous on a loaded machine

// A null page gives an empty array, so a test can poll this while the page has not yet reached the
// back end: the size reads 0 and the wait goes on instead of dereferencing a null pointer.
QJsonArray pageElements(const QSharedPointer<DbvProject> &project, const QString &page)
{
    DbvPage *found = project->page(page);
    return found ? found->elementsJson().value("elements").toArray() : QJsonArray();
}

// Picks the first element whose elementName() equals Kind::Name. The static_cast is unchecked, so
// the name must belong to that class alone; a name shared by two classes would yield a pointer of
// the wrong type. With several elements of one kind on the board, the later ones are not reachable
// through this.
template <typename Kind> Kind *findKind(DbvCanvas &board)
{
    for (DbvDashboardElement *element : board.dashboardElements())
        if (element->elementName() == QLatin1String(Kind::Name))
            return static_cast<Kind *>(element);
    return nullptr;
}

// The plot's data container keeps its points sorted by key, here the time, so the one before
// constEnd() is the newest. A null curve or one without data gives -1, which matches none of the
// register values used below, so a wait on it keeps polling until a sample arrives.
double newestValue(const DbvGraph *curve)
{
    return curve && !curve->data()->isEmpty() ? (curve->data()->constEnd() - 1)->value : -1;
}

} // namespace

// Time plots and gauges on a front-end mirror whose indicators are fed by a
// libmodbus IO unit through the back end: they follow the register, and a
// page of every element kind travels as a "dashboard" save and is
// recreated from it.
class DashboardGaugesTest : public QObject
{
    Q_OBJECT
private:
    using World = MirrorBoardWorld;

private slots:
    // Devices are held idle for the whole test case; cleanupTestCase() must release them again, so
    // the two calls stay paired.
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        MirrorPair::holdDevicesIdle();
    }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void followRegister()
    {
        World w;
        QVERIFY(w.start());
        // The parameters must be known on the mirror before displays are dropped, because the
        // drops refer to them by uuid.
        QTRY_VERIFY_WITH_TIMEOUT(w.parametersKnown(), kWait);
        w.showNewPage("Stage");
        auto *plot = w.dropDisplay<DbvPlotTime>(DbvPlotTime::Name, w.uuids.at(0), 0, 0);
        QVERIFY(plot);
        auto *vertical =
            w.dropDisplay<DbvValueGaugeVertical>(DbvValueGaugeVertical::Name, w.uuids.at(0), 10, 0);
        QVERIFY(vertical);
        auto *radial = w.dropDisplay<DbvValueGaugeRadial>(DbvValueGaugeRadial::Name, w.uuids.at(0), 14, 0);
        QVERIFY(radial);
        auto *horizontal =
            w.dropDisplay<DbvValueGaugeHorizontal>(DbvValueGaugeHorizontal::Name, w.uuids.at(0), 0, 14);
        QVERIFY(horizontal);

        // The order matters for the scale checks: 50 sets a first maximum, 150 raises it, and 20
        // shows that a smaller value does not shrink the scale again.
        for (const double value : {50.0, 150.0, 20.0}) {
            // Writes two neighbouring registers; the first carries the value that the four
            // displays follow, the second stays at 1.
            w.fake.setInput(1, 1, {quint16(value), 1});
            // The value arrives through the event loop, so the displays are polled. The scale
            // checks further down compare at once, since by then the four displays already show
            // the value.
            QTRY_COMPARE_WITH_TIMEOUT(vertical->valueText()->text(), QString::number(value), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(radial->gaugeRect()->value(), value, kWait);
            QTRY_COMPARE_WITH_TIMEOUT(newestValue(plot->curve(0)), value, kWait);
            QTRY_COMPARE_WITH_TIMEOUT(horizontal->valueText()->text(), QString::number(value), kWait);
            // Automatic scales: everything shown so far, with 0.
            QCOMPARE(vertical->scaleAxis()->range().lower, 0.0);
            // The upper end is the largest value so far: 50 in the first round, then 150 for both
            // 150 and 20.
            QCOMPARE(vertical->scaleAxis()->range().upper, value == 50.0 ? 50.0 : 150.0);
            QCOMPARE(radial->gaugeRect()->circularAxis()->range().upper, value == 50.0 ? 50.0 : 150.0);
            QVERIFY(plot->axisRect()->axis(QCPAxis::atLeft)->range().contains(value));
        }
        QVERIFY(saveScreenshot(&w.board, QStringLiteral("dashboard_gauges_mirror")));
    }

    // One element of each kind, with settings of their own, saved through
    // the mirror to the back end and recreated from the stored page on a
    // fresh board; a stored entry of an unknown kind is left out.
    void everyKindTravels()
    {
        World w;
        QVERIFY(w.start());
        QTRY_VERIFY_WITH_TIMEOUT(w.parametersKnown(), kWait);
        w.showNewPage("Stage");
        auto *plot = w.dropDisplay<DbvPlotTime>(DbvPlotTime::Name, w.uuids.at(0), 0, 0);
        auto *vertical =
            w.dropDisplay<DbvValueGaugeVertical>(DbvValueGaugeVertical::Name, w.uuids.at(0), 8, 0);
        auto *horizontal =
            w.dropDisplay<DbvValueGaugeHorizontal>(DbvValueGaugeHorizontal::Name, w.uuids.at(1), 10, 0);
        auto *radial = w.dropDisplay<DbvValueGaugeRadial>(DbvValueGaugeRadial::Name, w.uuids.at(1), 18, 0);
        auto *value = w.dropDisplay<DbvValueDisplay>(DbvValueDisplay::Name, w.uuids.at(0), 10, 4);
        auto *state = w.dropDisplay<DbvStateDisplay>(DbvStateDisplay::Name, w.uuids.at(1), 12, 4);
        QVERIFY(plot && vertical && horizontal && radial && value && state);
        // Gives the plot a second parameter, so the recreated plot has to come back with two
        // parameters and two curves. The settings made after this are read back from the fresh
        // board one by one.
        plot->parameterFor(w.uuids.at(1));
        plot->setHistory(45);
        plot->setLegendPosition(2);
        vertical->setTankMode(false);
        horizontal->setScaleMode(2);
        horizontal->setScaleMax(300);
        radial->setStyle(1);
        value->setFormat(1);
        state->setHeaderVisible(false);
        w.board.savePage();
        // The save reaches the back end later, so the count of stored elements is awaited before
        // the page is read.
        QTRY_COMPARE_WITH_TIMEOUT(pageElements(w.backProject(), "Stage").size(), 6, kWait);

        // The JSON is a value of its own; the entry added to it below does not alter the page held
        // by the back end.
        QJsonObject stored = w.backProject()->page("Stage")->elementsJson();
        QJsonArray elements = stored.value("elements").toArray();
        // A copy of a valid entry with just the name changed, so that the unknown name is the one
        // reason for leaving it out.
        QJsonObject unknown = elements.at(0).toObject();
        unknown.insert("name", "Plot - Graphs Y=f(x)");
        elements.append(unknown);
        // toArray() returned a copy, so the longer array has to be put back into the object.
        stored.insert("elements", elements);

        // The fresh board shares the mirror's data manager, where the uuids stored in the page are
        // already registered.
        TestBoard fresh(w.pair.mirror()->dataManager());
        DbvPageOperations::elementsFromJson(stored, &fresh);
        // Seven entries go in and six elements come out.
        QCOMPARE(fresh.dashboardElements().size(), 6);
        auto *plot2 = findKind<DbvPlotTime>(fresh);
        QVERIFY(plot2);
        QCOMPARE(plot2->history(), 45);
        QCOMPARE(plot2->legendPosition(), 2);
        QCOMPARE(plot2->parameterCount(), 2);
        QCOMPARE(plot2->curveCount(), 2);
        // The order of the parameters has to survive too: the one added second is at index 1
        // again.
        QCOMPARE(plot2->parameter(1)->uuid(), w.uuids.at(1));
        auto *vertical2 = findKind<DbvValueGaugeVertical>(fresh);
        QVERIFY(vertical2 && !vertical2->tankMode());
        QCOMPARE(vertical2->parameter(0)->uuid(), w.uuids.at(0));
        auto *horizontal2 = findKind<DbvValueGaugeHorizontal>(fresh);
        QVERIFY(horizontal2);
        QCOMPARE(horizontal2->scaleMode(), 2);
        QCOMPARE(horizontal2->scaleMax(), 300.0);
        auto *radial2 = findKind<DbvValueGaugeRadial>(fresh);
        QVERIFY(radial2);
        QCOMPARE(radial2->style(), 1);
        QCOMPARE(radial2->parameter(0)->uuid(), w.uuids.at(1));
        auto *value2 = findKind<DbvValueDisplay>(fresh);
        QVERIFY(value2);
        QCOMPARE(value2->format(), 1);
        auto *state2 = findKind<DbvStateDisplay>(fresh);
        QVERIFY(state2 && !state2->headerVisible());
    }
};

QTEST_MAIN(DashboardGaugesTest)
#include "tst_dashboardgauges.moc"
