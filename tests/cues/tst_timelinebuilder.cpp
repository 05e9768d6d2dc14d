// test-labels: integration gui
// test-timeout: 300
#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/target.h"
#include "cues/timeline.h"
#include "cues/ui/timelinebuilder.h"
#include "cues/ui/timelinedesigner.h"
#include "cues/ui/timelinepathfile.h"
#include "framework/backendshow.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The QTRY macros return as soon as their condition holds, so this bound costs time only in a test
// that fails.
constexpr int kLineWait = 20000; // ms; generous bound on a loaded machine

// Both texts are compared word for word with what the import shows, so a change of wording in the
// builder has to be made here too.
const QString kParseError = QStringLiteral("Error when parsing the file. Previous values have not been "
                                           "modified. Contact support for more information.");
const QString kNoObject = QStringLiteral("Object must be selected first");
} // namespace

// A back end with the time module, joined to a front-end mirror: constructs
// "Object 1" (x and z active) and "Object 2" (tilt and rotate active), the
// other axes off, and one timeline store "List 1" without a line.
struct LineWorld
{
    // Owns both sides. The raw pointers below refer to objects held by the back end, so they are
    // not deleted here and are valid only as long as the pair lives.
    std::unique_ptr<MirrorPair> pair;
    Construct *one = nullptr, *two = nullptr; // back end
    TimeLine::TimeLineStore *store = nullptr; // back end
    QTemporaryDir folder;

    // The show and the time module are set up before the mirror is connected; the constructs and
    // the store are added afterwards and have to travel to it. That is why the constructor ends by
    // waiting: a builder made too early would find no store or an incomplete list of axes.
    LineWorld()
    {
        pair = MirrorPair::create(MirrorPair::TimeModule, false);
        back()->applyNewShow(BackEndShow::deviceShow(1, "Timelines"));
        back()->showSettings()->setTimeModule(true, false);
        pair->connectMirror();
        one = addConstruct("Object 1", {Axis::Z, Axis::X});
        two = addConstruct("Object 2", {Axis::Rotate, Axis::Tilt});
        back()->timeLine()->addNewStore(false);
        store = back()->timeLine()->stores().last();
        // On failure the macro returns from the function around it. Inside the lambda this ends
        // only the wait, and the constructor still runs to its end. The lookups stand before the
        // axis checks so that nothing is dereferenced until the construct has arrived.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(mirrorStore() && mirrorConstruct(two) &&
                                         mirrorConstruct(two)->findAxis(Axis::Rotate)->isActive() &&
                                         !mirrorConstruct(two)->findAxis(Axis::X)->isActive(),
                                     kLineWait);
        }();
        // Drops the traffic of the setup, so that tests count only messages sent after this point.
        pair->clearRecord();
    }

    // Writes the active flag for the whole range from X to Circuit, true or false, so the result
    // does not hang on the defaults of a new construct. The order within the given list has no
    // effect, as it is only searched.
    Construct *addConstruct(const QString &name, const QList<int> &active)
    {
        Construct *construct = back()->items()->addConstruct(false);
        construct->setSetting(Construct::Name, name, false);
        for (int type = Axis::X; type <= Axis::Circuit; ++type)
            construct->getAxis(type)->setSetting(Axis::Active, active.contains(type), false);
        return construct;
    }

    ShowData *back() const { return pair->backEnd(); }
    ShowData *mirror() const { return pair->mirror(); }
    // The mirror holds objects of its own, so a back-end pointer cannot be used there; the shared
    // uuid links the two. The result is null until the store has arrived, which the constructor's
    // wait relies on.
    TimeLine::TimeLineStore *mirrorStore() const { return mirror()->timeLine()->findStore(store->uuid); }
    Construct *mirrorConstruct(Construct *backConstruct) const
    {
        return mirror()->items()->findConstruct(backConstruct->uuid());
    }

    // With the default index the line equals the data of a combo box item. Another index gives a
    // line that no item matches, which lineChoice uses.
    static TimeLine::StoreLine line(Construct *construct, int axis, int index = TimeLineBuilder::LineIndex)
    {
        TimeLine::StoreLine l;
        l.uuid = construct->uuid();
        l.axis = axis;
        l.index = index;
        return l;
    }
    // Sets the store's line on the back end and waits for the mirror.
    void driveLine(const TimeLine::StoreLine &l)
    {
        // Lines are compared in their text form, the same form the combo box keeps as item data.
        // Once the mirror agrees, the record is cleared, so this setup does not count as traffic
        // of the builder.
        back()->timeLine()->setStoreLine(store, l, false);
        QTRY_VERIFY_WITH_TIMEOUT(TimeLine::lineToText(mirrorStore()->line) == TimeLine::lineToText(l),
                                 kLineWait);
        pair->clearRecord();
    }
    // The wait compares the count with the whole size of the mirror's store, so call this on an
    // empty store. A second call with 2 would wait for 2 points while 4 are there. The points get
    // different times, "10", "11" and so on.
    void addBackPoints(int count)
    {
        for (int i = 0; i < count; ++i)
            back()->timeLine()->addCue(store, false)->setTime(QString::number(10 + i), false);
        QTRY_COMPARE_WITH_TIMEOUT(mirrorStore()->cues.size(), count, kLineWait);
        pair->clearRecord();
    }

    // The builder is bound to the mirror's objects, so it acts as a client whose changes must pass
    // through the pair. The caller owns it and has to destroy it before the world; the tests get
    // this by declaring it after the LineWorld.
    std::unique_ptr<TimeLineBuilder> builder()
    {
        auto b = std::make_unique<TimeLineBuilder>(mirror()->items(), mirror()->timeLine(),
                                                   mirror()->showSettings(), mirrorStore());
        b->show();
        return b;
    }

    // Returns the full path, or an empty string when opening or writing fails. Empty content is no
    // failure, since 0 bytes written equals a size of 0. The file is closed when the function
    // returns, so its content is on disk before an import reads it.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return file.fileName();
    }

    QVector<MirrorPair::Message> sent(const QString &command) const { return pair->sentToBackEnd(command); }
};

