// test-labels: gui
#include <QtTest>

#include "core/showsettings.h"
#include "desktop/windowconfiguration.h"
#include "desktop/windowkinds.h"
#include "desktopworld.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"

#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>

namespace {
// Top settings group of the layouts; a full key reads window_manager/Show/WidgetTimerView/x.
const QString kGroup = QStringLiteral("window_manager");

// The stored layout keys: name → kind string → field → value.
QMap<QString, int> storedKeys(const QString &name)
{
    QMap<QString, int> keys;
    const QSettings settings = AppProperties::appSettings();
    // The closing slash keeps a layout named "A" from also collecting the keys of one named "AB".
    const QString prefix = kGroup + QLatin1Char('/') + name + QLatin1Char('/');
    // Keys come back without the prefix, such as "WidgetTimerView/x". A value that is no number
    // turns into 0, as does a missing key looked up with value(), so tests that care about
    // presence use contains() or the size.
    for (const QString &key : settings.allKeys())
        if (key.startsWith(prefix))
            keys.insert(key.mid(prefix.size()), settings.value(key).toInt());
    return keys;
}

// Lists the entries in menu order, which lets the tests below pick actions by position.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << action->text();
    return texts;
}
} // namespace

// The window manager's windows and saved layouts: init, capture, save,
// read back, open, delete, update, the window menu, the "New window" name
// dialog and the wallpaper.
class WindowManagerTest : public QObject
{
    Q_OBJECT
private slots:
    // Stops short of the world's init() and of showing the skin. Each test does that itself,
    // because some must write settings first for the manager to read at start-up.
    void init()
    {
        m_prompt.reset(new ScriptedPrompt);
        m_world.reset(new DesktopWorld(AppProperties::Desktop));
        m_world->registerStandIns({0, 5, 18, 26, 56});
        m_world->skin->resize(1200, 900);
    }
    void cleanup()
    {
        // The world goes first, so the prompt is still in place for as long as the manager exists.
        m_world.reset();
        m_prompt.reset();
    }

    void initCreatesHiddenWindowsWithoutContent()
    {
        m_world->init();
        const QList<FloatingWindow *> &windows = m_world->manager->windows();
        // 68 kinds with one window each plus two builder kinds with 20 each.
        QCOMPARE(windows.size(), 108);
        QVector<int> kinds;
        for (FloatingWindow *window : windows) {
            kinds << window->widgetType();
            QVERIFY(window->isHidden());
            // All windows exist from the start, but their content does not; code that walks
            // windows() has to expect a null content().
            QVERIFY(!window->content());
            QVERIFY(window->uuid().isNull());
            QCOMPARE(window->windowManager(), m_world->manager);
        }
        // windows() keeps the creation order, so a position in it can be matched with
        // WindowKinds::creationOrder().
        QCOMPARE(kinds, WindowKinds::creationOrder());
        QCOMPARE(m_world->manager->subWindowList().size(), 108);
        QCOMPARE(m_world->manager->objectName(), QStringLiteral("WindowManager"));
        QVERIFY(m_world->manager->configurations().isEmpty());
        QVERIFY(!m_world->manager->wallpaper().isNull());
    }

    // Five keys per distinct kind string: the builders share
    // "WidgetTimeCueBuilder" and the keyboard writes "null".
    void savedLayoutKeys()
    {
        m_world->init();
        m_world->skin->show();
        m_world->manager->openTimerView();
        m_world->manager->storeConfiguration(QStringLiteral("Show"));
        const QMap<QString, int> keys = storedKeys(QStringLiteral("Show"));
        QSet<QString> kindStrings;
        for (FloatingWindow *window : m_world->manager->windows())
            kindStrings << window->typeName();
        // The 108 windows shrink to 70 strings because each set of 20 builders shares one. The
        // five fields then make 5 * 70 = 350 keys.
        QCOMPARE(kindStrings.size(), 70); // 70 kinds have windows; 64 alone writes "null"
        QCOMPARE(keys.size(), 5 * kindStrings.size());
        for (const QString &kind : {QStringLiteral("WidgetTimeCueBuilder"), QStringLiteral("null"),
                                    QStringLiteral("WidgetTimerView")})
            for (const char *field : {"x", "y", "width", "height", "visible"})
                QVERIFY2(keys.contains(kind + QLatin1Char('/') + field),
                         qPrintable(kind + QLatin1String(field)));
        // The keyboard's values are stored under "null", the string its kind is written as.
        QVERIFY(!keys.contains(QStringLiteral("WidgetKeyboard/x")));
        FloatingWindow *timer = m_world->first(FloatingWindow::WidgetTimerView);
        QCOMPARE(keys.value("WidgetTimerView/visible"), 1);
        QCOMPARE(keys.value("WidgetTimerView/x"), timer->x());
        QCOMPARE(keys.value("WidgetTimerView/width"), timer->width());
        // Closed windows are stored too, with visible 0; that is how opening a layout knows what
        // to close.
        QCOMPARE(keys.value("WidgetAbout/visible"), 0);
    }

