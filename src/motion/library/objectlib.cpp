/*
 * Holds the template of a construct: indexed settings, a fixed set of axis templates with path
 * points, a list of link templates and a mesh cluster. The constructor wires the cluster and the
 * axis paths to reportChange, and links, points and mesh objects are connected as they arrive, so
 * edits deep inside surface as changes of the entry. Reading JSON first empties the entry and then
 * refills it, while copying only adds to what is there. Links are children of the entry, and their
 * removal is announced before the deferred deletion.
 */
#include "motion/library/objectlib.h"

#include "core/utils.h"
#include "motion/interpoint.h"
#include "motion/library/axislib.h"
#include "motion/library/curvelib.h"
#include "motion/library/linklib.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {
// The position is the setting index and, for the number settings, also the slot in m_numbers.
const char *const kObjectLibKeys[ObjectLib::SettingCount] = {
    "premove",        "postmove",       "object",         "object-colour",  "use-material",
    "deformx",        "deformy",        "deformz",        "mesh-positionx", "mesh-positiony",
    "mesh-positionz", "mesh-rotationx", "mesh-rotationy", "mesh-rotationz"};

// True for 0, 1 and 5 to 13. Settings 2 to 4 have fields of their own, so their slots in m_numbers
// stay unused.
bool isNumberSetting(int index)
{
    return index == 0 || index == 1 || (index >= 5 && index < ObjectLib::SettingCount);
}
} // namespace

ObjectLib::ObjectLib(const QString &uuidText, const QString &name, QObject *parent)
    : OneLib(OneLib::ObjectLib, uuidText, name, parent)
{
    // Every key is modelled: nothing of an applied object needs keeping.
    setKeepsAppliedJson(false);
    MeshCluster *cluster = meshCluster();
    connect(cluster, &MeshCluster::meshObjectAdded, this, [this](MeshObject *meshObject) {
        followMeshObject(meshObject);
        reportChange();
    });
    connect(cluster, &MeshCluster::meshObjectRemoved, this, &ObjectLib::reportChange);
    connect(cluster, &MeshCluster::meshObjectReordered, this, &ObjectLib::reportChange);
    // Created in type order, so position i in m_axisLibs is the template of type i; copyFrom
    // relies on this when it pairs templates.
    for (int type = 0; type < AxisCount; ++type) {
        auto *axisLib = new AxisLib(type, this);
        m_axisLibs.append(axisLib);
        connect(axisLib, &AxisLib::settingsChanged, this, &ObjectLib::reportChange);
        followPath(axisLib);
    }
}

ObjectLib::~ObjectLib() = default;

// Must run while the path is still empty: only points announced by pointAdded from now on are
// connected, not those already there.
void ObjectLib::followPath(AxisLib *axisLib)
{
    CurveLib *path = axisLib->curveLib();
    connect(path, &CurveLib::pointAdded, this, [this](InterPoint *point) {
        connect(point, &InterPoint::settingsChanged, this, &ObjectLib::reportChange);
        connect(point, &InterPoint::pointChanged, this, &ObjectLib::reportChange);
        reportChange();
    });
    connect(path, &CurveLib::pointRemoved, this, &ObjectLib::reportChange);
    connect(path, &CurveLib::pointReordered, this, &ObjectLib::reportChange);
}

// An object can come here twice, through meshObjectAdded and again from fromJson; the unique
// connection keeps one edit from being reported twice. Null is accepted, so the result of
// importLegacyMesh can be passed straight in.
void ObjectLib::followMeshObject(MeshObject *meshObject)
{
    if (meshObject)
        connect(meshObject, &MeshObject::settingsChanged, this, &ObjectLib::reportChange,
                Qt::UniqueConnection);
}

QVariant ObjectLib::getSetting(int index) const
{
    switch (index) {
    case 2:
        return m_object;
    case 3:
        return m_colour;
    case 4:
        return m_useMaterial;
    default:
        return isNumberSetting(index) ? QVariant(m_numbers[index]) : QVariant();
    }
}

