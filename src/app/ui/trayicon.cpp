/*
 * Wraps a system tray icon and its menu and passes what the user does on as signals. Menu actions
 * and clicks on the icon or a balloon run through the slots, which only emit; showing the window
 * or quitting is up to whoever is connected.
 */
#include "app/ui/trayicon.h"

#include "platform/logcategories.h"

#include <QAction>
#include <QDebug>
#include <QIcon>
#include <QMenu>
#include <QWidget>

namespace {
const char *const kTrayIconPrefix = "@TrayIcon";
} // namespace

// The image is compiled into this static library; nothing references the
// resource's object file, so it is registered by hand (outside any
// namespace, as the resource's function is global).
static void registerImages()
{
    // A local static runs the registration once, however many tray icons are created.
    static const bool registered = [] {
        Q_INIT_RESOURCE(appui);
        return true;
    }();
    Q_UNUSED(registered)
}

TrayIcon::TrayIcon(QWidget *parent) : QObject(nullptr)
{
    // Must come before the icon is loaded below, or its resource path would not be found.
    registerImages();
    m_menu = new QMenu(parent);
    // The actions belong to this object, not to the menu, which may go earlier with the parent
    // widget.
    m_restoreAction = new QAction(tr("&Restore"), this);
    m_quitAction = new QAction(tr("&Quit"), this);
    connect(m_restoreAction, &QAction::triggered, this, &TrayIcon::restore);
    connect(m_quitAction, &QAction::triggered, this, &TrayIcon::quit);
    m_menu->addAction(m_restoreAction);
    m_menu->addAction(m_quitAction);

    m_trayIcon = new QSystemTrayIcon(QIcon(QString::fromLatin1(ImagePath)), parent);
    m_trayIcon->setContextMenu(m_menu);
    // The title is copied once; a later change of the window title does not reach the tooltip.
    if (parent)
        m_trayIcon->setToolTip(parent->windowTitle());
    connect(m_trayIcon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked);
    // A click on the icon itself shows the window too.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as the click that opens the context menu, must not bring the window
        // up.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            restore();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->show();
    else
        qCDebug(lcApp) << kTrayIconPrefix << "no system tray; the icon stays hidden";
}

void TrayIcon::showMessage(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon,
                           int ms)
{
    // The pointer is null once the parent widget is gone, so it is tested before use; in each of
    // these cases the message goes to the log instead.
    if (!m_trayIcon || !m_trayIcon->isVisible() || !QSystemTrayIcon::supportsMessages()) {
        qCDebug(lcApp).noquote() << kTrayIconPrefix << "message:" << title << "-" << text;
        return;
    }
    m_trayIcon->showMessage(title, text, icon, ms);
}

void TrayIcon::messageClicked()
{
    emit trayMessageClicked();
}

void TrayIcon::restore()
{
    emit trayRestore();
}

void TrayIcon::quit()
{
    emit trayQuit();
}
