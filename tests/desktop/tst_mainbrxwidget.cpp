// test-labels: gui
#include <QtTest>

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "comms/radioclient.h"
#include "core/appproperties.h"
#include "core/labjack.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/timecodes.h"
#include "cues/timerengine.h"
#include "desktop/brxskin.h"
#include "desktop/floatingwindow.h"
#include "desktop/mainbrxwidget.h"
#include "desktop/menubar.h"
#include "desktop/menuwidget.h"
#include "desktop/progresscircle.h"
#include "desktop/quickbuttonbar.h"
#include "desktop/windowmanager.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <memory>

// Builds a real skin on top of in-process application objects for each test, changes the models
// behind it and compares what the main widget then shows. A test constructs a Front, which owns
// the properties, access, application data and show, asks it for a main widget, and then sets
// values, emits signals or clicks buttons. Table-driven tests take their rows from the slot with
// the same name and the suffix _data. The metatype declaration lets a ProgramVariant travel
// through those tables, which store their cells as QVariant.
Q_DECLARE_METATYPE(ProgramVariant)

// A skin's main widget: the status items and what changes them, the
// painted engine ring, the add/remove and history buttons per mode, the
// menu tree with its visibility rule, the quick buttons and the Menu window.
class MainBRXWidgetTest : public QObject
{
    Q_OBJECT

    struct Front
    {
        // Builds the objects in dependency order: the access takes the properties, the application
        // data takes the access, and the show takes its id from the properties. The modes and the
        // console flag are set first, so whatever is handed the properties later finds them
        // settled.
        Front(AppProperties::AppMode appMode, AppProperties::WindowMode windowMode, bool console = false,
              ProgramVariant variant = ProgramVariant::AllInOne)
        {
            properties.reset(new AppProperties);
            properties->setAppMode(appMode);
            properties->setWindowMode(windowMode);
            properties->setConsoleActive(console);
            access.reset(new Access(properties.get(), true));
            appData.reset(new AppData(access.get()));
            appData->setProgramVariant(variant);
            show.reset(new ShowData(ShowData::FrontEnd, properties->appId()));
        }
        // The skins were given raw pointers to the other members, so they are destroyed while
        // those still exist. Declaring the list last has the same effect; the explicit clear keeps
        // it true if a field is moved.
        ~Front() { skins.clear(); }
        // Each call builds another skin, without a client, and keeps it in the list. The returned
        // widget comes from that skin, so it must not be used after the list is cleared.
        MainBRXWidget *main(unsigned index = 0)
        {
            skins.emplace_back(new BRXSkin(nullptr, properties.get(), appData.get(), show.get(), index));
            return skins.back()->mainWidget();
        }
        // Gives the skin built last. It calls back() on the list, so main() must have run or a
        // skin must have been added by hand.
        BRXSkin *skin() const { return skins.back().get(); }
        // Declared in the order of construction, since members are destroyed in reverse: the
        // objects that were handed a pointer go before the one it points to.
        std::unique_ptr<AppProperties> properties;
        std::unique_ptr<Access> access;
        std::unique_ptr<AppData> appData;
        std::unique_ptr<ShowData> show;
        std::vector<std::unique_ptr<BRXSkin>> skins;
    };

