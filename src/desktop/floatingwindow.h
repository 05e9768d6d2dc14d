#pragma once

#include "floatingapp.h"

#include <QList>
#include <QMdiSubWindow>
#include <QPointer>
#include <QUuid>

class AppData;
class AppProperties;
class ClientBRX;
class ShowData;
class WindowManager;
struct WindowEntry;

// The frame of one operator window: a sub-window of the window manager,
// created once per window at start-up, hidden and without content. Opening
// it builds its kind's content on first use (ContentFactory), binds a
// per-object kind to the object its uuid names, and shows it in the
// application's window mode: as a sub-window (desktop), as a top-level
// FloatingApp (floating) or inside the main widget's placeholder (single).
// Closing hides it; the content stays for the next open.
//
// Thread: GUI thread only.
class FloatingWindow : public QMdiSubWindow
{
    Q_OBJECT
public:
    // The window kinds; the string forms and groups are in WindowKinds.
    enum WidgetType : int {
        WidgetDeviceManualControl = 0,
        WidgetWagonManualControl = 1,
        WidgetGroupManualControl = 2,
        WidgetConstructManualControl = 3,
        WidgetLinkManualControl = 4,
        WidgetDeviceViewer = 5,
        WidgetWagonViewer = 6,
        WidgetGroupViewer = 7,
        WidgetConstructViewer = 8,
        WidgetLinkViewer = 9,
        WidgetScenicObjectSetup = 10,
        WidgetScenicObjectSettings = 11,
        WidgetIOSetup = 12,
        WidgetConnectionWindow = 13,
        WidgetTimeCueBuilder = 14,
        WidgetTimeCueStore = 15,
        WidgetTimeLineBuilder = 16,
        WidgetTimeLineStore = 17,
        WidgetTimerView = 18,
        WidgetChat = 19,
        WidgetSimpleCueBuilder = 20,
        WidgetVisualiser = 21,
        WidgetVisualiserMultiview = 22,
        WidgetVisualiserSettings = 23,
        WidgetCollisionDetectionSetup = 24,
        WidgetPlaybackHolder = 25,
        WidgetAbout = 26,
        WidgetLogIn = 27,
        WidgetNewUser = 28,
        WidgetAppProperties = 29,
        WidgetShowWizzard = 30,
        WidgetShowProperties = 31,
        WidgetNone = 32,
        WidgetMenu = 33,
        WidgetActionSetup = 34,
        WidgetZoneSetup = 35,
        WidgetDashboard = 36,
        WidgetIndicatorView = 37,
        WidgetIndicatorSetup = 38,
        WidgetButtonView = 39,
        WidgetButtonSetup = 40,
        WidgetJoystickMapping = 41,
        WidgetConsoleMapping = 42,
        WidgetJoystickMotionControl = 43,
        WidgetConsoleDesktop = 44,
        WidgetConsoleDesktopLevel1 = 45,
        WidgetConsoleDesktopLevel2 = 46,
        WidgetLibrary = 47,
        WidgetConfigLibSettings = 48,
        WidgetObjectLibSettings = 49,
        WidgetTagLibSettings = 50,
        WidgetMeshLibSettings = 51,
        WidgetImageLibSettings = 52,
        WidgetShowLibSettings = 53,
        WidgetIOLibSettings = 54,
        WidgetDKMainWindow = 55,
        WidgetCalculator = 56,
        WidgetCalendar = 57,
        WidgetDigitalClock = 58,
        WidgetEncoderScalingCalculator = 59,
        WidgetMoviePlayer = 60,
        WidgetScribble = 61,
        WidgetStopWatch = 62,
        WidgetNote = 63,
        WidgetKeyboard = 64,
        WidgetDeviceSettings = 65,
        WidgetWagonSettings = 66,
        WidgetConstructSettings = 67,
        WidgetMeshObjectSettings = 68,
        WidgetGroupSettings = 69,
        WidgetActionSettings = 70,
        WidgetIndicatorSettings = 71,
        WidgetButtonSettings = 72,
        WidgetIOSettings = 73,
        WidgetZoneSettings = 74,
        WidgetAccess = 75,
        WidgetLogs = 76,
        WidgetMosquittoBroker = 78,
        WidgetArtDMXCommand = 79,
        WidgetArtDMX = 80,
        WidgetArtDMXCombo = 81,
        WidgetLTCReader = 82,
    };

    // Placement margins (px): the frame around a freshly built content, and
    // the layout margin of a content placed in a window.
    static constexpr int FrameGrowth = 18;
    static constexpr int ContentLayoutMargin = 9;

