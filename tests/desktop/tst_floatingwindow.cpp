// test-display: xvfb
// test-labels: gui
#include <QtTest>

#include "comms/clientbrx.h"
#include "desktop/floatingapp.h"
#include "desktopworld.h"
#include "framework/testenv.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

namespace {
const QSize kWindow(318, 218);

// Asked for at each call because primaryScreen() needs a running QGuiApplication; a constant at
// namespace level would be initialised before QTEST_MAIN creates one.
QSize screenSize()
{
    return QGuiApplication::primaryScreen()->size();
}
} // namespace

// Floating windows over stand-in contents: placement in the three window
// modes, reopening and rebinding, per-object windows (device editor 65 and
// the twenty time-cue builders 14), requests from the content, closing, and
// the rows of the contents that exist today.
class FloatingWindowTest : public QObject
{
    Q_OBJECT
private slots:
    // On the registered display the floating placement is checked against
    // its literal position too.
    void initTestCase()
    {
        // Logged before the checks, so that a failed position comparison can be read against the
        // platform and screen in use.
        qInfo("platform %s, primary screen %dx%d", qPrintable(QGuiApplication::platformName()),
              screenSize().width(), screenSize().height());
        // The platform and the screen size are pinned only when the environment names this
        // display. On other displays the expected positions are worked out from the current
        // screen. A failure here keeps Qt Test from running the test functions at all.
        if (qEnvironmentVariable("TARVEL_TEST_DISPLAY") == QLatin1String("xvfb")) {
            QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
            QCOMPARE(screenSize(), QSize(1920, 1080));
        }
    }