    // Only keys of four segments (group, layout, kind, field) form a layout. Here "three/x" makes
    // three segments and "a/b/c/d" five, so neither is read as a layout, and saving another layout
    // must not wipe them.
    void otherSegmentCountsSurviveASave()
    {
        {
            // The inner block destroys this settings object, which writes its values out before
            // the manager reads them in init().
            QSettings settings = AppProperties::appSettings();
            settings.setValue("window_manager/three/x", 3);
            settings.setValue("window_manager/a/b/c/d", 5);
            settings.setValue("window_manager/Old/WidgetAbout/x", 1);
        }
        m_world->init();
        // "Old" alone counts, although it holds a single key.
        QCOMPARE(m_world->manager->configurations().size(), 1);
        m_world->manager->storeConfiguration(QStringLiteral("New"));
        const QSettings settings = AppProperties::appSettings();
        QCOMPARE(settings.value("window_manager/three/x").toInt(), 3);
        QCOMPARE(settings.value("window_manager/a/b/c/d").toInt(), 5);
        // Storing "New" leaves the value of the layout read at start-up as it was.
        QCOMPARE(settings.value("window_manager/Old/WidgetAbout/x").toInt(), 1);
        QVERIFY(settings.contains("window_manager/New/WidgetAbout/x"));
    }

    // Each stored value sets its field on the entries of its kind string
    // and moves them to the end (later entries are shown over earlier ones);
    // a value that is no number reads as 0, an unknown field sets nothing.
    void storedValuesOrderTheEntries()
    {
        {
            // Written in a different order than they are read: the keys come back sorted, with
            // capitals before small letters, so "null" is last.
            QSettings settings = AppProperties::appSettings();
            settings.setValue("window_manager/L/WidgetTimeCueBuilder/width", 640);
            settings.setValue("window_manager/L/WidgetAbout/x", "left");
            settings.setValue("window_manager/L/WidgetAbout/y", 12);
            settings.setValue("window_manager/L/WidgetAbout/depth", 3);
            settings.setValue("window_manager/L/null/visible", 1);
        }
        m_world->init();
        QCOMPARE(m_world->manager->configurations().size(), 1);
        const QList<WindowEntry> &entries = m_world->manager->configurations().first()->windows;
        // A layout read back has an entry for each window, even though just three kind strings
        // were stored.
        QCOMPARE(entries.size(), 108);
        // Sorted key order: WidgetAbout, WidgetTimeCueBuilder, null.
        QCOMPARE(int(entries.at(86).kind), int(FloatingWindow::WidgetAbout));
        // The stored values move 1 + 20 + 1 = 22 entries to the end, and 108 - 22 = 86 stay in
        // front at 0 to 85. So WidgetAbout is at 86, the twenty builders at 87 to 106 and the
        // keyboard at 107. One stored width reaches all twenty builders, since they share the kind
        // string.
        for (int i = 87; i < 107; ++i) {
            QCOMPARE(int(entries.at(i).kind), int(FloatingWindow::WidgetTimeCueBuilder));
            QCOMPARE(entries.at(i).width, 640);
        }
        QCOMPARE(int(entries.at(107).kind), int(FloatingWindow::WidgetKeyboard));
        QCOMPARE(entries.at(107).visible, 1);
        // Stored as "left", which is no number.
        QCOMPARE(entries.at(86).x, 0);
        QCOMPARE(entries.at(86).y, 12);
    }

