#pragma once

#include "floatingwindow.h"
#include "historyentry.h"
#include "show/access.h"

#include <QList>
#include <QMdiArea>
#include <QPixmap>
#include <QPointer>

class AppData;
class AppProperties;
class ClientBRX;
class QMenu;
class QTimer;
class ShowData;
class ShowFiles;
class ShowSettings;
struct WindowConfiguration;

// The desktop of the operator front end: the area that owns every floating
// window (created once at init, hidden), the target of every request to
// open a window, the keeper of the saved window layouts, of the history of
// opened windows and of the show wallpaper, and the place where login and
// logout change what is on screen.
//
// Layouts are stored in the application settings (AppProperties::
// appSettings) under "window_manager/<name>/<kind string>/<field>" with the
// fields "x", "y", "width", "height" and "visible" (ints); they are read once
// at init and every change of the layout list rewrites them all. Keys of
// any other segment count are neither read nor removed.
//
// Thread: GUI thread only.
class WindowManager : public QMdiArea
{
    Q_OBJECT
public:
    // The one-shot timer's delay before the show wizard or the last layout
    // opens after a login (ms).
    static constexpr int LoginDelayMs = 1000;
    // The layout a logout records and the next login reopens.
    static QString lastLoggedOutName() { return QStringLiteral("Last logged out"); }

    explicit WindowManager(QWidget *parent = nullptr);
    // Runs loggedInStatus(NoAccess) first: a logged-in screen is stored as
    // "Last logged out".
    ~WindowManager() override;

    // Creates the 108 windows (no content), reads the stored layouts and
    // follows the access level. Called once.
    void init(ClientBRX *client, ShowData *show, AppProperties *appProperties, AppData *appData);

    ShowSettings *showSettings() const;
    // What init was given (null before).
    AppProperties *appProperties() const { return m_appProperties; }
    AppData *appData() const { return m_appData; }
    // The front end's show (null before init).
    ShowData *show() const { return m_show; }
    // The show-file commands behind the file slots (null before init).
    ShowFiles *showFiles() const { return m_showFiles; }
    const QList<FloatingWindow *> &windows() const { return m_windows; }
    const QList<WindowConfiguration *> &configurations() const { return m_configurations; }
    const QList<HistoryEntry> &history() const { return m_history; }
    int historyIndex() const { return m_historyIndex; }
    const QPixmap &wallpaper() const { return m_wallpaper; }
    bool timerArmed() const;

    // Fills the window menu: "Saved Windows", "Operations" ("Delete",
    // "Update"), "Add New", "Close All".
    void buildWindowMenu(QMenu *menu);
    // Arms the one-shot timer for openLastConfiguration.
    void scheduleLastConfiguration();

    // Layouts by name: re-captures the first of that name (or adds one) and
    // saves; opens the first of that name, if any.
    void storeConfiguration(const QString &name);
    void openConfigurationNamed(const QString &name);
    // A layout captured now, appended, then saved.
    WindowConfiguration *addConfiguration(const QString &name);
    void captureWindows(WindowConfiguration *configuration);
    // Rewrites every stored layout (nothing before init has read them).
    void saveConfigurations();
    // One stored value read at init.
    void applyStoredValue(const QString &name, const QString &kindString, const QString &field, int value);

