/*
 * Builds a skin's whole menu tree in one pass and afterwards changes just two things: which
 * entries are visible and what the Window menu contains. init() creates the entries through
 * addEntry(), which ties them to slots of the window manager, and keeps pointers to those that
 * depend on the show. It ends by calling settingsChanged(), which then runs again whenever the
 * show settings signal a change. m_built links the two: it stops a second build and holds back the
 * visibility pass until the entries exist.
 */
#include "menubar.h"

#include "app/appdata.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "windowmanager.h"

#include <QAction>
#include <QMenu>

MenuBar::MenuBar(QWidget *parent) : QMenuBar(parent)
{
    // On platforms with a global menu bar, such as macOS, Qt would otherwise move the menus out of
    // the skin's window.
    setNativeMenuBar(false);
    setStyleSheet(QStringLiteral("QMenuBar {padding: 4px 2px;background: transparent;}"));
}

MenuBar::~MenuBar()
{
    // The actions are children of their menus, which the base class destructor deletes after this
    // body. The deferred deletion does not clash with that, because a destroyed QObject drops its
    // pending events.
    for (QAction *entry : {m_groups, m_objects, m_links, m_timer, m_visualiser, m_groupSetup, m_sceneSetup,
                           m_objectSetup, m_linkSetup, m_dashboard, m_indicators, m_buttons, m_timeCueCreator,
                           m_ioSetup, m_actionSetup, m_indicatorsSetup, m_buttonsSetup}) {
        // Null for the visualiser when init() got an index other than 0 or 1, and for all entries
        // when init() never ran.
        if (entry)
            entry->deleteLater();
    }
}

// Needs m_windowManager to be set first: without a manager the entry still appears but does
// nothing when clicked. The manager is the receiver of the connection, so Qt drops the connection
// when the manager is destroyed.
QAction *MenuBar::addEntry(QMenu *menu, const QString &text, void (WindowManager::*slot)())
{
    QAction *entry = menu->addAction(text);
    if (m_windowManager)
        connect(entry, &QAction::triggered, m_windowManager, slot);
    return entry;
}

