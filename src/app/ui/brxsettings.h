#pragma once

#include <QTabWidget>

class AppData;
class AppProperties;

// The settings window of the server program: one tab per back-end service.
// First form: the Art-Net (DMX) and Mosquitto Broker (MQTT) tabs; the
// properties, users and logs pages join it with the settings pages.
//
// Thread: GUI thread; the services it shows live in the core worker and
// are reached through their own thread-safe calls.
class BRXSettings final : public QTabWidget
{
    Q_OBJECT
public:
    BRXSettings(AppData *appData, AppProperties *settings, QWidget *parent = nullptr);
};