    // Layouts stored by one run are read back by the next (two of one
    // name as one) and open there; applying an entry keeps the window's
    // current uuid.
    void layoutsReadBackAndOpen()
    {
        m_world->init();
        m_world->skin->show();
        m_world->manager->openTimerView();
        m_world->manager->openCalculator();
        m_world->first(FloatingWindow::WidgetTimerView)->setGeometry(40, 50, 330, 240);
        m_world->manager->addConfiguration(QStringLiteral("Evening"));
        m_world->manager->addConfiguration(QStringLiteral("Evening"));
        // Adding does not merge equal names: there are two layouts in memory, but both write the
        // same keys, so the next start finds one.
        QCOMPARE(m_world->manager->configurations().size(), 2);

        // The second argument makes this world start with the settings stored so far. The new
        // world is built before reset() deletes the old one, and pointers to the old world's
        // windows and layouts are invalid from here on, so they are fetched again.
        m_world.reset(new DesktopWorld(AppProperties::Desktop, true));
        m_world->registerStandIns({18, 56});
        m_world->skin->resize(1200, 900);
        m_world->skin->show();
        m_world->init();
        QCOMPARE(m_world->manager->configurations().size(), 1);
        WindowConfiguration *evening = m_world->manager->configurations().first();
        QCOMPARE(evening->name, QStringLiteral("Evening"));
        QCOMPARE(evening->windows.size(), 108);

        // Gives the editor a uuid and opens it after the layout was read. The layout has it
        // closed, so opening the layout must hide the window without clearing the uuid.
        m_world->manager->openUuid(FloatingWindow::WidgetDeviceSettings, m_world->devices[1]);
        FloatingWindow *editor = m_world->first(FloatingWindow::WidgetDeviceSettings);
        // Applies every entry, closed ones included: it shows the timer view and calculator and
        // hides whatever else is open.
        m_world->manager->openConfiguration(evening);
        FloatingWindow *timer = m_world->first(FloatingWindow::WidgetTimerView);
        QVERIFY(timer->isVisible());
        // The geometry set in the first world, carried over through the stored x, y, width and
        // height.
        QCOMPARE(timer->geometry(), QRect(40, 50, 330, 240));
        QVERIFY(m_world->first(FloatingWindow::WidgetCalculator)->isVisible());
        // Closed when stored: closed now; the device editor keeps its uuid.
        QVERIFY(!editor->isVisible());
        QCOMPARE(editor->uuid(), m_world->devices[1]);
        QVERIFY(!m_world->first(FloatingWindow::WidgetAbout)->isVisible());
    }

    void deleteAndUpdate()
    {
        m_world->init();
        m_world->skin->show();
        QSignalSpy changed(m_world->manager, &WindowManager::windowConfigurationChanged);
        WindowConfiguration *a = m_world->manager->addConfiguration(QStringLiteral("A"));
        m_world->manager->addConfiguration(QStringLiteral("B"));
        // One signal for each added layout. The update and the first delete below bring the count
        // to 4; deleting the same layout again must not raise it.
        QCOMPARE(changed.count(), 2);
        // Adding a layout stores it at once, and the timer view is still closed at this point.
        QCOMPARE(storedKeys("A").value("WidgetTimerView/visible"), 0);
        m_world->manager->openTimerView();
        m_world->manager->updateConfiguration(a);
        QCOMPARE(storedKeys("A").value("WidgetTimerView/visible"), 1);
        // An update captures the screen for the given layout alone; B keeps what was captured when
        // it was added.
        QCOMPARE(storedKeys("B").value("WidgetTimerView/visible"), 0);
        m_world->manager->deleteConfiguration(a);
        QCOMPARE(m_world->manager->configurations().size(), 1);
        QVERIFY(storedKeys("A").isEmpty());
        // Deleting A takes its keys out of the settings and leaves all 350 of B.
        QCOMPARE(storedKeys("B").size(), 5 * 70);
        QCOMPARE(changed.count(), 4);
        // A layout that is gone is not acted on.
        m_world->manager->deleteConfiguration(a);
        QCOMPARE(changed.count(), 4);
    }

