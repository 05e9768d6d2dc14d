/*
 * Edits an ordered list of mesh objects, turns the edits into commands and turns commands back
 * into edits. An edit called with remote set leaves as a request through receiveCommandForClient
 * and does not touch the list; applyCommand, on the receiving side, unwraps such a request and
 * calls the same edit with remote false. That local call changes m_meshObjects, emits the matching
 * signal and announces the result through receiveCommandForServer. New, copied, loaded and
 * imported objects all enter through addMeshObject, which also connects their own commands to the
 * cluster's.
 */
#include "motion/meshcluster.h"

#include "core/utils.h"
#include "motion/meshobject.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QStringList>

#include <cmath>

namespace {

const char *const MeshClusterPrefix = "MeshCluster:";

// Payload of the commands that need only their target; applyCommand finds the object again by this
// text.
QJsonObject meshClusterUuidData(const MeshObject *object)
{
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(object->uuid())}};
}

} // namespace

MeshCluster::MeshCluster(QObject *parent, bool clientMode, const QString &prefix)
    : QObject(parent), m_clientMode(clientMode), m_prefix(prefix)
{
}

MeshObject *MeshCluster::meshObject(const QUuid &uuid) const
{
    // addMeshObject refuses a second object with the same uuid, so the first match is the only
    // one.
    for (MeshObject *object : m_meshObjects) {
        if (object->uuid() == uuid)
            return object;
    }
    return nullptr;
}

MeshObject *MeshCluster::newMeshObject(bool remote)
{
    QString name = QStringLiteral("Mesh 1");
    if (!m_meshObjects.isEmpty()) {
        // Only the last entry counts, and its first word is not compared: "Mesh 4" and "Arm 4"
        // both lead to "Mesh 5", while "Left Arm 4" has three parts and leads to "Mesh 1". Names
        // can therefore repeat; the uuid identifies an object.
        const QStringList parts =
            m_meshObjects.last()->value(MeshObject::Name).toString().split(QLatin1Char(' '));
        bool ok = false;
        const int n = parts.size() == 2 ? parts.at(1).toInt(&ok, 10) : 0;
        // Added in 64 bits because n may be the largest int: "Mesh 2147483647" is followed by
        // "Mesh 2147483648". That number no longer fits toInt, so the next name is "Mesh 1" again.
        if (ok)
            name = QStringLiteral("Mesh ") + QString::number(qint64(n) + 1);
    }
    if (remote) {
        // The receiving applyCommand does not read this name; it works one out from its own list.
        receiveCommandForClient(QStringLiteral("meshobject-add"),
                                QJsonObject{{QStringLiteral("name"), name}});
        return nullptr;
    }
    // The empty uuid text makes the constructor draw a fresh uuid, so no twin is found and the
    // object comes back. copyMeshObject and importLegacyMesh rely on that when they use the result
    // directly.
    return addMeshObject(new MeshObject(this, name, m_clientMode, QString()), false);
}

MeshObject *MeshCluster::addMeshObject(MeshObject *meshObject, bool remote)
{
    if (!meshObject)
        return nullptr;
    if (remote) {
        receiveCommandForClient(QStringLiteral("meshobject-new"), meshObject->toJson());
        // Non-null although nothing was listed: copyFrom takes it as the sign to delete its
        // temporary object.
        return meshObject;
    }
    if (m_meshObjects.contains(meshObject))
        return nullptr;
    if (this->meshObject(meshObject->uuid())) {
        qCWarning(lcMotion) << MeshClusterPrefix << "refused a mesh object whose uuid"
                            << Utils::uuidToText(meshObject->uuid()) << "the cluster already holds";
        return nullptr;
    }
    // Listed before the signal, so a slot can already find the object by uuid. The relays are
    // connected last, so its settings commands follow the "meshobject-new" that introduces it.
    m_meshObjects.append(meshObject);
    emit meshObjectAdded(meshObject);
    receiveCommandForServer(QStringLiteral("meshobject-new"), meshObject->toJson());
    connect(meshObject, &MeshObject::clientRemoteCommand, this, &MeshCluster::receiveCommandForClient);
    connect(meshObject, &MeshObject::serverRemoteCommand, this, &MeshCluster::receiveCommandForServer);
    return meshObject;
}

MeshObject *MeshCluster::copyMeshObject(MeshObject *source, bool remote)
{
    if (!source)
        return nullptr;
    if (remote) {
        receiveCommandForClient(QStringLiteral("meshobject-copy"), meshClusterUuidData(source));
        return nullptr;
    }
    // "meshobject-new" goes out here with default settings; the copied ones follow as one
    // "meshobject-set-settings" when the copy's settings timer fires. The copy keeps its own new
    // name.
    MeshObject *copy = newMeshObject(false);
    copy->copySettings(source);
    return copy;
}

