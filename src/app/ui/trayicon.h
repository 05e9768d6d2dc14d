#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QAction;
class QWidget;

// The server program's icon in the system tray: a menu to show the window
// or quit, and balloon messages.
//
// The menu and the system tray icon are children of the widget given to the
// constructor and go with it; this object itself has no parent (its owner
// deletes it). Without a system tray the icon stays hidden, balloons are
// written to the debug output, and the signals still work.
//
// Thread: GUI thread only.
class TrayIcon final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *ImagePath = ":/images/KX_Se.png";

    explicit TrayIcon(QWidget *parent);

    // A balloon message through the tray icon (ms: how long it stays).
    void showMessage(const QString &title, const QString &text,
                     QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::Information, int ms = 10000);

    // Null once the widget given to the constructor is gone.
    QSystemTrayIcon *systemTrayIcon() const { return m_trayIcon; }
    QMenu *menu() const { return m_menu; }
    QAction *restoreAction() const { return m_restoreAction; }
    QAction *quitAction() const { return m_quitAction; }

signals:
    void trayMessageClicked();
    void trayQuit();
    void trayRestore();

public slots:
    void messageClicked();
    void restore();
    void quit();

private:
    QPointer<QMenu> m_menu;
    QPointer<QSystemTrayIcon> m_trayIcon;
    QAction *m_restoreAction = nullptr; // children of this object
    QAction *m_quitAction = nullptr;
};