    // Whether a layout name survives the four-segment keys: not empty and
    // without "/".
    static bool isStorableName(const QString &name);

signals:
    void windowConfigurationChanged();
    void closeApp();
    void minimiseApp();
    void historyUpdate(bool prevValid, bool nextValid);

public slots:
    // Open slots of the window kinds (no uuid).
    void openDeviceManualControl();
    void openWagonManualControl();
    void openGroupManualControl();
    void openConstructManualControl();
    void openLinkManualControl();
    void openDeviceViewer();
    void openWagonViewer();
    void openGroupViewer();
    void openConstructViewer();
    void openLinkViewer();
    void openScenicObjectSetup();
    void openIOSetup();
    void openConnectionWindow();
    void openTimeCueStore();
    void openTimeLineStore();
    void openTimerView();
    void openChat();
    void openSimpleCueBuilder();
    void openVisualiser();
    void openVisualiserMultiview();
    void openCollisionDetectorSetup();
    void openPlaybackHolder();
    void openAbout();
    void openLogIn();
    void openNewUser();
    void openAppProperties();
    void openShowWizzard();
    void openShowProperties();
    void openMenuBar();
    void openActionSetup();
    void openZoneSetup();
    void openDashboard();
    void openIndicatorView();
    void openIndicatorSetup();
    void openButtonView();
    void openButtonSetup();
    void openJoystickMapping();
    void openConsoleMapping();
    void openJoystickMotionControl();
    void openLibrary();
    void openDKMainWindow();
    void openCalculator();
    void openCalendar();
    void openDigitalClock();
    void openEncoderScalingCalculator();
    void openMoviePlayer();
    void openScribble();
    void openStopWatch();
    void openNote();
    void openKeyboard();
    void openUserAccessSetup();
    void openLogs();
    void openMosquittoBroker();
    void openDMXCommands();
    void openDMXServer();
    void openDMXCombo();
    void openLtcReader();
    void closeNewUser();
    void openTimeCueBuilder(const QUuid &uuid);
    void openTimeLineBuilder(const QUuid &uuid);
    // Any kind for a uuid.
    void openUuid(FloatingWindow::WidgetType type, const QUuid &uuid);
    // Takes no action: a builder window stays open and bound.
    void closeUuid(FloatingWindow::WidgetType type, const QUuid &uuid);

    // Asks for a name ("New window") and adds a layout of the screen; a
    // cancelled dialog adds nothing, a name that cannot be stored is
    // refused with a message.
    void newWindow();
    void closeAll();
    void openConfiguration(WindowConfiguration *configuration);
    void deleteConfiguration(WindowConfiguration *configuration);
    void updateConfiguration(WindowConfiguration *configuration);
    // The last layout; a profile that has none yet (its first login) gets
    // the first layout (openFirstLayout).
    void openLastConfiguration();
    // The visualiser over the playbacks on the left, the device manual
    // control on the right, over the whole window area.
    void openFirstLayout();

    void opened(FloatingWindow::WidgetType type, const QUuid &uuid);
    void openPrevious();
    void openNext();

    void loggedInStatus(Access::AccessType accessType);
    // Reloads the wallpaper.
    void showSettingsChanged();
    void closeWindowManager() { emit closeApp(); }
    void minimiseWindowManager() { emit minimiseApp(); }

    // Show files: forwarded to the show-file commands at integration.
    void newFile();
    void openFile();
    void saveFile();
    void saveFileAs();
    void packAndGo();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openKind(FloatingWindow::WidgetType type, const QUuid &uuid = QUuid());
    void armTimer(void (WindowManager::*slot)());
    void onTimer();
    void emitHistoryUpdate();
    bool isConfiguration(const WindowConfiguration *configuration) const;

    QList<FloatingWindow *> m_windows;
    QList<HistoryEntry> m_history;
    int m_historyIndex = -1;
    bool m_navigating = false;
    QList<WindowConfiguration *> m_configurations; // owned
    ClientBRX *m_client = nullptr;
    ShowData *m_show = nullptr;
    AppProperties *m_appProperties = nullptr;
    AppData *m_appData = nullptr;
    ShowFiles *m_showFiles = nullptr; // child; made at init
    bool m_firstLoginPending = true;
    QPointer<QMenu> m_windowMenu;
    bool m_savingEnabled = false;
    int m_lastAccessLevel = Access::NoAccess;
    QTimer *m_timer = nullptr; // child, single shot
    void (WindowManager::*m_timerSlot)() = nullptr;
    QPixmap m_wallpaper;
    QPixmap m_scaledWallpaper; // the wallpaper scaled to cover m_scaledFor
    QSize m_scaledFor;
};