void MeshCluster::removeMeshObject(MeshObject *meshObject, bool remote)
{
    if (!meshObject)
        return;
    if (remote) {
        receiveCommandForClient(QStringLiteral("meshobject-remove"), meshClusterUuidData(meshObject));
        return;
    }
    // Emitted while the object is still listed, so a directly connected slot can look it up by
    // uuid.
    emit meshObjectRemoved(meshObject->uuid());
    m_meshObjects.removeOne(meshObject);
    receiveCommandForServer(QStringLiteral("meshobject-remove"), meshClusterUuidData(meshObject));
}

void MeshCluster::reorderMeshObject(MeshObject *meshObject, int from, int to, bool remote)
{
    if (!meshObject)
        return;
    const QJsonObject data{{QStringLiteral("from"), from},
                           {QStringLiteral("to"), to},
                           {QStringLiteral("uuid"), Utils::uuidToText(meshObject->uuid())}};
    // A request is sent without a range check; the receiver checks the positions against its own
    // list.
    if (remote) {
        receiveCommandForClient(QStringLiteral("meshobject-reorder"), data);
        return;
    }
    if (from < 0 || from >= m_meshObjects.size() || to < 0 || to >= m_meshObjects.size()) {
        qCWarning(lcMotion) << MeshClusterPrefix << "reorder ignored: positions" << from << to
                            << "outside a list of" << m_meshObjects.size();
        return;
    }
    // Moving 0 to 2 in [A, B, C] gives [B, C, A]. The move goes by position alone, so the caller
    // must pass the object that stands at from; it is only reported in the signal and the data.
    m_meshObjects.move(from, to);
    emit meshObjectReordered(meshObject, from, to);
    receiveCommandForServer(QStringLiteral("meshobject-reorder"), data);
}

void MeshCluster::copyFrom(MeshCluster *other, bool remote)
{
    if (!other || other == this)
        return;
    // The loop runs over its own copy of the list, so slots that react to the additions cannot
    // disturb it.
    const QList<MeshObject *> sources = other->meshObjects();
    for (MeshObject *source : sources) {
        // toJson(true) leaves the uuid out, so the copy gets a fresh one and is not refused as a
        // twin.
        MeshObject *copy = MeshObject::createFromJson(source->toJson(true), m_clientMode, this);
        if (addMeshObject(copy, remote) && remote)
            delete copy; // it only carried the request
    }
}

void MeshCluster::fromJson(const QJsonObject &json, bool clientMode)
{
    const QJsonValue array = json.value(QStringLiteral("meshobject"));
    if (!array.isArray())
        return;
    for (const QJsonValue &element : array.toArray()) {
        if (!element.isObject())
            continue;
        // Null for an element without a string "name", which is skipped while the rest still load.
        // The objects take the clientMode argument, not m_clientMode.
        MeshObject *object = MeshObject::createFromJson(element.toObject(), clientMode, this);
        if (object && !addMeshObject(object, false))
            delete object; // a twin
    }
}

QJsonObject MeshCluster::templateJson(QJsonObject owner, QList<QUuid> *libraries) const
{
    QJsonArray array;
    // The same libraries list passes through the whole loop, so an entry used by two objects is
    // added once.
    for (MeshObject *object : m_meshObjects)
        array.append(object->toJson(false, libraries));
    owner.insert(QStringLiteral("meshobject"), array);
    return owner;
}

QJsonObject MeshCluster::statusJson(bool full) const
{
    QJsonArray array;
    for (MeshObject *object : m_meshObjects) {
        const QJsonObject status = object->statusJson(full);
        if (!status.isEmpty())
            array.append(status);
    }
    // MeshObject::statusJson returns {}, so the array stays empty and this is the branch taken.
    if (array.isEmpty())
        return QJsonObject();
    return QJsonObject{{QStringLiteral("mesh-array"), array}};
}

bool MeshCluster::setStatusJson(const QJsonObject &json)
{
    bool changed = false;
    // A missing "mesh-array" reads as an empty array and an element that is no object as an empty
    // object, so malformed input changes nothing.
    for (const QJsonValue &element : json.value(QStringLiteral("mesh-array")).toArray()) {
        const QJsonValue uuid = element.toObject().value(QStringLiteral("uuid"));
        MeshObject *object = uuid.isString() ? meshObject(Utils::textToUuid(uuid.toString())) : nullptr;
        if (object && object->setStatusJson(element.toObject()))
            changed = true;
    }
    return changed;
}

