/*
 * Builds the operator's main widget: a top bar with menu, show name and status buttons, a row of
 * quick buttons, and below them the area in which the windows appear. The constructor connects the
 * show, client, radio, access and desk objects to update methods that read the current state from
 * their source rather than from signal arguments. The same methods can therefore run once at the
 * end of construction to set the first state. Sources may be null, and each update method then
 * falls back to a hidden, off or unchanged display. Clicks go mostly to the window manager, which
 * opens the windows.
 */
#include "mainbrxwidget.h"

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "comms/radioclient.h"
#include "core/appproperties.h"
#include "core/labjack.h"
#include "core/showsettings.h"
#include "cues/timecodes.h"
#include "cues/timerengine.h"
#include "menubar.h"
#include "motion/engine.h"
#include "progresscircle.h"
#include "quickbuttonbar.h"
#include "show/access.h"
#include "show/showdata.h"
#include "windowmanager.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Dynamic property holding the icon path last set on a button. A QIcon does not give its path
// back, so setIcon compares this value to skip a needless change.
const char *const kMainIconProperty = "iconName";
constexpr int kMainIconSize = 25;      // px, the status buttons' icons
constexpr int kMainBarHeight = 35;     // px, top bar and quick buttons
constexpr int kMainLoginDelayMs = 500; // start-up login of the first skin
} // namespace

