#pragma once

#include <QUuid>
#include <QWidget>

class ConsoleMapping;
class Items;
class ManualControlTiles;
class ShowSettings;
class StopKeyFilter;

namespace Ui {
class JoystickMotionControl;
}

// The desk window: three tabs of manual control tiles (devices, groups,
// constructs) fed by the one console mapping. The show type chooses the
// tabs: 0 "Device Control" and "Group Control", 1 "Device Control" and
// "Object Control", any other "Device Control" only; the three panels live
// as long as the window whether shown or not.
//
// Stop and deselect (every panel: "items-stop-all", then its tiles
// deselected): on a tab change, a show-settings change, clearData() (a
// desktop window activated or loaded), the window hidden or closed, and a
// lost link; never during construction. A settings change stops once (the
// tab changes of its rebuild of the tabs add no further round). After a lost link one
// "items-stop-all" follows the reconnection (the stops sent while it was
// down never arrived), and a still-held enable moves nothing until tiles
// are selected anew.
//
// Space stops the shown panel's tiles wherever the focus is in the window
// (the tab bar included).
//
// Thread: GUI thread only.
class JoystickMotionControl final : public QWidget
{
    Q_OBJECT
public:
    // items, showSettings and consoleMapping are not owned and outlive the
    // window; consoleMapping may be null (no desk).
    JoystickMotionControl(Items *items, ShowSettings *showSettings, ConsoleMapping *consoleMapping,
                          bool darkTheme, QWidget *parent = nullptr);
    ~JoystickMotionControl() override;

    ManualControlTiles *deviceTiles() const { return m_deviceTiles; }
    ManualControlTiles *groupTiles() const { return m_groupTiles; }
    ManualControlTiles *objectTiles() const { return m_objectTiles; }
    // The tab texts in order.
    QStringList tabTitles() const;

signals:
    void openUuid(QUuid uuid);

public slots:
    void receivedOpenUuid(QUuid uuid);
    void settingsChanged(ShowSettings *showSettings);
    void clearData();
    // The show link's connection state (ClientBRX::connectionStatusChanged).
    void setLinkConnected(bool connected);
    // Ends every panel's held keyboard jog with its release's stop (a
    // logout is about to take effect).
    void endHeldJog();

protected:
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_consoleTabs_currentChanged(int index);

private:
    void stopAndDeselectAll();

    Items *m_items = nullptr;
    Ui::JoystickMotionControl *ui = nullptr;
    ManualControlTiles *m_deviceTiles = nullptr; // children
    ManualControlTiles *m_groupTiles = nullptr;
    ManualControlTiles *m_objectTiles = nullptr;
    bool m_initialised = false;
    bool m_linkConnected = true;
    bool m_stopOnReconnect = false;
    StopKeyFilter *m_stopKey = nullptr; // child; reads ui, deleted first
};
