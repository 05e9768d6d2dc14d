// test-labels: integration gui slow
// test-timeout: 300
// test-libs: tarvel_app
#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/ui/simplecuebuilder.h"
#include "cues/ui/simplecuecombowidget.h"
#include "cues/ui/timecuebuilder.h"
#include "cues/ui/timecuecombowidget.h"
#include "cues/ui/timecuestoretable.h"
#include "cues/ui/timecuestorewidget.h"
#include "framework/loggedinclient.h"
#include "framework/showbackendprocess.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Runs the cue windows against a back end in a process of its own, with two logged-in clients at a
// time sharing one show. A designer client makes two top cues and two stores, a programmer's
// creators open tabs on them, and an operator's store page then works on the same stores. Steps
// that cross the link are polled until their effect has arrived, because the next step builds on
// it. Refusals are read from the command logs, so the folder given to the log helpers has to be
// the one the back end was started with.
constexpr int kBuildersLinkWait = 30000; // ms; generous bound on a loaded machine

// Every line of the back end's command logs under its data folder.
QStringList buildersLinkLogLines(const QString &dataFolder)
{
    // The files are read afresh on each call, so a caller that polls also sees the lines written
    // since its last call.
    QStringList lines;
    const QDir logs(dataFolder + QStringLiteral("/logs"));
    for (const QString &name : logs.entryList({QStringLiteral("BRX_command_log_*.csv")}, QDir::Files)) {
        QFile file(logs.filePath(name));
        // A log that cannot be opened adds no lines and does not fail the test by itself.
        if (file.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

// Log lines of that user's refused commands.
int buildersLinkBlocked(const QString &dataFolder, const QString &user)
{
    // The match is on text inside the line: the user name, one space and the marker. With no logs
    // at all the count is 0.
    int count = 0;
    for (const QString &line : buildersLinkLogLines(dataFolder))
        if (line.contains(user + QStringLiteral(" ***BLOCKED***")))
            ++count;
    return count;
}

// Tab 0, the list page, is included, so the expected lists begin with "List".
QStringList buildersLinkTabs(const QTabWidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// Names come in the order of the stores, so comparing two results shows an added, missing, renamed
// or reordered store at once.
QStringList buildersLinkStoreNames(const TimeCue *timeCue)
{
    QStringList names;
    for (const TimeCue::TimeCueStore *store : timeCue->stores())
        names << store->name;
    return names;
}
} // namespace

// The creators and the store page over the real show link, the back end in
// a process of its own. A designer's station changes the show; the
// programmer's windows follow through the server alone; an operator's
// store page loads and releases, while its add, delete and rename, all
// enabled, are refused by the server (logged) and change nothing.
class CueBuildersLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void accessOverTheRealLink()
    {
        // Declared before the back end, so it is destroyed after it and the folder outlasts the
        // process object that uses it.
        QTemporaryDir data;
        AppProperties settings;
        ShowBackEndProcess backEnd;
        QVERIFY(backEnd.start(QHostAddress("127.0.44.10"), 2, {"--data", data.path()}));

        LoggedInClient designer(&settings, backEnd.address(), backEnd.port(), "designer");
        // The access level and the two devices arrive over the link after the client has been
        // made, so both are awaited before the first change.
        QTRY_VERIFY_WITH_TIMEOUT(designer.access->accessType() == Access::Designer &&
                                     designer.items()->devices()->size() == 2,
                                 kBuildersLinkWait);
        ShowSettings *designerSettings = designer.mirror->showSettings();
        designerSettings->setTimeModule(true, true);
        QTRY_VERIFY_WITH_TIMEOUT(designerSettings->timeModule(), kBuildersLinkWait);
        SimpleCue *designerCues = designer.mirror->simpleCue();
        TimeCue *designerTime = designer.mirror->timeCue();
        // Each add is awaited before the next one: the counts reach 1 in the first round and 2 in
        // the second. Index 0 and 1 below therefore follow the order of making.
        for (int i = 0; i < 2; ++i) {
            designerCues->addCue(true, nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(designerCues->topCueCount(), i + 1, kBuildersLinkWait);
            designerTime->addNewStore(true);
            QTRY_COMPARE_WITH_TIMEOUT(designerTime->storeCount(), i + 1, kBuildersLinkWait);
        }
        // Uuids are kept rather than pointers, since each client has its own objects for the same
        // cue or store, and cue A is removed further down.
        const QUuid cueA = designerCues->topCueAt(0)->uuid(), cueB = designerCues->topCueAt(1)->uuid();
        const QUuid list1 = designerTime->stores().at(0)->uuid, list2 = designerTime->stores().at(1)->uuid;

        // The programmer's creators follow the designer through the server.
        {
            // The windows are declared after this client and so go before it at the end of the
            // block, while the mirror they are bound to still exists.
            LoggedInClient programmer(&settings, backEnd.address(), backEnd.port(), "programmer");
            ShowData *m = programmer.mirror.get();
            QTRY_VERIFY_WITH_TIMEOUT(programmer.access->accessType() == Access::Programmer &&
                                         m->simpleCue()->topCueCount() == 2 &&
                                         m->timeCue()->storeCount() == 2,
                                     kBuildersLinkWait);
            WindowConfig *config = programmer.appData->windowConfig();
            SimpleCueComboWidget treeCreator;
            treeCreator.setSimpleCue(m->items(), m->simpleCue(), m->showSettings(), 0, config);
            treeCreator.show();
            TimeCueComboWidget timeCreator;
            timeCreator.setTimeCue(m->items(), m->timeCue(), m->showSettings(), 0, config);
            timeCreator.show();
            // Cue A is opened on both sides of cue B, so its removal below has to close two tabs
            // that are not neighbours.
            treeCreator.openSimpleCue(cueA);
            treeCreator.openSimpleCue(cueB);
            treeCreator.openSimpleCue(cueA);
            timeCreator.openTimeCue(list1);
            QCOMPARE(buildersLinkTabs(treeCreator.tabWidget()),
                     (QStringList{"List", "Cue 1", "Cue 2", "Cue 1"}));
            QCOMPARE(buildersLinkTabs(timeCreator.tabWidget()), (QStringList{"List", "List 1"}));

            // The builder's window title follows the rename, while the tab keeps the text it was
            // opened with.
            designerTime->setStoreName(designerTime->findStore(list1), "Renamed", true);
            QTRY_COMPARE_WITH_TIMEOUT(timeCreator.builders().at(0)->windowTitle(),
                                      QString("Timecue Builder: Renamed"), kBuildersLinkWait);
            QCOMPARE(buildersLinkTabs(timeCreator.tabWidget()), (QStringList{"List", "List 1"}));

            designerCues->removeCue(designerCues->findCue(cueA), true);
            QTRY_COMPARE_WITH_TIMEOUT(buildersLinkTabs(treeCreator.tabWidget()),
                                      (QStringList{"List", "Cue 2"}), kBuildersLinkWait);
            QCOMPARE(treeCreator.openTopCues(), QList<QUuid>{cueB});

            // The programmer's own edits act.
            treeCreator.builders().at(0)->findChild<QPushButton *>("newCue")->click();
            // Only cue B was left, so a total of 2 together with one child of B shows that the new
            // cue went under B and not to the top level.
            QTRY_COMPARE_WITH_TIMEOUT(designerCues->cueCount(), 2, kBuildersLinkWait);
            QTRY_COMPARE_WITH_TIMEOUT(designerCues->findCue(cueB)->childCount(), 1, kBuildersLinkWait);
            timeCreator.listPage()->findChild<QPushButton *>("addNewButton")->click();
            QTRY_COMPARE_WITH_TIMEOUT(designerTime->storeCount(), 3, kBuildersLinkWait);
            QCOMPARE(buildersLinkBlocked(data.path(), "programmer"), 0);
        }
        // Taken after the programmer's add, so it holds three names; both stations are compared
        // with it at the end.
        const QStringList namesBefore = buildersLinkStoreNames(designerTime);

        // The operator's page: load and release act; the rest is refused.
        LoggedInClient operatorStation(&settings, backEnd.address(), backEnd.port(), "operator");
        TimeCue *operatorTime = operatorStation.mirror->timeCue();
        QTRY_VERIFY_WITH_TIMEOUT(operatorStation.access->accessType() == Access::Operator &&
                                     operatorTime->storeCount() == 3,
                                 kBuildersLinkWait);
        TimeCueStoreWidget page(operatorTime, operatorStation.items());
        page.show();
        TimeCueStoreTable *table = page.table();
        // The buttons are enabled whatever the access level, so the refusals below come from the
        // back end and not from the page.
        for (const char *name : {"addNewButton", "deleteButton", "loadButton", "releaseButton"})
            QVERIFY(page.findChild<QPushButton *>(name)->isEnabled());
        // The row is used again for the rename, which holds because none of the steps between
        // changes the rows.
        const int row = table->rowOfUuid(list2);
        table->selectRow(row);
        page.findChild<QPushButton *>("loadButton")->click();
        // The designer's mirror shows that the load reached the others, the operator's own that
        // the result came back to the sender.
        QTRY_COMPARE_WITH_TIMEOUT(designerTime->findStore(list2)->state,
                                  Utils::StoreState(Utils::StoreLoaded), kBuildersLinkWait);
        QTRY_COMPARE_WITH_TIMEOUT(operatorTime->findStore(list2)->state,
                                  Utils::StoreState(Utils::StoreLoaded), kBuildersLinkWait);
        page.findChild<QPushButton *>("releaseButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(designerTime->findStore(list2)->state,
                                  Utils::StoreState(Utils::StoreReleased), kBuildersLinkWait);

        // The row of the second store is still selected, so the delete has a target. Add, delete
        // and the name edit make the three refusals awaited below.
        page.findChild<QPushButton *>("addNewButton")->click();
        page.findChild<QPushButton *>("deleteButton")->click();
        table->item(row, 0)->setText("Operator's");
        QTRY_COMPARE_WITH_TIMEOUT(buildersLinkBlocked(data.path(), "operator"), 3, kBuildersLinkWait);
        QTest::qWait(500); // a late echo would show by now
        QCOMPARE(buildersLinkStoreNames(designerTime), namesBefore);
        QCOMPARE(buildersLinkStoreNames(operatorTime), namesBefore);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->item(row, 0)->text(), QString("Operator's")); // the typed text stays
    }
};

QTEST_MAIN(CueBuildersLinkTest)
#include "tst_cuebuilderslink.moc"