// Tests the builder as a client sees it. A choice or an import leaves the mirror as messages, the
// back end applies them, and only its echo changes the mirror's store. The tests therefore check
// two things apart: what was sent, from the record of the pair or a signal spy, and what came
// back, by waiting on the mirror. Where an import is clicked, a ScriptedPrompt made beforehand
// answers the file dialog and records the messages shown. Each test builds its own LineWorld, so
// no show data passes from one to the next.
class TestTimeLineBuilder : public QObject
{
    Q_OBJECT

    static QComboBox *combo(TimeLineBuilder *b) { return b->findChild<QComboBox *>("comboBox"); }
    static QStringList itemTexts(QComboBox *box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

private slots:
    // Runs once before the first test; the hold lasts for the whole run and is ended by
    // cleanupTestCase.
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    // Active axes only, constructs in show order and then x to circuit;
    // the form's rows: the list, the import button, the empty designer.
    void objectListAndForm()
    {
        LineWorld w;
        auto b = w.builder();
        QComboBox *box = combo(b.get());
        // Object 1 was set up with Z named before X, yet X is listed first: the order follows the
        // axis type, not the order of activation.
        QCOMPARE(itemTexts(box),
                 (QStringList{"Object 1:X", "Object 1:Z", "Object 2:Tilt", "Object 2:Rotate"}));
        QCOMPARE(box->itemData(1).toString(), TimeLine::lineToText(LineWorld::line(w.one, Axis::Z)));
        // The store has no line yet, so no item is selected, not even the first.
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(b->windowTitle(), QStringLiteral("Timeline Builder: List 1"));

        auto *grid = b->findChild<QGridLayout *>("gridLayout");
        QVERIFY(grid);
        QCOMPARE(grid->itemAtPosition(0, 0)->widget(), box);
        auto *load = qobject_cast<QPushButton *>(grid->itemAtPosition(1, 0)->widget());
        QVERIFY(load);
        QCOMPARE(load->text(), QStringLiteral("Load .csv (default 500ms step with path)"));
        QCOMPARE(grid->itemAtPosition(2, 0)->widget(), b->designer());
        QVERIFY(b->designer()->children().isEmpty());

        // A builder made without a store keeps the title from its form and an empty list.
        TimeLineBuilder unbound;
        QCOMPARE(unbound.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(combo(&unbound)->count(), 0);
    }

    // A choice sends the line; the echo selects it without sending again; a
    // refused choice falls back to the model's line at the next change of
    // the store, which also renames the title.
    void lineChoice()
    {
        LineWorld w;
        auto b = w.builder();
        QComboBox *box = combo(b.get());
        // Setting the index from code takes the same path as a user's choice: index 1 is "Object
        // 1:Z" and its line is sent.
        box->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(w.sent("timeline-set-id-store").size(), 1, kLineWait);
        const QJsonObject data = w.sent("timeline-set-id-store").first().data;
        QCOMPARE(data.value("store-uuid").toString(), Utils::uuidToText(w.store->uuid));
        QCOMPARE(data.value("id").toObject(), TimeLine::lineToJson(LineWorld::line(w.one, Axis::Z)));
        QTRY_COMPARE_WITH_TIMEOUT(TimeLine::lineToText(w.mirrorStore()->line),
                                  TimeLine::lineToText(LineWorld::line(w.one, Axis::Z)), kLineWait);
        QCOMPARE(box->currentIndex(), 1);
        // Still one message after the echo has arrived. If selecting the echoed line sent it
        // again, client and back end could answer each other without end.
        QCOMPARE(w.sent("timeline-set-id-store").size(), 1);

        // Lines set elsewhere: one of the list is selected, another index
        // matches no item.
        w.driveLine(LineWorld::line(w.two, Axis::Rotate));
        QCOMPARE(box->currentIndex(), 3);
        // Same construct and axis as before, but index 4 instead of LineIndex, so the whole line
        // has to match and the selection is cleared.
        w.driveLine(LineWorld::line(w.two, Axis::Rotate, 4));
        QCOMPARE(box->currentIndex(), -1);
        QVERIFY(w.sent("timeline-set-id-store").isEmpty());

        w.driveLine(LineWorld::line(w.one, Axis::X));
        // From here the command is held back on its way and kept in droppedCommands. The back end
        // never gets it, which stands for a refused choice.
        w.pair->setDroppedCommands({"timeline-set-id-store"});
        box->setCurrentIndex(2);
        QTRY_COMPARE_WITH_TIMEOUT(w.pair->droppedCommands().size(), 1, kLineWait);
        // Without an echo the box keeps the user's choice, "Object 2:Tilt", although the store's
        // line is still "Object 1:X".
        QCOMPARE(box->currentIndex(), 2);
        // Any change of the bound store makes the builder read the line again, so a mere rename is
        // enough to bring the selection back to index 0.
        w.back()->timeLine()->setStoreName(w.store, "Flight", false);
        QTRY_COMPARE_WITH_TIMEOUT(b->windowTitle(), QStringLiteral("Timeline Builder: Flight"), kLineWait);
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(TimeLine::lineToText(w.store->line), TimeLine::lineToText(LineWorld::line(w.one, Axis::X)));
    }

    // The list is built at binding only: a construct added later appears
    // once the builder is bound again. Another store's change is ignored.
    void listBuiltAtBinding()
    {
        LineWorld w;
        auto b = w.builder();
        Construct *three = w.addConstruct("Object 3", {Axis::Y});
        w.back()->timeLine()->addNewStore(false);
        TimeLine::TimeLineStore *other = w.back()->timeLine()->stores().last();
        w.back()->timeLine()->setStoreName(other, "Other", false);
        // Waits until the mirror holds both the new construct and the other store's new name. Only
        // then do the unchanged list and title below show that the builder ignored them, rather
        // than that they had not arrived.
        QTRY_VERIFY_WITH_TIMEOUT(w.mirrorConstruct(three) &&
                                     w.mirrorConstruct(three)->findAxis(Axis::Y)->isActive() &&
                                     w.mirror()->timeLine()->findStore(other->uuid) &&
                                     w.mirror()->timeLine()->findStore(other->uuid)->name == "Other",
                                 kLineWait);
        // Two constructs with two active axes give 4 items; "Object 3:Y" is not among them yet.
        QCOMPARE(combo(b.get())->count(), 4);
        QCOMPARE(b->windowTitle(), QStringLiteral("Timeline Builder: List 1"));
        // Binding the same store again is enough to rebuild the list, so setStore must not return
        // early when the store has not changed.
        b->setStore(w.mirrorStore());
        QCOMPARE(itemTexts(combo(b.get())).last(), QStringLiteral("Object 3:Y"));
    }

    // k points and a file of m values: k removals, then m new points, all
    // within the click; the mirror's store follows the echoes only.
    void importReplacesPoints()
    {
        LineWorld w;
        // The import needs a chosen object; without a line it would stop with the message in
        // kNoObject.
        w.driveLine(LineWorld::line(w.one, Axis::Z));
        w.addBackPoints(2);
        // A copy of the list of pointers, so the later comparison shows that the very same points
        // are still there in the same order.
        const QList<Cue *> before = w.mirrorStore()->cues;
        // Four values, out of time order and with a blank line between them. The last line has no
        // time of its own and, as the first single value, gets 0 ms.
        const QString file = w.writeFile("path.csv", "500,200\r\n\r\n250,100\r\n1234567,1500\r\n7\r\n");
        auto b = w.builder();
        ScriptedPrompt prompt;
        prompt.openFileAnswers << file;
        QSignalSpy created(w.mirror()->timeLine(), &TimeLine::cueCreated);
        QSignalSpy commands(w.mirror()->timeLine(), &TimeLine::clientRemoteCommand);
        b->findChild<QPushButton *>("loadPath")->click();
        // 2 removals for the old points and 4 commands for the new ones.
        QCOMPARE(commands.count(), 6); // all within the click

        // Nothing local: the store is untouched when the click returns.
        QCOMPARE(w.mirrorStore()->cues, before);
        QCOMPARE(created.count(), 0);
        // One call for the file dialog and one for the closing message.
        QCOMPARE(prompt.calls.size(), 2);
        QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::OpenFile);
        QCOMPARE(prompt.calls.at(0).title, QStringLiteral("Select a path file to load"));
        QCOMPARE(prompt.calls.at(0).startPath, QDir::homePath());
        QCOMPARE(prompt.calls.at(0).filter, QStringLiteral("CVS file (*.csv)"));
        QCOMPARE(
            prompt.calls.at(1).text,
            QStringLiteral("List successfully updated with 4 values. Previous values have been removed."));
        QCOMPARE(prompt.calls.at(1).parent, nullptr);

        QTRY_COMPARE_WITH_TIMEOUT(w.pair->toBackEnd().size(), 6, kLineWait);
        // The removals go first, so the old points are gone before the new ones arrive and only
        // the 4 imported points remain.
        QCOMPARE(w.pair->commandsToBackEnd(),
                 (QStringList{"timeline-remove", "timeline-remove", "timeline-new", "timeline-new",
                              "timeline-new", "timeline-new"}));
        const auto news = w.sent("timeline-new");
        // The name is built from the store's name, the item text and the value: "List 1", "Object
        // 1:Z" and 200. Commands follow the order of the file, so its first line, 500 ms, comes
        // first here although it ends up third in the store.
        QCOMPARE(news.at(0).data.value("name").toString(), QStringLiteral("List 1 Object 1:Z->200"));
        QCOMPARE(news.at(0).data.value("store-uuid").toString(), Utils::uuidToText(w.store->uuid));

        QTRY_VERIFY_WITH_TIMEOUT(w.mirrorStore()->cues.size() == 4 && w.store->cues.size() == 4, kLineWait);
        // The count alone says nothing about times or order, so this waits for the latest point
        // too. 1234567 ms are 1234.567 s, or 20 min 34.567 s.
        QTRY_COMPARE_WITH_TIMEOUT(w.mirrorStore()->cues.last()->timeText(), QStringLiteral("00:20:34.567"),
                                  kLineWait);
        QStringList names, times;
        for (Cue *point : w.mirrorStore()->cues) {
            names << point->name();
            times << point->timeText();
            // A point has the same uuid on both sides, so finding it in the back end's store
            // proves that it is no local copy.
            QVERIFY(w.store->findCue(point->uuid()));
        }
        // The store is ordered by time, not by value or file order: 7 at 0 ms, 100 at 250, 200 at
        // 500 and 1500 at 1234567.
        QCOMPARE(names, (QStringList{"List 1 Object 1:Z->7", "List 1 Object 1:Z->100",
                                     "List 1 Object 1:Z->200", "List 1 Object 1:Z->1500"}));
        QCOMPARE(times, (QStringList{"00:00:00.000", "00:00:00.250", "00:00:00.500", "00:20:34.567"}));
        // Every point the mirror ever held came from an echo.
        for (const QList<QVariant> &args : created)
            QVERIFY(w.store->findCue(args.at(0).value<Cue *>()->uuid()));
    }

    // Failed imports send nothing, leave the store as it is and say why.
    void importFaults_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("withObject");
        QTest::addColumn<QString>("message"); // empty: no message at all

        // This file has a fault of its own, yet the missing object is reported: that message takes
        // precedence over a parse error.
        QTest::newRow("no object, bad file") << QByteArray("time,value\n") << false << kNoObject;
        QTest::newRow("no object, good file") << QByteArray("0,1\n") << false << kNoObject;
        QTest::newRow("three comma fields") << QByteArray("0,10\n0,10,20\n") << true << kParseError;
        QTest::newRow("three semicolon fields") << QByteArray("0;10;20") << true << kParseError;
        QTest::newRow("decimal") << QByteArray("1.5\n") << true << kParseError;
        QTest::newRow("negative time") << QByteArray("-1,10\n") << true << kParseError;
        QTest::newRow("blank lines only")
            << QByteArray("\r\n\n\n") << true
            << "The file holds no values. Previous values have not been modified.";
        QByteArray many;
        // The bound is inclusive, so this writes MaxValues + 1 lines, one more than allowed.
        for (int i = 0; i <= TimeLinePathFile::MaxValues; ++i)
            many += "1\n";
        QTest::newRow("too many values")
            << many << true
            << "The file holds more than 20000 values. Previous values have not been modified.";
        // MaxFileBytes - 1 line ends plus the two bytes of "1\n" make a file one byte over the
        // limit. Its content would parse to a single value, so only the check of the size can
        // refuse it.
        QTest::newRow("over 4 MiB") << QByteArray(TimeLinePathFile::MaxFileBytes - 1, '\n') + "1\n"
                                    << true << TimeLinePathFile::oversizeMessage();
        // A file of zero bytes ends the import silently, unlike one with blank lines, which gets a
        // message.
        QTest::newRow("empty file") << QByteArray() << true << QString();
    }
    void importFaults()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, withObject);
        QFETCH(QString, message);
        LineWorld w;
        if (withObject)
            w.driveLine(LineWorld::line(w.two, Axis::Tilt));
        // Two points that must survive; an import that removed them before finding the fault would
        // show up in the checks on the size.
        w.addBackPoints(2);
        const QString file = w.writeFile("path.csv", bytes);
        QVERIFY(!file.isEmpty());
        auto b = w.builder();
        ScriptedPrompt prompt;
        prompt.openFileAnswers << file;
        QSignalSpy commands(w.mirror()->timeLine(), &TimeLine::clientRemoteCommand);
        b->findChild<QPushButton *>("loadPath")->click();
        // The first entry belongs to the file dialog and is skipped. An empty expected text means
        // that no message was shown, not a message without text.
        QCOMPARE(prompt.texts().mid(1), message.isEmpty() ? QStringList() : QStringList{message});
        // An import sends within the click, so nothing can follow later.
        QCOMPARE(commands.count(), 0);
        // Gives queued messages the chance to be delivered before the record is checked.
        QCoreApplication::processEvents();
        QVERIFY(w.pair->toBackEnd().isEmpty());
        QCOMPARE(w.mirrorStore()->cues.size(), 2);
        QCOMPARE(w.store->cues.size(), 2);
    }

    void noFileChosen()
    {
        LineWorld w;
        // With an object chosen, cancelling the dialog is the only reason left for the import to
        // stop.
        w.driveLine(LineWorld::line(w.one, Axis::X));
        auto b = w.builder();
        ScriptedPrompt prompt; // answers the dialog as cancelled
        QSignalSpy commands(w.mirror()->timeLine(), &TimeLine::clientRemoteCommand);
        b->findChild<QPushButton *>("loadPath")->click();
        // Only the file dialog was shown; cancelling brings up no message.
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(commands.count(), 0);
        QCoreApplication::processEvents();
        QVERIFY(w.pair->toBackEnd().isEmpty());
    }

    void screenshot()
    {
        LineWorld w;
        w.driveLine(LineWorld::line(w.one, Axis::Z));
        auto b = w.builder();
        // A fixed size keeps the picture's layout the same from run to run.
        b->resize(972, 565);
        // Here the line was set before the builder was made, so this also shows that binding
        // selects the line the store already has.
        QCOMPARE(combo(b.get())->currentText(), QStringLiteral("Object 1:Z"));
        QVERIFY(saveScreenshot(b.get(), QStringLiteral("timelinebuilder_chosen_axis")));
    }
};

QTEST_MAIN(TestTimeLineBuilder)
#include "tst_timelinebuilder.moc"
