/*
 * Creates the desktop's floating windows once, hidden, and from then on opens, closes and arranges
 * those same windows. init() has to come first: it builds the windows, reads the stored layouts
 * and connects the login signal. A login arms a single-shot timer, whose timeout runs the
 * remembered slot: the wizard after the first login, the last layout after later ones. A logout
 * stops the timer, stores the layout and closes the windows. The rest paints the show's wallpaper
 * behind the windows and hands the show-file commands to ShowFiles.
 */
#include "windowmanager.h"

#include "showfiles.h"

#include "app/appdata.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "desktopresources.h"
#include "show/showdata.h"
#include "windowconfiguration.h"
#include "windowkinds.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSettings>
#include <QTimer>

WindowManager::WindowManager(QWidget *parent) : QMdiArea(parent)
{
    registerDesktopResources();
    setBackground(QBrush(QColor(0, 0, 0, 0)));
    // One timer serves every delayed opening; which slot it runs is kept in m_timerSlot.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &WindowManager::onTimer);
}

WindowManager::~WindowManager()
{
    // Takes the logout path while the windows and the configurations still exist, so the layout is
    // stored before the list is deleted. It does nothing when the last known level is already
    // NoAccess.
    loggedInStatus(Access::NoAccess);
    qDeleteAll(m_configurations);
    m_configurations.clear();
}

// To be called once: a second call would append another set of windows and connect the signals
// again. The show, the application data and its access object may be null, and the parts that need
// them are then left out.
void WindowManager::init(ClientBRX *client, ShowData *show, AppProperties *appProperties, AppData *appData)
{
    setObjectName(QStringLiteral("WindowManager"));
    m_client = client;
    m_show = show;
    m_appProperties = appProperties;
    m_appData = appData;
    if (m_show)
        m_showFiles = new ShowFiles(m_show, m_appData ? m_appData->library() : nullptr, this);

    if (ShowSettings *settings = showSettings())
        connect(settings, &ShowSettings::settingsChanged, this, &WindowManager::showSettingsChanged);
    if (m_appData)
        connect(this, &QMdiArea::subWindowActivated, m_appData, &AppData::notifyWindowChanged);

    const QVector<int> kinds = WindowKinds::creationOrder();
    m_windows.reserve(kinds.size());
    for (int kind : kinds) {
        auto *window = new FloatingWindow(client, show, appProperties, appData,
                                          static_cast<FloatingWindow::WidgetType>(kind), this);
        addSubWindow(window);
        // Every window exists from the start but stays hidden until a slot or a layout opens it.
        window->hide();
        connect(window, &FloatingWindow::openUuid, this, &WindowManager::openUuid);
        connect(window, &FloatingWindow::closeUuid, this, &WindowManager::closeUuid);
        connect(window, &FloatingWindow::opened, this, &WindowManager::opened);
        m_windows.append(window);
    }

    {
        // Read after the windows are created, since a layout finds its entries by the type name of
        // their window.
        const QSettings settings = AppProperties::appSettings();
        const QStringList keys = settings.allKeys();
        for (const QString &key : keys) {
            // A key must have exactly four parts: "window_manager/A/B/x" passes on "A", "B" and
            // "x". Empty parts are kept, so an empty name still counts and does not shift the
            // others. A value that is not a number is read as 0.
            const QStringList parts = key.split(QLatin1Char('/'), Qt::KeepEmptyParts);
            if (parts.size() != 4 || parts.at(0) != QLatin1String("window_manager"))
                continue;
            applyStoredValue(parts.at(1), parts.at(2), parts.at(3), settings.value(key).toInt());
        }
    }

    // Connected only now, when the windows and layouts that the login handling works on are in
    // place.
    if (m_appData && m_appData->access())
        connect(m_appData->access(), &Access::loggedInStatus, this, &WindowManager::loggedInStatus);

    // The signal connected above reports later changes only, so the first wallpaper is loaded by a
    // direct call.
    showSettingsChanged();
    m_savingEnabled = true;
}

