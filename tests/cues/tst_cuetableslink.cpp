// test-labels: integration gui slow
// test-timeout: 300
// test-libs: tarvel_app
#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/ui/cuetabledevice.h"
#include "cues/ui/cuetree.h"
#include "framework/loggedinclient.h"
#include "framework/showbackendprocess.h"
#include "motion/device.h"
#include "motion/items.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
constexpr int kLinkWait = 30000; // ms; generous bound on a loaded machine

// Every line of the back end's command logs under its data folder.
QStringList commandLogLines(const QString &dataFolder)
{
    QStringList lines;
    const QDir logs(dataFolder + QStringLiteral("/logs"));
    for (const QString &name : logs.entryList({QStringLiteral("BRX_command_log_*.csv")}, QDir::Files)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

// Log lines of that user's refused commands whose line holds `what`.
int blockedLines(const QString &dataFolder, const QString &user, const QString &what)
{
    int count = 0;
    for (const QString &line : commandLogLines(dataFolder))
        if (line.contains(user + QStringLiteral(" ***BLOCKED***")) && line.contains(what))
            ++count;
    return count;
}

// A front end's tree and device table, bound to its mirror as a cue
// builder binds them.
struct Station
{
    std::unique_ptr<LoggedInClient> client;
    CueTree tree;
    CueTableDevice table;

    Station(AppProperties *settings, const ShowBackEndProcess &backEnd, const QString &user)
        : client(new LoggedInClient(settings, backEnd.address(), backEnd.port(), user))
    {
    }
    void bind()
    {
        tree.setSimpleCue(client->mirror->simpleCue(), QUuid());
        tree.resize(240, 300);
        tree.show();
        table.setItems(client->items(), &tree, 0, nullptr);
        table.resize(900, 200);
        table.show();
    }
    Cue *cue(const QUuid &uuid) const { return client->mirror->simpleCue()->findCue(uuid); }
    void press(const QUuid &uuid)
    {
        QTreeWidgetItem *row = tree.itemOfCue(uuid);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualItemRect(row).center());
    }
    // Drags the row of `dragged` onto the row of `onto`, as the drag loop
    // delivers it.
    bool drop(const QUuid &dragged, const QUuid &onto)
    {
        press(dragged);
        std::unique_ptr<QMimeData> mime(tree.model()->mimeData(tree.selectionModel()->selectedIndexes()));
        const QPoint at = tree.visualItemRect(tree.itemOfCue(onto)).center();
        QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.viewport(), &enter);
        QDropEvent event(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.viewport(), &event);
        return event.isAccepted();
    }
};
} // namespace

// The tree and device table over the real show link, with the back end in a
// process of its own: the access level disables no control; the show
// server's filter refuses an operator's cue edit and drop (logged, nothing
// changes, the dropped row returns), and lets a programmer's through.
class CueTablesLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void accessOverTheRealLink()
    {
        QTemporaryDir data;
        AppProperties settings;
        ShowBackEndProcess backEnd;
        QVERIFY(backEnd.start(QHostAddress("127.0.43.10"), 2, {"--data", data.path()}));

        // A designer's station builds two top cues, the first with a target.
        Station designer(&settings, backEnd, "designer");
        QTRY_VERIFY_WITH_TIMEOUT(designer.client->access->accessType() == Access::Designer &&
                                     designer.client->items()->devices()->size() == 2,
                                 kLinkWait);
        SimpleCue *designerCues = designer.client->mirror->simpleCue();
        designerCues->addCue(true, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(designerCues->topCueCount(), 1, kLinkWait);
        designerCues->addCue(true, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(designerCues->topCueCount(), 2, kLinkWait);
        Cue *first = designerCues->topCueAt(0);
        Cue *second = designerCues->topCueAt(1);
        const QUuid firstUuid = first->uuid(), secondUuid = second->uuid();
        Device *device = designer.client->device(0);
        first->setDeviceTargetValue(device, Target::Position, 1000, true);
        QTRY_VERIFY_WITH_TIMEOUT(first->deviceTarget(device), kLinkWait);

        for (const QString &user : {QStringLiteral("operator"), QStringLiteral("programmer")}) {
            const bool refused = user == QLatin1String("operator");
            Station station(&settings, backEnd, user);
            QTRY_VERIFY_WITH_TIMEOUT(station.client->access->accessType() != Access::NoAccess &&
                                         station.cue(firstUuid) && station.cue(secondUuid) &&
                                         station.cue(firstUuid)->targetCount() == 1,
                                     kLinkWait);
            station.bind();
            // The level disables no control.
            QVERIFY(station.tree.isEnabled() && station.table.isEnabled());
            QVERIFY(station.tree.itemOfCue(firstUuid)->flags() & Qt::ItemIsEditable);
            const int row = station.table.rowOfDevice(device->uuid());
            QVERIFY(station.table.item(row, 1)->flags() & Qt::ItemIsEditable);

            station.press(firstUuid);
            QTRY_COMPARE_WITH_TIMEOUT(station.table.item(row, 1)->text(), QString("1000"), kLinkWait);
            station.table.item(row, 1)->setText(refused ? "1500" : "1600");
            if (refused) {
                QTRY_COMPARE_WITH_TIMEOUT(blockedLines(data.path(), user, "set target"), 1, kLinkWait);
                QCOMPARE(station.table.item(row, 1)->text(), QString("1000"));
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(first->deviceTarget(device)->parameter(Target::Position), 1600.0,
                                          kLinkWait);
                QTRY_COMPARE_WITH_TIMEOUT(station.table.item(row, 1)->text(), QString("1600"), kLinkWait);
            }

            QVERIFY(station.drop(secondUuid, firstUuid));
            // At once the dropped row sits under the first cue.
            QCOMPARE(station.tree.itemOfCue(secondUuid)->parent(), station.tree.itemOfCue(firstUuid));
            if (refused) {
                QTRY_COMPARE_WITH_TIMEOUT(blockedLines(data.path(), user, "move"), 1, kLinkWait);
                // No echo comes: the row returns; nothing changed anywhere.
                QTRY_VERIFY_WITH_TIMEOUT(!station.tree.itemOfCue(secondUuid)->parent(), kLinkWait);
                QCOMPARE(station.tree.topLevelItemCount(), 2);
                QCOMPARE(station.cue(firstUuid)
                             ->deviceTarget(station.client->device(0))
                             ->parameter(Target::Position),
                         1000.0);
                QVERIFY(!station.cue(secondUuid)->parentCue());
                QVERIFY(!designerCues->findCue(secondUuid)->parentCue());
                QCOMPARE(first->deviceTarget(device)->parameter(Target::Position), 1000.0);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(designerCues->findCue(secondUuid)->parentCue(), first, kLinkWait);
                QTRY_COMPARE_WITH_TIMEOUT(station.cue(secondUuid)->parentCue(), station.cue(firstUuid),
                                          kLinkWait);
                QCOMPARE(station.tree.itemOfCue(secondUuid)->parent(), station.tree.itemOfCue(firstUuid));
                QCOMPARE(blockedLines(data.path(), user, ""), 0);
            }
        }
    }
};

QTEST_MAIN(CueTablesLinkTest)
#include "tst_cuetableslink.moc"
