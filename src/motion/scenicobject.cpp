#include "motion/scenicobject.h"

#include "core/utils.h"
#include "motion/meshcluster.h"

#include <QDebug>
#include <QTimer>

#include <cmath>

namespace {
const char *const StatusKeys[6] = {"position-x", "position-y", "position-z",
                                   "position-p", "position-t", "position-r"};
} // namespace

ScenicObject::ScenicObject(QObject *parent, const QString &name, bool clientMode,
                           QList<ScenicObject *> *roots, const QString &uuidText)
    : QObject(parent), TreeNode<ScenicObject>(roots), m_name(name)
{
    m_uuid = uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText);
    m_meshCluster = new MeshCluster(this, clientMode, QStringLiteral("scenicobject"));
    connect(m_meshCluster, &MeshCluster::clientRemoteCommand, this, &ScenicObject::receiveCommandForClient);
    connect(m_meshCluster, &MeshCluster::serverRemoteCommand, this, &ScenicObject::receiveCommandForServer);
    m_settingsTimer = new QTimer(this);
    m_settingsTimer->setSingleShot(true);
    if (!clientMode)
        connect(this, &ScenicObject::statusChanged, this, [this] { m_statusChanged = true; });
    attachToRoots();
}

ScenicObject *ScenicObject::fromJson(const QJsonObject &json, bool clientMode, QList<ScenicObject *> *roots,
                                     QObject *parent)
{
    auto *object = new ScenicObject(parent, json.value(QStringLiteral("name")).toString(), clientMode, roots,
                                    json.value(QStringLiteral("uuid")).toString());
    const QJsonValue topic = json.value(QStringLiteral("topic"));
    if (topic.isString())
        object->m_topic = topic.toString();
    const QJsonValue flip = json.value(QStringLiteral("topic-flip-yz"));
    if (flip.isBool())
        object->m_topicFlipYz = flip.toBool();
    return object;
}

ScenicObject *ScenicObject::findByUuid(const QUuid &uuid, QList<ScenicObject *> *list)
{
    if (!list)
        return nullptr;
    for (ScenicObject *object : *list) {
        if (object && object->uuid() == uuid)
            return object;
    }
    return nullptr;
}

QVariant ScenicObject::getSetting(int index) const
{
    switch (index) {
    case 0:
        return m_name;
    case 1:
        return m_topic;
    case 2:
        return m_topicFlipYz;
    default:
        return QVariant();
    }
}

void ScenicObject::setSetting(int index, const QVariant &value, bool remote)
{
    bool changed = false;
    if (index == 0)
        Utils::setIfChanged(value.toString(), m_name, changed);
    else if (index == 1)
        Utils::setIfChanged(value.toString(), m_topic, changed);
    else if (index == 2)
        Utils::setIfChanged(value.toBool(), m_topicFlipYz, changed);
    if (!changed)
        return;
    m_settingsTimer->stop();
    disconnect(m_settingsConnection);
    m_settingsConnection =
        connect(m_settingsTimer, &QTimer::timeout, this,
                remote ? &ScenicObject::sendRemoteSettings : &ScenicObject::sendLocalSettings);
    m_settingsTimer->start(250);
}

void ScenicObject::sendLocalSettings()
{
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("scenicobject-set-settings"), toJson(nullptr));
}

void ScenicObject::sendRemoteSettings()
{
    emit clientRemoteCommand(QStringLiteral("scenicobject-set-settings"), toJson(nullptr));
}

void ScenicObject::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    jsonObject.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    emit clientRemoteCommand(command, jsonObject);
}

void ScenicObject::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    jsonObject.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    emit serverRemoteCommand(command, jsonObject);
}

void ScenicObject::copySettingsFrom(ScenicObject *source)
{
    if (!source)
        return;
    setSetting(1, source->topic(), false);
    setSetting(2, source->topicFlipYz(), false);
}

void ScenicObject::deleteObject()
{
    leaveTree();
    deleteLater();
}

void ScenicObject::processMessageFromRemote(const QString &command, const QJsonObject &data,
                                            QList<ScenicObject *> *scenicObjects)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
    Q_UNUSED(scenicObjects)
}

void ScenicObject::setParent(ScenicObject *parent, int index, bool remote)
{
    placeInTree(parent, index, remote, QStringLiteral("scenicobject-moveindex"));
}

void ScenicObject::setTrackedPosition(double x, double y, double z, double pitch, double tilt, double rotate)
{
    const double values[6] = {x, y, z, pitch, tilt, rotate};
    bool differs = false;
    for (int i = 0; i < 6; ++i)
        differs = differs || !(std::fabs(values[i] - m_tracked[i]) <= 0.1);
    if (!differs)
        return;
    for (int i = 0; i < 6; ++i)
        m_tracked[i] = values[i];
    emit statusChanged(this);
}

QJsonObject ScenicObject::toJson(QList<QUuid> *usedLibraries) const
{
    Q_UNUSED(usedLibraries)
    return QJsonObject{
        {QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
        {QStringLiteral("name"), m_name},
        {QStringLiteral("topic"), m_topic},
        {QStringLiteral("topic-flip-yz"), m_topicFlipYz},
        {QStringLiteral("parent_uuid"), treeParent() ? Utils::uuidToText(treeParent()->uuid()) : QString()},
        {QStringLiteral("index"), indexInParent()}};
}

QJsonObject ScenicObject::statusToJson(bool all)
{
    const bool write = all || m_statusChanged;
    if (!all)
        m_statusChanged = false;
    QJsonObject json;
    if (!write)
        return json;
    for (int i = 0; i < 6; ++i)
        json.insert(QLatin1String(StatusKeys[i]), m_tracked[i]);
    json.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    return json;
}

void ScenicObject::statusFromJson(const QJsonObject &status)
{
    bool changed = false;
    for (int i = 0; i < 6; ++i) {
        const QJsonValue value = status.value(QLatin1String(StatusKeys[i]));
        if (value.isDouble() && std::fabs(value.toDouble() - m_tracked[i]) > 0.1) {
            m_tracked[i] = value.toDouble();
            changed = true;
        }
    }
    if (changed)
        emit statusChanged(this);
}
