/*
 * Builds a row of buttons once and afterwards only shows or hides them. init stores the window
 * manager, creates the layout and adds the buttons through addButton, which needs both already in
 * place. It then applies the current settings by hand, and later changes arrive through the
 * settings' signal at the same method.
 */
#include "quickbuttonbar.h"

#include "core/appproperties.h"
#include "core/showsettings.h"
#include "windowmanager.h"

#include <QHBoxLayout>
#include <QPushButton>

QuickButtonBar::QuickButtonBar(QWidget *parent) : QWidget(parent) {}

QPushButton *QuickButtonBar::addButton(const QString &text, void (WindowManager::*slot)())
{
    auto *button = new QPushButton(text, this);
    // Without a window manager the button is still created and laid out, but a click does nothing.
    if (m_windowManager)
        connect(button, &QPushButton::clicked, m_windowManager, slot);
    m_layout->addWidget(button);
    return button;
}

void QuickButtonBar::init(int index, WindowManager *windowManager)
{
    if (m_built)
        return;
    m_windowManager = windowManager;
    ShowSettings *settings = windowManager ? windowManager->showSettings() : nullptr;
    AppProperties *properties = windowManager ? windowManager->appProperties() : nullptr;
    if (settings)
        connect(settings, &ShowSettings::settingsChanged, this, &QuickButtonBar::settingsChanged);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (index == 0 || index == 1)
        m_visualiser = addButton(tr("Visualizer"), &WindowManager::openVisualiser);
    addButton(tr("Playbacks"), &WindowManager::openPlaybackHolder);
    m_timer = addButton(tr("Timer"), &WindowManager::openTimerView);
    addButton(tr("Tree Cues"), &WindowManager::openSimpleCueBuilder);
    m_timerCues = addButton(tr("Timer Cues"), &WindowManager::openTimeCueStore);
    addButton(tr("Device Setup"), &WindowManager::openDeviceManualControl);
    m_groupSetup = addButton(tr("Group Setup"), &WindowManager::openGroupManualControl);
    m_linkSetup = addButton(tr("Link Setup"), &WindowManager::openLinkManualControl);
    m_objectSetup = addButton(tr("Object Setup"), &WindowManager::openConstructManualControl);
    // Read once, while building: a later change of this property neither adds nor removes the
    // button.
    if (properties && properties->consoleActive())
        addButton(tr("JMC"), &WindowManager::openJoystickMotionControl);

    m_built = true;
    // Must follow m_built, because settingsChanged returns early until that flag is set.
    settingsChanged(settings);
}

void QuickButtonBar::settingsChanged(ShowSettings *showSettings)
{
    if (!m_built || !showSettings)
        return;
    const int type = showSettings->showType();
    const bool object = type == ShowSettings::Object;
    // The null check is needed because the visualiser button exists only for skin index 0 or 1.
    const auto show = [](QPushButton *button, bool visible) {
        if (button)
            button->setVisible(visible);
    };
    show(m_groupSetup, type == ShowSettings::Direct);
    show(m_linkSetup, object);
    show(m_objectSetup, object);
    show(m_visualiser, object);
    show(m_timer, showSettings->timeModule());
    show(m_timerCues, showSettings->timeModule());
}