    // The shown texts of a menu's visible entries, without separators.
    static QStringList visibleEntries(const QMenu *menu)
    {
        QStringList texts;
        for (const QAction *entry : menu->actions()) {
            // iconText() drops the mnemonic ampersand and trailing dots when no separate icon text
            // is set, so "&Open..." reads "Open". The action's own visible flag is asked, so the
            // menu need not be open.
            if (!entry->isSeparator() && entry->isVisible())
                texts << entry->iconText();
        }
        return texts;
    }
    // Finds a menu by its exact title, skipping entries without a submenu, and gives nullptr if
    // there is none. visibleEntries() dereferences its argument, so tests that chain the two need
    // the title to exist.
    static QMenu *topMenu(const MenuBar *bar, const QString &title)
    {
        for (QAction *entry : bar->actions()) {
            if (entry->menu() && entry->text() == title)
                return entry->menu();
        }
        return nullptr;
    }
    // No visibility filter here: a menu that was built but hidden would still be listed. A title
    // absent from the result was therefore not put on the bar at all.
    static QStringList topMenus(const MenuBar *bar)
    {
        QStringList titles;
        for (QAction *entry : bar->actions())
            titles << entry->text();
        return titles;
    }
    static QStringList visibleButtons(const QuickButtonBar *bar)
    {
        QStringList texts;
        for (int i = 0; i < bar->buttonLayout()->count(); ++i) {
            // A layout item such as a spacer has no widget; the cast then yields null and the item
            // is skipped.
            auto *button = qobject_cast<QPushButton *>(bar->buttonLayout()->itemAt(i)->widget());
            // isHidden() is asked rather than isVisible(), because a child of a window that was
            // never shown is not visible even when nothing hid it. menuEntries() compares buttons
            // without showing the skin.
            if (button && !button->isHidden())
                texts << button->text();
        }
        return texts;
    }

private slots:
    // Qt Test calls init and cleanup around each data row, not just each test function, so queued
    // answers and recorded calls do not leak from one row into the next.
    void init() { m_prompt.reset(new ScriptedPrompt); }
    void cleanup() { m_prompt.reset(); }

    // The visibility rule follows the show settings after the build; what
    // the index and the console decide is fixed at the build.
    void menuEntries_data()
    {
        // The first four columns are input, the last three the expected texts in display order.
        // Show type 0 is what the row names call direct, 1 is object.
        QTest::addColumn<int>("showType");
        QTest::addColumn<bool>("modules");
        QTest::addColumn<unsigned>("index");
        QTest::addColumn<bool>("console");
        QTest::addColumn<QStringList>("view");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("quick");
        const QStringList setupAlways{"Collision Detector", "Zone Setup", "Tree Cue Creator"};
        QTest::newRow("direct, modules off")
            << 0 << false << 0u << false << QStringList{"Devices", "Groups", "Playbacks", "Chat"}
            << QStringList{"Device Setup", "Group Setup",      "Collision Detector",
                           "Zone Setup",   "Tree Cue Creator", "Show Setup",
                           "Settings"}
            << QStringList{"Playbacks", "Tree Cues", "Device Setup", "Group Setup"};
        QTest::newRow("object, modules off")
            << 1 << false << 1u << false
            << QStringList{"Devices", "Objects", "Links", "Playbacks", "Visualizer", "Chat"}
            << QStringList{"Device Setup",     "Object Setup",       "Link Setup",
                           "Scene Setup",      "Collision Detector", "Zone Setup",
                           "Tree Cue Creator", "Show Setup",         "Settings"}
            << QStringList{"Visualizer",   "Playbacks",  "Tree Cues",
                           "Device Setup", "Link Setup", "Object Setup"};
        // Differs from the row above only in the index, 2 instead of 1, and Visualizer disappears
        // from both the View menu and the quick buttons.
        QTest::newRow("object, third skin")
            << 1 << false << 2u << false << QStringList{"Devices", "Objects", "Links", "Playbacks", "Chat"}
            << QStringList{"Device Setup",     "Object Setup",       "Link Setup",
                           "Scene Setup",      "Collision Detector", "Zone Setup",
                           "Tree Cue Creator", "Show Setup",         "Settings"}
            << QStringList{"Playbacks", "Tree Cues", "Device Setup", "Link Setup", "Object Setup"};
        // Modules, console and index all change against the first row, so this pins the
        // combination rather than the cause of each entry. View grows from 4 to 9 entries, Setup
        // from 7 to 12 and the quick buttons from 4 to 7.
        QTest::newRow("direct, modules on, console")
            << 0 << true << 4u << true
            << QStringList{"Devices",   "Groups",     "Playbacks", "Timer", "Joystick Motion Control",
                           "Dashboard", "Indicators", "Buttons",   "Chat"}
            << QStringList{"Device Setup",     "Group Setup",      "Collision Detector", "Zone Setup",
                           "Tree Cue Creator", "Time Cue Creator", "IO Setup",           "Action Setup",
                           "Indicators Setup", "Buttons Setup",    "Show Setup",         "Settings"}
            << QStringList{"Playbacks",    "Timer",       "Tree Cues", "Timer Cues",
                           "Device Setup", "Group Setup", "JMC"};
    }
    void menuEntries()
    {
        QFETCH(int, showType);
        QFETCH(bool, modules);
        QFETCH(unsigned, index);
        QFETCH(bool, console);
        QFETCH(QStringList, view);
        QFETCH(QStringList, setup);
        QFETCH(QStringList, quick);
        Front front(AppProperties::MultiApp, AppProperties::Desktop, console);
        MainBRXWidget *main = front.main(index);
        ShowSettings *settings = front.show->showSettings();
        // The widget already exists at this point, so the comparisons below hold only if menus and
        // buttons react to the settings. One flag switches both modules, so no row separates the
        // entries of one from those of the other.
        settings->setShowType(showType, false);
        settings->setTimeModule(modules, false);
        settings->setLogicModule(modules, false);
        QCOMPARE(visibleEntries(topMenu(main->menuBar(), "View")), view);
        QCOMPARE(visibleEntries(topMenu(main->menuBar(), "Setup")), setup);
        QCOMPARE(visibleButtons(main->quickButtonBar()), quick);
        // The File entries are the same in each row: they depend on neither show type, modules,
        // index nor console.
        QCOMPARE(visibleEntries(topMenu(main->menuBar(), "File")),
                 (QStringList{"New", "Open", "Save", "Save as", "Pack&Go", "Library", "Minimise", "Exit"}));
        // Only the number of Tools entries is pinned: adding or hiding one changes the result,
        // renaming one does not.
        QCOMPARE(visibleEntries(topMenu(main->menuBar(), "Tools")).size(), 8);
    }

