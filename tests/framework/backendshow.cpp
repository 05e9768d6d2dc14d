/*
 * Builds a complete back end inside the test process and loads it with generated devices. The
 * constructor makes the settings, access, show and logger in an order where the later ones can
 * take the earlier as arguments, then applies the JSON from deviceShow. installSimulatorDrivers
 * changes process-wide state: the driver factory, the engine's start delay and a flag that makes
 * later constructors wait for the engine. It therefore has to run before the first construction it
 * should affect.
 */
#include "backendshow.h"

#include "core/appproperties.h"
#include "core/utils.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/motioncontrol.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>

namespace {
bool s_engineStartsAtOnce = false; // installSimulatorDrivers was called
} // namespace

QList<BackEndShow::TestUser> BackEndShow::testUsers()
{
    QList<TestUser> users;
    // Counts through the enum values, so the levels must stay consecutive, with Administrator the
    // lowest and Viewer the highest.
    for (int level = Access::Administrator; level <= Access::Viewer; ++level) {
        const QString name = Access::accessTypeName(Access::AccessType(level));
        users.append({name, name + QStringLiteral("-pass"), Access::AccessType(level)});
    }
    return users;
}

void BackEndShow::installSimulatorDrivers()
{
    Device::setDriverFactory([](Device *device) {
        Device::Drivers drivers;
        drivers.simulator = new MotionControl(device->uuid(), device);
        return drivers;
    });
    Engine::setStartDelayForTests(0);
    s_engineStartsAtOnce = true;
}

QString BackEndShow::deviceUuid(int index)
{
    // The index fills the last four bytes, high byte first, so a device keeps the same uuid in
    // every run: index 258 ends in 00 00 01 02.
    return Utils::uuidToText(QUuid(0x5a0c1e15, 0x7e57, 0x4d00, 0x80, 0, 0, 0, quint8(index >> 24),
                                   quint8(index >> 16), quint8(index >> 8), quint8(index)));
}

QJsonObject BackEndShow::deviceShow(int devices, const QString &showName)
{
    QJsonArray list;
    for (int i = 0; i < devices; ++i) {
        list.append(QJsonObject{{"name", QStringLiteral("Hoist %1").arg(i + 1)},
                                {"uuid", deviceUuid(i)},
                                {"ip", "127.0.15.250"},
                                {"port", 502},
                                {"simulation", true}});
    }
    return QJsonObject{{"show", QJsonObject{{"items", QJsonObject{{"devices", list}}},
                                            {"show_settings", QJsonObject{{"name", showName}}}}}};
}

BackEndShow::BackEndShow(int devices, const QString &dataFolder, QObject *parent) : QObject(parent)
{
    m_settings = new AppProperties(this);
    // Every back end of a test starts without server password or backup.
    m_settings->setAppPass(QString());
    m_settings->setServerLastBackup(QString());
    m_access = new Access(m_settings, false, this);
    for (const TestUser &user : testUsers()) {
        // A name already known to the access object is skipped, which leaves that user's password
        // and level as they are.
        bool present = false;
        for (const Access::UserAccess *existing : m_access->users())
            present = present || existing->username == user.name;
        if (present)
            continue;
        Access::UserAccess *added = m_access->addUser(user.name);
        m_access->setUserProperty(added->uuid, QStringLiteral("password"), user.password);
        m_access->setUserProperty(added->uuid, QStringLiteral("type"), Access::accessTypeName(user.level));
    }
    m_show = new ShowData(ShowData::BackEnd, m_settings->appId(), this);
    Logger::Options options;
    options.dataFolder = dataFolder;
    options.startTimers = false;
    m_logger = new Logger(m_show, m_settings, this, options);
    if (devices > 0)
        m_show->applyNewShow(deviceShow(devices));
    // Motion is admitted once the engine thread runs; a test's first move
    // must not race its start.
    if (s_engineStartsAtOnce) {
        // Events are processed between the polls so that work queued to this thread can go on
        // while the engine starts. The wait ends after 30 s at the latest, whether or not motion
        // runs by then.
        QElapsedTimer clock;
        clock.start();
        while (!m_show->engine()->isMotionRunning() && clock.elapsed() < 30000) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }
}

BackEndShow::~BackEndShow()
{
    // The show (and its engine) goes before the services it reports to.
    delete m_show;
    // Deleting a child also removes it from its parent, so ~QObject won't delete the show twice;
    // it still deletes the settings, access and logger.
    m_show = nullptr;
}
