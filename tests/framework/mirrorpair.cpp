/*
 * Joins a back-end show and a front-end mirror within one process, without a network.
 * connectMirror() copies the show and its full status across, then forwards the commands of each
 * side to the other through queued connections, while a timer passes on status changes. Commands
 * and deltas are recorded on the way, so they appear in the record only once the event queue has
 * delivered them.
 */
#include "framework/mirrorpair.h"

#include "framework/testenv.h"

#include "core/showsettings.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QUuid>

MirrorPair::MirrorPair(const QString &user, QObject *parent)
    : QObject(parent), m_backEnd(std::make_unique<ShowData>(ShowData::BackEnd, QUuid::createUuid())),
      m_mirror(std::make_unique<ShowData>(ShowData::FrontEnd, QUuid::createUuid())), m_user(user)
{
    m_statusTimer.setInterval(100);
    connect(&m_statusTimer, &QTimer::timeout, this, &MirrorPair::syncStatus);
}

// The timer and the connections go first, so that nothing a show emits while it is being destroyed
// reaches handlers that use the other one.
MirrorPair::~MirrorPair()
{
    m_statusTimer.stop();
    disconnect(m_mirror.get(), nullptr, this, nullptr);
    disconnect(m_backEnd.get(), nullptr, this, nullptr);
    m_mirror.reset();
    m_backEnd.reset();
}

std::unique_ptr<MirrorPair> MirrorPair::create(int modules, bool connect)
{
    auto pair = std::make_unique<MirrorPair>();
    ShowSettings *settings = pair->backEnd()->showSettings();
    // modules is a bit mask. The modules are switched on before connecting, so the mirror gets
    // them with the initial show data.
    if (modules & TimeModule)
        settings->setTimeModule(true, false);
    if (modules & LogicModule)
        settings->setLogicModule(true, false);
    if (connect)
        pair->connectMirror();
    return pair;
}

void MirrorPair::holdDevicesIdle()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
    Engine::setStartDelayForTests(Engine::StepByHand);
    // Gives every device an empty set of drivers. The factory is shared by the whole program until
    // releaseDevices() resets it; the engine's start delay is not reset there.
    Device::setDriverFactory([](Device *) { return Device::Drivers(); });
}

void MirrorPair::releaseDevices()
{
    Device::setDriverFactory(nullptr);
}

// Call it once per pair: a second call would add the connections again and deliver each command
// twice.
void MirrorPair::connectMirror()
{
    m_mirror->applyNewShow(m_backEnd->loginShowData());
    m_mirror->statusFromJson(m_backEnd->statusToJson(true));
    connect(
        m_mirror.get(), &ShowData::clientRemoteCommand, this,
        [this](const QString &command, const QJsonObject &data) {
            // Recorded before the drop test, so a dropped command appears in this list as well as
            // in m_dropped.
            m_toBackEnd.append({command, data});
            if (m_droppedNames.contains(command)) {
                m_dropped.append({command, data});
                return;
            }
            m_backEnd->processMessageFromRemote(command, data, m_user);
        },
        Qt::QueuedConnection);
    // Queued, as in the other direction, so the sender finishes its own change before the other
    // copy handles the command.
    connect(
        m_backEnd.get(), &ShowData::serverRemoteCommand, this,
        [this](const QString &command, const QJsonObject &data) {
            m_toMirror.append({command, data});
            m_mirror->processMessageFromRemote(command, data, QString());
        },
        Qt::QueuedConnection);
    m_statusTimer.start();
}

void MirrorPair::syncStatus()
{
    const QJsonObject delta = m_backEnd->statusToJson(false);
    // Without a change nothing is recorded, so the list holds only deltas with content.
    if (delta.isEmpty())
        return;
    m_deltas.append(delta);
    m_mirror->statusFromJson(delta);
}

void MirrorPair::setStatusDeltaRunning(bool running)
{
    if (running)
        m_statusTimer.start();
    else
        m_statusTimer.stop();
}

QStringList MirrorPair::commandsToBackEnd() const
{
    // Lists what has been delivered so far; unlike sentToBackEnd() it does not process waiting
    // events first.
    QStringList commands;
    for (const Message &m : m_toBackEnd)
        commands << m.command;
    return commands;
}

QVector<MirrorPair::Message> MirrorPair::sentToBackEnd(const QString &command) const
{
    // Lets commands still in the queue arrive and be recorded before the search. Other pending
    // events, such as the status timer, can run here too.
    QCoreApplication::processEvents();
    QVector<Message> out;
    for (const Message &m : m_toBackEnd) {
        if (m.command == command)
            out << m;
    }
    return out;
}

QStringList MirrorPair::commandsToMirror() const
{
    QStringList commands;
    for (const Message &m : m_toMirror)
        commands << m.command;
    return commands;
}

void MirrorPair::clearRecord()
{
    // What was sent before is delivered (and so recorded) first: on a
    // loaded machine it may still wait in the queue and would otherwise
    // count as sent after.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_toBackEnd.clear();
    m_toMirror.clear();
    m_deltas.clear();
    m_dropped.clear();
}