// The order matters: the window manager is initialised before the menu bar and quick buttons
// receive it, the widgets exist before they are connected, and the update calls come last because
// they touch nearly all of them.
MainBRXWidget::MainBRXWidget(ClientBRX *client, AppProperties *appProperties, AppData *appData,
                             ShowData *showData, int index, QWidget *parent)
    : QWidget(parent), m_show(showData), m_client(client), m_appProperties(appProperties), m_appData(appData)
{
    setObjectName(QStringLiteral("MainBRXWidget"));
    const bool clientProgram = appData && appData->programVariant() == ProgramVariant::Client;

    m_windowManager = new WindowManager(this);
    m_menuBar = new MenuBar(this);
    m_windowManager->init(client, showData, appProperties, appData);
    // The parent is asked for when the signal arrives instead of being captured, so the request
    // reaches whichever widget holds this one at that time.
    connect(m_windowManager, &WindowManager::closeApp, this, [this] {
        if (QWidget *skin = parentWidget())
            skin->close();
    });
    connect(m_windowManager, &WindowManager::minimiseApp, this, [this] {
        if (QWidget *skin = parentWidget())
            skin->setWindowState(Qt::WindowMinimized);
    });
    m_menuBar->init(index, m_windowManager);

    m_timecodeButton = new QPushButton(this);
    m_timecodeButton->setFlat(true);
    m_timecodeButton->setFont(QFont(QStringLiteral("Digital-7 Mono"), 20));
    m_showNameLabel = new QLabel(this);
    m_userButton = new QPushButton(this);
    m_userButton->setFlat(true);
    m_accessButton = iconButton(QStringLiteral(":/images/user-off.png"));
    m_microphoneButton = iconButton(QStringLiteral(":/images/mic-off.png"));
    m_engineRing = new ProgressCircle(this);
    m_engineRing->setSize(25);
    m_serverButton = iconButton(QStringLiteral(":/images/server-off.png"));
    m_showTypeButton = iconButton(QStringLiteral(":/images/3d-off.png"));
    // Decided once, at construction. Without an active console the button stays null, which is why
    // later code tests the pointer and not the setting.
    const bool console = appProperties && appProperties->consoleActive();
    if (console)
        m_consoleButton = iconButton(QStringLiteral(":/images/joystick-off.png"));

    auto *status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(0);
    // The list order is the order from left to right. The casts give the entries one common type,
    // which the initializer list needs.
    for (QWidget *item : {static_cast<QWidget *>(m_timecodeButton), static_cast<QWidget *>(m_userButton),
                          static_cast<QWidget *>(m_accessButton), static_cast<QWidget *>(m_microphoneButton),
                          static_cast<QWidget *>(m_engineRing), static_cast<QWidget *>(m_serverButton),
                          static_cast<QWidget *>(m_showTypeButton)})
        status->addWidget(item);
    if (m_consoleButton)
        status->addWidget(m_consoleButton);

    // In multi-app mode the window with index 0 offers a plus button to add windows; any other
    // index gets a minus button that closes just that window.
    if (appProperties && appProperties->appMode() == AppProperties::MultiApp) {
        if (index == 0) {
            m_windowCountButton = iconButton(QStringLiteral(":/images/plus.png"));
            connect(m_windowCountButton, &QPushButton::clicked, this, &MainBRXWidget::addAdditionalWindow);
        } else {
            m_windowCountButton = iconButton(QStringLiteral(":/images/minus.png"));
            connect(m_windowCountButton, &QPushButton::clicked, this, &MainBRXWidget::silentCloseThisWindow);
        }
        status->addWidget(m_windowCountButton);
    }

    // Back and forward exist only in single mode, where one content at a time is visible. They
    // start with the off icons and follow the history signal from then on; the lambda may use both
    // buttons because it is connected only where they are created.
    const bool single = appProperties && appProperties->windowMode() == AppProperties::Single;
    if (single) {
        m_backButton = iconButton(QStringLiteral(":/images/backwards-off.png"));
        m_forwardButton = iconButton(QStringLiteral(":/images/forwards-off.png"));
        connect(m_backButton, &QPushButton::clicked, m_windowManager, &WindowManager::openPrevious);
        connect(m_forwardButton, &QPushButton::clicked, m_windowManager, &WindowManager::openNext);
        status->addWidget(m_backButton);
        status->addWidget(m_forwardButton);
        connect(m_windowManager, &WindowManager::historyUpdate, this, [this](bool prevValid, bool nextValid) {
            setIcon(m_backButton, prevValid ? QStringLiteral(":/images/backwards-on.png")
                                            : QStringLiteral(":/images/backwards-off.png"));
            setIcon(m_forwardButton, nextValid ? QStringLiteral(":/images/forwards-on.png")
                                               : QStringLiteral(":/images/forwards-off.png"));
        });
    }

    auto *topBar = new QWidget(this);
    topBar->setMaximumHeight(kMainBarHeight);
    auto *topLayout = new QHBoxLayout(topBar);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(m_menuBar, 0, Qt::AlignLeft | Qt::AlignVCenter);
    topLayout->addWidget(m_showNameLabel, 0, Qt::AlignCenter);
    topLayout->addLayout(status);
    topLayout->setAlignment(status, Qt::AlignRight | Qt::AlignVCenter);

    auto *mainLayout = new QGridLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(topBar, 0, 0);
    m_quickButtons = new QuickButtonBar(this);
    m_quickButtons->init(index, m_windowManager);
    m_quickButtons->setMaximumHeight(kMainBarHeight);
    mainLayout->addWidget(m_quickButtons, 1, 0);

    // Row 2 depends on the mode. Desktop places the window manager there as the area for
    // sub-windows, floating leaves the row empty since windows are top-level, and single puts in a
    // placeholder. Missing properties count as Desktop, as they do in FloatingWindow.
    const AppProperties::WindowMode mode =
        appProperties ? appProperties->windowMode() : AppProperties::Desktop;
    if (mode == AppProperties::Floating) {
        m_windowManager->hide();
    } else if (mode == AppProperties::Desktop) {
        mainLayout->addWidget(m_windowManager, 2, 0);
    } else {
        m_windowManager->hide();
        m_singleWindowArea = new QWidget(this);
        // FloatingWindow::placeSingle finds this widget and its layout by their object names; with
        // another name, content would not be displayed in single mode.
        m_singleWindowArea->setObjectName(QStringLiteral("mainSingleWindowWidget"));
        // The same reduction as in resizeEvent: a parent 1080 high gives 980. Without a parent the
        // widget's own height is kept.
        const int height = parent ? parent->height() - 100 : m_singleWindowArea->height();
        m_singleWindowArea->resize(m_singleWindowArea->width(), height);
        auto *placeholder = new QVBoxLayout(m_singleWindowArea);
        placeholder->setObjectName(QStringLiteral("placeholderLayout"));
        placeholder->setContentsMargins(0, 0, 0, 0);
        mainLayout->addWidget(m_singleWindowArea, 2, 0);
    }
    // The window area takes the spare height, while the two bars above stay within their maximum.
    mainLayout->setRowStretch(2, 1);

    connect(m_timecodeButton, &QPushButton::clicked, this, &MainBRXWidget::toggleTimecode);
    connect(m_userButton, &QPushButton::clicked, m_windowManager, &WindowManager::openLogIn);
    connect(m_accessButton, &QPushButton::clicked, this, &MainBRXWidget::clickAccess);
    // Without a show none of these signals is connected, and the matching update methods test for
    // the missing show themselves.
    if (showData) {
        connect(showData->timecodes(), &Timecodes::timerChanged, this,
                &MainBRXWidget::updateTimecodeInformation);
        connect(showData->showSettings(), &ShowSettings::settingsChanged, this,
                &MainBRXWidget::updateShowSettings);
        connect(showData->engine(), &Engine::statusUpdate, this, &MainBRXWidget::updateEngineBusy);
    }
    connect(m_showTypeButton, &QPushButton::clicked, m_windowManager, &WindowManager::openShowProperties);
    if (RadioClient *radio = appData ? appData->radioClient() : nullptr) {
        connect(m_microphoneButton, &QPushButton::clicked, radio, &RadioClient::toggleMute);
        connect(radio, &RadioClient::muteStatus, this, &MainBRXWidget::updateRadioInformation);
        connect(radio, &RadioClient::enableStatus, this, &MainBRXWidget::updateRadioInformation);
    }
    if (Access *access = appData ? appData->access() : nullptr) {
        connect(access, &Access::loggedInStatus, this, &MainBRXWidget::updateAccessInformation);
        // Force-view changes come without a new level.
        connect(access, &Access::loginDetailsChanged, this, &MainBRXWidget::updateAccessInformation);
    }
    if (client)
        connect(client, &ClientBRX::connectionStatusChanged, this, &MainBRXWidget::updateConnectionStatus);
    // Only the client program opens the connection window from this button; in other variants it
    // serves purely as an indicator.
    if (clientProgram)
        connect(m_serverButton, &QPushButton::clicked, m_windowManager, &WindowManager::openConnectionWindow);
    if (m_consoleButton) {
        connect(m_consoleButton, &QPushButton::clicked, m_windowManager,
                &WindowManager::openJoystickMotionControl);
        if (LabJack *desk = appData ? appData->labJack() : nullptr)
            connect(desk, &LabJack::changeStatus, this, &MainBRXWidget::updateConsole);
    }

    // Sets the first state, as the signals report only later changes. The engine's load is left
    // out, so the ring waits for the first status update.
    updateTimecodeInformation();
    updateRadioInformation();
    updateAccessInformation();
    updateShowSettings();
    updateConsole();
    updateConnectionStatus();

    // Further windows of a multi-app session skip the login, so its dialogs are requested once and
    // not per window.
    if (index == 0)
        startLogin();
}