ShowSettings *WindowManager::showSettings() const
{
    return m_show ? m_show->showSettings() : nullptr;
}

bool WindowManager::timerArmed() const
{
    // True from armTimer() until the timeout or a logout. A single-shot timer is already inactive
    // when its slot runs.
    return m_timer->isActive();
}

// --- Open slots --------------------------------------------------------------

void WindowManager::openKind(FloatingWindow::WidgetType type, const QUuid &uuid)
{
    // The common way of all open slots: the whole window list goes along, and type and uuid say
    // what is wanted from it.
    FloatingWindow::openWindow(type, m_windows, uuid);
}

// The slots from here on differ only in the kind they pass. Having no parameters, they also fit
// the member pointer that armTimer() takes, as openShowWizzard() does after the first login.
void WindowManager::openDeviceManualControl()
{
    openKind(FloatingWindow::WidgetDeviceManualControl);
}
void WindowManager::openWagonManualControl()
{
    openKind(FloatingWindow::WidgetWagonManualControl);
}
void WindowManager::openGroupManualControl()
{
    openKind(FloatingWindow::WidgetGroupManualControl);
}
void WindowManager::openConstructManualControl()
{
    openKind(FloatingWindow::WidgetConstructManualControl);
}
void WindowManager::openLinkManualControl()
{
    openKind(FloatingWindow::WidgetLinkManualControl);
}
void WindowManager::openDeviceViewer()
{
    openKind(FloatingWindow::WidgetDeviceViewer);
}
void WindowManager::openWagonViewer()
{
    openKind(FloatingWindow::WidgetWagonViewer);
}
void WindowManager::openGroupViewer()
{
    openKind(FloatingWindow::WidgetGroupViewer);
}
void WindowManager::openConstructViewer()
{
    openKind(FloatingWindow::WidgetConstructViewer);
}
void WindowManager::openLinkViewer()
{
    openKind(FloatingWindow::WidgetLinkViewer);
}
void WindowManager::openScenicObjectSetup()
{
    openKind(FloatingWindow::WidgetScenicObjectSetup);
}
void WindowManager::openIOSetup()
{
    openKind(FloatingWindow::WidgetIOSetup);
}
void WindowManager::openConnectionWindow()
{
    openKind(FloatingWindow::WidgetConnectionWindow);
}
void WindowManager::openTimeCueStore()
{
    openKind(FloatingWindow::WidgetTimeCueStore);
}
void WindowManager::openTimeLineStore()
{
    openKind(FloatingWindow::WidgetTimeLineStore);
}
void WindowManager::openTimerView()
{
    openKind(FloatingWindow::WidgetTimerView);
}
void WindowManager::openChat()
{
    openKind(FloatingWindow::WidgetChat);
}
void WindowManager::openSimpleCueBuilder()
{
    openKind(FloatingWindow::WidgetSimpleCueBuilder);
}
void WindowManager::openVisualiser()
{
    openKind(FloatingWindow::WidgetVisualiser);
}
void WindowManager::openVisualiserMultiview()
{
    openKind(FloatingWindow::WidgetVisualiserMultiview);
}
void WindowManager::openCollisionDetectorSetup()
{
    openKind(FloatingWindow::WidgetCollisionDetectionSetup);
}
void WindowManager::openPlaybackHolder()
{
    openKind(FloatingWindow::WidgetPlaybackHolder);
}
void WindowManager::openAbout()
{
    openKind(FloatingWindow::WidgetAbout);
}
void WindowManager::openLogIn()
{
    openKind(FloatingWindow::WidgetLogIn);
}
void WindowManager::openNewUser()
{
    openKind(FloatingWindow::WidgetNewUser);
}
void WindowManager::openAppProperties()
{
    openKind(FloatingWindow::WidgetAppProperties);
}
void WindowManager::openShowWizzard()
{
    openKind(FloatingWindow::WidgetShowWizzard);
}
void WindowManager::openShowProperties()
{
    openKind(FloatingWindow::WidgetShowProperties);
}
void WindowManager::openMenuBar()
{
    openKind(FloatingWindow::WidgetMenu);
}
void WindowManager::openActionSetup()
{
    openKind(FloatingWindow::WidgetActionSetup);
}
void WindowManager::openZoneSetup()
{
    openKind(FloatingWindow::WidgetZoneSetup);
}
void WindowManager::openDashboard()
{
    openKind(FloatingWindow::WidgetDashboard);
}
void WindowManager::openIndicatorView()
{
    openKind(FloatingWindow::WidgetIndicatorView);
}
void WindowManager::openIndicatorSetup()
{
    openKind(FloatingWindow::WidgetIndicatorSetup);
}
void WindowManager::openButtonView()
{
    openKind(FloatingWindow::WidgetButtonView);
}
void WindowManager::openButtonSetup()
{
    openKind(FloatingWindow::WidgetButtonSetup);
}
void WindowManager::openJoystickMapping()
{
    openKind(FloatingWindow::WidgetJoystickMapping);
}
void WindowManager::openConsoleMapping()
{
    openKind(FloatingWindow::WidgetConsoleMapping);
}
void WindowManager::openJoystickMotionControl()
{
    openKind(FloatingWindow::WidgetJoystickMotionControl);
}
void WindowManager::openLibrary()
{
    openKind(FloatingWindow::WidgetLibrary);
}
void WindowManager::openDKMainWindow()
{
    openKind(FloatingWindow::WidgetDKMainWindow);
}
void WindowManager::openCalculator()
{
    openKind(FloatingWindow::WidgetCalculator);
}
void WindowManager::openCalendar()
{
    openKind(FloatingWindow::WidgetCalendar);
}
void WindowManager::openDigitalClock()
{
    openKind(FloatingWindow::WidgetDigitalClock);
}
void WindowManager::openEncoderScalingCalculator()
{
    openKind(FloatingWindow::WidgetEncoderScalingCalculator);
}
void WindowManager::openMoviePlayer()
{
    openKind(FloatingWindow::WidgetMoviePlayer);
}
void WindowManager::openScribble()
{
    openKind(FloatingWindow::WidgetScribble);
}
void WindowManager::openStopWatch()
{
    openKind(FloatingWindow::WidgetStopWatch);
}
void WindowManager::openNote()
{
    openKind(FloatingWindow::WidgetNote);
}
void WindowManager::openKeyboard()
{
    openKind(FloatingWindow::WidgetKeyboard);
}
void WindowManager::openUserAccessSetup()
{
    openKind(FloatingWindow::WidgetAccess);
}
void WindowManager::openLogs()
{
    openKind(FloatingWindow::WidgetLogs);
}
void WindowManager::openMosquittoBroker()
{
    openKind(FloatingWindow::WidgetMosquittoBroker);
}
void WindowManager::openDMXCommands()
{
    openKind(FloatingWindow::WidgetArtDMXCommand);
}
void WindowManager::openDMXServer()
{
    openKind(FloatingWindow::WidgetArtDMX);
}
void WindowManager::openDMXCombo()
{
    openKind(FloatingWindow::WidgetArtDMXCombo);
}
void WindowManager::openLtcReader()
{
    openKind(FloatingWindow::WidgetLTCReader);
}

