#pragma once

#include <QMenuBar>
#include <QPointer>

class QAction;
class QMenu;
class ShowSettings;
class WindowManager;

// The menu of a skin (and of the Menu window): File, View, Setup, Window
// (not in the window mode "single"), Tools and About. Every entry calls one
// opening slot of the skin's window manager. Entries of parts of the show
// that are switched off are hidden: groups in object shows; objects, links,
// the scene and the visualiser in direct shows; the time and logic entries
// while their modules are off. "Visualizer" exists only for skins 0 and 1,
// "Joystick Motion Control" only when the console was active at init, and
// the client program's About menu begins with "Connection to Server".
//
// Thread: GUI thread.
class MenuBar : public QMenuBar
{
    Q_OBJECT
public:
    explicit MenuBar(QWidget *parent = nullptr);
    ~MenuBar() override;

    // Builds the menus for the skin index; once.
    void init(int index, WindowManager *windowManager);

    QMenu *windowMenu() const { return m_windowMenu; }
    bool isBuilt() const { return m_built; }

public slots:
    void setupWindowMenu();
    // Applies the visibility rule; nothing before init.
    void settingsChanged(ShowSettings *showSettings);

private:
    QAction *addEntry(QMenu *menu, const QString &text, void (WindowManager::*slot)());

    WindowManager *m_windowManager = nullptr; // not owned
    QPointer<QMenu> m_windowMenu;
    bool m_built = false;
    // Kept entries; the visualiser may be null.
    QPointer<QAction> m_groups, m_objects, m_links, m_timer, m_visualiser, m_groupSetup, m_sceneSetup,
        m_objectSetup, m_linkSetup, m_dashboard, m_indicators, m_buttons, m_timeCueCreator, m_ioSetup,
        m_actionSetup, m_indicatorsSetup, m_buttonsSetup;
};