    void topMenus_data()
    {
        // The window mode travels as an int and is cast back in the test, because only
        // ProgramVariant is declared as a metatype here.
        QTest::addColumn<int>("windowMode");
        QTest::addColumn<ProgramVariant>("variant");
        QTest::addColumn<QStringList>("menus");
        QTest::addColumn<QStringList>("about");
        const QStringList withWindow{"File", "View", "Setup", "Window", "Tools", "About"};
        QTest::newRow("desktop") << int(AppProperties::Desktop) << ProgramVariant::AllInOne << withWindow
                                 << QStringList{"About TARVEL", "User Access"};
        QTest::newRow("floating") << int(AppProperties::Floating) << ProgramVariant::AllInOne << withWindow
                                  << QStringList{"About TARVEL", "User Access"};
        QTest::newRow("single") << int(AppProperties::Single) << ProgramVariant::AllInOne
                                << QStringList{"File", "View", "Setup", "Tools", "About"}
                                << QStringList{"About TARVEL", "User Access"};
        // The same window mode as the first row, so the extra About entry comes from the client
        // variant alone.
        QTest::newRow("client") << int(AppProperties::Desktop) << ProgramVariant::Client << withWindow
                                << QStringList{"Connection to Server", "About TARVEL", "User Access"};
    }
    void topMenus()
    {
        QFETCH(int, windowMode);
        QFETCH(ProgramVariant, variant);
        QFETCH(QStringList, menus);
        QFETCH(QStringList, about);
        Front front(AppProperties::SingleApp, AppProperties::WindowMode(windowMode), false, variant);
        MainBRXWidget *main = front.main();
        QCOMPARE(topMenus(main->menuBar()), menus);
        QCOMPARE(visibleEntries(topMenu(main->menuBar(), "About")), about);
        // The accessor must agree with the bar: it gives a null pointer exactly in the row whose
        // expected titles lack Window.
        QCOMPARE(main->menuBar()->windowMenu() != nullptr, menus.contains("Window"));
        if (QMenu *window = main->menuBar()->windowMenu()) {
            QVERIFY(visibleEntries(window).contains("Add New"));
            // Refilled, not appended to, when the saved layouts change.
            const int entries = window->actions().size();
            // The signal is emitted by hand and no layout has changed, so a clean rebuild ends
            // with the same number of actions, while appending would raise it. The count includes
            // separators and hidden entries.
            emit main->windowManager()->windowConfigurationChanged();
            QCOMPARE(window->actions().size(), entries);
        }
    }