    void windowMenu()
    {
        m_world->init();
        m_world->skin->show();
        m_world->manager->addConfiguration(QStringLiteral("A"));
        m_world->manager->addConfiguration(QStringLiteral("B"));
        QMenu menu;
        // An entry left from before, to show that building replaces the menu's content and does
        // not append to it.
        menu.addAction(QStringLiteral("stale"));
        m_world->manager->buildWindowMenu(&menu);
        QCOMPARE(menuTexts(&menu), (QStringList{"Saved Windows", "Operations", "Add New", "Close All"}));
        // Submenus are reached by position: 0 is the saved layouts, 1 the operations, 3 Close All.
        // A new entry in the menu shifts these numbers.
        QMenu *saved = menu.actions().at(0)->menu();
        QMenu *operations = menu.actions().at(1)->menu();
        QCOMPARE(menuTexts(saved), (QStringList{"A", "B"}));
        QCOMPARE(menuTexts(operations), (QStringList{"Delete", "Update"}));
        QCOMPARE(menuTexts(operations->actions().at(0)->menu()), (QStringList{"A", "B"}));
        QCOMPARE(menuTexts(operations->actions().at(1)->menu()), (QStringList{"A", "B"}));

        m_world->manager->openTimerView();
        // B was added while the timer view was closed. Updating it now stores the view as open,
        // which is what lets opening B bring the view back after Close All.
        operations->actions().at(1)->menu()->actions().at(1)->trigger(); // Update B
        QCOMPARE(storedKeys("B").value("WidgetTimerView/visible"), 1);
        menu.actions().at(3)->trigger(); // Close All
        QVERIFY(!m_world->first(FloatingWindow::WidgetTimerView)->isVisible());
        saved->actions().at(1)->trigger(); // open B
        QVERIFY(m_world->first(FloatingWindow::WidgetTimerView)->isVisible());
        operations->actions().at(0)->menu()->actions().at(0)->trigger(); // Delete A
        // The layouts are listed in the order they were added, so the first entry under Delete was
        // A.
        QCOMPARE(m_world->manager->configurations().size(), 1);

        // The guarded pointer turns null once the old submenu is destroyed. That may happen after
        // buildWindowMenu() has returned, so the check below keeps the event loop running until it
        // does. Without it, old submenus could pile up with each rebuild.
        QPointer<QMenu> oldSaved = saved;
        m_world->manager->buildWindowMenu(&menu);
        QTRY_VERIFY_WITH_TIMEOUT(oldSaved.isNull(), 5000);
        QCOMPARE(menuTexts(menu.actions().at(0)->menu()), (QStringList{"B"}));
    }

