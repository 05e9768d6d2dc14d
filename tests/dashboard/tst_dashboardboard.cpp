// test-labels: integration gui
// test-timeout: 300
#include "dbvdropworld.h"
#include "mirrorboardworld.h"

#include "core/showsettings.h"
#include "core/utils.h"
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/dbvstatedisplay.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "framework/fakeiodevice.h"
#include "framework/iotestdevice.h"
#include "framework/mirrorpair.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "logic/indicator.h"
#include "logic/input.h"
#include "logic/paneldisplay.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace DropWorld;

namespace {
constexpr int kWait = 20000; // ms; generous on a loaded machine

// A page element's place and kind, as a board shows it.
QStringList shownElements(DbvCanvas &board)
{
    QStringList shown;
    DbvLayoutReactive *layout = board.layout();
    for (int i = 0; i < layout->elementCount(); ++i) {
        auto *element = qobject_cast<DbvDashboardElement *>(layout->elementAt(i));
        if (!element)
            continue;
        shown << QStringLiteral("%1 at %2,%3 %4x%5")
                     .arg(element->elementName())
                     .arg(layout->elementColumn(i))
                     .arg(layout->elementRow(i))
                     .arg(layout->elementWidth(i))
                     .arg(layout->elementHeight(i));
    }
    shown.sort();
    return shown;
}

QJsonArray pageElements(const QSharedPointer<DbvProject> &project, const QString &page)
{
    DbvPage *found = project->page(page);
    return found ? found->elementsJson().value("elements").toArray() : QJsonArray();
}

} // namespace