// The icon goes through setIcon so that its path is recorded from the start and the first update
// can be compared with it.
QPushButton *MainBRXWidget::iconButton(const QString &icon)
{
    auto *button = new QPushButton(this);
    button->setFlat(true);
    button->setIconSize(QSize(kMainIconSize, kMainIconSize));
    setIcon(button, icon);
    return button;
}

// Does nothing for a null button or an icon already set, which lets the update methods run on each
// signal without redrawing unchanged buttons.
void MainBRXWidget::setIcon(QPushButton *button, const QString &icon)
{
    if (!button || iconName(button) == icon)
        return;
    button->setIcon(QIcon(icon));
    button->setProperty(kMainIconProperty, icon);
}

QString MainBRXWidget::iconName(const QPushButton *button)
{
    return button ? button->property(kMainIconProperty).toString() : QString();
}

// Chooses one of three starts. A program other than the client whose user setup is not done opens
// the new-user window, going on to the login window if the setup is skipped. Otherwise a session
// without access gets the login window. A user who is already logged in needs no dialog, so the
// level is passed straight to the window manager.
void MainBRXWidget::startLogin()
{
    const bool clientProgram = m_appData && m_appData->programVariant() == ProgramVariant::Client;
    Access *serverAccess = m_appData ? m_appData->serverAccess : nullptr;
    Access *access = m_appData ? m_appData->access() : nullptr;
    if (!clientProgram && serverAccess && !serverAccess->userInitDone()) {
        // The login is carried out on the application's own access object, while the request for
        // it comes from the server's.
        if (access)
            connect(serverAccess, &Access::doLogIn, access,
                    qOverload<const QString &, const QString &>(&Access::logIn));
        connect(serverAccess, &Access::userInitSkipped, m_windowManager, &WindowManager::openLogIn);
        connect(serverAccess, &Access::userInitCompleted, m_windowManager, &WindowManager::closeNewUser);
        // The timer fires from the event loop, after construction has finished. With the window
        // manager as its context, the call is dropped if that object is destroyed first.
        QTimer::singleShot(kMainLoginDelayMs, m_windowManager, &WindowManager::openNewUser);
    } else if (!access || access->accessType() == Access::NoAccess) {
        QTimer::singleShot(kMainLoginDelayMs, m_windowManager, &WindowManager::openLogIn);
    } else {
        m_windowManager->loggedInStatus(access->accessType());
    }
}

// The button has two uses: without access it opens the login window, otherwise it switches the
// forced view on or off. The icon is not changed here; it follows when the access object signals
// the change.
void MainBRXWidget::clickAccess()
{
    Access *access = m_appData ? m_appData->access() : nullptr;
    if (!access || access->accessType() == Access::NoAccess) {
        m_windowManager->openLogIn();
        return;
    }
    access->setForceView(!access->forceView());
}

void MainBRXWidget::toggleTimecode()
{
    if (!m_show)
        return;
    Timecodes *timecodes = m_show->timecodes();
    // Status 0 is the state drawn in green. A click in any other state of an enabled timecode
    // calls load; a click on green calls release.
    if (timecodes->isEnabled() && timecodes->status() != 0)
        timecodes->load(true);
    else
        timecodes->release(true);
}

