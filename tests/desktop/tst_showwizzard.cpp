// test-labels: gui
#include <QtTest>

#include "core/showsettings.h"
#include "core/utils.h"
#include "desktop/showwizzard.h"
#include "formsworld.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "motion/library/showlib.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// A show file of the object type, as a test writes it.
QByteArray objectShowFile()
{
    // The "object" type given here is what the tests later see as showType() 1 on the mirror. The
    // name matches the library entry "Flying Demo", so a wait for that name proves that this show
    // has arrived.
    return QByteArrayLiteral("{\"show_settings\": {\"name\": \"Flying Demo\", \"show-type\": \"object\"}}");
}
} // namespace

// The show wizard in the window manager of a front end mirroring a back
// end, with the show library holding the demo show of the resources (a
// direct show) and an object show; kinds 0 and 21 have stand-in contents.
class ShowWizzardTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FormsWorld> m_world;
    // Library ids of the two shows, set by addDemos(). The tests use them, as text, to find a
    // show's entry in the demo combo box.
    QUuid m_directDemo;
    QUuid m_objectDemo;

    // Looks the window up anew on each call, so no test holds a wizard pointer across closing and
    // reopening. The cast gives null if the window's content is of another class, which
    // openWizard() checks.
    ShowWizzard *wizard() const
    {
        return qobject_cast<ShowWizzard *>(m_world->first(FloatingWindow::WidgetShowWizzard)->content());
    }
    // Finds a widget by object name at any depth below the wizard; its class must fit T as well. A
    // missing widget ends the whole test program through qFatal, because QVERIFY returns without a
    // value and so cannot be used in a function that returns one.
    template <typename T> T *child(const char *name) const
    {
        T *widget = wizard()->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    // isVisible() also takes the parents into account, so this is false as well while the wizard
    // window itself is closed or hidden.
    bool startPageShown() const
    {
        return child<QWidget>("showWizzardWidget")->isVisible() &&
               !child<QWidget>("newShowWizzardWidget")->isVisible();
    }
    // Fills the library with one show of each type and keeps their ids. Tests that choose a demo
    // call this before openWizard(), so the shows exist by the time the wizard is opened.
    void addDemos()
    {
        QFile demo(TestEnv::sourceDir() + QStringLiteral("/resources/demo/demo.kx"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        Library *library = m_world->appData->library();
        auto *direct = qobject_cast<ShowLib *>(library->createOneLib(OneLib::ShowLib));
        direct->setName(QStringLiteral("Demo"));
        direct->setFileData(demo.readAll());
        auto *object = qobject_cast<ShowLib *>(library->createOneLib(OneLib::ShowLib));
        object->setName(QStringLiteral("Flying Demo"));
        object->setFileData(objectShowFile());
        m_directDemo = direct->uuid();
        m_objectDemo = object->uuid();
    }
    // Opens the window and checks both that its content really is a ShowWizzard and that it is on
    // screen. A test can call it again after closing the window, as newEmptyShow() does.
    void openWizard()
    {
        m_world->open(FloatingWindow::WidgetShowWizzard);
        QVERIFY(wizard());
        QVERIFY(m_world->first(FloatingWindow::WidgetShowWizzard)->isVisible());
    }

private slots:
    // Runs once before all tests; the matching release in cleanupTestCase() runs once after the
    // last.
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts with its own world and with a library that addDemos() has not yet filled.
    void init()
    {
        m_world = std::make_unique<FormsWorld>(
            QList<int>{FloatingWindow::WidgetDeviceManualControl, FloatingWindow::WidgetVisualiser});
    }
    // Destroys the world right after each row. Without this, the assignment in init() would build
    // the next world while the old one was still alive.
    void cleanup() { m_world.reset(); }

    void formAndDemoList()
    {
        addDemos();
        openWizard();
        QCOMPARE(wizard()->windowTitle(), QStringLiteral("Tarvel Show Wizard"));
        QVERIFY(startPageShown());
        // Shows only.
        auto *demos = child<QComboBox>("newShowComboBox");
        // The placeholder at index 0 plus the two shows from addDemos().
        QCOMPARE(demos->count(), 3);
        QCOMPARE(demos->itemText(0), QStringLiteral("Select Demo Show"));
        // The placeholder carries no id, while a real entry carries its show's uuid as text, the
        // form findData() is given in the other tests.
        QCOMPARE(demos->itemData(0).toString(), QString());
        QCOMPARE(demos->itemText(1), QStringLiteral("Demo"));
        QCOMPARE(demos->itemData(1).toString(), Utils::uuidToText(m_directDemo));
        QCOMPARE(demos->itemText(2), QStringLiteral("Flying Demo"));
        QCOMPARE(demos->currentIndex(), 0);
        // The button says what it does.
        auto *button = child<QPushButton>("newShowButton");
        QCOMPARE(button->text(), QStringLiteral("Create New Show"));
        // The combo box signals the new index within this call, so the button text can be compared
        // at once without waiting.
        demos->setCurrentIndex(2);
        QCOMPARE(button->text(), QStringLiteral("Open Demo Show"));
        QVERIFY(saveScreenshot(wizard(), QStringLiteral("show_wizard_demo_chosen")));
        demos->setCurrentIndex(0);
        QCOMPARE(button->text(), QStringLiteral("Create New Show"));
        auto *types = child<QComboBox>("comboBoxShowType");
        QCOMPARE(types->count(), 2);
        // Index 1 is the object type throughout: its item data is the text sent to the back end,
        // and showType() then reports 1.
        QCOMPARE(types->itemData(1).toString(), QStringLiteral("object"));
        // ReturnByValue picks the overload that returns a QPixmap instead of a pointer; a label
        // without a picture gives a null pixmap.
        QVERIFY(!child<QLabel>("label")->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(saveScreenshot(wizard(), QStringLiteral("show_wizard_start")));
    }

    // Leaves out addDemos(), so the placeholder has to be the sole entry.
    void libraryWithoutShows()
    {
        openWizard();
        auto *demos = child<QComboBox>("newShowComboBox");
        QCOMPARE(demos->count(), 1);
        QCOMPARE(demos->itemText(0), QStringLiteral("Select Demo Show"));
    }

    // Without a demo: an empty show from the back end and the name and type
    // page, whose edits go to the back end at once and without a question;
    // reopening the window starts on the start page again. A demo opened
    // through an earlier showing of the wizard (File > New again) is no
    // longer chosen: the first button starts a new empty show.
    void newEmptyShow_data()
    {
        // When true, the row first opens a demo and then calls up the wizard again, so that a
        // choice left over from the first showing would be noticed.
        QTest::addColumn<bool>("demoBefore");
        QTest::newRow("first showing") << false;
        QTest::newRow("after a demo was opened") << true;
    }
    void newEmptyShow()
    {
        QFETCH(bool, demoBefore);
        addDemos();
        openWizard();
        if (demoBefore) {
            auto *demos = child<QComboBox>("newShowComboBox");
            demos->setCurrentIndex(demos->findData(Utils::uuidToText(m_objectDemo)));
            QTest::mouseClick(child<QPushButton>("newShowButton"), Qt::LeftButton);
            // The window follows the click after a delay, so this polls for up to 10 seconds
            // instead of checking once.
            QTRY_VERIFY_WITH_TIMEOUT(m_world->first(FloatingWindow::WidgetVisualiser)->isVisible(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->mirror()->showSettings()->name(),
                                      QStringLiteral("Flying Demo"), 10000);
            QVERIFY(!m_world->first(FloatingWindow::WidgetShowWizzard)->isVisible());
            // This time the wizard is called up through the window manager rather than through
            // openWizard(), and it has to come back with the placeholder chosen.
            m_world->manager->openShowWizzard();
            QVERIFY(m_world->first(FloatingWindow::WidgetShowWizzard)->isVisible());
            QVERIFY(startPageShown());
            QCOMPARE(child<QComboBox>("newShowComboBox")->currentIndex(), 0);
            QCOMPARE(child<QPushButton>("newShowButton")->text(), QStringLiteral("Create New Show"));
        }
        // The rename is made at the back end and awaited in the wizard's name field, which shows
        // that the field follows the mirror. It also gives the field a known text other than "New
        // Show", so the later wait for that name cannot succeed on old contents.
        m_world->pair->backEnd()->showSettings()->setName(QStringLiteral("Old Show"), false);
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>("showNameLineEdit")->text(), QStringLiteral("Old Show"),
                                  10000);
        // From here on the record holds just what the wizard's own actions send, which the exact
        // counts below rely on.
        m_world->pair->clearRecord();

        // The renamed show is a changed one: it goes unsaved (No).
        ScriptedPrompt prompt;
        // The answer has to be queued before the click, because the question is asked and answered
        // while mouseClick() is still running. That is also why the calls can be counted straight
        // afterwards.
        prompt.buttonAnswers << Prompt::No;
        QTest::mouseClick(child<QPushButton>("newShowButton"), Qt::LeftButton);
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Question);
        QVERIFY(child<QWidget>("newShowWizzardWidget")->isVisible());
        QVERIFY(!child<QWidget>("showWizzardWidget")->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->toBackEnd().size(), 1, 10000);
        QCOMPARE(m_world->pair->toBackEnd().at(0).command, QStringLiteral("newshow"));
        // The empty "show" object stands for a new show without contents. The extra parentheses
        // keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(m_world->pair->toBackEnd().at(0).data, (QJsonObject{{"show", QJsonObject()}}));
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>("showNameLineEdit")->text(), QStringLiteral("New Show"),
                                  10000);
        if (!demoBefore)
            QVERIFY(saveScreenshot(wizard(), QStringLiteral("show_wizard_new_show")));

        // Drops the "newshow" command, so the two edits below are the first and second entries of
        // the record.
        m_world->pair->clearRecord();
        auto *name = child<QLineEdit>("showNameLineEdit");
        name->setText(QStringLiteral("Opening Night"));
        // setText() alone does not count as a finished edit; the Return key makes the line edit
        // emit editingFinished.
        QTest::keyClick(name, Qt::Key_Return);
        child<QComboBox>("comboBoxShowType")->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->toBackEnd().size(), 2, 10000);
        QCOMPARE(m_world->pair->toBackEnd().at(0).command, QStringLiteral("showsettings-set-name"));
        QCOMPARE(m_world->pair->toBackEnd().at(0).data, (QJsonObject{{"name", "Opening Night"}}));
        QCOMPARE(m_world->pair->toBackEnd().at(1).command, QStringLiteral("showsettings-set-show-type"));
        QCOMPARE(m_world->pair->toBackEnd().at(1).data, (QJsonObject{{"show-type", "object"}}));
        // The type chosen in the wizard goes to the back end as "object" and is back in the mirror
        // as 1.
        QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->mirror()->showSettings()->showType(), 1, 10000);
        QCOMPARE(child<QLabel>("labelShowTypeDescription")->text(), ShowSettings::showTypeHelp(1));
        FormsWorld::settle();
        QCOMPARE(m_world->pair->toBackEnd().size(), 2); // the echoes refill without sending

        m_world->first(FloatingWindow::WidgetShowWizzard)->close();
        openWizard();
        QVERIFY(startPageShown());
    }

    // A demo goes to the back end as "newshow"; 500 ms later the wizard
    // closes and the window of the demo's own show type opens, also when
    // the server's answer is late and the mirror still holds the old show.
    void demoFollowUp_data()
    {
        // The object column picks the demo and with it the expected window; lateAnswer decides
        // whether the back end hears of the choice before or after that window opens.
        QTest::addColumn<bool>("object");
        QTest::addColumn<bool>("lateAnswer");
        QTest::newRow("direct demo") << false << false;
        QTest::newRow("object demo") << true << false;
        QTest::newRow("object demo, late answer") << true << true;
    }
    // Clicks the demo button, waits for the follow-up window, and only then checks that the show
    // itself reaches the mirror. In the late row this order shows that the window does not depend
    // on the server's answer.
    void demoFollowUp()
    {
        QFETCH(bool, object);
        QFETCH(bool, lateAnswer);
        addDemos();
        openWizard();
        m_world->pair->clearRecord();
        // A late server: the mirror's commands are held here and handed on
        // only after the follow-up.
        QList<MirrorPair::Message> held;
        // Context object of the lambda connection below. It is declared after the list, so it is
        // destroyed first and ends the connection before the list is gone.
        QObject holder;
        if (lateAnswer) {
            // The null signal and slot drop every connection from the mirror to the pair, so the
            // command stays in the list until the test hands it on.
            QObject::disconnect(m_world->pair->mirror(), nullptr, m_world->pair.get(), nullptr);
            QObject::connect(m_world->pair->mirror(), &ShowData::clientRemoteCommand, &holder,
                             [&held](const QString &command, const QJsonObject &data) {
                                 held.append({command, data});
                             });
        }
        auto *demos = child<QComboBox>("newShowComboBox");
        // Choosing by id keeps the test independent of the order of the entries.
        demos->setCurrentIndex(demos->findData(Utils::uuidToText(object ? m_objectDemo : m_directDemo)));
        QTest::mouseClick(child<QPushButton>("newShowButton"), Qt::LeftButton);
        // Both pages are hidden right after the click, while the wizard window waits for its
        // follow-up.
        QVERIFY(!child<QWidget>("showWizzardWidget")->isVisible());
        QVERIFY(!child<QWidget>("newShowWizzardWidget")->isVisible());

        const FloatingWindow::WidgetType expected =
            object ? FloatingWindow::WidgetVisualiser : FloatingWindow::WidgetDeviceManualControl;
        const FloatingWindow::WidgetType other =
            object ? FloatingWindow::WidgetDeviceManualControl : FloatingWindow::WidgetVisualiser;
        QTRY_VERIFY_WITH_TIMEOUT(m_world->first(expected)->isVisible(), 10000);
        QVERIFY(!m_world->first(FloatingWindow::WidgetShowWizzard)->isVisible());
        QVERIFY(!m_world->first(other)->isVisible());
        QCOMPARE(m_world->first(expected)->content()->objectName(),
                 QStringLiteral("standIn%1").arg(int(expected)));

        if (lateAnswer) {
            // The mirror still says 0, the direct type, although the visualiser is already open:
            // the window was chosen from the demo's own type and not from the mirrored show.
            QCOMPARE(m_world->pair->mirror()->showSettings()->showType(), 0);
            QCOMPARE(held.size(), 1);
            // Now the held "newshow" is given to the back end by hand, after which the mirror has
            // to catch up as in the other rows.
            m_world->pair->backEnd()->processMessageFromRemote(held.at(0).command, held.at(0).data,
                                                               QStringLiteral("operator"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->toBackEnd().size(), 1, 10000);
            QCOMPARE(m_world->pair->toBackEnd().at(0).command, QStringLiteral("newshow"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->mirror()->showSettings()->showType(), object ? 1 : 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->mirror()->showSettings()->name(),
                                  object ? QStringLiteral("Flying Demo") : QStringLiteral("Demo"), 10000);
    }

    // A show changed since it was last saved or opened is replaced by a
    // demo, a new empty show or a show file only after the save question;
    // Cancel leaves the wizard on its start page and the show as it was,
    // No goes on as without a question.
    void changedShowAsksFirst_data()
    {
        QTest::addColumn<QString>("way"); // "demo", "new", "open"
        QTest::addColumn<int>("answer");
        // Three ways with two answers each give six rows, named for example "demo, Cancel".
        for (const char *way : {"demo", "new", "open"}) {
            QTest::addRow("%s, Cancel", way) << QString::fromLatin1(way) << int(Prompt::Cancel);
            QTest::addRow("%s, No", way) << QString::fromLatin1(way) << int(Prompt::No);
        }
    }
    // Edits the show, tries to replace it in one of the three ways, and then follows the answer:
    // Cancel ends the test early with nothing sent, No goes on to the replaced show.
    void changedShowAsksFirst()
    {
        QFETCH(QString, way);
        QFETCH(int, answer);
        addDemos();
        openWizard();
        ShowData *mirror = m_world->pair->mirror();
        mirror->showSettings()->setName(QStringLiteral("Edited"), true);
        // The question depends on the show counting as changed, so the click must not come before
        // this flag is set.
        QTRY_VERIFY_WITH_TIMEOUT(mirror->isModified(), 10000);
        // The directory is removed when the test function ends. The file is written just for the
        // "open" rows; the others only carry its path.
        QTemporaryDir dir;
        const QString file = dir.filePath("other.kx");
        if (way == QLatin1String("open")) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(objectShowFile());
        }
        // Drops what the rename sent; otherwise the Cancel branch could not expect an empty
        // command list.
        m_world->pair->clearRecord();

        ScriptedPrompt prompt;
        prompt.openFileAnswers << file;
        prompt.buttonAnswers << Prompt::Button(answer);
        auto *demos = child<QComboBox>("newShowComboBox");
        demos->setCurrentIndex(way == QLatin1String("demo") ? demos->findData(Utils::uuidToText(m_objectDemo))
                                                            : 0);
        QTest::mouseClick(
            child<QPushButton>(way == QLatin1String("open") ? "openShowButton" : "newShowButton"),
            Qt::LeftButton);
        // For "open" the file dialog is call 0 and the question call 1, making two calls. For the
        // other ways the question is call 0 and the sole one.
        const int question = way == QLatin1String("open") ? 1 : 0;
        QCOMPARE(prompt.calls.size(), question + 1);
        QCOMPARE(prompt.calls.at(question).kind, ScriptedPrompt::Kind::Question);
        QCOMPARE(prompt.calls.at(question).title, QStringLiteral("TARVEL App"));
        // Each occasion its own words.
        const QString before = way == QLatin1String("new")    ? QStringLiteral("a new show is started")
                               : way == QLatin1String("demo") ? QStringLiteral("the demo show is opened")
                                                              : QStringLiteral("another show is opened");
        QCOMPARE(prompt.calls.at(question).text,
                 QStringLiteral("The show has unsaved changes. Save them before %1?").arg(before));

        if (answer == Prompt::Cancel) {
            QVERIFY(startPageShown());
            QVERIFY(m_world->first(FloatingWindow::WidgetShowWizzard)->isVisible());
            // An armed timer would mean that the last layout was about to be applied, although the
            // user chose to stay in the wizard.
            QVERIFY(!m_world->manager->timerArmed());
            QVERIFY(m_world->pair->sentToBackEnd(QStringLiteral("newshow")).isEmpty());
            // No demo follow-up waits to replace the wizard by a window.
            for (const QTimer *timer : wizard()->findChildren<QTimer *>())
                QVERIFY(!timer->isActive());
            QCOMPARE(mirror->showSettings()->name(), QStringLiteral("Edited"));
            QCOMPARE(m_world->pair->commandsToBackEnd(), QStringList());
            return;
        }
        // All three ways reach the back end as a single "newshow", even a show read from a file.
        // Comparing the whole list also rules out further commands.
        QTRY_COMPARE_WITH_TIMEOUT(m_world->pair->commandsToBackEnd(), QStringList{"newshow"}, 10000);
        if (way == QLatin1String("new")) {
            QVERIFY(child<QWidget>("newShowWizzardWidget")->isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(mirror->showSettings()->name(), QStringLiteral("New Show"), 10000);
        } else if (way == QLatin1String("demo")) {
            QTRY_VERIFY_WITH_TIMEOUT(m_world->first(FloatingWindow::WidgetVisualiser)->isVisible(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(mirror->showSettings()->name(), QStringLiteral("Flying Demo"), 10000);
        } else {
            // Opening a file closes the wizard at once and schedules the last layout, whereas a
            // demo waits for its own window and a new show stays on the name and type page.
            QVERIFY(m_world->manager->timerArmed());
            QVERIFY(!m_world->first(FloatingWindow::WidgetShowWizzard)->isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(mirror->showSettings()->name(), QStringLiteral("Flying Demo"), 10000);
        }
        // Unchanged once the back end's own additions (the default scenery)
        // have arrived in full.
        QTRY_VERIFY_WITH_TIMEOUT(!mirror->isModified(), 10000);
    }

    // "Last Show" with nothing to go back to (the empty show of a back end
    // that had no last show) says so; with a show it says nothing. Either
    // way the last layout follows.
    void lastShowWithoutALastShow_data()
    {
        // The true row keeps the show a fresh world starts with; the false row loads the demo file
        // first.
        QTest::addColumn<bool>("empty");
        QTest::newRow("empty show") << true;
        QTest::newRow("a show with devices") << false;
    }
    void lastShowWithoutALastShow()
    {
        QFETCH(bool, empty);
        ShowData *mirror = m_world->pair->mirror();
        if (!empty) {
            QFile demo(TestEnv::sourceDir() + QStringLiteral("/resources/demo/demo.kx"));
            QVERIFY(demo.open(QIODevice::ReadOnly));
            QVERIFY(mirror->openShowData(demo.readAll(), true));
            // The devices are what makes this count as a show to go back to, so the wizard is not
            // opened until the mirror has them.
            QTRY_VERIFY_WITH_TIMEOUT(!mirror->items()->devices()->isEmpty(), 10000);
        }
        openWizard();
        ScriptedPrompt prompt;
        QTest::mouseClick(child<QPushButton>("LastShowButton"), Qt::LeftButton);
        if (empty) {
            // The message appears within the click, so its count is final here. The other row uses
            // the same button and expects no prompt.
            QCOMPARE(prompt.calls.size(), 1);
            QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Message);
            QCOMPARE(prompt.calls.at(0).text,
                     QStringLiteral("There is no last show yet: a new, empty show is started."));
        } else {
            QCOMPARE(prompt.calls.size(), 0);
        }
        QVERIFY(m_world->manager->timerArmed());
        QVERIFY(!m_world->first(FloatingWindow::WidgetShowWizzard)->isVisible());
    }

    // "Last Show", "Done" and "Open Show from Directory" (here with its
    // dialog cancelled) schedule the last layout and close the wizard.
    void lastShowAndDone_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Last Show") << "LastShowButton";
        QTest::newRow("Done") << "newShowDoneButton";
        QTest::newRow("Open Show from Directory") << "openShowButton";
    }
    void lastShowAndDone()
    {
        QFETCH(QString, button);
        // No answers are queued, so the file dialog of the "Open Show from Directory" row ends as
        // cancelled.
        ScriptedPrompt prompt;
        openWizard();
        m_world->pair->clearRecord();
        // The Done button belongs to the name and type page, which a click on the start page's
        // first button brings up.
        if (button == QLatin1String("newShowDoneButton"))
            QTest::mouseClick(child<QPushButton>("newShowButton"), Qt::LeftButton);
        // Makes sure that it is the tested button, and not the step before it, that arms the
        // timer.
        QVERIFY(!m_world->manager->timerArmed());
        QTest::mouseClick(child<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
        QVERIFY(m_world->manager->timerArmed());
        QVERIFY(!m_world->first(FloatingWindow::WidgetShowWizzard)->isVisible());
        if (button == QLatin1String("openShowButton")) {
            QCOMPARE(prompt.calls.size(), 1);
            QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::OpenFile);
        }
        // Gives a command still under way the time to arrive before the record is read; otherwise
        // the two rows that expect none could pass too early.
        FormsWorld::settle();
        // "newshow" is expected in the Done row alone, where it comes from the first button. Last
        // Show and a cancelled dialog must leave the current show in place.
        QCOMPARE(m_world->pair->commandsToBackEnd().contains(QStringLiteral("newshow")),
                 button == QLatin1String("newShowDoneButton"));
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ShowWizzardTest)
#include "tst_showwizzard.moc"