    // Hidden at once, icon ":/images/yelm.png", no content, null uuid. The
    // window manager is the parent; it adds the window to its area.
    FloatingWindow(ClientBRX *client, ShowData *show, AppProperties *appProperties, AppData *appData,
                   WidgetType type, WindowManager *parent);
    ~FloatingWindow() override;

    // The string form of a kind ("null" for 32, 64 and values outside the
    // table), and the kind of a string form (exact; 32 for anything else).
    static QString widgetTypeName(WidgetType type);
    static WidgetType widgetTypeFromName(const QString &name);

    // The window to use for a request: for a fixed-view kind the first of
    // the kind; for a per-object kind the one bound to uuid, else (14, 16)
    // the first unbound one or (others) the first of the kind, re-bound to
    // uuid. Null when there is none.
    static FloatingWindow *findWindow(WidgetType type, const QList<FloatingWindow *> &windows,
                                      const QUuid &uuid);
    // findWindow, then loadContent. Returns whether the window already had
    // content; true when no window was found.
    static bool openWindow(WidgetType type, const QList<FloatingWindow *> &windows, const QUuid &uuid);
    static void closeWindowsOfType(WidgetType type, const QList<FloatingWindow *> &windows);
    static FloatingWindow *firstWindowOfType(WidgetType type, const QList<FloatingWindow *> &windows);

    // Builds the content on first use, rebinds it when a new uuid is
    // pending, and shows it in the window mode.
    void loadContent();

    WidgetType widgetType() const { return m_type; }
    QString typeName() const { return m_typeName; }
    QUuid uuid() const { return m_uuid; }
    WindowManager *windowManager() const { return m_windowManager; }
    ClientBRX *client() const { return m_client; }
    ShowData *show() const { return m_show; }
    AppProperties *appProperties() const { return m_appProperties; }
    AppData *appData() const { return m_appData; }
    // The content widget (null until built) and the floating-mode window
    // (null until first shown in floating mode).
    QWidget *content() const { return m_content; }
    FloatingApp *floatingApp() const { return m_floatingApp; }
    bool reloadPending() const { return m_reload; }

    // Sets the uuid and marks the content for rebinding at the next load.
    void setUuid(const QUuid &uuid);
    // setUuid, then loadContent.
    void reloadUuid(const QUuid &uuid);

    // The window's layout record: geometry of the FloatingApp when there
    // is one, else of the sub-window.
    WindowEntry currentEntry();
    // Closes the window (visible not 1), or shows its current content
    // without rebinding it and sets the geometry. The window's uuid stays.
    void applyEntry(const WindowEntry &entry);

signals:
    void openUuid(FloatingWindow::WidgetType type, QUuid uuid);
    void opened(FloatingWindow::WidgetType type, QUuid uuid);
    void closeUuid(FloatingWindow::WidgetType type, QUuid uuid);

public slots:
    // A list content picked an object: one openUuid per editor kind of the
    // list-to-editor map, in order.
    void openUuidFromWidget(const QUuid &uuid);
    // A store list asks to close its builder (15 → 14, 17 → 16).
    void closeUuidFromWidget(const QUuid &uuid);
    // Rebinds this window to the object before (negative) or after
    // (positive) the one with uuid in its model's order, wrapping.
    void openSiblingUuidFromWidget(const QUuid &uuid, int siblingOffset);

protected:
    void closeEvent(QCloseEvent *event) override;
    // A per-object content that closes itself (its object went: a show
    // replaced, an item deleted) takes the window with it and leaves the
    // window to look its uuid up again at the next open, so that the
    // window never shows a closed content nor one bound to nothing.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Looks the window's uuid up; null when not found (uuid cleared).
    void *lookUp();
    bool buildContent(void *object);
    void showClosedContent();
    void placeDesktop(bool built, bool rebound);
    void placeFloating(bool built, bool rebound);
    void placeSingle();

    QPointer<FloatingApp> m_floatingApp;
    QPointer<QWidget> m_content;
    const WidgetType m_type;
    const QString m_typeName; // widgetTypeName(m_type)
    QUuid m_uuid;
    bool m_reload = false;
    ClientBRX *m_client = nullptr;
    AppProperties *m_appProperties = nullptr;
    AppData *m_appData = nullptr;
    ShowData *m_show = nullptr;
    WindowManager *m_windowManager = nullptr;
};

Q_DECLARE_METATYPE(FloatingWindow::WidgetType)
