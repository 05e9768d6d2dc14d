/*
 * Hosts three manual control panels in a tab widget and stops and deselects them when they go out
 * of view or the link is lost. The constructor creates all the panels, and settingsChanged() then
 * only swaps which of them have tabs. The tab, hide, close and settings handlers end in
 * stopAndDeselectAll(), gated by m_initialised, which must stay false until the panels exist. The
 * link state keeps its own flag to send one stop after a reconnection.
 */
#include "motion/ui/joystickmotioncontrol.h"

#include "core/showsettings.h"
#include "motion/items.h"
#include "motion/ui/manualcontroltiles.h"
#include "motion/ui/stopkeyfilter.h"
#include "ui_joystickmotioncontrol.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QSignalBlocker>

JoystickMotionControl::JoystickMotionControl(Items *items, ShowSettings *showSettings,
                                             ConsoleMapping *consoleMapping, bool darkTheme, QWidget *parent)
    : QWidget(parent), m_items(items), ui(new Ui::JoystickMotionControl)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("JoystickMotionControl"));
    // setupUi() connects on_consoleTabs_currentChanged by its name, so the tab changes made below
    // already reach that slot. m_initialised is still false then and keeps it from using panels
    // that are still null.
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Desk"));
    ui->consoleTabs->clear();
    const int scheme = darkTheme ? 1 : 0;
    const QStringList titles{"Device Control", "Group Control", "Object Control"};
    ManualControlTiles **panels[] = {&m_deviceTiles, &m_groupTiles, &m_objectTiles};
    for (int kind = 0; kind < 3; ++kind) {
        auto *tiles = new ManualControlTiles(this);
        if (items)
            tiles->setup(items, scheme, kind, consoleMapping);
        *panels[kind] = tiles;
        ui->consoleTabs->addTab(tiles, titles.at(kind));
    }
    if (showSettings)
        connect(showSettings, &ShowSettings::settingsChanged, this, &JoystickMotionControl::settingsChanged);
    settingsChanged(showSettings);
    setWindowTitle(QStringLiteral("Joystick Motion Control"));
    // A Space on the tab bar stops the shown panel as one inside it does.
    m_stopKey = new StopKeyFilter(this, [this]() -> QWidget * { return ui->consoleTabs->currentWidget(); });
    m_initialised = true;
}

JoystickMotionControl::~JoystickMotionControl()
{
    // From here on, a tab change or hide caused by the teardown no longer reaches the panels.
    m_initialised = false;
    delete m_stopKey;
    delete ui;
}

QStringList JoystickMotionControl::tabTitles() const
{
    QStringList titles;
    for (int i = 0; i < ui->consoleTabs->count(); ++i)
        titles << ui->consoleTabs->tabText(i);
    return titles;
}

void JoystickMotionControl::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

void JoystickMotionControl::settingsChanged(ShowSettings *showSettings)
{
    if (m_initialised)
        stopAndDeselectAll();
    // Null settings give -1, which matches neither type and leaves the device tab alone.
    const int type = showSettings ? showSettings->showType() : -1;
    // The rebuild's tab changes would only stop and deselect again.
    const QSignalBlocker blocker(ui->consoleTabs);
    ui->consoleTabs->clear();
    // Tabs removed from the widget are hidden children; they stay alive.
    ui->consoleTabs->addTab(m_deviceTiles, QStringLiteral("Device Control"));
    if (type == 0)
        ui->consoleTabs->addTab(m_groupTiles, QStringLiteral("Group Control"));
    else if (type == 1)
        ui->consoleTabs->addTab(m_objectTiles, QStringLiteral("Object Control"));
    for (ManualControlTiles *tiles : {m_deviceTiles, m_groupTiles, m_objectTiles}) {
        if (ui->consoleTabs->indexOf(tiles) < 0)
            tiles->hide();
    }
}

void JoystickMotionControl::clearData()
{
    if (m_initialised)
        stopAndDeselectAll();
}

void JoystickMotionControl::on_consoleTabs_currentChanged(int)
{
    if (m_initialised)
        stopAndDeselectAll();
}

void JoystickMotionControl::stopAndDeselectAll()
{
    for (ManualControlTiles *tiles : {m_deviceTiles, m_groupTiles, m_objectTiles}) {
        tiles->setManualInput(0, false);
        tiles->deselectAll();
    }
}

void JoystickMotionControl::endHeldJog()
{
    for (ManualControlTiles *tiles : {m_deviceTiles, m_groupTiles, m_objectTiles})
        tiles->endHeldJog();
}

void JoystickMotionControl::setLinkConnected(bool connected)
{
    // m_linkConnected starts as true, so a first report of false counts as a loss. For the reports
    // false, false, true, true, the second false returns early, the first true sends the one
    // stopAll() and the second true finds the flag cleared.
    const bool was = m_linkConnected;
    m_linkConnected = connected;
    if (!connected) {
        if (!was)
            return; // a repeated report
        endHeldJog();
        if (m_initialised)
            stopAndDeselectAll();
        m_stopOnReconnect = true;
        return;
    }
    if (m_stopOnReconnect) {
        m_stopOnReconnect = false;
        if (m_items)
            m_items->stopAll(true);
    }
}

void JoystickMotionControl::hideEvent(QHideEvent *event)
{
    if (m_initialised)
        stopAndDeselectAll();
    QWidget::hideEvent(event);
}

void JoystickMotionControl::closeEvent(QCloseEvent *event)
{
    // Closing a visible window also hides it, so the round runs here and again in hideEvent().
    if (m_initialised)
        stopAndDeselectAll();
    QWidget::closeEvent(event);
}