// The board on a front-end mirror whose indicators are fed by a libmodbus
// IO unit through the back end, and whose saves travel to the back end as
// "dashboard" commands and come back to every station.
class DashboardBoardTest : public QObject
{
    Q_OBJECT
private:
    using World = MirrorBoardWorld;

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        MirrorPair::holdDevicesIdle();
    }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    // The displays follow the register, colours and states included.
    void displaysFollowRegisters()
    {
        World w;
        QVERIFY(w.start());
        QTRY_VERIFY_WITH_TIMEOUT(w.parametersKnown(), kWait);
        w.showNewPage("Stage");
        auto *value = w.dropDisplay<DbvValueDisplay>("Value - Display", w.uuids.at(0), 0, 0);
        QVERIFY(value);
        auto *state = w.dropDisplay<DbvStateDisplay>("State - Display", w.uuids.at(1), 6, 0);
        QVERIFY(state);
        DbvColorSetting alarm;
        alarm.setColor(QColor(200, 20, 20));
        alarm.setMode(DbvColorSetting::Background);
        value->parameter(0)->config()->thresholds().addHighThreshold(100, alarm);
        DbvColorSetting open;
        open.setColor(QColor(20, 160, 40));
        open.setMode(DbvColorSetting::Background);
        state->parameter(0)->config()->states().setState(true, 1, "Open", open);
        state->parameter(0)->config()->states().setState(true, 0, "Closed", DbvColorSetting());

        QTRY_COMPARE_WITH_TIMEOUT(value->valueText()->text(), QString("50"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(state->valueText()->text(), QString("Open"), kWait);
        QCOMPARE(value->valueText()->backgroundBrush().style(), Qt::NoBrush);
        QCOMPARE(state->valueText()->backgroundBrush().color(), open.backgroundBrush().color());
        QCOMPARE(value->headerText()->text(),
                 w.pair.mirror()->panelDisplay()->getIndicator(w.uuids.at(0))->getDisplayNameText());

        w.fake.setInput(1, 1, {150, 0});
        QTRY_COMPARE_WITH_TIMEOUT(value->valueText()->text(), QString("150"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(value->valueText()->backgroundBrush().color(),
                                  alarm.backgroundBrush().color(), kWait);
        QCOMPARE(value->valueText()->textColor(), alarm.foregroundColor());
        QTRY_COMPARE_WITH_TIMEOUT(state->valueText()->text(), QString("Closed"), kWait);

        w.fake.setInput(1, 1, {60, 1});
        QTRY_COMPARE_WITH_TIMEOUT(value->valueText()->text(), QString("60"), kWait);
        QCOMPARE(value->valueText()->backgroundBrush().style(), Qt::NoBrush);
        QTRY_COMPARE_WITH_TIMEOUT(state->valueText()->text(), QString("Open"), kWait);
        const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR", QDir::currentPath());
        QDir().mkpath(folder);
        QVERIFY(w.board.grab().save(QDir(folder).filePath("dashboard_board_mirror.png")));
    }

    // A page built by drops and saved on the mirror: in the back end's show
    // file, and shown again on the mirror after the echo; an unsaved move
    // survives another station's save of another page; reloading the back
    // end's show recreates the same elements in the same cells.
    void pagesTravel()
    {
        World w;
        QVERIFY(w.start());
        QTRY_VERIFY_WITH_TIMEOUT(w.parametersKnown(), kWait);
        w.showNewPage("Stage");
        QVERIFY(drop(&w.board, "dbv/element", "Value - Display", cellCentre(10, 10)));
        QVERIFY(w.dropDisplay<DbvValueDisplay>("Value - Display", w.uuids.at(0), 0, 0));
        QVERIFY(w.dropDisplay<DbvStateDisplay>("State - Display", w.uuids.at(1), 4, 0));
        QVERIFY(w.board.isModified());
        const QStringList built = shownElements(w.board);
        QCOMPARE(built.size(), 3);

        // Saved: the back end takes the project and sends it back; the
        // board shows the same page again.
        QSignalSpy replaced(w.project().data(), &DbvProject::loaded);
        w.board.savePage();
        QTRY_COMPARE_WITH_TIMEOUT(pageElements(w.backProject(), "Stage").size(), 3, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(replaced.count() >= 1, kWait);
        QCOMPARE(w.project()->loadedPageName(), QString("Stage"));
        QCOMPARE(shownElements(w.board), built);
        QVERIFY(!w.board.isModified());

        // In the back end's show file.
        QTemporaryDir dir;
        const QString file = dir.filePath("show.json");
        QVERIFY(w.pair.backEnd()->saveFileAs(file));
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        const QJsonObject top = QJsonDocument::fromJson(read.readAll()).object();
        const QJsonObject show = top.contains("dashboard") ? top : top.value("show").toObject();
        QJsonArray filedElements;
        for (const QJsonValue &page : show.value("dashboard").toObject().value("pages").toArray())
            if (page.toObject().value("page-info").toObject().value("global").toObject().value("name") ==
                "Stage")
                filedElements = page.toObject().value("page-elements").toObject().value("elements").toArray();
        QCOMPARE(filedElements.size(), 3);

        // Moved here, not saved; meanwhile another station saves the page
        // "Fly" (the back end applies it as from another client).
        const QPoint press = cellCentre(10, 10);
        QTest::mousePress(&w.board, Qt::LeftButton, Qt::NoModifier, press);
        const QPoint to = press + QPoint(0, 60);
        QMouseEvent move(QEvent::MouseMove, to, w.board.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&w.board, &move);
        QTest::mouseRelease(&w.board, Qt::LeftButton, Qt::NoModifier, to);
        QVERIFY(w.board.isModified());
        const QStringList moved = shownElements(w.board);
        QVERIFY(moved != built);
        QJsonObject theirs = w.backProject()->toJson();
        QJsonArray pages = theirs.value("pages").toArray();
        pages.append(QJsonObject{{"page-info", QJsonObject{{"global", QJsonObject{{"name", "Fly"}}}}},
                                 {"page-elements", QJsonObject{{"elements", QJsonArray{}}, {"by", "them"}}}});
        theirs.insert("pages", pages);
        const int before = replaced.count();
        w.pair.backEnd()->processMessageFromRemote("dashboard", theirs, "programmer");
        QTRY_VERIFY_WITH_TIMEOUT(replaced.count() > before, kWait);
        QCOMPARE(w.project()->loadedPageName(), QString("Stage"));
        QCOMPARE(shownElements(w.board), moved);
        // The move reached the back end, the other page stayed theirs.
        auto backHoldsMove = [&] {
            const QJsonArray elements = pageElements(w.backProject(), "Stage");
            for (const QJsonValue &element : elements)
                if (element.toObject().value("el-geo").toObject().value("row").toInt() == 13)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(backHoldsMove(), kWait);
        QCOMPARE(w.backProject()->page("Fly")->elementsJson().value("by").toString(), QString("them"));
        QTRY_COMPARE_WITH_TIMEOUT(w.project()->toJson(), w.backProject()->toJson(), kWait);
        QVERIFY(!w.board.isModified());

        // The back end's show read again from its file, and sent to the
        // mirror as at a login: the page shown again from it.
        QVERIFY(w.pair.backEnd()->saveFileAs(file));
        w.project()->fromJson(QJsonObject());
        QVERIFY(w.board.dashboardElements().isEmpty());
        QVERIFY(w.pair.backEnd()->readFile(file, false));
        w.pair.mirror()->processMessageFromRemote("newshow", w.pair.backEnd()->newShowData(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(w.project()->page("Stage"), kWait);
        w.project()->requestPage("Stage");
        QCOMPARE(shownElements(w.board), moved);
        QVERIFY(!w.board.isModified());
    }
};

QTEST_MAIN(DashboardBoardTest)
#include "tst_dashboardboard.moc"
