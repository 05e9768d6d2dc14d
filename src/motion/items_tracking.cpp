// IO discovery, the default scenery of a new back end and the handler that
// moves scenic objects to tracked positions.

#include "motion/items.h"

#include "core/utils.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/scenicobject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimer>

#include <atomic>

namespace {

constexpr int DiscoveryMs = 30000;
std::atomic_int defaultSceneryDelayMs{500};

// Library entries of the default stage floor: its mesh and its texture image.
const QUuid StageFloorMesh(QStringLiteral("{b45361f9-c7f5-461b-aa6d-03617db141dc}"));
const QUuid StageFloorTexture(QStringLiteral("{4cd094ad-b9ca-464d-9ba7-30898a496167}"));

} // namespace

// --- IO discovery ---------------------------------------------------------

void Items::discoverAll(bool remote)
{
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("io-discover-all"), QJsonObject());
        return;
    }
    m_discoveryTimer->stop();
    m_discovering = true;
    applyDiscoveringToIos();
    // Every position receiver listens while the discovery runs.
    emit mediaClientReport(1, 1, 1);
    m_discoveryTimer->start(DiscoveryMs);
}

void Items::applyDiscoveringToIos()
{
    const QList<IO *> ios = m_ios;
    for (IO *io : ios) {
        if (io)
            io->setDiscover(m_discovering, false);
    }
}

void Items::stopDiscovering()
{
    m_discovering = false;
    applyDiscoveringToIos();
    reportMediaClients();
}

// --- default scenery ------------------------------------------------------

void Items::setDefaultSceneryDelayForTests(int ms)
{
    defaultSceneryDelayMs = ms;
}

void Items::armDefaultScenery()
{
    const int delay = defaultSceneryDelayMs;
    if (delay >= 0)
        QTimer::singleShot(delay, this, &Items::createDefaultScenery);
}

void Items::createDefaultScenery()
{
    if (!m_scenicObjects.isEmpty())
        return;
    ScenicObject *scenery = addScenicObject(false);
    if (!scenery)
        return;
    scenery->setSetting(0, QStringLiteral("Default Scenery"), false);
    MeshCluster *cluster = scenery->meshCluster();
    if (MeshObject *light = cluster->newMeshObject(false)) {
        light->setValue(0, QStringLiteral("Default Top Light"), false);
        light->setValue(6, 100000.0, false);
        light->setValue(31, QStringLiteral("#ffffff"), false);
        light->setValue(32, 1.0, false);
    }
    if (MeshObject *floor = cluster->newMeshObject(false)) {
        floor->setValue(0, QStringLiteral("Default Stage Floor"), false);
        floor->setValue(10, StageFloorMesh, false);
        floor->setValue(13, MeshObject::materialTypeKey(3), false);
        floor->setValue(14, StageFloorTexture, false);
    }
}

namespace {

// A scenic object's JSON without the uuids that differ from one made to the
// next: its own and those of its mesh objects.
QJsonObject withoutOwnUuids(QJsonObject object)
{
    object.remove(QStringLiteral("uuid"));
    QJsonArray meshes = object.value(QStringLiteral("meshobject")).toArray();
    for (QJsonValueRef mesh : meshes) {
        QJsonObject meshObject = mesh.toObject();
        meshObject.remove(QStringLiteral("uuid"));
        mesh = meshObject;
    }
    object.insert(QStringLiteral("meshobject"), meshes);
    return object;
}

} // namespace

bool Items::isDefaultScenery(const QJsonObject &scenicObject)
{
    // Made once, by a mirror container of its own (which arms nothing).
    static const QJsonObject reference = [] {
        Items scratch(true, nullptr, nullptr);
        scratch.createDefaultScenery();
        const QJsonArray made = scratch.toJson(nullptr).value(QStringLiteral("scenicobjects")).toArray();
        return made.isEmpty() ? QJsonObject() : withoutOwnUuids(made.first().toObject());
    }();
    return !reference.isEmpty() &&
           scenicObject.value(QStringLiteral("name")) == reference.value(QStringLiteral("name")) &&
           withoutOwnUuids(scenicObject) == reference;
}

// --- tracking -------------------------------------------------------------

void Items::moveScenicObjectsFromTracking(QUuid cellId, IO::TrackingData values)
{
    const QString topic = Utils::uuidToText(cellId);
    const double a = values[0], b = values[1], c = values[2], d = values[3], e = values[4], f = values[5];
    const QList<ScenicObject *> objects = m_scenicObjects;
    for (ScenicObject *object : objects) {
        // The uuid first (cheap), then the exact text.
        if (!object || object->topicUuid() != cellId || object->topic() != topic)
            continue;
        if (object->topicFlipYz())
            object->setTrackedPosition(a, c, b, d, f, -e);
        else
            object->setTrackedPosition(a, b, c, d, e, f);
    }
}
