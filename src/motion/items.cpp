#include "motion/items.h"

#include "core/utils.h"
#include "io/io.h"
#include "motion/construct.h"
#include "motion/group.h"
#include "motion/scenicobject.h"

namespace {

QJsonObject uuidData(const QUuid &uuid)
{
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(uuid)}};
}

} // namespace

Items::Items(bool clientMode, ShowSettings *showSettings, QObject *parent)
    : QObject(parent), m_clientMode(clientMode), m_showSettings(showSettings)
{
}

void Items::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
}

void Items::removeIo(IO *io, bool remote)
{
    if (!io)
        return;
    const QUuid uuid = io->getUuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-remove"), uuidData(uuid));
        return;
    }
    emit ioRemoved(uuid);
    io->shutdown();
    m_ios.removeAll(io);
    emit serverRemoteCommand(QStringLiteral("io-remove"), uuidData(uuid));
}

void Items::removeConstruct(Construct *construct, bool remote)
{
    if (!construct)
        return;
    const QUuid uuid = construct->uuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("construct-remove"), uuidData(uuid));
        return;
    }
    emit constructRemoved(uuid);
    construct->deleteConstruct();
    m_constructs.removeAll(construct);
    m_constructRoots.removeAll(construct);
    emit serverRemoteCommand(QStringLiteral("construct-remove"), uuidData(uuid));
}

void Items::removeScenicObject(ScenicObject *scenicObject, bool remote)
{
    if (!scenicObject)
        return;
    const QUuid uuid = scenicObject->uuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("scenicobject-remove"), uuidData(uuid));
        return;
    }
    emit scenicObjectRemoved(uuid);
    scenicObject->deleteObject();
    m_scenicObjects.removeAll(scenicObject);
    m_scenicRoots.removeAll(scenicObject);
    emit serverRemoteCommand(QStringLiteral("scenicobject-remove"), uuidData(uuid));
}

void Items::removeGroup(Group *group, bool remote)
{
    if (!group)
        return;
    const QUuid uuid = group->uuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("group-remove"), uuidData(uuid));
        return;
    }
    emit groupRemoved(uuid);
    m_groups.removeAll(group);
    group->deleteLater();
    emit serverRemoteCommand(QStringLiteral("group-remove"), uuidData(uuid));
}

void Items::clear()
{
    m_groups.removeAll(nullptr);
    m_ios.removeAll(nullptr);
    m_constructs.removeAll(nullptr);
    m_scenicObjects.removeAll(nullptr);
    while (!m_groups.isEmpty())
        removeGroup(m_groups.last(), false);
    while (!m_ios.isEmpty())
        removeIo(m_ios.last(), false);
    while (!m_constructs.isEmpty())
        removeConstruct(m_constructs.last(), false);
    while (!m_scenicObjects.isEmpty())
        removeScenicObject(m_scenicObjects.last(), false);
}

QJsonObject Items::toJson(QList<QUuid> *usedLibraries) const
{
    Q_UNUSED(usedLibraries)
    return QJsonObject();
}

void Items::fromJson(const QJsonObject &json)
{
    Q_UNUSED(json)
}

QJsonObject Items::statusToJson(bool all)
{
    Q_UNUSED(all)
    return QJsonObject();
}

void Items::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}
