// test-labels: integration gui slow
// test-timeout: 600
// test-libs: tarvel_app
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "cues/cue.h"
#include "cues/timeline.h"
#include "cues/ui/timelinebuilder.h"
#include "framework/loggedinclient.h"
#include "framework/scriptedprompt.h"
#include "framework/showbackendprocess.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int kTimeLineLinkWait = 120000; // ms; a thousand points on a loaded machine
constexpr int kTimeLineLinkValues = 1000;

// Log lines of that user's refused commands in the back end's command logs.
int timeLineLinkBlocked(const QString &dataFolder, const QString &user)
{
    int count = 0;
    const QDir logs(dataFolder + QStringLiteral("/logs"));
    for (const QString &name : logs.entryList({QStringLiteral("BRX_command_log_*.csv")}, QDir::Files)) {
        QFile file(logs.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.contains(user + QStringLiteral(" ***BLOCKED***")))
                ++count;
    }
    return count;
}

// "<name>@<time>" of every point of a store, in store order.
QStringList timeLineLinkPoints(const TimeLine::TimeLineStore *store)
{
    QStringList points;
    if (store)
        for (const Cue *point : store->cues)
            points << point->name() + QLatin1Char('@') + point->timeText();
    return points;
}

// A path of `count` samples whose times are out of order: the back end
// sorts them. Values start at `base`.
QByteArray timeLineLinkPath(int count, int base)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += QByteArray::number((i * 7919) % count * 10) + ',' + QByteArray::number(base + i) + "\r\n";
    return bytes;
}
} // namespace

