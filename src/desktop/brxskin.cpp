/*
 * Sets up the top-level window around the main widget and handles what belongs to the window
 * itself: stored geometry, title, keys and closing. Moves and resizes are written to the settings
 * at once under a prefix chosen in the constructor, and until a frame has been measured they also
 * retry fitting the window to the screen. Key events go to the process's hotkey tracker and then
 * drive the microphone; losing activation or being hidden ends push-to-talk. A close either asks
 * about saving and emits closeApp, or skips both when requested by closeWithoutPrompt.
 */
#include "brxskin.h"

#include "app/appdata.h"
#include "comms/radioclient.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "core/version.h"
#include "desktopresources.h"
#include "logic/button.h"
#include "logic/hotkeytracker.h"
#include "mainbrxwidget.h"
#include "savequestion.h"
#include "show/showdata.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

BRXSkin::BRXSkin(ClientBRX *client, AppProperties *appProperties, AppData *appData, ShowData *showData,
                 unsigned index, QWidget *parent)
    : FloatingApp(parent, appData, Qt::WindowFlags()), m_settings(AppProperties::appSettings()),
      m_show(showData), m_index(index)
{
    registerDesktopResources();
    setWindowIcon(QIcon(QStringLiteral(":/images/yelmico.png")));

    const bool clientProgram = appData && appData->programVariant() == ProgramVariant::Client;
    m_prefix =
        QStringLiteral("window/") + (clientProgram ? QStringLiteral("brxclient") : QStringLiteral("brxfull"));
    const AppProperties::AppMode mode = appProperties ? appProperties->appMode() : AppProperties::SingleApp;
    // Several windows may be open in this mode, so each gets its own keys: index 2 of the full
    // program stores under "window/brxfull/2".
    if (mode == AppProperties::MultiApp)
        m_prefix += QLatin1Char('/') + QString::number(index);

    if (mode == AppProperties::FullScreen) {
        setWindowFlags(Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint);
        setWindowFlags(Qt::FramelessWindowHint);
        // Covers the available area of the whole virtual desktop, not just the primary screen.
        // m_fitPending stays false in this mode, so the window is not fitted afterwards.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableVirtualGeometry());
    } else {
        const QString x = m_prefix + QStringLiteral("/x"), y = m_prefix + QStringLiteral("/y");
        const QString width = m_prefix + QStringLiteral("/width"),
                      height = m_prefix + QStringLiteral("/height");
        // Position and size are restored independently; each needs both of its values.
        if (m_settings.contains(x) && m_settings.contains(y))
            move(m_settings.value(x).toInt(), m_settings.value(y).toInt());
        if (m_settings.contains(width) && m_settings.contains(height))
            resize(m_settings.value(width).toInt(), m_settings.value(height).toInt());
        else
            resize(600, 400);
        // A first window (nothing stored: a fresh profile, the client
        // program's first start) is sized to the screen when shown, and
        // every window is kept inside the screen once its frame is known:
        // a size stored as the whole available area would otherwise put
        // the frame's title bar on top and the bottom off the screen.
        m_firstGeometry = !(m_settings.contains(width) && m_settings.contains(height));
        m_fitPending = true;
    }

    if (showData)
        connect(showData->showSettings(), &ShowSettings::showTypeChanged, this, &BRXSkin::setSkinTitle);
    // The signal only reports later changes, so the first title is set directly. It also covers a
    // skin without show data.
    setSkinTitle();

    m_mainWidget = new MainBRXWidget(client, appProperties, appData, showData, int(index), this);
    // The main widget's signal says nothing about which window it sits in, so the skin adds itself
    // as the argument.
    connect(m_mainWidget, &MainBRXWidget::silentCloseThisWindow, this,
            [this] { emit closeThisWindow(this); });
    connect(m_mainWidget, &MainBRXWidget::addAdditionalWindow, this, &BRXSkin::addAdditionalWindow);
    setCentralWidget(m_mainWidget);
}

void BRXSkin::closeWithoutPrompt()
{
    // Set before close(), because closeEvent runs inside that call and reads the flag.
    m_closeWithoutPrompt = true;
    close();
}

QString BRXSkin::editionText() const
{
    return appData() && appData()->programVariant() == ProgramVariant::Client ? QStringLiteral("Client")
                                                                              : QString();
}

void BRXSkin::setSkinTitle()
{
    const QString type = m_show ? m_show->showSettings()->showTypeTitle() : ShowSettings::showTypeTitle(0);
    setWindowTitle(type + QLatin1Char(' ') + QStringLiteral(TARVEL_VERSION_TEXT) + QLatin1Char(' ') +
                   editionText());
}

void BRXSkin::setMicrophoneMuted(bool muted)
{
    if (RadioClient *radio = appData() ? appData()->radioClient() : nullptr)
        radio->setMute(muted);
}

void BRXSkin::keyPressEvent(QKeyEvent *event)
{
    trackKey(event, true);
}

void BRXSkin::keyReleaseEvent(QKeyEvent *event)
{
    trackKey(event, false);
}