bool ObjectLib::setSetting(int index, const QVariant &value)
{
    bool changed = false;
    if (isNumberSetting(index)) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // The text "inf" converts with ok set to true, so finiteness needs its own test.
        if (!ok || !std::isfinite(number))
            return false;
        Utils::setIfChanged(number, m_numbers[index], changed);
    } else if (index == 2) {
        // copyFrom passes the QUuid that getSetting returned, while other callers may pass the
        // text form.
        const QUuid uuid =
            value.userType() == QMetaType::QUuid ? value.toUuid() : Utils::textToUuid(value.toString());
        Utils::setIfChanged(uuid, m_object, changed);
    } else if (index == 3) {
        Utils::setIfChanged(value.toString(), m_colour, changed);
    } else if (index == 4) {
        Utils::setIfChanged(value.toBool(), m_useMaterial, changed);
    } else {
        return false;
    }
    if (changed)
        reportChange();
    return true;
}

AxisLib *ObjectLib::findAxisLib(int axisType) const
{
    return AxisLib::findByType(axisType, m_axisLibs);
}

LinkLib *ObjectLib::newLink()
{
    return addLink(new LinkLib(this));
}

LinkLib *ObjectLib::addLink(LinkLib *link)
{
    if (!link)
        return nullptr;
    link->setParent(this);
    m_linkLibs.append(link);
    // Connected before linkAdded goes out, so a change that a receiver makes to the new link is
    // already reported.
    connect(link, &LinkLib::settingsChanged, this, &ObjectLib::linkSettingsChanged);
    emit linkAdded(this, link);
    reportChange();
    return m_linkLibs.last();
}

bool ObjectLib::copyLink(const LinkLib *source)
{
    // Receivers of linkAdded see the link with its default values; the copied ones follow as
    // linkModified. The link keeps its new uuid.
    newLink()->copyFrom(source);
    return true;
}

bool ObjectLib::removeLink(LinkLib *link)
{
    // Only addresses are compared, so a pointer to a link of another entry is refused without
    // being touched.
    const int index = indexOfLink(link);
    if (index < 0)
        return false;
    m_linkLibs.removeAt(index);
    // The link is already off the list and is now cut loose, so handlers of the two signals below
    // no longer find it here, and what they do to it no longer counts as a change of this entry.
    disconnect(link, nullptr, this, nullptr);
    reportChange();
    emit linkRemoved(this, link->uuid());
    link->deleteLater();
    return true;
}

LinkLib *ObjectLib::findLink(const QUuid &uuid) const
{
    return LinkLib::findByUuid(uuid, m_linkLibs);
}

int ObjectLib::linkIndex(const QUuid &uuid) const
{
    // A null result from findLink gives -1, because addLink keeps null out of the list.
    return m_linkLibs.indexOf(findLink(uuid));
}

int ObjectLib::indexOfLink(const LinkLib *link) const
{
    for (int i = 0; i < m_linkLibs.size(); ++i) {
        if (m_linkLibs.at(i) == link)
            return i;
    }
    return -1;
}

void ObjectLib::linkSettingsChanged(LinkLib *linkLib)
{
    emit linkModified(linkLib);
    reportChange();
}

// Nothing is cleared first: an entry with one link that copies a source with two ends up with
// three. A source of another kind gives only the common part.
void ObjectLib::copyFrom(const OneLib *source)
{
    OneLib::copyFrom(source);
    const auto *object = qobject_cast<const ObjectLib *>(source);
    if (!object)
        return;
    for (int index : {0, 1, 8, 9, 10, 11, 12, 13, 5, 6, 7, 2, 3, 4})
        setSetting(index, object->getSetting(index));
    meshCluster()->copyFrom(object->meshCluster(), false);
    for (const LinkLib *link : object->m_linkLibs)
        copyLink(link);
    for (int i = 0; i < m_axisLibs.size(); ++i) {
        const AxisLib *from = object->findAxisLib(i);
        if (!from)
            continue;
        AxisLib *to = m_axisLibs.at(i);
        to->copyFrom(from);
        // The path goes with the copy, each point under a new uuid.
        for (const InterPoint *point : from->curveLib()->points()) {
            auto *copy = new InterPoint(to->curveLib(), 0, 0, 0);
            // Set before the point is added, while its signals are not yet followed, so the entry
            // reports the addition and not the filling in of values.
            copy->setValues(point->x(), point->y(), point->z(), point->pitch(), point->tilt(),
                            point->rotate());
            to->curveLib()->addPoint(copy);
        }
    }
}