// The builder over the real show link, the back end in a process of its
// own: a designer builds a construct and a timeline store driving its z
// axis; the programmer's import replaces the points, the rigger's, with
// the same controls enabled, is refused by the server and changes nothing.
class TimeLineBuilderLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void importAccessOverTheRealLink()
    {
        QTemporaryDir data;
        QTemporaryDir paths;
        AppProperties settings;
        ShowBackEndProcess backEnd;
        QVERIFY(backEnd.start(QHostAddress("127.0.45.10"), 1, {"--data", data.path()}));

        LoggedInClient designer(&settings, backEnd.address(), backEnd.port(), "designer");
        QTRY_VERIFY_WITH_TIMEOUT(designer.access->accessType() == Access::Designer &&
                                     designer.items()->devices()->size() == 1,
                                 kTimeLineLinkWait);
        ShowData *d = designer.mirror.get();
        d->showSettings()->setTimeModule(true, true);
        QTRY_VERIFY_WITH_TIMEOUT(d->showSettings()->timeModule(), kTimeLineLinkWait);
        d->items()->addConstruct(true);
        QTRY_COMPARE_WITH_TIMEOUT(d->items()->constructs()->size(), 1, kTimeLineLinkWait);
        Construct *construct = d->items()->constructs()->first();
        construct->setSetting(Construct::Name, "Object 1", true);
        construct->getAxis(Axis::Z)->setSetting(Axis::Active, true, true);
        QTRY_VERIFY_WITH_TIMEOUT(construct->getAxis(Axis::Z)->isActive(), kTimeLineLinkWait);
        d->timeLine()->addNewStore(true);
        QTRY_COMPARE_WITH_TIMEOUT(d->timeLine()->storeCount(), 1, kTimeLineLinkWait);
        TimeLine::TimeLineStore *designerStore = d->timeLine()->stores().first();
        const QUuid storeUuid = designerStore->uuid;
        TimeLine::StoreLine line;
        line.uuid = construct->uuid();
        line.axis = Axis::Z;
        line.index = TimeLineBuilder::LineIndex;
        d->timeLine()->setStoreLine(designerStore, line, true);
        QTRY_COMPARE_WITH_TIMEOUT(designerStore->line.axis, int(Axis::Z), kTimeLineLinkWait);

        QFile file(paths.filePath("path.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(timeLineLinkPath(kTimeLineLinkValues, 100));
        file.close();

        // The programmer's import acts: the mirror ends holding the points
        // in the order the back end sorted them.
        {
            LoggedInClient programmer(&settings, backEnd.address(), backEnd.port(), "programmer");
            ShowData *m = programmer.mirror.get();
            QTRY_VERIFY_WITH_TIMEOUT(programmer.access->accessType() == Access::Programmer &&
                                         m->timeLine()->findStore(storeUuid) &&
                                         m->timeLine()->findStore(storeUuid)->line.axis == Axis::Z &&
                                         m->items()->constructs()->size() == 1 &&
                                         m->items()->constructs()->first()->getAxis(Axis::Z)->isActive() &&
                                         m->items()->constructs()->first()->getSetting(Construct::Name) ==
                                             QStringLiteral("Object 1"),
                                     kTimeLineLinkWait);
            TimeLineBuilder builder(m->items(), m->timeLine(), m->showSettings(),
                                    m->timeLine()->findStore(storeUuid));
            builder.show();
            QCOMPARE(builder.findChild<QComboBox *>("comboBox")->currentText(), QStringLiteral("Object 1:Z"));
            ScriptedPrompt prompt;
            prompt.openFileAnswers << file.fileName();
            builder.findChild<QPushButton *>("loadPath")->click();
            QCOMPARE(prompt.texts().last(),
                     QStringLiteral("List successfully updated with 1000 values. Previous "
                                    "values have been removed."));
            TimeLine::TimeLineStore *store = m->timeLine()->findStore(storeUuid);
            QTRY_COMPARE_WITH_TIMEOUT(store->cues.size(), kTimeLineLinkValues, kTimeLineLinkWait);
            QTRY_COMPARE_WITH_TIMEOUT(timeLineLinkPoints(store), timeLineLinkPoints(designerStore),
                                      kTimeLineLinkWait);
            const QStringList points = timeLineLinkPoints(store);
            QCOMPARE(points.first(), QStringLiteral("List 1 Object 1:Z->100@00:00:00.000"));
            int latest = 0; // the sample of the latest time, 9.99 s
            while ((latest * 7919) % kTimeLineLinkValues != kTimeLineLinkValues - 1)
                ++latest;
            QCOMPARE(points.last(), QStringLiteral("List 1 Object 1:Z->%1@00:00:09.990").arg(100 + latest));
            QCOMPARE(timeLineLinkBlocked(data.path(), "programmer"), 0);
        }
        const QStringList before = timeLineLinkPoints(designerStore);

        // The rigger's import: the same controls, refused and logged.
        QFile second(paths.filePath("second.csv"));
        QVERIFY(second.open(QIODevice::WriteOnly));
        second.write(timeLineLinkPath(kTimeLineLinkValues, 5000));
        second.close();
        LoggedInClient rigger(&settings, backEnd.address(), backEnd.port(), "rigger");
        ShowData *r = rigger.mirror.get();
        QTRY_VERIFY_WITH_TIMEOUT(rigger.access->accessType() == Access::Rigger &&
                                     r->timeLine()->findStore(storeUuid) &&
                                     r->timeLine()->findStore(storeUuid)->cues.size() == kTimeLineLinkValues,
                                 kTimeLineLinkWait);
        TimeLineBuilder builder(r->items(), r->timeLine(), r->showSettings(),
                                r->timeLine()->findStore(storeUuid));
        builder.show();
        QVERIFY(builder.findChild<QComboBox *>("comboBox")->isEnabled());
        QVERIFY(builder.findChild<QPushButton *>("loadPath")->isEnabled());
        ScriptedPrompt prompt;
        prompt.openFileAnswers << second.fileName();
        builder.findChild<QPushButton *>("loadPath")->click();
        QTRY_COMPARE_WITH_TIMEOUT(timeLineLinkBlocked(data.path(), "rigger"), 2 * kTimeLineLinkValues,
                                  kTimeLineLinkWait);
        // A late echo would have reached the designer, who saw every
        // command the back end applied, before this answer.
        d->timeLine()->setStoreName(designerStore, "After", true);
        QTRY_COMPARE_WITH_TIMEOUT(r->timeLine()->findStore(storeUuid)->name, QStringLiteral("After"),
                                  kTimeLineLinkWait);
        QTRY_COMPARE_WITH_TIMEOUT(designerStore->name, QStringLiteral("After"), kTimeLineLinkWait);
        QCOMPARE(timeLineLinkPoints(designerStore), before);
        QCOMPARE(timeLineLinkPoints(r->timeLine()->findStore(storeUuid)), before);
    }
};

QTEST_MAIN(TimeLineBuilderLinkTest)
#include "tst_timelinebuilderlink.moc"
