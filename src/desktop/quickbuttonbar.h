#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class ShowSettings;
class WindowManager;

// The row of quick buttons below a skin's top bar; each button calls one
// opening slot of the skin's window manager, and the buttons follow the
// show settings as the menu entries do (see MenuBar).
//
// Thread: GUI thread.
class QuickButtonBar : public QWidget
{
    Q_OBJECT
public:
    explicit QuickButtonBar(QWidget *parent = nullptr);

    // Builds the buttons for the skin index; once. The layout is the bar's
    // own.
    void init(int index, WindowManager *windowManager);

    QHBoxLayout *buttonLayout() const { return m_layout; }
    bool isBuilt() const { return m_built; }

public slots:
    // Has no effect: the bar holds no Window menu.
    void setupWindowMenu() {}
    // Applies the visibility rule; nothing before init.
    void settingsChanged(ShowSettings *showSettings);

private:
    QPushButton *addButton(const QString &text, void (WindowManager::*slot)());

    QHBoxLayout *m_layout = nullptr;
    WindowManager *m_windowManager = nullptr; // not owned
    bool m_built = false;
    QPointer<QPushButton> m_timer, m_timerCues, m_groupSetup, m_linkSetup, m_objectSetup, m_visualiser;
};
