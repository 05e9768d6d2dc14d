#include "motion/construct.h"

#include "core/utils.h"
#include "motion/axis.h"

#include <QDebug>
#include <QJsonValue>

Construct::Construct(QObject *parent, const QString &name, bool clientMode, ShowSettings *showSettings,
                     QList<Device *> *devices, QList<Construct *> *roots, const QString &uuidText)
    : QObject(parent), TreeNode<Construct>(roots), m_name(name)
{
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
    for (int type = Axis::X; type <= Axis::Circuit; ++type) {
        auto *axis = new Axis(clientMode, type, m_statusLevel, showSettings, m_uuid, devices, this);
        connect(axis, &Axis::clientRemoteCommand, this, &Construct::receiveCommandForClient);
        connect(axis, &Axis::serverRemoteCommand, this, &Construct::receiveCommandForServer);
        connect(axis, qOverload<QString, QString, QString>(&Axis::log), this,
                qOverload<QString, QString, QString>(&Construct::log));
        m_axes.append(axis);
    }
    attachToRoots();
}

void Construct::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    jsonObject.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    emit clientRemoteCommand(command, jsonObject);
}

void Construct::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    jsonObject.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    emit serverRemoteCommand(command, jsonObject);
}

Construct *Construct::fromJson(const QJsonObject &json, bool clientMode, ShowSettings *showSettings,
                               QList<Device *> *devices, QList<Construct *> *roots, QObject *parent)
{
    return new Construct(parent, json.value(QStringLiteral("name")).toString(), clientMode, showSettings,
                         devices, roots, json.value(QStringLiteral("uuid")).toString());
}

Construct *Construct::findByUuid(const QUuid &uuid, QList<Construct *> *list)
{
    if (!list)
        return nullptr;
    for (Construct *construct : *list) {
        if (construct && construct->uuid() == uuid)
            return construct;
    }
    return nullptr;
}

Axis *Construct::getAxis(int type) const
{
    return type >= 0 && type < m_axes.size() ? m_axes.at(type) : nullptr;
}

QVariant Construct::getSetting(int index) const
{
    return index == 0 ? QVariant(m_name) : QVariant();
}

void Construct::copySettingsFrom(Construct *source)
{
    Q_UNUSED(source)
}

void Construct::deleteConstruct()
{
    leaveTree();
    for (Axis *axis : qAsConst(m_axes))
        axis->deleteAxis();
    deleteLater();
}

void Construct::processMessageFromRemote(const QString &command, const QJsonObject &data,
                                         QList<Construct *> *constructs)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
    Q_UNUSED(constructs)
}

void Construct::setParent(Construct *parent, int index, bool remote)
{
    placeInTree(parent, index, remote, QStringLiteral("construct-moveindex"));
}

void Construct::setInZone(bool inZone)
{
    if (inZone == m_inZone)
        return;
    m_inZone = inZone;
    emit settingsChanged(this);
}

void Construct::stop(bool recursive)
{
    for (Axis *axis : qAsConst(m_axes))
        axis->stop(false);
    if (!recursive)
        return;
    for (Construct *child : treeChildren())
        child->stop(true);
}

void Construct::stopSimulation()
{
    for (Axis *axis : qAsConst(m_axes))
        axis->stopSimulation();
}

QJsonObject Construct::toJson(QList<QUuid> *usedLibraries) const
{
    Q_UNUSED(usedLibraries)
    return QJsonObject{
        {QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
        {QStringLiteral("name"), m_name},
        {QStringLiteral("parent_uuid"), treeParent() ? Utils::uuidToText(treeParent()->uuid()) : QString()},
        {QStringLiteral("index"), indexInParent()}};
}

QJsonObject Construct::statusToJson(bool all)
{
    Q_UNUSED(all)
    return QJsonObject();
}

void Construct::statusFromJson(const QJsonObject &status)
{
    Q_UNUSED(status)
}

void Construct::updateLinkAnchor(Link *link)
{
    Q_UNUSED(link)
}

void Construct::updateLinkEndPoint(Link *link)
{
    Q_UNUSED(link)
}