void WindowManager::closeNewUser()
{
    FloatingWindow::closeWindowsOfType(FloatingWindow::WidgetNewUser, m_windows);
}

// The kind has 20 windows, so the uuid goes along to say which object is to be shown; the timeline
// builder works alike.
void WindowManager::openTimeCueBuilder(const QUuid &uuid)
{
    openKind(FloatingWindow::WidgetTimeCueBuilder, uuid);
}

void WindowManager::openTimeLineBuilder(const QUuid &uuid)
{
    openKind(FloatingWindow::WidgetTimeLineBuilder, uuid);
}

// Every window's openUuid signal ends here, so a window can ask for one of another kind without
// knowing the manager.
void WindowManager::openUuid(FloatingWindow::WidgetType type, const QUuid &uuid)
{
    openKind(type, uuid);
}

void WindowManager::closeUuid(FloatingWindow::WidgetType, const QUuid &) {}

// --- Login and logout --------------------------------------------------------

void WindowManager::loggedInStatus(Access::AccessType accessType)
{
    const int level = accessType;
    // Only changes count. A repeated NoAccess would otherwise store the layout again after its
    // windows had been closed.
    if (level == m_lastAccessLevel)
        return;
    if (level == Access::NoAccess) {
        // A logout within LoginDelayMs of the login must not be followed by the pending slot
        // opening windows again.
        m_timer->stop();
        // The order matters: the log-in form goes first, then the layout is stored while the other
        // windows still stand as the user left them, and only then is everything closed.
        FloatingWindow::closeWindowsOfType(FloatingWindow::WidgetLogIn, m_windows);
        if (m_appProperties)
            storeConfiguration(lastLoggedOutName());
        closeAllSubWindows();
    } else if (m_lastAccessLevel == Access::NoAccess) {
        // The flag is cleared here, so the wizard comes once and later logins go back to the last
        // layout. A change between two levels that both grant access reaches neither branch and is
        // only recorded.
        if (m_firstLoginPending) {
            m_firstLoginPending = false;
            FloatingWindow::closeWindowsOfType(FloatingWindow::WidgetLogIn, m_windows);
            armTimer(&WindowManager::openShowWizzard);
        } else {
            scheduleLastConfiguration();
        }
    }
    m_lastAccessLevel = level;
}