    // Entries call the window manager: Exit goes through the skin's close
    // question, the Menu entry's window holds the menu built as skin 0's.
    void entriesReachTheWindowManager()
    {
        Front front(AppProperties::MultiApp, AppProperties::Desktop);
        MainBRXWidget *main = front.main(3);
        BRXSkin *skin = front.skin();
        skin->show();
        // Index 3 and the show's initial type offer no Visualizer; this is the baseline for the
        // check on the menu window further down.
        QVERIFY(!visibleEntries(topMenu(main->menuBar(), "View")).contains("Visualizer"));

        main->windowManager()->openMenuBar();
        FloatingWindow *menuWindow =
            FloatingWindow::firstWindowOfType(FloatingWindow::WidgetMenu, main->windowManager()->windows());
        QVERIFY(menuWindow);
        auto *menu = qobject_cast<MenuWidget *>(menuWindow->content());
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QString("MenuWidget"));
        QCOMPARE(menu->windowTitle(), QString("BRX Menu"));
        // In an object show, menuEntries() finds Visualizer at index 1 but not at index 2. Seeing
        // it here, although the skin has index 3, proves that the menu window was not built with
        // the skin's own index.
        front.show->showSettings()->setShowType(1, false);
        QVERIFY(visibleEntries(topMenu(menu->menuBar(), "View")).contains("Visualizer"));
        // Built directly rather than through a floating window, so the size compared is the one
        // the widget gives itself.
        MenuWidget standalone(main->windowManager());
        QCOMPARE(standalone.size(), QSize(508, 24));

        QSignalSpy closeApp(skin, &BRXSkin::closeApp);
        // The answer has to be queued before the trigger, because the question is asked while
        // trigger() runs: the recorded call is checked right afterwards without waiting for
        // events.
        m_prompt->buttonAnswers << Prompt::Cancel;
        const QList<QAction *> file = topMenu(main->menuBar(), "File")->actions();
        // Exit is taken by position, as the last action of the File menu. Cancel must leave the
        // skin on screen and send no closeApp.
        file.last()->trigger();
        QCOMPARE(m_prompt->calls.size(), 1);
        QCOMPARE(m_prompt->calls.at(0).kind, ScriptedPrompt::Kind::Question);
        QVERIFY(skin->isVisible());
        QCOMPARE(closeApp.size(), 0);