void MeshCluster::applyCommand(const QString &command, const QJsonObject &data)
{
    const QJsonValue inner = data.value(QStringLiteral("meshcluster"));
    if (!inner.isObject())
        return;
    const QJsonObject payload = inner.toObject();
    // "construct-meshobject-set-settings" becomes "meshobject-set-settings". Exactly one word is
    // dropped, so a prefix must not contain "-". split gives at least one part even for an empty
    // command, so removeFirst has something to remove.
    QStringList words = command.split(QLatin1Char('-'));
    words.removeFirst();
    const QString verb = words.join(QLatin1Char('-'));

    if (verb == QLatin1String("meshobject-add")) {
        newMeshObject(false);
        return;
    }
    if (verb == QLatin1String("meshobject-new")) {
        MeshObject *object = MeshObject::createFromJson(payload, m_clientMode, this);
        if (object && !addMeshObject(object, false))
            delete object; // a twin
        return;
    }
    // This inner "uuid" names the mesh object, not the owner. The remaining commands need a listed
    // target and are dropped without one.
    const QJsonValue uuid = payload.value(QStringLiteral("uuid"));
    MeshObject *object = uuid.isString() ? meshObject(Utils::textToUuid(uuid.toString())) : nullptr;
    if (!object)
        return;
    if (verb == QLatin1String("meshobject-copy")) {
        copyMeshObject(object, false);
    } else if (verb == QLatin1String("meshobject-remove")) {
        removeMeshObject(object, false);
    } else if (verb == QLatin1String("meshobject-reorder")) {
        const QJsonValue from = payload.value(QStringLiteral("from"));
        const QJsonValue to = payload.value(QStringLiteral("to"));
        if (from.isDouble() && to.isDouble())
            reorderMeshObject(object, Utils::truncateToInt(from.toDouble()),
                              Utils::truncateToInt(to.toDouble()), false);
    } else {
        object->applyCommand(verb, payload);
    }
}

void MeshCluster::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    // With the prefix "construct", "meshobject-copy" leaves as "construct-meshobject-copy".
    // Nesting the payload keeps the mesh object's "uuid" apart from the owner's; applyCommand
    // undoes both steps.
    emit clientRemoteCommand(m_prefix + QLatin1Char('-') + command,
                             QJsonObject{{QStringLiteral("meshcluster"), jsonObject}});
}

void MeshCluster::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(m_prefix + QLatin1Char('-') + command,
                             QJsonObject{{QStringLiteral("meshcluster"), jsonObject}});
}

MeshObject *MeshCluster::importLegacyMesh(const QJsonObject &json)
{
    // Announced with defaults at once; the values set below follow together in one settings
    // command. The name given next has three words, so a mesh created after this one is called
    // "Mesh 1".
    MeshObject *mesh = newMeshObject(false);
    mesh->setValue(MeshObject::Name, QStringLiteral("Imported Mesh (Legacy)"), false);
    // A key that is absent, no number or not finite leaves the property at its default.
    const auto number = [&](const char *key, int property) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isDouble() && std::isfinite(value.toDouble()))
            mesh->setValue(property, value.toDouble(), false);
    };
    number("deformx", MeshObject::DeformX);
    number("deformy", MeshObject::DeformY);
    number("deformz", MeshObject::DeformZ);
    const QJsonValue colour = json.value(QStringLiteral("object-colour"));
    if (colour.isString())
        mesh->setValue(MeshObject::MaterialDiffuseColour, colour.toString(), false);
    const QJsonValue gravity = json.value(QStringLiteral("gravity-compensation"));
    if (gravity.isBool())
        mesh->setValue(MeshObject::GravityCompensation, gravity.toBool(), false);
    const QJsonValue object = json.value(QStringLiteral("object"));
    if (object.isString())
        mesh->setValue(MeshObject::Mesh, Utils::textToUuid(object.toString()), false);
    static const char *const MeshKeys[6] = {"mesh-positionx", "mesh-positiony", "mesh-positionz",
                                            "mesh-rotationx", "mesh-rotationy", "mesh-rotationz"};
    // The indexes run from 4 to 9, so MeshKeys must keep the order of the property table: i = 3,
    // "mesh-rotationx", goes to index 7.
    for (int i = 0; i < 6; ++i)
        number(MeshKeys[i], MeshObject::MeshPositionX + i);
    return mesh;
}