void BRXSkin::trackKey(QKeyEvent *event, bool pressed)
{
    // A held key can arrive as a series of presses and releases. Dropping the repeats keeps
    // hotkeys from firing again and the microphone from switching off and on while M is held.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    Keypad *keypad = m_show ? m_show->keypad() : nullptr;
    if (pressed)
        HotkeyTracker::process().keyPressed(keypad, event->key(), modifiers, false);
    else
        HotkeyTracker::process().keyReleased(keypad, event->key(), modifiers, false);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool talkKey = Button::hotkeyForKey(event->key()) == QLatin1String("m");
    if (pressed && ctrl && !shift && talkKey) {
        m_talkHeld = true;
        setMicrophoneMuted(false);
    } else if (!pressed && (shift || !ctrl || talkKey)) {
        m_talkHeld = false;
        setMicrophoneMuted(true);
    }
}

void BRXSkin::changeEvent(QEvent *event)
{
    // The releases of keys held now go to whichever window takes the
    // keyboard: switch their buttons off as letting go of Ctrl would.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        if (m_show)
            HotkeyTracker::process().releaseAll(m_show->keypad());
        // Mutes only when this skin opened the microphone, so a plain change of window sends no
        // mute command.
        if (m_talkHeld) {
            m_talkHeld = false;
            setMicrophoneMuted(true);
        }
    }
    FloatingApp::changeEvent(event);
}

void BRXSkin::hideEvent(QHideEvent *event)
{
    if (m_talkHeld) {
        m_talkHeld = false;
        setMicrophoneMuted(true);
    }
    FloatingApp::hideEvent(event);
}

void BRXSkin::moveEvent(QMoveEvent *)
{
    m_settings.setValue(m_prefix + QStringLiteral("/x"), x());
    m_settings.setValue(m_prefix + QStringLiteral("/y"), y());
    // A window manager's frame usually shows itself through a move or resize, so a pending fit is
    // tried again here and in resizeEvent. Before the window is visible there is no frame to
    // measure.
    if (m_fitPending && isVisible())
        fitToScreen();
}

void BRXSkin::resizeEvent(QResizeEvent *)
{
    m_settings.setValue(m_prefix + QStringLiteral("/width"), width());
    m_settings.setValue(m_prefix + QStringLiteral("/height"), height());
    if (m_fitPending && isVisible())
        fitToScreen();
}

void BRXSkin::showEvent(QShowEvent *event)
{
    FloatingApp::showEvent(event);
    if (m_firstGeometry) {
        // Cleared first, so that hiding and showing the window again keeps the size the operator
        // gave it.
        m_firstGeometry = false;
        if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            // The frame's corner goes to the area's corner: a window manager
            // then moves the window inside its frame (the move fits it), where
            // a position of the window itself would leave the title bar above
            // the screen and no move to say that the frame is there.
            const QRect area = screen->availableGeometry();
            resize(area.size());
            if (QWindow *window = windowHandle())
                window->setFramePosition(area.topLeft());
            else
                move(area.topLeft());
        }
    }
    if (m_fitPending)
        fitToScreen();
}

// With area 1920x1040 at (0, 0) and frame margins of 4 left, 30 top, 4 right and 4 bottom, a
// 1920x1080 client at (-10, 0) becomes 1912x1006 at (4, 30). A 600x400 client at (1500, 100) keeps
// its size and moves to x = 1920 - 4 - 600 = 1316.
QRect BRXSkin::fittedGeometry(const QRect &client, const QMargins &frame, const QRect &area)
{
    // The lower bound of 1 keeps the size positive when the frame alone fills the area.
    const int width = qMax(1, qMin(client.width(), area.width() - frame.left() - frame.right()));
    const int height = qMax(1, qMin(client.height(), area.height() - frame.top() - frame.bottom()));
    const int left = area.left() + frame.left();
    const int top = area.top() + frame.top();
    // The right and bottom limits apply first and the left and top limits last, so the corner with
    // the title bar wins if both cannot be met. QRect::right() is the last pixel inside, hence the
    // + 1.
    const int x = qMax(left, qMin(client.x(), area.right() + 1 - frame.right() - width));
    const int y = qMax(top, qMin(client.y(), area.bottom() + 1 - frame.bottom() - height));
    return QRect(x, y, width, height);
}

void BRXSkin::fitToScreen()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // A maximized or full-screen window is left alone and m_fitPending stays set, so the fit waits
    // for a later event in the normal state.
    if (!screen || isMaximized() || isFullScreen())
        return;
    const QRect client = geometry();
    const QRect framed = frameGeometry();
    const QMargins frame(client.left() - framed.left(), client.top() - framed.top(),
                         framed.right() - client.right(), framed.bottom() - client.bottom());
    const QRect fitted = fittedGeometry(client, frame, screen->availableGeometry());
    // All margins are zero while no frame is known, so the fit stays pending. Clearing the flag
    // before setGeometry keeps the resulting move and resize events from fitting again; while it
    // is still set, they find the geometry already fitted and stop.
    if (!frame.isNull())
        m_fitPending = false;
    if (fitted != client)
        setGeometry(fitted);
}

bool BRXSkin::saveBeforeClosing()
{
    return SaveQuestion::ask(m_show, this, SaveQuestion::Occasion::Closing);
}

void BRXSkin::closeEvent(QCloseEvent *event)
{
    // This path emits no closeApp, so one window can go while the application runs on.
    if (m_closeWithoutPrompt) {
        event->accept();
        deleteLater();
        return;
    }
    if (!saveBeforeClosing()) {
        event->ignore();
        return;
    }
    // Emitted only once the question has let the close go on. deleteLater postpones the deletion
    // to the event loop, so the skin stays valid until this handler and its callers have returned.
    emit closeApp();
    event->accept();
    deleteLater();
}