void MenuBar::init(int index, WindowManager *windowManager)
{
    // A second call would append every menu again and double the connections, so it is ignored
    // even if it brings another index or manager.
    if (m_built)
        return;
    m_windowManager = windowManager;
    // A null manager leaves all three pointers null. The menus are still built, with the defaults
    // of the checks below: no joystick entry, a Window menu, no connection entry.
    ShowSettings *settings = windowManager ? windowManager->showSettings() : nullptr;
    AppProperties *properties = windowManager ? windowManager->appProperties() : nullptr;
    AppData *appData = windowManager ? windowManager->appData() : nullptr;
    if (settings)
        connect(settings, &ShowSettings::settingsChanged, this, &MenuBar::settingsChanged);
    // Read once, so a console that becomes active later does not add its entry to a menu already
    // built.
    const bool console = properties && properties->consoleActive();

    QMenu *file = addMenu(tr("File"));
    addEntry(file, tr("New"), &WindowManager::openShowWizzard);
    addEntry(file, tr("Open"), &WindowManager::openFile);
    addEntry(file, tr("Save"), &WindowManager::saveFile);
    addEntry(file, tr("Save as"), &WindowManager::saveFileAs);
    // The doubled ampersand shows as a single one; one alone would mark the next letter as the
    // keyboard shortcut.
    addEntry(file, tr("Pack&&Go"), &WindowManager::packAndGo);
    file->addSeparator();
    addEntry(file, tr("Library"), &WindowManager::openLibrary);
    file->addSeparator();
    addEntry(file, tr("Minimise"), &WindowManager::minimiseWindowManager);
    addEntry(file, tr("Exit"), &WindowManager::closeWindowManager);

    QMenu *view = addMenu(tr("View"));
    addEntry(view, tr("Devices"), &WindowManager::openDeviceViewer);
    // Entries kept in members are the ones settingsChanged() shows or hides; those whose result is
    // dropped stay visible for good.
    m_groups = addEntry(view, tr("Groups"), &WindowManager::openGroupViewer);
    m_objects = addEntry(view, tr("Objects"), &WindowManager::openConstructViewer);
    m_links = addEntry(view, tr("Links"), &WindowManager::openLinkViewer);
    view->addSeparator();
    addEntry(view, tr("Playbacks"), &WindowManager::openPlaybackHolder);
    m_timer = addEntry(view, tr("Timer"), &WindowManager::openTimerView);
    // With index 2, for example, m_visualiser stays null and the separator is left out too, so
    // Timer is followed directly by the joystick or dashboard entry.
    if (index == 0 || index == 1) {
        m_visualiser = addEntry(view, tr("Visualizer"), &WindowManager::openVisualiser);
        view->addSeparator();
    }
    if (console)
        addEntry(view, tr("Joystick Motion Control"), &WindowManager::openJoystickMotionControl);
    m_dashboard = addEntry(view, tr("Dashboard"), &WindowManager::openDashboard);
    m_indicators = addEntry(view, tr("Indicators"), &WindowManager::openIndicatorView);
    m_buttons = addEntry(view, tr("Buttons"), &WindowManager::openButtonView);
    view->addSeparator();
    addEntry(view, tr("Chat"), &WindowManager::openChat);

    QMenu *setup = addMenu(tr("Setup"));
    addEntry(setup, tr("Device Setup"), &WindowManager::openDeviceManualControl);
    m_groupSetup = addEntry(setup, tr("Group Setup"), &WindowManager::openGroupManualControl);
    m_objectSetup = addEntry(setup, tr("Object Setup"), &WindowManager::openConstructManualControl);
    m_linkSetup = addEntry(setup, tr("Link Setup"), &WindowManager::openLinkManualControl);
    m_sceneSetup = addEntry(setup, tr("Scene Setup"), &WindowManager::openScenicObjectSetup);
    setup->addSeparator();
    addEntry(setup, tr("Collision Detector"), &WindowManager::openCollisionDetectorSetup);
    addEntry(setup, tr("Zone Setup"), &WindowManager::openZoneSetup);
    setup->addSeparator();
    addEntry(setup, tr("Tree Cue Creator"), &WindowManager::openSimpleCueBuilder);
    m_timeCueCreator = addEntry(setup, tr("Time Cue Creator"), &WindowManager::openTimeCueStore);
    setup->addSeparator();
    m_ioSetup = addEntry(setup, tr("IO Setup"), &WindowManager::openIOSetup);
    m_actionSetup = addEntry(setup, tr("Action Setup"), &WindowManager::openActionSetup);
    m_indicatorsSetup = addEntry(setup, tr("Indicators Setup"), &WindowManager::openIndicatorSetup);
    m_buttonsSetup = addEntry(setup, tr("Buttons Setup"), &WindowManager::openButtonSetup);
    addEntry(setup, tr("Show Setup"), &WindowManager::openShowProperties);
    setup->addSeparator();
    addEntry(setup, tr("Settings"), &WindowManager::openAppProperties);

    // Without properties the mode counts as not single, so the Window menu is created.
    const bool single = properties && properties->windowMode() == AppProperties::Single;
    if (!single) {
        m_windowMenu = addMenu(tr("Window"));
        if (m_windowManager) {
            m_windowManager->buildWindowMenu(m_windowMenu);
            // The first filling is done directly above; this connection repeats it whenever the
            // window configuration changes.
            connect(m_windowManager, &WindowManager::windowConfigurationChanged, this,
                    &MenuBar::setupWindowMenu);
        }
    }

    QMenu *tools = addMenu(tr("Tools"));
    addEntry(tools, tr("Calculator"), &WindowManager::openCalculator);
    addEntry(tools, tr("Notes"), &WindowManager::openNote);
    addEntry(tools, tr("Scribble"), &WindowManager::openScribble);
    addEntry(tools, tr("StopWatch"), &WindowManager::openStopWatch);
    addEntry(tools, tr("Calendar"), &WindowManager::openCalendar);
    addEntry(tools, tr("Digital Clock"), &WindowManager::openDigitalClock);
    addEntry(tools, tr("Movie Player"), &WindowManager::openMoviePlayer);
    addEntry(tools, tr("Encoder Scaling Calculator"), &WindowManager::openEncoderScalingCalculator);

    QMenu *about = addMenu(tr("About"));
    if (appData && appData->programVariant() == ProgramVariant::Client)
        addEntry(about, tr("Connection to Server"), &WindowManager::openConnectionWindow);
    addEntry(about, tr("About TARVEL"), &WindowManager::openAbout);
    addEntry(about, tr("User Access"), &WindowManager::openLogIn);

    // Has to be set before the call below, which returns at once while the flag is false. With
    // null settings that call does nothing and all entries stay visible.
    m_built = true;
    settingsChanged(settings);
}

// Hands the same QMenu to the window manager on each call instead of creating a new one. In the
// window mode "single" the menu was never created, so nothing happens.
void MenuBar::setupWindowMenu()
{
    if (m_windowManager && m_windowMenu)
        m_windowManager->buildWindowMenu(m_windowMenu);
}

// Sets every kept entry from the current settings instead of toggling it, so repeated calls give
// the same result. Example: a direct show with the time module on and the logic module off shows
// both group entries, Timer and Time Cue Creator, and hides the six object entries and the seven
// logic entries. A show type that is neither Direct nor Object hides both the group and the object
// entries.
void MenuBar::settingsChanged(ShowSettings *showSettings)
{
    if (!m_built || !showSettings)
        return;
    const int type = showSettings->showType();
    const bool direct = type == ShowSettings::Direct;
    const bool object = type == ShowSettings::Object;
    const bool time = showSettings->timeModule();
    const bool logic = showSettings->logicModule();
    // The null check is needed for the visualiser, which does not exist for every index.
    const auto show = [](QAction *entry, bool visible) {
        if (entry)
            entry->setVisible(visible);
    };
    show(m_groups, direct);
    show(m_groupSetup, direct);
    for (QAction *entry : {m_objects, m_links, m_visualiser, m_objectSetup, m_linkSetup, m_sceneSetup})
        show(entry, object);
    show(m_timer, time);
    show(m_timeCueCreator, time);
    for (QAction *entry :
         {m_dashboard, m_indicators, m_buttons, m_ioSetup, m_actionSetup, m_indicatorsSetup, m_buttonsSetup})
        show(entry, logic);
}