void WindowManager::scheduleLastConfiguration()
{
    armTimer(&WindowManager::openLastConfiguration);
}

void WindowManager::armTimer(void (WindowManager::*slot)())
{
    // There is one pending slot at most: a second call before the timeout replaces the slot and
    // starts the delay anew.
    m_timerSlot = slot;
    m_timer->start(LoginDelayMs);
}

void WindowManager::onTimer()
{
    if (auto slot = m_timerSlot) {
        // Cleared before the call, so a slot that arms the timer itself does not have its new
        // target wiped afterwards.
        m_timerSlot = nullptr;
        (this->*slot)();
    }
}

void WindowManager::openLastConfiguration()
{
    // Single mode has no layout to restore and opens one window: the visualiser for show type 1,
    // the device manual control for any other type or without show settings.
    if (m_appProperties && m_appProperties->windowMode() == AppProperties::Single) {
        const ShowSettings *settings = showSettings();
        openKind(settings && settings->showType() == 1 ? FloatingWindow::WidgetVisualiser
                                                       : FloatingWindow::WidgetDeviceManualControl);
    } else {
        // The layout stored at logout is looked up by its name. When none is there, for instance
        // before the first logout, the built-in arrangement is used.
        bool stored = false;
        for (const WindowConfiguration *configuration : qAsConst(m_configurations))
            stored = stored || configuration->name == lastLoggedOutName();
        if (stored)
            openConfigurationNamed(lastLoggedOutName());
        else
            openFirstLayout();
    }
    // Done last and in both modes, so these three kinds end up closed even if the layout has just
    // opened one of them.
    FloatingWindow::closeWindowsOfType(FloatingWindow::WidgetLogIn, m_windows);
    FloatingWindow::closeWindowsOfType(FloatingWindow::WidgetNewUser, m_windows);
    FloatingWindow::closeWindowsOfType(FloatingWindow::WidgetShowWizzard, m_windows);
}