void MainBRXWidget::updateTimecodeInformation()
{
    Timecodes *timecodes = m_show ? m_show->timecodes() : nullptr;
    // A missing or disabled timecode clears the text as well as hiding the button, so no old time
    // remains when it is next shown.
    if (!timecodes || !timecodes->isEnabled()) {
        m_timecodeButton->setText(QString());
        m_timecodeButton->hide();
        return;
    }
    m_timecodeButton->setText(
        QStringLiteral("[%1]").arg(TimerEngine::timeToText(int(timecodes->currentTime()), false)));
    m_timecodeButton->setStyleSheet(timecodes->status() == 0 ? QStringLiteral("QPushButton {color: green;}")
                                                             : QStringLiteral("QPushButton {color: white;}"));
    m_timecodeButton->show();
}

// The button is hidden when there is no radio or it is not enabled, so the muted icon stands for a
// radio in use and not for an absent one.
void MainBRXWidget::updateRadioInformation()
{
    RadioClient *radio = m_appData ? m_appData->radioClient() : nullptr;
    if (!radio || !radio->isEnabled()) {
        m_microphoneButton->hide();
        return;
    }
    setIcon(m_microphoneButton, radio->isMuted() ? QStringLiteral(":/images/mic-off.png")
                                                 : QStringLiteral(":/images/mic-on.png"));
    m_microphoneButton->show();
}

void MainBRXWidget::updateAccessInformation()
{
    Access *access = m_appData ? m_appData->access() : nullptr;
    // A missing access object counts as no access. The early return below covers that case, so the
    // pointer is not null where the user name is read.
    const Access::AccessType level = access ? access->accessType() : Access::NoAccess;
    if (level == Access::NoAccess) {
        m_userButton->setText(QString());
        setIcon(m_accessButton, QStringLiteral(":/images/user-off.png"));
        return;
    }
    m_userButton->setText(access->userName() + QStringLiteral(" [") + Access::accessTypeName(level) +
                          QStringLiteral("]"));
    // The view icon needs both the forced view and the Viewer level; a forced view at another
    // level still has the plain user icon.
    setIcon(m_accessButton, access->forceView() && level == Access::Viewer
                                ? QStringLiteral(":/images/view-on.png")
                                : QStringLiteral(":/images/user-on.png"));
}

void MainBRXWidget::updateEngineBusy()
{
    // The average is scaled by 100 and cut to a whole number, so 0.257 sets the ring to 25.
    if (m_show)
        m_engineRing->setProgress(int(m_show->engine()->busyAvg() * 100));
}

void MainBRXWidget::updateConsole()
{
    if (!m_consoleButton)
        return;
    LabJack *desk = m_appData ? m_appData->labJack() : nullptr;
    // A missing desk is treated like a missing driver and gets the error icon. Any status other
    // than these two, including one added later, falls through to the off icon.
    const SetSetting status = desk ? desk->status : LabJackNoDriver;
    if (status == LabJackNoDriver)
        setIcon(m_consoleButton, QStringLiteral(":/images/joystick-error.png"));
    else if (status == LabJackConnected)
        setIcon(m_consoleButton, QStringLiteral(":/images/joystick-on.png"));
    else
        setIcon(m_consoleButton, QStringLiteral(":/images/joystick-off.png"));
}

void MainBRXWidget::updateConnectionStatus()
{
    if (m_client && m_client->isConnected()) {
        setIcon(m_serverButton, QStringLiteral(":/images/server-on.png"));
        return;
    }
    setIcon(m_serverButton, QStringLiteral(":/images/server-off.png"));
    // The ring is cleared so that it does not go on displaying the last load after the connection
    // is lost. While connected it is left to updateEngineBusy.
    m_engineRing->setProgress(0);
}

// Without settings the name and icon keep their earlier values. Any show type other than Object
// gets the off icon.
void MainBRXWidget::updateShowSettings()
{
    ShowSettings *settings = m_show ? m_show->showSettings() : nullptr;
    if (!settings)
        return;
    m_showNameLabel->setText(settings->name());
    setIcon(m_showTypeButton, settings->showType() == ShowSettings::Object
                                  ? QStringLiteral(":/images/3d-on.png")
                                  : QStringLiteral(":/images/3d-off.png"));
}

// The single-mode area exists only in that mode, so in the others this does nothing. The height
// follows the parent by the constructor's rule and the width is left alone.
void MainBRXWidget::resizeEvent(QResizeEvent *)
{
    if (m_singleWindowArea && parentWidget())
        m_singleWindowArea->resize(m_singleWindowArea->width(), parentWidget()->height() - 100);
}