    // Qt Test calls this before each test function and each data row, so windows, bindings and
    // titles never carry over from one to the next.
    void init()
    {
        m_world.reset(new DesktopWorld(AppProperties::Desktop));
        m_world->registerStandIns({0, 5, 15, 18, 26, 47, 56, 64});
        // The skin gets its size and is exposed before the world's init() runs. show() alone only
        // asks for the window, hence the wait.
        m_world->skin->resize(1200, 900);
        m_world->skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_world->skin.data()));
        m_world->init();
    }
    void cleanup() { m_world.reset(); }

    void desktopPlacementCentresInTheArea()
    {
        // The window object exists before it is opened, which is why it can be fetched here;
        // opening fills it with content.
        FloatingWindow *window = m_world->first(FloatingWindow::WidgetTimerView);
        QVERIFY(
            !FloatingWindow::openWindow(FloatingWindow::WidgetTimerView, m_world->manager->windows(), {}));
        QVERIFY(window->isVisible());
        QCOMPARE(window->size(), kWindow);
        // Centring is relative to the window manager's area, not to the 1200 x 900 skin around it.
        // The expected value uses the same integer division as the placement, so an odd remainder
        // is dropped: a width of 1201 would give 883 / 2 = 441.
        const QSize area = m_world->manager->size();
        QCOMPARE(window->pos(), QPoint((area.width() - 318) / 2, (area.height() - 218) / 2));
        // On the desktop the content is the sub-window's own widget; in floating mode it becomes
        // the central widget of a separate window instead.
        QCOMPARE(window->widget(), window->content());
        QCOMPARE(window->content()->layout()->contentsMargins(), QMargins(9, 9, 9, 9));
        // A second open reports the content it already had.
        QVERIFY(FloatingWindow::openWindow(FloatingWindow::WidgetTimerView, m_world->manager->windows(), {}));
    }

    void windowLargerThanTheAreaStartsAtItsEdge()
    {
        m_world->skin->resize(200, 150);
        // The new size reaches the manager through the event loop. Opening earlier would centre
        // the window in the old, larger area and miss the case under test.
        QTRY_VERIFY_WITH_TIMEOUT(m_world->manager->width() < 318, 5000);
        m_world->manager->openTimerView();
        FloatingWindow *window = m_world->first(FloatingWindow::WidgetTimerView);
        const QSize area = m_world->manager->size();
        // Plain centring would give a negative position: for a width of 200, (200 - 318) / 2 =
        // -59. It is held at 0, so the left edge of the window stays reachable.
        QCOMPARE(window->pos().x(), 0);
        // The wait above settles only the width, so both outcomes are allowed for the height: 150
        // gives 0, while 300 would give (300 - 218) / 2 = 41.
        QCOMPARE(window->pos().y(), area.height() < 218 ? 0 : (area.height() - 218) / 2);
    }

    void fullScreenCentresOnTheScreen()
    {
        // Full screen is set as the application mode, whereas floating and single are window modes
        // set through setWindowMode(). Either has to be set before the open, because placement
        // happens during it.
        m_world->properties->setAppMode(AppProperties::FullScreen);
        m_world->manager->openTimerView();
        FloatingWindow *window = m_world->first(FloatingWindow::WidgetTimerView);
        const QSize screen = screenSize();
        QCOMPARE(window->size(), kWindow);
        // The reference is the whole screen here, not the manager's area. On 1920 x 1080 this
        // gives (801, 431).
        QCOMPARE(window->pos(), QPoint((screen.width() - 318) / 2, (screen.height() - 218) / 2));
    }

    void floatingPlacementOnTheScreen()
    {
        m_world->properties->setWindowMode(AppProperties::Floating);
        m_world->manager->openTimerView();
        FloatingWindow *window = m_world->first(FloatingWindow::WidgetTimerView);
        // In this mode the content lives in a top-level window of its own and the sub-window stays
        // hidden, so visibility, size and position have to be read from the FloatingApp.
        FloatingApp *app = window->floatingApp();
        QVERIFY(app);
        QVERIFY(app->isVisible());
        QVERIFY(!window->isVisible());
        QCOMPARE(app->centralWidget(), window->content());
        QCOMPARE(app->windowTitle(), QStringLiteral("Stand-in 18"));
        QVERIFY(!app->statusBar()->isVisible());
        QCOMPARE(app->size(), kWindow);
        const QSize screen = screenSize();
        // The extra 20 puts the window ten pixels below the true centre: on a height of 1080,
        // (1080 - 218 + 20) / 2 = 441, where full screen gives 431.
        const QPoint expected((screen.width() - 318) / 2, (screen.height() - 218 + 20) / 2);
        // The windowing system may apply the move of a top-level window after the open has
        // returned, so the position is polled rather than compared once.
        QTRY_COMPARE_WITH_TIMEOUT(app->pos(), expected, 5000);
        if (screen == QSize(1920, 1080))
            QCOMPARE(app->pos(), QPoint(801, 441));
        // The window follows the content's title.
        window->content()->setWindowTitle(QStringLiteral("Timer"));
        // Compared without waiting, so the title has to be passed on within the setWindowTitle()
        // call itself.
        QCOMPARE(app->windowTitle(), QStringLiteral("Timer"));
        // Closing the sub-window closes its top-level window; the next open
        // reuses it.
        window->close();
        // The sub-window was already hidden when it was closed, so its close handling has to act
        // on the top-level window regardless of its own visibility.
        QVERIFY(!app->isVisible());
        m_world->manager->openTimerView();
        QCOMPARE(window->floatingApp(), app);
        QVERIFY(app->isVisible());
    }

    void singleWindowTitlesNeverGrow()
    {
        m_world->properties->setWindowMode(AppProperties::Single);
        m_world->manager->openTimerView();
        FloatingWindow *timer = m_world->first(FloatingWindow::WidgetTimerView);
        // The skin's title is its first part, then " | ", then the title of the content shown. The
        // later opens replace the second part; appending instead would make the title longer with
        // each change of view.
        QCOMPARE(m_world->skin->windowTitle(), QStringLiteral("TARVEL | Stand-in 18"));
        // In single mode the contents are pages of the placeholder, added on their first open, so
        // the timer view takes index 0.
        QCOMPARE(m_world->placeholder->indexOf(timer->content()), 0);
        m_world->manager->openAbout();
        FloatingWindow *about = m_world->first(FloatingWindow::WidgetAbout);
        QCOMPARE(m_world->skin->windowTitle(), QStringLiteral("TARVEL | Stand-in 26"));
        QVERIFY(about->content()->isVisible());
        QVERIFY(!timer->content()->isVisible());
        // Going back to the timer view brings its existing page forward. The count of 2 further
        // down shows that no second page was added for it.
        m_world->manager->openTimerView();
        QCOMPARE(m_world->skin->windowTitle(), QStringLiteral("TARVEL | Stand-in 18"));
        QVERIFY(timer->content()->isVisible());
        QVERIFY(!about->content()->isVisible());
        QCOMPARE(m_world->placeholder->count(), 2);
        QVERIFY(!timer->isVisible());
        // A title without " | " keeps its whole text as the first part.
        m_world->skin->setWindowTitle(QStringLiteral("Plain"));
        m_world->manager->openAbout();
        QCOMPARE(m_world->skin->windowTitle(), QStringLiteral("Plain | Stand-in 26"));
        // Empty parts are kept: an empty first part stays empty.
        m_world->skin->setWindowTitle(QStringLiteral(" | a | b"));
        m_world->manager->openTimerView();
        QCOMPARE(m_world->skin->windowTitle(), QStringLiteral(" | Stand-in 18"));
    }

    void reopeningRecentresTheSameContent()
    {
        m_world->manager->openTimerView();
        FloatingWindow *window = m_world->first(FloatingWindow::WidgetTimerView);
        QWidget *content = window->content();
        // Remembered to show at the end that the centre is computed anew on each open and not
        // restored.
        const QPoint centre = window->pos();
        window->move(5, 7);
        window->resize(400, 300);
        window->close();
        // Closing only hides the window; the content stays alive and is shown again by the next
        // open.
        QVERIFY(!window->isVisible());
        QCOMPARE(window->content(), content);
        m_world->manager->openTimerView();
        QCOMPARE(window->content(), content);
        QVERIFY(window->isVisible());
        // Its own size now, centred again.
        QCOMPARE(window->size(), QSize(400, 300));
        const QSize area = m_world->manager->size();
        // The size set by hand survives the close but the position does not. In an unchanged area
        // the larger window sits 41 pixels further left and up, as (400 - 318) / 2 and (300 - 218)
        // / 2 are both 41, so it cannot match the first centre.
        QCOMPARE(window->pos(), QPoint((area.width() - 400) / 2, (area.height() - 300) / 2));
        QVERIFY(window->pos() != centre);
    }

    // Another device rebinds the one editor window without moving or
    // resizing it; an unknown uuid leaves the window as it was and its uuid
    // null; siblings wrap both ways.
    void deviceEditorRebinds()
    {
        const QList<QUuid> &devices = m_world->devices;
        FloatingWindow *editor = m_world->first(FloatingWindow::WidgetDeviceSettings);
        m_world->manager->openUuid(FloatingWindow::WidgetDeviceSettings, devices[0]);
        StandInContent *content = m_world->standIn(editor);
        QVERIFY(content);
        QCOMPARE(content->object, devices[0]);
        QCOMPARE(editor->uuid(), devices[0]);
        // An off-centre place and a size unlike the default, so that any centring or resizing
        // during a rebind would show.
        editor->move(11, 13);
        editor->resize(350, 260);

        m_world->manager->openUuid(FloatingWindow::WidgetDeviceSettings, devices[1]);
        QCOMPARE(m_world->standIn(editor), content);
        QCOMPARE(content->object, devices[1]);
        // Two devices have been opened but binds is 1: the first one came with the new content,
        // and only the second was bound to content that already existed.
        QCOMPARE(content->binds, 1);
        QCOMPARE(editor->uuid(), devices[1]);
        QCOMPARE(editor->pos(), QPoint(11, 13));
        QCOMPARE(editor->size(), QSize(350, 260));

        m_world->manager->openUuid(FloatingWindow::WidgetDeviceSettings, QUuid::createUuid());
        QVERIFY(editor->uuid().isNull());
        QVERIFY(editor->isVisible());
        // After an unknown uuid the window and its content disagree on purpose: the window's uuid
        // is null while the content still shows devices[1].
        QCOMPARE(content->object, devices[1]);
        QCOMPARE(editor->pos(), QPoint(11, 13));

        // Binds the editor to a known device again, as the sibling steps below start from the
        // first one.
        m_world->manager->openUuid(FloatingWindow::WidgetDeviceSettings, devices[0]);
        // The neighbour is counted from the uuid passed in, in the order of the device list. With
        // three devices, one step back from index 0 wraps to 2, and one step on from index 2 wraps
        // to 0.
        editor->openSiblingUuidFromWidget(devices[0], -1);
        QCOMPARE(editor->uuid(), devices[2]);
        QCOMPARE(content->object, devices[2]);
        editor->openSiblingUuidFromWidget(devices[2], 1);
        QCOMPARE(editor->uuid(), devices[0]);
        editor->openSiblingUuidFromWidget(devices[0], 1);
        QCOMPARE(editor->uuid(), devices[1]);
        // An object that is not found does nothing.
        editor->openSiblingUuidFromWidget(QUuid::createUuid(), 1);
        QCOMPARE(editor->uuid(), devices[1]);
        QCOMPARE(m_world->standIn(editor), content);
    }

    void unknownDeviceOnAClosedEditorShowsNothing()
    {
        FloatingWindow *editor = m_world->first(FloatingWindow::WidgetDeviceSettings);
        m_world->manager->openUuid(FloatingWindow::WidgetDeviceSettings, QUuid::createUuid());
        // Unlike the editor that was already open in the test above, a closed one has nothing to
        // keep: no content is built and no empty window appears.
        QVERIFY(!editor->content());
        QVERIFY(editor->uuid().isNull());
        QVERIFY(!editor->isVisible());
    }

    // One store twice gives the same window; a new store the first unbound
    // one; a 21st store nothing. A rebound builder is replaced.
    void timeCueBuilders()
    {
        const QList<FloatingWindow *> &windows = m_world->manager->windows();
        const QList<QUuid> &stores = m_world->stores;
        m_world->manager->openTimeCueBuilder(stores[0]);
        // Given a uuid, findWindow() looks for the builder bound to that store. If there is none
        // it hands out the first unbound builder, or null when all of them are taken.
        FloatingWindow *firstBuilder =
            FloatingWindow::findWindow(FloatingWindow::WidgetTimeCueBuilder, windows, stores[0]);
        QCOMPARE(firstBuilder, m_world->first(FloatingWindow::WidgetTimeCueBuilder));
        m_world->manager->openTimeCueBuilder(stores[0]);
        QCOMPARE(FloatingWindow::findWindow(FloatingWindow::WidgetTimeCueBuilder, windows, stores[0]),
                 firstBuilder);
        // Starts at 1 because stores[0] already has its builder; together they take up all twenty.
        for (int i = 1; i < 20; ++i)
            m_world->manager->openTimeCueBuilder(stores[i]);
        QSet<FloatingWindow *> used;
        for (int i = 0; i < 20; ++i) {
            FloatingWindow *window =
                FloatingWindow::findWindow(FloatingWindow::WidgetTimeCueBuilder, windows, stores[i]);
            QVERIFY(window);
            // findWindow() may also return an unbound builder, so the object held by the content
            // is what proves the binding.
            QCOMPARE(m_world->standIn(window)->object, stores[i]);
            QVERIFY(window->isVisible());
            used << window;
        }
        // The set drops duplicates, so twenty entries mean that no two stores share a window.
        QCOMPARE(used.size(), 20);
        // The result is true although no window takes the store, so it does not tell whether
        // something was opened. The findWindow() call after it does.
        QVERIFY(FloatingWindow::openWindow(FloatingWindow::WidgetTimeCueBuilder, windows, stores[20]));
        QVERIFY(!FloatingWindow::findWindow(FloatingWindow::WidgetTimeCueBuilder, windows, stores[20]));

        // Rebinding a builder builds a new content; the old one goes later.
        QPointer<QWidget> old = firstBuilder->content();
        firstBuilder->move(21, 23);
        // A builder swaps its content on a new store, where the device editor keeps its content
        // and binds it again. The window itself stays where it was moved.
        firstBuilder->reloadUuid(stores[20]);
        QVERIFY(firstBuilder->content() != old.data());
        QCOMPARE(m_world->standIn(firstBuilder)->object, stores[20]);
        QCOMPARE(firstBuilder->pos(), QPoint(21, 23));
        // The old content outlives the call and is destroyed from the event loop, which this wait
        // keeps running. The QPointer turns null by itself at that moment.
        QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), 5000);
    }

    // A store that is gone frees its builder window at the next open.
    void goneStoreFreesItsBuilder()
    {
        const QList<FloatingWindow *> &windows = m_world->manager->windows();
        m_world->manager->openTimeCueBuilder(m_world->stores[0]);
        FloatingWindow *builder = m_world->first(FloatingWindow::WidgetTimeCueBuilder);
        // takeFirst() shifts the list, so stores[0] below is the store that used to be second, and
        // it has no builder yet.
        const QUuid gone = m_world->stores.takeFirst();
        // Reloading with a uuid that no longer resolves clears the window's uuid, which makes it
        // the first unbound builder again.
        builder->reloadUuid(gone);
        QVERIFY(builder->uuid().isNull());
        QCOMPARE(
            FloatingWindow::findWindow(FloatingWindow::WidgetTimeCueBuilder, windows, m_world->stores[0]),
            builder);
    }

    void requests_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QVector<int>>("opened");
        // The expected kinds are in the order of the signals, so the same requests in another
        // order fail as well.
        QTest::newRow("link manual control asks 65 then 66") << 4 << QVector<int>{65, 66};
        QTest::newRow("library asks its seven editors") << 47 << QVector<int>{48, 49, 50, 51, 52, 53, 54};
        // An empty list is a real expectation: the request has to pass without a single signal.
        QTest::newRow("device viewer asks nothing") << 5 << QVector<int>{};
    }
    void requests()
    {
        QFETCH(int, source);
        QFETCH(QVector<int>, opened);
        // The window is built on its own and never opened, so the requests depend on its type
        // alone and not on any content.
        auto *window = new FloatingWindow(nullptr, nullptr, nullptr, nullptr,
                                          static_cast<FloatingWindow::WidgetType>(source), m_world->manager);
        QSignalSpy spy(window, &FloatingWindow::openUuid);
        // The uuid belongs to no object. It has to be passed on as it is, without being looked up
        // first.
        const QUuid uuid = QUuid::createUuid();
        window->openUuidFromWidget(uuid);
        QVector<int> kinds;
        // qAsConst keeps the loop from detaching the spy's list. Each entry holds the arguments of
        // one signal: the kind, then the uuid.
        for (const QList<QVariant> &call : qAsConst(spy)) {
            kinds << call.at(0).value<FloatingWindow::WidgetType>();
            QCOMPARE(call.at(1).toUuid(), uuid);
        }
        QCOMPARE(kinds, opened);
        delete window;
    }

    // Through the window manager: a device manual control's pick opens the
    // device editor; the store list's close request leaves its builder open.
    void requestsReachTheEditors()
    {
        m_world->manager->openDeviceManualControl();
        m_world->first(FloatingWindow::WidgetDeviceManualControl)->openUuidFromWidget(m_world->devices[2]);
        FloatingWindow *editor = m_world->first(FloatingWindow::WidgetDeviceSettings);
        QCOMPARE(editor->uuid(), m_world->devices[2]);
        QVERIFY(editor->isVisible());

        m_world->manager->openTimeCueStore();
        FloatingWindow *stores = m_world->first(FloatingWindow::WidgetTimeCueStore);
        // A spy records only signals sent after its creation, so it has to exist before the close
        // request.
        QSignalSpy closeSpy(stores, &FloatingWindow::closeUuid);
        stores->openUuidFromWidget(m_world->stores[3]);
        FloatingWindow *builder = m_world->first(FloatingWindow::WidgetTimeCueBuilder);
        QCOMPARE(builder->uuid(), m_world->stores[3]);
        stores->closeUuidFromWidget(m_world->stores[3]);
        QCOMPARE(closeSpy.count(), 1);
        // The request names the kind of window to close, the builder, not the store list that
        // sends it.
        QCOMPARE(closeSpy.at(0).at(0).value<FloatingWindow::WidgetType>(),
                 FloatingWindow::WidgetTimeCueBuilder);
        // The signal was sent but the window manager does not act on it: the builder stays visible
        // and also keeps its store.
        QVERIFY(builder->isVisible());
        QCOMPARE(builder->uuid(), m_world->stores[3]);
    }

    // Kinds without content or without a row open nothing.
    void kindsWithoutContent_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("no content") << 24;
        QTest::newRow("no content, per object") << 66;
        QTest::newRow("no row yet") << 55;
        QTest::newRow("no window") << 28;
    }
    void kindsWithoutContent()
    {
        QFETCH(int, kind);
        const auto type = static_cast<FloatingWindow::WidgetType>(kind);
        // Nothing may reach the history either, so the spy has to be in place before the open.
        QSignalSpy spy(m_world->manager, &WindowManager::historyUpdate);
        FloatingWindow::openWindow(type, m_world->manager->windows(), QUuid::createUuid());
        // first() returns null for a kind that has no window at all. For that row only the history
        // check below applies.
        if (FloatingWindow *window = m_world->first(type)) {
            QVERIFY(!window->content());
            QVERIFY(!window->isVisible());
        }
        QCOMPARE(spy.count(), 0);
    }

    void keyboardStaysOnTop()
    {
        m_world->manager->openKeyboard();
        FloatingWindow *keyboard = m_world->first(FloatingWindow::WidgetKeyboard);
        QVERIFY(keyboard->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(keyboard->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        m_world->manager->openTimerView();
        // The counter-check: the hint belongs to the keyboard and is not given to every window.
        QVERIFY(!(m_world->first(FloatingWindow::WidgetTimerView)->windowFlags() & Qt::WindowStaysOnTopHint));

        // Floating: a top-level window that takes no focus.
        m_world->properties->setWindowMode(AppProperties::Floating);
        // The keyboard is still open as a sub-window from before the mode change. It is closed so
        // that the next open places it by the new mode.
        keyboard->close();
        m_world->manager->openKeyboard();
        FloatingApp *app = keyboard->floatingApp();
        QVERIFY(app);
        // Tells a real top-level window from a child inside the manager's area.
        QVERIFY(app->isWindow());
        QVERIFY(app->isVisible());
        QVERIFY(app->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    }

    // The rows of the contents that exist: connection window, log-in form,
    // settings window.
    void standardContents()
    {
        ClientBRX::Options options;
        // A free port and a retry time of a minute keep the client from finding a server or trying
        // again while the test runs.
        options.port = TestEnv::freeTcpPort();
        options.retryMs = 60000;
        ClientBRX client(m_world->show.data(), m_world->properties.data(), m_world->appData.data(), nullptr,
                         options);
        DesktopWorld world;
        world.manager->init(&client, world.show.data(), world.properties.data(), world.appData.data());
        const QList<QPair<FloatingWindow::WidgetType, const char *>> rows{
            {FloatingWindow::WidgetConnectionWindow, "ConnectionWindow"},
            {FloatingWindow::WidgetLogIn, "LoginWidget"},
            {FloatingWindow::WidgetAppProperties, "BRXSettings"}};
        for (const auto &row : rows) {
            FloatingWindow::openWindow(row.first, world.manager->windows(), {});
            FloatingWindow *window = world.first(row.first);
            QVERIFY(window->content());
            // QCOMPARE compares C strings by their text, not by address. The meta object names the
            // actual class, so a derived class with its own Q_OBJECT would not pass for its base.
            QCOMPARE(window->content()->metaObject()->className(), row.second);
        }
    }

private:
    QScopedPointer<DesktopWorld> m_world;
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(FloatingWindowTest)
#include "tst_floatingwindow.moc"
