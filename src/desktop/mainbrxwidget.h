#pragma once

#include <QPointer>
#include <QWidget>

class AppData;
class AppProperties;
class ClientBRX;
class MenuBar;
class ProgressCircle;
class QLabel;
class QPushButton;
class QuickButtonBar;
class ShowData;
class WindowManager;

// The central widget of a skin: the top bar (menu, show name, status items),
// the quick buttons and, by the window mode, the window area. It owns the
// skin's window manager. Status items and what updates them:
//   timecode button   [hh:mm:ss.xx] while the timecode input is active
//                     (green when loaded), click loads or releases it;
//   user button       "<user> [<level key>]", empty when logged out;
//   access button     user-off / view-on (viewer with force-view) / user-on;
//   microphone button hidden while the intercom is disabled, mic-on/-off;
//   engine ring       the front-end engine's average load in percent;
//   server button     server-on while the link is connected; on loss the
//                     ring drops to 0 (client program: opens the connection
//                     window);
//   show type button  3d-on for object shows; opens the show properties;
//   console button    only when the console is active: desk state.
// In the app mode "multi-app" the first skin has an add-window button, the
// others a remove-window button; in the window mode "single" back and
// forward buttons follow the window history.
//
// The first skin starts the login 500 ms after construction: the new-user
// set-up when the back end has no users yet (not in the client program),
// else the login window when nobody is logged in.
//
// client may be null (no link: the server icon stays off).
//
// Thread: GUI thread.
class MainBRXWidget : public QWidget
{
    Q_OBJECT
public:
    MainBRXWidget(ClientBRX *client, AppProperties *appProperties, AppData *appData, ShowData *showData,
                  int index, QWidget *parent);

    WindowManager *windowManager() const { return m_windowManager; }
    MenuBar *menuBar() const { return m_menuBar; }
    QuickButtonBar *quickButtonBar() const { return m_quickButtons; }
    ProgressCircle *engineRing() const { return m_engineRing; }
    QPushButton *timecodeButton() const { return m_timecodeButton; }
    QLabel *showNameLabel() const { return m_showNameLabel; }
    QPushButton *userButton() const { return m_userButton; }
    QPushButton *accessButton() const { return m_accessButton; }
    QPushButton *microphoneButton() const { return m_microphoneButton; }
    QPushButton *serverButton() const { return m_serverButton; }
    QPushButton *showTypeButton() const { return m_showTypeButton; }
    QPushButton *consoleButton() const { return m_consoleButton; }
    QPushButton *windowCountButton() const { return m_windowCountButton; }
    QPushButton *backButton() const { return m_backButton; }
    QPushButton *forwardButton() const { return m_forwardButton; }
    QWidget *singleWindowArea() const { return m_singleWindowArea; }

    // The resource name of the icon a status button shows now (the buttons
    // carry it as the property "iconName").
    static QString iconName(const QPushButton *button);

signals:
    void addAdditionalWindow();
    void silentCloseThisWindow();

public slots:
    void toggleTimecode();
    void updateTimecodeInformation();
    void updateRadioInformation();
    void updateAccessInformation();
    void updateEngineBusy();
    void updateConsole();
    void updateConnectionStatus();
    void updateShowSettings();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *iconButton(const QString &icon);
    static void setIcon(QPushButton *button, const QString &icon);
    void startLogin();
    void clickAccess();

    ShowData *m_show = nullptr;               // not owned
    ClientBRX *m_client = nullptr;            // not owned
    AppProperties *m_appProperties = nullptr; // not owned
    AppData *m_appData = nullptr;             // not owned
    QPushButton *m_backButton = nullptr;
    QPushButton *m_forwardButton = nullptr;
    QPushButton *m_timecodeButton = nullptr;
    QLabel *m_showNameLabel = nullptr;
    QPushButton *m_userButton = nullptr;
    QPushButton *m_consoleButton = nullptr;
    ProgressCircle *m_engineRing = nullptr;
    QPushButton *m_serverButton = nullptr;
    QPushButton *m_showTypeButton = nullptr;
    QPushButton *m_accessButton = nullptr;
    QPushButton *m_microphoneButton = nullptr;
    QPushButton *m_windowCountButton = nullptr;
    WindowManager *m_windowManager = nullptr;
    MenuBar *m_menuBar = nullptr;
    QuickButtonBar *m_quickButtons = nullptr;
    QWidget *m_singleWindowArea = nullptr;
};
