// test-labels: integration slow
// test-timeout: 300
// test-libs: tarvel_app
#include <QtTest>

#include "core/appproperties.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "framework/loggedinclient.h"
#include "framework/showbackendprocess.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
constexpr int kDashboardLinkWait = 30000; // ms; generous bound on a loaded machine
}

// The dashboard project over the real show link, the back end in a process
// of its own: a page saved on one station reaches the back end, which loads
// it and sends it to every station, the sender included; all copies end
// with equal project JSON, the modification date of the saved project
// included.
class DashboardLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void savedPageReachesEveryCopy()
    {
        QTemporaryDir data;
        AppProperties settings;
        ShowBackEndProcess backEnd;
        QVERIFY(backEnd.start(QHostAddress("127.0.68.10"), 1, {"--data", data.path()}));
        LoggedInClient editor(&settings, backEnd.address(), backEnd.port(), "programmer");
        LoggedInClient viewer(&settings, backEnd.address(), backEnd.port(), "operator");
        QTRY_VERIFY_WITH_TIMEOUT(editor.access->accessType() == Access::Programmer, kDashboardLinkWait);
        QTRY_VERIFY_WITH_TIMEOUT(viewer.access->accessType() == Access::Operator, kDashboardLinkWait);

        // The editor's project as its dashboard window holds it: dates from
        // an earlier session, two pages.
        const QSharedPointer<DbvProject> mine = editor.mirror->dashboardProject();
        const QSharedPointer<DbvProject> theirs = viewer.mirror->dashboardProject();
        const QJsonObject earlier{{"creation-date", "Mon Mar 2 09:15:30 2026"},
                                  {"modification-date", "Tue Mar 3 10:00:01 2026"},
                                  {"name", "Show boards"}};
        mine->fromJson(earlier);
        for (const char *name : {"Stage", "Fly"}) {
            auto *page = new DbvPage(QString::fromLatin1(name), QString());
            QVERIFY(page->setRows(12));
            mine->addPage(page);
        }
        // Back to the earlier stamp: the save below must carry it unchanged.
        QJsonObject held = mine->toJson();
        held.insert("modification-date", earlier.value("modification-date"));
        mine->fromJson(held);
        QSignalSpy mineLoaded(mine.data(), &DbvProject::loaded);
        QSignalSpy theirsLoaded(theirs.data(), &DbvProject::loaded);

        mine->page("Stage")->saveElements(
            QJsonObject{{"elements", QJsonArray{QJsonObject{{"name", "Value - Display"}}}}});
        const QJsonObject saved = mine->toJson();
        QCOMPARE(saved.value("modification-date"), earlier.value("modification-date"));

        QTRY_VERIFY_WITH_TIMEOUT(theirsLoaded.count() >= 1, kDashboardLinkWait);
        QTRY_VERIFY_WITH_TIMEOUT(mineLoaded.count() >= 1, kDashboardLinkWait);
        QCOMPARE(theirs->toJson(), saved);
        QCOMPARE(mine->toJson(), saved);
        QCOMPARE(theirs->modificationDate(), QDateTime(QDate(2026, 3, 3), QTime(10, 0, 1)));
        QCOMPARE(theirs->page("Stage")->rows(), 12);
        QCOMPARE(theirs->page("Stage")->elementsJson().value("elements").toArray().size(), 1);

        // A station that logs in afterwards gets the back end's copy.
        LoggedInClient late(&settings, backEnd.address(), backEnd.port(), "operator");
        QTRY_COMPARE_WITH_TIMEOUT(late.mirror->dashboardProject()->toJson(), saved, kDashboardLinkWait);
    }
};

QTEST_MAIN(DashboardLinkTest)
#include "tst_dashboardlink.moc"
