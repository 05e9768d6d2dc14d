#pragma once

// Header only: the show link the status-table tests share (they link
// tarvel_app for the client link and the application data).

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/utils.h"
#include "framework/fakedrive.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/testenv.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/link.h"
#include "motion/motioncontrol.h"
#include "motion/motionmodbus.h"
#include "motion/scenicobject.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A back end with the show server on a worker thread, on its own loopback
// address, serving a show of simulated hoists, one drive on a libmodbus
// fake drive controller, constructs with links, groups and scenic objects;
// and a designer's front end logged in to it.
//
// Show: devices "Hoist 1".."Hoist 3" (simulated) and "Drive" (real drive
// link to the fake drive); constructs "Truss" (axis X active; links to
// Hoist 1 and Hoist 2), "Bare" (one link without device) and "Frame" (no
// link); groups "Line" (Hoist 1, Hoist 2; movement allowed; supervision
// off) and "Fixed" (Hoist 3; movement not allowed); scenic objects "Flat A"
// and "Flat B".
class StatusTableWorld
{
public:
    // Parameters of the fake drive (map 1, port 502).
    enum { DrivePosition = 2025, DriveCommandBlock = 7204 };

    static constexpr const char *DriveName = "Drive";

    StatusTableWorld(const QString &driveAddress, const QString &serverAddress)
        : m_address(serverAddress), m_drive(driveAddress)
    {
        MotionModbus::setConnectPauseForTests(50);
        BackEndShow::installSimulatorDrivers();
        const QString fakeIp = driveAddress;
        Device::setDriverFactory([fakeIp](Device *device) {
            Device::Drivers drivers;
            if (device->getSetting(Device::Ip).toString() == fakeIp && !device->isClientMode())
                drivers.link = new MotionModbus(device, fakeIp, 502, 1, 20);
            drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
        m_settings.reset(new AppProperties);
    }
    ~StatusTableWorld()
    {
        m_front.reset();
        m_worker.reset();
        Device::setDriverFactory(nullptr);
    }

    // Fails the current test when the show does not come up.
    void start()
    {
        QVERIFY(m_drive.start());
        m_drive.setParameter(DrivePosition, 1000);
        m_port = TestEnv::freeTcpPort(m_address);
        const quint16 port = m_port;
        m_worker.reset(new WorkerBackEnd(0, m_dir.path(),
                                         loopbackServerOptions(m_address, port, m_dir.filePath("backups"))));
        m_worker->run([this] { buildShow(m_worker->backEnd()->show()); });
        m_worker->start();
        m_front.reset(new LoggedInClient(m_settings.get(), m_address, port, QStringLiteral("designer")));
        Items *items = m_front->items();
        QTRY_VERIFY_WITH_TIMEOUT(items->devices()->size() == 4 && items->constructs()->size() == 3 &&
                                     items->groups()->size() == 2 && items->scenicObjects()->size() == 2,
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(m_front->access->accessType() == Access::Designer, 30000);
    }

    // A second front end on the same server.
    std::unique_ptr<LoggedInClient> frontEnd(const QString &user)
    {
        return std::make_unique<LoggedInClient>(m_settings.get(), m_address, port(), user);
    }

    LoggedInClient *front() const { return m_front.get(); }
    Items *items() const { return m_front->items(); }
    WorkerBackEnd *worker() const { return m_worker.get(); }
    FakeDrive &drive() { return m_drive; }
    AppProperties *settings() const { return m_settings.get(); }

    Device *device(const QString &name) const
    {
        for (Device *device : *items()->devices())
            if (device->getSetting(Device::Name).toString() == name)
                return device;
        return nullptr;
    }
    Construct *construct(const QString &name) const
    {
        for (Construct *construct : *items()->constructs())
            if (construct->getSetting(0).toString() == name)
                return construct;
        return nullptr;
    }
    Group *group(const QString &name) const
    {
        for (Group *group : *items()->groups())
            if (group->name() == name)
                return group;
        return nullptr;
    }

    // The number of the newest command record so far (0 when none).
    quint64 mark() const
    {
        quint64 number = 0;
        m_worker->run([&] {
            const auto records = m_worker->backEnd()->logger()->newestCommandRecords(1);
            number = records.isEmpty() ? 0 : records.last().number + 1;
        });
        return number;
    }
    // The commands the back end logged from a user's front end since the
    // mark, oldest first: "<command> <data>", refused ones marked by the
    // user column ("<user> ***BLOCKED***" gives "BLOCKED <command> ...").
    QStringList commandsSince(quint64 mark, const QString &user = QStringLiteral("designer")) const
    {
        QStringList commands;
        m_worker->run([&] {
            for (const Logger::CommandLogRecord &record :
                 m_worker->backEnd()->logger()->newestCommandRecords(2000)) {
                if (record.number < mark || !record.user.startsWith(user))
                    continue;
                const QString prefix =
                    record.user.contains(QLatin1String("BLOCKED")) ? QStringLiteral("BLOCKED ") : QString();
                // The log keeps the name's first word as the group and the
                // rest with blanks for dashes.
                QString command = record.command;
                command.replace(QLatin1Char(' '), QLatin1Char('-'));
                if (!record.group.isEmpty() && !command.startsWith(record.group + QLatin1Char('-')))
                    command = record.group + QLatin1Char('-') + command;
                commands << prefix + command + QLatin1Char(' ') + record.data;
            }
        });
        return commands;
    }
    // Only the command names of commandsSince.
    QStringList commandNamesSince(quint64 mark, const QString &user = QStringLiteral("designer")) const
    {
        QStringList names;
        for (const QString &line : commandsSince(mark, user))
            names << line.section(QLatin1Char(' '), 0, line.startsWith(QLatin1String("BLOCKED")) ? 1 : 0);
        return names;
    }
    // The data of the n-th command of the list, as JSON.
    static QJsonObject dataOf(const QString &line)
    {
        const int brace = line.indexOf(QLatin1Char('{'));
        return QJsonDocument::fromJson(line.mid(brace).toUtf8()).object();
    }
    // The back end's internal log lines from `from` whose data holds `part`.
    QStringList internalLines(const QString &from, const QString &part) const
    {
        QStringList lines;
        m_worker->run([&] {
            for (const Logger::InternalLogRecord &record :
                 m_worker->backEnd()->logger()->newestInternalRecords(1000)) {
                if (record.from == from && record.data.contains(part))
                    lines << record.data;
            }
        });
        return lines;
    }

    quint16 port() const { return m_port; }

private:
    void buildShow(ShowData *show)
    {
        QJsonArray devices;
        for (int i = 0; i < 3; ++i)
            devices.append(QJsonObject{{"name", QStringLiteral("Hoist %1").arg(i + 1)},
                                       {"uuid", BackEndShow::deviceUuid(i)},
                                       {"ip", "127.0.15.250"},
                                       {"port", 502},
                                       {"simulation", true}});
        devices.append(QJsonObject{{"name", DriveName},
                                   {"uuid", BackEndShow::deviceUuid(3)},
                                   {"ip", m_drive.address()},
                                   {"port", 502},
                                   {"simulation", false}});
        show->applyNewShow(
            QJsonObject{{"show", QJsonObject{{"items", QJsonObject{{"devices", devices}}},
                                             {"show_settings", QJsonObject{{"name", "Tables"}}}}}});
        Items *items = show->items();
        const QList<Device *> list = *items->devices();
        Construct *truss = items->addConstruct(false);
        truss->setSetting(0, "Truss", false);
        truss->findAxis(Axis::X)->setSetting(0, true, false);
        truss->addNewLink(false);
        truss->setLinkMotion(truss->links().last(), list.at(0), false);
        truss->addNewLink(false);
        truss->setLinkMotion(truss->links().last(), list.at(1), false);
        Construct *bare = items->addConstruct(false);
        bare->setSetting(0, "Bare", false);
        bare->addNewLink(false);
        Construct *frame = items->addConstruct(false);
        frame->setSetting(0, "Frame", false);
        items->addGroup(false);
        Group *line = items->groups()->last();
        line->setName("Line", false);
        line->addDevice(list.at(0), false);
        line->addDevice(list.at(1), false);
        line->setAllowMovement(true, false);
        line->setActive(false, false);
        items->addGroup(false);
        Group *fixed = items->groups()->last();
        fixed->setName("Fixed", false);
        fixed->addDevice(list.at(2), false);
        fixed->setAllowMovement(false, false);
        items->addScenicObject(false)->setSetting(0, "Flat A", false);
        items->addScenicObject(false)->setSetting(0, "Flat B", false);
    }

    QHostAddress m_address;
    quint16 m_port = 0;
    QTemporaryDir m_dir;
    FakeDrive m_drive;
    std::unique_ptr<AppProperties> m_settings;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_front;
};
