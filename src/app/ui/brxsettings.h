#pragma once

#include <QWidget>

class AppData;
class AppProperties;
class QTabWidget;

// The settings window's content: one tab per settings page, each page bound
// once to the service it edits. Which pages it holds follows from the
// services the application data carries:
//   all-in-one  "App Properties", ("KX-Desk"), "User Access", "System Logs",
//               "Art-Net (DMX)", "PosiStageNet (PSN)", ("Radio Settings"),
//               "Linear Timecode (LTC)", "Mosquitto Broker (MQTT)"
//   client      "App Properties", ("KX-Desk"), "PosiStageNet (PSN)",
//               ("Radio Settings")
//   server      "App Properties", "User Access", "System Logs",
//               "Art-Net (DMX)", "PosiStageNet (PSN)",
//               "Linear Timecode (LTC)", "Mosquitto Broker (MQTT)"
// "KX-Desk" (the console mapping page) is there only when the console is
// active and the application data holds a console mapping; the intercom
// page joins at its place with its service. Whether the console is active
// is read once, here.
//
// Thread: GUI thread; the back-end services the pages show live in the core
// worker and are reached through their own thread-safe calls.
class BRXSettings final : public QWidget
{
    Q_OBJECT
public:
    BRXSettings(AppData *appData, AppProperties *appProperties, QWidget *parent = nullptr);

    QTabWidget *tabWidget() const { return m_tabs; }

private:
    QTabWidget *m_tabs = nullptr;
};
