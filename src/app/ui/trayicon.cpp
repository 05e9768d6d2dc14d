#include "app/ui/trayicon.h"

#include <QMainWindow>
#include <QMenu>

TrayIcon::TrayIcon(QMainWindow *window) : QSystemTrayIcon(window), m_menu(new QMenu)
{
    m_menu->addAction(tr("Restore"), this, &TrayIcon::trayRestore);
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit"), this, &TrayIcon::trayQuit);
    setContextMenu(m_menu);
    setToolTip(window->windowTitle());
    connect(this, &QSystemTrayIcon::messageClicked, this, &TrayIcon::trayMessageClicked);
    connect(this, &QSystemTrayIcon::activated, this, [this](ActivationReason reason) {
        if (reason == DoubleClick || reason == Trigger)
            emit trayRestore();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        show();
}

TrayIcon::~TrayIcon()
{
    delete m_menu;
}
