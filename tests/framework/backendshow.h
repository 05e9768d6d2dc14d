#pragma once

#include "show/access.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class AppProperties;
class Logger;
class ShowData;

// A back end as the show server serves it: the settings, the back-end
// access object with one user per level, the logger (timers off, files in
// dataFolder) and a back-end show of `devices` simulated devices. The
// settings start without server password and without last backup. Devices
// get a simulator but no drive link (install the factory before building),
// so nothing leaves the process. Lives in the thread that builds it.
class BackEndShow final : public QObject
{
    Q_OBJECT
public:
    struct TestUser
    {
        QString name;
        QString password;
        Access::AccessType level;
    };
    // One user per level 0..5, named after the level ("designer", ...),
    // password "<name>-pass".
    static QList<TestUser> testUsers();

    // Devices built from now on get a simulator and no drive link; the
    // engine starts at once, and a BackEndShow is built only once its
    // engine runs (motion is admitted). Call before building a BackEndShow.
    static void installSimulatorDrivers();

    // {"show": {...}} with `devices` simulated devices named "Hoist <n>".
    static QJsonObject deviceShow(int devices, const QString &showName = QStringLiteral("Link Test"));
    // The uuid text of device n (0-based) of deviceShow.
    static QString deviceUuid(int index);

    BackEndShow(int devices, const QString &dataFolder, QObject *parent = nullptr);
    ~BackEndShow() override;

    AppProperties *settings() const { return m_settings; }
    Access *access() const { return m_access; }
    Logger *logger() const { return m_logger; }
    ShowData *show() const { return m_show; }

private:
    AppProperties *m_settings = nullptr;
    Access *m_access = nullptr;
    Logger *m_logger = nullptr;
    ShowData *m_show = nullptr;
};