QJsonObject ObjectLib::toJson() const
{
    QJsonObject json = OneLib::toJson();
    for (int index = 0; index < SettingCount; ++index) {
        const QLatin1String key(kObjectLibKeys[index]);
        if (index == 2)
            json.insert(key, Utils::uuidToText(m_object));
        else if (index == 3)
            json.insert(key, m_colour);
        else if (index == 4)
            json.insert(key, m_useMaterial);
        else
            json.insert(key, m_numbers[index]);
    }
    QJsonArray axes;
    for (int type = 0; type < m_axisLibs.size(); ++type) {
        if (const AxisLib *axisLib = findAxisLib(type))
            axes.append(axisLib->toJson());
    }
    json.insert(QStringLiteral("axis-lib"), axes);
    QJsonArray links;
    for (const LinkLib *link : m_linkLibs)
        links.append(link->toJson(false));
    json.insert(QStringLiteral("links-lib"), links);
    // The cluster receives the object built so far and its return value is the result, so further
    // keys must be inserted before this call.
    return meshCluster()->templateJson(json, nullptr);
}

void ObjectLib::clearContents()
{
    // Walks a copy, since removeLink shortens m_linkLibs during the loop; the mesh objects and
    // points below are copied for the same reason.
    const QList<LinkLib *> links = m_linkLibs;
    for (LinkLib *link : links)
        removeLink(link);
    MeshCluster *cluster = meshCluster();
    const QList<MeshObject *> meshObjects = cluster->meshObjects();
    for (MeshObject *meshObject : meshObjects) {
        cluster->removeMeshObject(meshObject, false);
        meshObject->deleteLater();
    }
    // The axis templates themselves stay, as their number is fixed; only their path points go.
    for (AxisLib *axisLib : qAsConst(m_axisLibs)) {
        const QList<InterPoint *> points = axisLib->curveLib()->points();
        for (InterPoint *point : points)
            axisLib->curveLib()->removePoint(point);
    }
}

bool ObjectLib::fromJson(const QJsonObject &json)
{
    // Must come before clearContents, so that an object the common part refuses leaves links, mesh
    // objects and points in place.
    if (!OneLib::fromJson(json))
        return false;
    // A newer version of the entry replaces what the entry held, so that
    // reading it again never duplicates links, mesh objects or points.
    clearContents();
    // Only the two delays are read back. A file with "deformx" 2 leaves setting 5 as it was;
    // settings 2 to 13 matter here only through the single-mesh form below.
    for (int index = 0; index < 2; ++index) {
        const QJsonValue value = json.value(QLatin1String(kObjectLibKeys[index]));
        if (value.isDouble())
            setSetting(index, value.toDouble());
    }
    MeshCluster *cluster = meshCluster();
    cluster->fromJson(json, true);
    for (MeshObject *meshObject : cluster->meshObjects())
        followMeshObject(meshObject);
    // Tried only when the cluster read no mesh object, so an entry that carries both forms does
    // not get its mesh twice.
    if (cluster->meshObjects().isEmpty() && json.value(QStringLiteral("object")).isString()) {
        // The single-mesh form of older entries: its keys only (no gravity
        // compensation, no material flag).
        QJsonObject legacy = json;
        legacy.remove(QStringLiteral("gravity-compensation"));
        followMeshObject(cluster->importLegacyMesh(legacy));
    }
    const QJsonValue axes = json.value(QStringLiteral("axis-lib"));
    if (axes.isArray()) {
        for (const QJsonValue &element : axes.toArray()) {
            const QJsonObject axis = element.toObject();
            const QJsonValue type = axis.value(QStringLiteral("type"));
            if (!type.isString())
                continue;
            // Matched by the type text and not by position, so the elements may come in any order
            // or be incomplete. A type without a template is passed over.
            if (AxisLib *axisLib = findAxisLib(AxisLib::typeFromKey(type.toString())))
                axisLib->fromJson(axis);
        }
    }
    const QJsonValue links = json.value(QStringLiteral("links-lib"));
    if (links.isArray()) {
        // Each element makes a link, even one that LinkLib::fromJson refuses, which then keeps its
        // defaults. Three elements always give three links, each with a new uuid instead of the
        // "link_uuid" in the file.
        for (const QJsonValue &element : links.toArray())
            newLink()->fromJson(element.toObject());
    }
    // True means that the common part was accepted; axis or link elements passed over above do not
    // change the result.
    return true;
}