    // "New window": Ok with a name adds that layout; Cancel adds nothing; a
    // name the keys cannot hold is refused with a message.
    void newWindowNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("added");
        QTest::addColumn<bool>("refused");
        QTest::newRow("named") << "Rehearsal" << true << true << false;
        QTest::newRow("cancelled with text") << "Rehearsal" << false << false << false;
        QTest::newRow("cancelled empty") << "" << false << false << false;
        QTest::newRow("empty") << "" << true << false << true;
        // The slash would split the name into two key segments: window_manager/Act
        // 1/2/WidgetAbout/x has five, not four, and would not be read back as a layout.
        QTest::newRow("slash") << "Act 1/2" << true << false << true;
    }
    void newWindowNames()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(bool, added);
        QFETCH(bool, refused);
        m_world->init();
        // The answer has to be queued before newWindow(), which asks for it during the call.
        m_prompt->textAnswers.enqueue({text, accepted});
        m_world->manager->newWindow();
        QVERIFY(m_prompt->allAnswered());
        // value(0) yields a default call if nothing was asked, so the comparisons below fail in
        // the normal way where at(0) would stop the run. The reference keeps the returned copy
        // alive.
        const ScriptedPrompt::Call &ask = m_prompt->calls.value(0);
        QCOMPARE(ask.kind, ScriptedPrompt::Kind::Text);
        QCOMPARE(ask.title, QStringLiteral("New window"));
        QCOMPARE(ask.text, QStringLiteral("Insert new window Name:"));
        QCOMPARE(ask.echo, Prompt::Echo::Normal);
        QVERIFY(ask.startPath.isEmpty());
        QCOMPARE(m_world->manager->configurations().size(), added ? 1 : 0);
        if (added)
            QCOMPARE(m_world->manager->configurations().first()->name, text);
        // A refusal adds one more call, the warning, after the question for the name.
        QCOMPARE(m_prompt->calls.size(), refused ? 2 : 1);
        if (refused) {
            QCOMPARE(m_prompt->calls.at(1).kind, ScriptedPrompt::Kind::Message);
            QCOMPARE(m_prompt->calls.at(1).icon, Prompt::Icon::Warning);
        }
        const QSettings settings = AppProperties::appSettings();
        // The group appears in the settings only when a layout was added, so neither a cancelled
        // nor a refused name leaves keys behind.
        QCOMPARE(settings.childGroups().contains(kGroup), added);
    }

    // The default background covers the area; a grab with three
    // sub-windows is kept as a screenshot.
    // The five file slots are the show-file commands: each asks through the
    // prompt with its own caption (cancelled here), New goes to the server.
    void fileSlotsReachTheShowFiles()
    {
        m_world->init();
        WindowManager *manager = m_world->manager;
        manager->openFile();
        manager->saveFileAs();
        manager->saveFile(); // never saved: asks as Save As does
        manager->packAndGo();
        // Four calls in the order made; "Save Show" appears twice, for Save As and for the plain
        // save.
        QCOMPARE(m_prompt->titles(), QStringList({QStringLiteral("Open Show"), QStringLiteral("Save Show"),
                                                  QStringLiteral("Save Show"), QStringLiteral("Pack&Go")}));
        // Each question names the manager as its parent. qAsConst keeps the loop from detaching a
        // copy of the list.
        for (const ScriptedPrompt::Call &call : qAsConst(m_prompt->calls))
            QCOMPARE(call.parent, manager);
    }

    void wallpaperCoversTheArea()
    {
        m_world->init();
        m_world->skin->show();
        // The grabs below need a laid-out window, so the test waits until the skin is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_world->skin.data()));
        const QImage expected(QStringLiteral(":/images/default-background.png"));
        // wallpaper() returns the picture in its own size; fitting it to the area happens when it
        // is drawn.
        QCOMPARE(m_world->manager->wallpaper().size(), expected.size());
        m_world->manager->openTimerView();
        m_world->manager->openCalculator();
        m_world->manager->openAbout();
        // Two windows are placed by hand so the grab shows them spread out, while the corner
        // pixels checked below must stay uncovered.
        m_world->first(FloatingWindow::WidgetTimerView)->move(20, 20);
        m_world->first(FloatingWindow::WidgetAbout)->move(600, 300);
        const QImage grab = m_world->manager->grab().toImage();
        // Corners show the wallpaper, not the transparent background.
        for (const QPoint &corner : {QPoint(2, 2), QPoint(grab.width() - 3, grab.height() - 3)})
            QVERIFY2(qAlpha(grab.pixel(corner)) == 255 && grab.pixel(corner) != qRgb(0, 0, 0),
                     qPrintable(QString::number(grab.pixel(corner), 16)));
        QVERIFY(saveScreenshot(m_world->manager, QStringLiteral("window_manager")));
    }

    // The show's own wallpaper replaces the default one when the show
    // settings change, scaled to cover the area; removing it brings the
    // default back.
    void showWallpaper()
    {
        m_world->init();
        m_world->skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_world->skin.data()));
        QTemporaryDir folder;
        QImage red(40, 20, QImage::Format_RGB32);
        // One plain colour, so scaling cannot change the value of the pixel compared below.
        red.fill(Qt::red);
        const QString path = folder.filePath(QStringLiteral("wall.png"));
        QVERIFY(red.save(path));
        ShowSettings *settings = m_world->manager->showSettings();
        QVERIFY(settings);
        settings->loadWallpaper(path, false);
        // The picture keeps its own 40 by 20 pixels here, as the default one does.
        QCOMPARE(m_world->manager->wallpaper().size(), QSize(40, 20));
        const QImage grab = m_world->manager->grab().toImage();
        // This pixel lies far outside 40 by 20, so a picture drawn unscaled in the top left corner
        // would not reach it.
        QCOMPARE(grab.pixel(grab.width() - 2, grab.height() - 2), qRgb(255, 0, 0));
        // An empty path removes the show's wallpaper.
        settings->loadWallpaper(QString(), false);
        QCOMPARE(m_world->manager->wallpaper().size(), QImage(":/images/default-background.png").size());
    }

private:
    // Declared before the world, so even without cleanup() the world would be destroyed first.
    QScopedPointer<ScriptedPrompt> m_prompt;
    QScopedPointer<DesktopWorld> m_world;
};

// Creates the application object that the windows and menus need, unlike the window kinds test,
// which runs without one.
QTEST_MAIN(WindowManagerTest)
#include "tst_windowmanager.moc"
