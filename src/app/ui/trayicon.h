#pragma once

#include <QSystemTrayIcon>

class QMainWindow;
class QMenu;

// The server program's icon in the system tray, with a menu to show the
// window or quit. First form: the three signals and the menu; the status
// messages join it with the settings pages.
class TrayIcon final : public QSystemTrayIcon
{
    Q_OBJECT
public:
    explicit TrayIcon(QMainWindow *window);
    ~TrayIcon() override;

signals:
    void trayMessageClicked();
    void trayRestore();
    void trayQuit();

private:
    QMenu *m_menu = nullptr;
};