void WindowManager::openFirstLayout()
{
    // The window area as shown; before the skin is laid out, a usual one.
    QSize area = viewport() ? viewport()->size() : size();
    // One side below its limit replaces both, so the parts never come from a mix of real and
    // assumed sizes.
    if (area.width() < 400 || area.height() < 300)
        area = QSize(1280, 720);
    // With 1280 x 720, left is 793 and top is 403 after integer division. The visualiser gets 793
    // x 403, the playbacks below it 793 x 317 and the manual control 487 x 720. The last two take
    // what remains by subtraction, so rounding leaves no gap.
    const int left = area.width() * 62 / 100;
    const int top = area.height() * 56 / 100;
    const struct
    {
        FloatingWindow::WidgetType kind;
        QRect rect;
    } layout[] = {
        {FloatingWindow::WidgetVisualiser, QRect(0, 0, left, top)},
        {FloatingWindow::WidgetPlaybackHolder, QRect(0, top, left, area.height() - top)},
        {FloatingWindow::WidgetDeviceManualControl, QRect(left, 0, area.width() - left, area.height())},
    };
    for (const auto &part : layout) {
        for (FloatingWindow *window : qAsConst(m_windows)) {
            if (window->widgetType() != part.kind)
                continue;
            WindowEntry entry;
            entry.visible = 1;
            entry.x = part.rect.x();
            entry.y = part.rect.y();
            entry.width = part.rect.width();
            entry.height = part.rect.height();
            entry.kind = part.kind;
            entry.window = window;
            window->applyEntry(entry);
            // Only the first window of the kind is placed, even if the kind had several.
            break;
        }
    }
}

// --- Wallpaper -----------------------------------------------------------------

void WindowManager::showSettingsChanged()
{
    const ShowSettings *settings = showSettings();
    const QString path = settings ? settings->wallpaperFilePath() : QString();
    QPixmap wallpaper;
    if (!path.isEmpty())
        wallpaper.load(path);
    // The default picture stands in for an empty path only. A path that cannot be loaded leaves
    // the pixmap null, and paintEvent() then draws no wallpaper.
    if (path.isEmpty())
        wallpaper.load(QStringLiteral(":/images/default-background.png"));
    m_wallpaper = wallpaper;
    // Must be dropped along with the old picture: paintEvent() scales again only for an empty
    // cache or a new size, and would otherwise go on drawing the old wallpaper.
    m_scaledWallpaper = QPixmap();
    viewport()->repaint();
}

void WindowManager::paintEvent(QPaintEvent *event)
{
    // The base class paints its background first, since the wallpaper has to cover it. The
    // sub-windows are child widgets and appear above both.
    QMdiArea::paintEvent(event);
    if (m_wallpaper.isNull())
        return;
    // Scaling on every paint would be costly, so the result is kept until the size or the picture
    // changes.
    if (m_scaledWallpaper.isNull() || m_scaledFor != size()) {
        // The picture fills the area without distortion and may stick out: 2000 x 1000 on an area
        // of 1000 x 800 becomes 1600 x 800. Drawn from the top left corner, it loses the 600 px on
        // the right.
        m_scaledWallpaper =
            m_wallpaper.scaled(width(), height(), Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
        m_scaledFor = size();
    }
    // A scroll area such as QMdiArea gets the paint events of its viewport here, so the painter
    // has to be opened on the viewport and not on this widget.
    QPainter painter(viewport());
    painter.drawPixmap(0, 0, m_scaledWallpaper);
}

// --- Show files ----------------------------------------------------------------
// The show-file commands own their dialogs and the show's file operations
// (nothing before init: there is no show yet).

void WindowManager::newFile()
{
    // Also null after an init without a show, because ShowFiles is created only for an existing
    // one; the test in each of these commands covers both cases.
    if (m_showFiles)
        m_showFiles->newFile();
}

void WindowManager::openFile()
{
    if (m_showFiles)
        m_showFiles->openFile();
}

void WindowManager::saveFile()
{
    if (m_showFiles)
        m_showFiles->saveFile();
}

void WindowManager::saveFileAs()
{
    if (m_showFiles)
        m_showFiles->saveFileAs();
}

void WindowManager::packAndGo()
{
    if (m_showFiles)
        m_showFiles->packAndGo();
}