        // Counting from the end works as long as no separator stands between Minimise and Exit,
        // since separators are actions too.
        file.at(file.size() - 2)->trigger(); // Minimise
        QVERIFY(skin->windowState().testFlag(Qt::WindowMinimized));
    }

    void ring_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("disc");
        QTest::addColumn<bool>("arcClosed");
        // In these rows the percent sign and the grey disc belong to 0 alone. 1 and 100 are the
        // ends of the coloured range, and only 100 closes the arc.
        QTest::newRow("0") << 0 << "0%" << QColor("#777777") << false;
        QTest::newRow("1") << 1 << "1" << QColor("#0d13e1") << false;
        QTest::newRow("100") << 100 << "100" << QColor("#0d13e1") << true;
    }
    // Painted: the disc's colour inside the arc above the label, the white
    // arc on the left only when it is closed, and the label.
    void ring()
    {
        QFETCH(int, percent);
        QFETCH(QString, label);
        QFETCH(QColor, disc);
        QFETCH(bool, arcClosed);
        ProgressCircle ring;
        ring.setSize(25);
        // The argument becomes the height, and the width comes out larger. Equal minimum and
        // maximum sizes stop a layout from stretching the ring, and the sample points below are
        // given in this 37 by 25 grid.
        QCOMPARE(ring.size(), QSize(37, 25));
        QCOMPARE(ring.minimumSize(), QSize(37, 25));
        QCOMPARE(ring.maximumSize(), QSize(37, 25));
        ring.setProgress(percent);
        QCOMPARE(ring.labelText(), label);
        // grab() renders the widget into a pixmap without it being shown.
        const QImage image = ring.grab().toImage();
        // Allows a difference of up to 23 per channel for smoothing at the edges. The two disc
        // colours cannot be confused: their red values are 119 and 13, which is 106 apart.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 &&
                   qAbs(a.blue() - b.blue()) < 24;
        };
        // On a scaled screen the image has more pixels than the widget has units. With a width of
        // 74 the ratio is 2, and the point (18, 5) is read at (36, 10).
        const qreal ratio = image.width() / 37.0;
        const QColor inside = image.pixelColor(int(18 * ratio), int(5 * ratio));
        QVERIFY2(near(inside, disc), qPrintable(inside.name()));
        // The point lies near the left edge at about half the height, 12 of 25, which a ring at 1
        // percent has not reached.
        const QColor left = image.pixelColor(int(8 * ratio), int(12 * ratio));
        QCOMPARE(near(left, Qt::white), arcClosed);
    }

    // Status items: user, access, microphone, show name and type.
    void accessItems()
    {
        Front front(AppProperties::SingleApp, AppProperties::Desktop);
        MainBRXWidget *main = front.main();
        front.skin()->show();
        QCOMPARE(main->userButton()->text(), QString());
        QCOMPARE(MainBRXWidget::iconName(main->accessButton()), QString(":/images/user-off.png"));
        main->accessButton()->click();
        FloatingWindow *login =
            FloatingWindow::firstWindowOfType(FloatingWindow::WidgetLogIn, main->windowManager()->windows());
        QTRY_VERIFY_WITH_TIMEOUT(login->isVisible(), 10000);

        // Name and access type are set directly, without a login, so the test covers only how the
        // button joins them: the name, then the type in lower case and brackets.
        front.access->setUserName("anna");
        front.access->setAccessType(Access::Operator);
        QCOMPARE(main->userButton()->text(), QString("anna [operator]"));
        QCOMPARE(MainBRXWidget::iconName(main->accessButton()), QString(":/images/user-on.png"));

        // Forced view is switched on before the type becomes Viewer, so the icon turns to view-on
        // instead of staying at user-on.
        front.access->setForceView(true);
        front.access->setAccessType(Access::Viewer);
        QCOMPARE(main->userButton()->text(), QString("anna [viewer]"));
        QCOMPARE(MainBRXWidget::iconName(main->accessButton()), QString(":/images/view-on.png"));
        // The button that opened the login window earlier now ends the forced view. The icon goes
        // back to user-on, not user-off, since the name and type are still set.
        main->accessButton()->click();
        QVERIFY(!front.access->forceView());
        QCOMPARE(MainBRXWidget::iconName(main->accessButton()), QString(":/images/user-on.png"));

        front.show->showSettings()->setName("Opera", false);
        front.show->showSettings()->setShowType(1, false);
        QCOMPARE(main->showNameLabel()->text(), QString("Opera"));
        QCOMPARE(MainBRXWidget::iconName(main->showTypeButton()), QString(":/images/3d-on.png"));
        QCOMPARE(MainBRXWidget::iconName(main->serverButton()), QString(":/images/server-off.png"));
        QVERIFY(main->timecodeButton()->isHidden());
        // With the console inactive there is no button at all, so the accessor gives a null
        // pointer, unlike the timecode button, which exists but is hidden.
        QVERIFY(!main->consoleButton());
    }

    // The timecode button shows the mirror's timecode while the input is
    // active, green when loaded; its click releases a loaded timecode and
    // loads one that is not.
    void timecode_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("command");
        QTest::newRow("loaded") << 0 << "QPushButton {color: green;}"
                                << "timecode-release";
        QTest::newRow("not loaded") << 1 << "QPushButton {color: white;}"
                                    << "timecode-load";
    }
    void timecode()
    {
        QFETCH(int, status);
        QFETCH(QString, style);
        QFETCH(QString, command);
        Front front(AppProperties::SingleApp, AppProperties::Desktop);
        MainBRXWidget *main = front.main();
        front.skin()->show();
        Timecodes *timecodes = front.show->timecodes();
        QSignalSpy sent(timecodes, &Timecodes::clientRemoteCommand);
        QVERIFY(main->timecodeButton()->isHidden());
        // Feeds the state in as JSON, with the row's number turned into its state name. The time
        // is in milliseconds: 3723040 is 3600000 + 120000 + 3000 + 40, or one hour, two minutes,
        // three seconds and 40 ms.
        timecodes->statusFromJson(QJsonObject{{"enabled", true},
                                              {"status", Utils::storeStateName(Utils::StoreState(status))},
                                              {"current-time", 3723040}});
        QVERIFY(timecodes->isEnabled());
        QVERIFY(!main->timecodeButton()->isHidden());
        QCOMPARE(main->timecodeButton()->text(), "[" + TimerEngine::timeToText(3723040, false) + "]");
        // The line above compares with the same formatter the button may use, so a wrong formatter
        // could pass there. This literal checks the digits independently.
        QVERIFY(main->timecodeButton()->text().contains("01:02:03"));
        QCOMPARE(main->timecodeButton()->styleSheet(), style);
        // family() gives the family that was requested, so the check does not need the font to be
        // installed.
        QCOMPARE(main->timecodeButton()->font().family(), QString("Digital-7 Mono"));
        // The click is observed as a command sent out by the timecodes object: exactly one signal,
        // with the command name as its first argument.
        main->timecodeButton()->click();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).at(0).toString(), command);
    }

    // The console button exists only with the console active and shows the
    // desk's state.
    void console()
    {
        Front front(AppProperties::SingleApp, AppProperties::Desktop, true);
        MainBRXWidget *main = front.main();
        LabJack *desk = front.appData->labJack();
        QCOMPARE(MainBRXWidget::iconName(main->consoleButton()), QString(":/images/joystick-error.png"));
        // No device is needed: the status field is written and the signal emitted by hand, and
        // because both carry the value the check holds whichever the button reads. The error icon
        // is only the initial state; a failed read gives the plain off icon.
        for (SetSetting status : {LabJackConnected, LabJackReadFailed, LabJackDriverLoaded}) {
            desk->status = status;
            emit desk->changeStatus(status);
            QCOMPARE(MainBRXWidget::iconName(main->consoleButton()),
                     status == LabJackConnected ? QString(":/images/joystick-on.png")
                                                : QString(":/images/joystick-off.png"));
        }
    }

    // The client program's server button opens the connection window; the
    // all-in-one's does nothing.
    void serverButton_data()
    {
        QTest::addColumn<ProgramVariant>("variant");
        QTest::newRow("all-in-one") << ProgramVariant::AllInOne;
        QTest::newRow("client") << ProgramVariant::Client;
    }
    void serverButton()
    {
        QFETCH(ProgramVariant, variant);
        Front front(AppProperties::SingleApp, AppProperties::Desktop, false, variant);
        // A free port avoids clashes with other running tests, a retry interval of 60000 ms is a
        // full minute, and the loopback bind address keeps the announcements on this machine.
        ClientBRX::Options options;
        options.allInOne = variant == ProgramVariant::AllInOne;
        options.port = TestEnv::freeTcpPort();
        options.retryMs = 60000;
        options.announcePort = 0;
        options.announceBindAddress = QHostAddress("127.0.32.20");
        ClientBRX client(front.show.get(), front.properties.get(), front.appData.get(), nullptr, options);
        // Built by hand because Front::main() passes no client. The list takes ownership on the
        // next line, so the skin must not be deleted separately.
        auto *skin = new BRXSkin(&client, front.properties.get(), front.appData.get(), front.show.get(), 0);
        front.skins.emplace_back(skin);
        skin->show();
        MainBRXWidget *main = skin->mainWidget();
        QCOMPARE(MainBRXWidget::iconName(main->serverButton()), QString(":/images/server-off.png"));
        main->serverButton()->click();
        FloatingWindow *connection = FloatingWindow::firstWindowOfType(FloatingWindow::WidgetConnectionWindow,
                                                                       main->windowManager()->windows());
        // The window object is found for both variants; only its visibility tells whether the
        // click opened it.
        QCOMPARE(connection->isVisible(), variant == ProgramVariant::Client);
        // The client is a local declared after front, so it is destroyed first. The skin was given
        // a pointer to it and has to go before that happens.
        front.skins.clear();
    }

    void microphone()
    {
        Front front(AppProperties::SingleApp, AppProperties::Desktop);
        MainBRXWidget *main = front.main();
        RadioClient *radio = front.appData->radioClient();
        // The button follows two states: it is hidden while the radio is disabled, and once
        // enabled its icon shows the mute state, which starts muted and is toggled by the click.
        QVERIFY(main->microphoneButton()->isHidden());
        radio->setEnabled(true);
        QVERIFY(!main->microphoneButton()->isHidden());
        QCOMPARE(MainBRXWidget::iconName(main->microphoneButton()), QString(":/images/mic-off.png"));
        main->microphoneButton()->click();
        QVERIFY(!radio->isMuted());
        QCOMPARE(MainBRXWidget::iconName(main->microphoneButton()), QString(":/images/mic-on.png"));
        radio->setEnabled(false);
        QVERIFY(main->microphoneButton()->isHidden());
    }

    // Which extra buttons a skin carries by app mode, window mode and index.
    void modeButtons_data()
    {
        QTest::addColumn<int>("appMode");
        QTest::addColumn<int>("windowMode");
        QTest::addColumn<unsigned>("index");
        QTest::addColumn<QString>("countIcon"); // "" for no add/remove button
        QTest::addColumn<bool>("history");
        QTest::addColumn<bool>("windowArea");
        QTest::newRow("multi-app first") << int(AppProperties::MultiApp) << int(AppProperties::Desktop) << 0u
                                         << ":/images/plus.png" << false << true;
        QTest::newRow("multi-app second") << int(AppProperties::MultiApp) << int(AppProperties::Desktop) << 1u
                                          << ":/images/minus.png" << false << true;
        QTest::newRow("single-app") << int(AppProperties::SingleApp) << int(AppProperties::Desktop) << 0u
                                    << "" << false << true;
        QTest::newRow("single window mode")
            << int(AppProperties::SingleApp) << int(AppProperties::Single) << 0u << "" << true << false;
        QTest::newRow("floating") << int(AppProperties::SingleApp) << int(AppProperties::Floating) << 0u << ""
                                  << false << false;
    }
    void modeButtons()
    {
        QFETCH(int, appMode);
        QFETCH(int, windowMode);
        QFETCH(unsigned, index);
        QFETCH(QString, countIcon);
        QFETCH(bool, history);
        QFETCH(bool, windowArea);
        // Braces are needed here. With parentheses, both arguments could be read as parameter
        // declarations named appMode and windowMode, and the line would declare a function instead
        // of an object.
        Front front{AppProperties::AppMode(appMode), AppProperties::WindowMode(windowMode)};
        MainBRXWidget *main = front.main(index);
        BRXSkin *skin = front.skin();
        skin->show();
        // Called even when there is no such button, so iconName() has to accept a null pointer.
        QCOMPARE(MainBRXWidget::iconName(main->windowCountButton()), countIcon);
        QSignalSpy add(skin, &BRXSkin::addAdditionalWindow);
        QSignalSpy closeThis(skin, &BRXSkin::closeThisWindow);
        if (main->windowCountButton()) {
            main->windowCountButton()->click();
            // One button serves two purposes: on the first skin it asks for another window, on a
            // later one it asks to close that skin, which the signal carries as its argument.
            QCOMPARE(add.size(), index == 0 ? 1 : 0);
            QCOMPARE(closeThis.size(), index == 0 ? 0 : 1);
            if (index != 0)
                QCOMPARE(closeThis.at(0).at(0).value<BRXSkin *>(), skin);
        }
        QCOMPARE(main->backButton() != nullptr, history);
        QCOMPARE(main->forwardButton() != nullptr, history);
        QCOMPARE(main->singleWindowArea() != nullptr, windowMode == AppProperties::Single);
        QCOMPARE(main->windowManager()->isVisible(), windowArea);
        if (history) {
            QCOMPARE(MainBRXWidget::iconName(main->backButton()), QString(":/images/backwards-off.png"));
            QCOMPARE(MainBRXWidget::iconName(main->forwardButton()), QString(":/images/forwards-off.png"));
            // The first flag stands for back, the second for forward. Availability shows only in
            // the icon: both buttons stay enabled, even the one with the off icon.
            emit main->windowManager()->historyUpdate(true, false);
            QCOMPARE(MainBRXWidget::iconName(main->backButton()), QString(":/images/backwards-on.png"));
            QCOMPARE(MainBRXWidget::iconName(main->forwardButton()), QString(":/images/forwards-off.png"));
            QVERIFY(main->backButton()->isEnabled() && main->forwardButton()->isEnabled());
        }
        if (QWidget *area = main->singleWindowArea()) {
            QCOMPARE(area->objectName(), QString("mainSingleWindowWidget"));
            QVERIFY(area->findChild<QLayout *>("placeholderLayout"));
            skin->resize(1100, 760);
            // The area takes the skin's height less 100, so 660 for a height of 760. Comparing
            // with the actual height still holds if the window system grants another size, and
            // retrying gives the layout time to follow the resize.
            QTRY_COMPARE_WITH_TIMEOUT(area->height(), skin->height() - 100, 10000);
        }
    }

    // The first skin opens the login window 500 ms after start when nobody
    // is logged in; the others do not.
    void startUpLogin_data()
    {
        QTest::addColumn<unsigned>("index");
        QTest::newRow("first skin") << 0u;
        QTest::newRow("second skin") << 1u;
    }
    void startUpLogin()
    {
        QFETCH(unsigned, index);
        Front front(AppProperties::MultiApp, AppProperties::Desktop);
        MainBRXWidget *main = front.main(index);
        front.skin()->show();
        FloatingWindow *login =
            FloatingWindow::firstWindowOfType(FloatingWindow::WidgetLogIn, main->windowManager()->windows());
        // The login window already exists but is hidden. This check must come right after show(),
        // before the delay can run out.
        QVERIFY(!login->isVisible());
        if (index == 0) {
            // Returns as soon as the window appears; the 10 seconds are only an upper limit for a
            // slow machine.
            QTRY_VERIFY_WITH_TIMEOUT(login->isVisible(), 10000);
        } else {
            // Proving that nothing opens takes a fixed wait, here twice the 500 ms delay.
            QTest::qWait(1000);
            QVERIFY(!login->isVisible());
        }
    }

private:
    std::unique_ptr<ScriptedPrompt> m_prompt;
};

// Supplies a main function with the QApplication that widgets need. The moc output is included
// below because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(MainBRXWidgetTest)
#include "tst_mainbrxwidget.moc"
