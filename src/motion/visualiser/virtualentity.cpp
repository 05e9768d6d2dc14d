/*
 * Places one mesh object in the scene and passes its settings on to the mesh, material and light.
 * Two inputs meet in refreshPosition(): the owner's pose from setPose() and the mesh object's own
 * offset from settingsChanged(), either of which triggers a new transform matrix.
 * settingsChanged() reads every value by index and applies them all, with no check of what
 * changed. After deleteEntity() the null transform turns both paths into no-ops until the deferred
 * deletion.
 */
#include "motion/visualiser/virtualentity.h"

#include "core/utils.h"
#include "motion/library/imagelib.h"
#include "motion/library/library.h"
#include "motion/meshobject.h"
#include "motion/visualiser/light.h"
#include "motion/visualiser/materialwrapper.h"
#include "motion/visualiser/mesh.h"
#include "motion/visualiser/scenemath.h"

#include <Qt3DCore/QTransform>

#include <QColor>
#include <QUrl>

using namespace SceneMath;

VirtualEntity::VirtualEntity(const QUuid &ownerUuid, MeshObject *meshObject, Library *library,
                             Qt3DCore::QNode *parent)
    : Qt3DCore::QEntity(parent), m_library(library), m_meshObject(meshObject), m_ownerUuid(ownerUuid)
{
    connect(meshObject, &MeshObject::settingsChanged, this, &VirtualEntity::settingsChanged);
    setProperty("type", QStringLiteral("virtual-entity"));
    m_transform = new Qt3DCore::QTransform(this);
    addComponent(m_transform);
    m_mesh = new Mesh(library, this);
    connect(m_mesh, &Mesh::meshUpdated, this, [this] { emit positionUpdated(this); });
    // Each new matrix also notifies the mesh, so this connection has to exist before the first
    // setPose().
    connect(m_transform, &Qt3DCore::QTransform::matrixChanged, m_mesh, &Mesh::meshChanged);
    m_light = new Light(this);
    m_materialWrapper = new MaterialWrapper(m_mesh);
    setPose(0, 0, 0, 0, 0, 0);
    // Runs last because it uses the mesh, light and material wrapper without null checks. The
    // owner's real pose comes afterwards, through setPose().
    settingsChanged(meshObject);
}

QUuid VirtualEntity::meshObjectUuid() const
{
    // A null uuid once the mesh object is gone.
    return m_meshObject ? m_meshObject->uuid() : QUuid();
}

void VirtualEntity::setPose(float x, float y, float z, float p, float t, float r)
{
    m_position = toMetres(QVector3D(x, y, z));
    // The angles change sign here: p = 9000 becomes -90 degrees about x.
    m_rotation = toSceneDegrees(QVector3D(p, t, r));
    refreshPosition();
}

void VirtualEntity::setMeshOffset(float x, float y, float z, float p, float t, float r)
{
    // The offset is kept in parts as well as in matrices, since the hanging pose needs the plain
    // vector. The rigid pose reads m_offsetMatrix, which only settingsChanged() rebuilds from
    // these parts.
    m_offset = toMetres(QVector3D(x, y, z));
    m_offsetTranslation = translation(m_offset);
    m_offsetAngles = toSceneDegrees(QVector3D(p, t, r));
    m_offsetRotation = rotation(m_offsetAngles);
}

void VirtualEntity::setGravityCompensation(bool on)
{
    m_gravityCompensation = on;
}

void VirtualEntity::deleteEntity()
{
    // Hides the entity now, as its deletion waits for the event loop.
    setEnabled(false);
    delete m_light;
    m_light = nullptr;
    if (m_transform) {
        // The component is detached before it is deleted, so the entity doesn't keep a dead one in
        // its list.
        removeComponent(m_transform);
        delete m_transform;
        m_transform = nullptr;
    }
    if (m_meshObject)
        disconnect(m_meshObject.data(), nullptr, this, nullptr);
    deleteLater();
}

void VirtualEntity::refreshPosition()
{
    if (!m_transform)
        return;
    QMatrix4x4 pose;
    // Take an offset of 2 m straight down and an owner with p = 9000. With compensation the mesh
    // stays 2 m below the owner, and only the owner's z turn reaches it; without, the offset
    // swings round to (0, -2, 0) and the mesh tilts along.
    if (m_gravityCompensation)
        pose = translation(m_position) * hangingOffset(m_offset, m_rotation) * yawRotation(m_rotation) *
               m_offsetRotation;
    else
        pose = translation(m_position) * rotation(m_rotation) * m_offsetMatrix;
    m_transform->setMatrix(pose);
}

QUrl VirtualEntity::imageUrl(const QUuid &uuid) const
{
    // A missing library, an unknown uuid and an entry of another kind all end in null here, and so
    // in an empty URL.
    auto *entry =
        m_library ? qobject_cast<ImageLib *>(m_library->findOneLib(OneLib::ImageLib, uuid)) : nullptr;
    return entry ? entry->imageUrl() : QUrl();
}

void VirtualEntity::settingsChanged(MeshObject *m)
{
    // The transform is null once deleteEntity() has run, when the light is gone too.
    if (!m || !m_transform)
        return;
    // Text that is not a number reads as 0.
    const auto number = [m](int index) { return float(m->value(index).toDouble()); };
    const auto colour = [m](int index) { return QColor(m->value(index).toString()); };
    // The map setters take a QVariant, so an image goes in as a URL and a plain colour can go in
    // as a QColor.
    const auto image = [this, m](int index) {
        return QVariant(imageUrl(Utils::textToUuid(m->value(index).toString())));
    };

    m_mesh->setSource(m->value(10).toUuid(), number(1), number(2), number(3));

    m_light->setType(MeshObject::lightTypeFromKey(m->value(33).toString()));
    m_light->setColor(colour(31));
    m_light->setIntensity(number(32));
    m_light->setCutOffAngle(number(34));
    m_light->setAttenuation(number(35), number(36), number(37));

    // Offset and compensation flag are only stored here; the refresh at the end brings them into
    // the pose.
    setMeshOffset(number(4), number(5), number(6), number(7), number(8), number(9));
    m_gravityCompensation = m->value(11).toBool();

    m_materialWrapper->setMaterialType(MeshObject::materialTypeFromKey(m->value(13).toString()));
    m_materialWrapper->setDiffuse(colour(16));
    m_materialWrapper->setSpecular(colour(17));
    m_materialWrapper->setAmbient(colour(18));
    m_materialWrapper->setCool(colour(19));
    m_materialWrapper->setWarm(colour(21));
    m_materialWrapper->setCoolDiffuse(number(20));
    m_materialWrapper->setWarmDiffuse(number(22));
    m_materialWrapper->setThickness(number(23));
    m_materialWrapper->setShininess(number(24));
    m_materialWrapper->setTextureScale(number(25));
    m_materialWrapper->setAlpha(number(15));
    m_materialWrapper->setTexture(imageUrl(m->value(14).toUuid()));
    const QString base = m->value(26).toString();
    // One setting serves two purposes: text that Qt accepts as a colour, such as "#ff0000",
    // becomes a plain base colour, and anything else is read as the uuid of an image.
    if (QColor::isValidColor(base))
        m_materialWrapper->setBaseMap(QVariant(QColor(base)));
    else
        m_materialWrapper->setBaseMap(image(26));
    m_materialWrapper->setMetalnessMap(image(27));
    m_materialWrapper->setRoughnessMap(image(28));
    m_materialWrapper->setNormalMap(image(29));
    m_materialWrapper->setAmbientOcclusionMap(image(30));

    // Called only after the source and all material values have been handed over.
    m_mesh->refresh();
    // The rotation acts first, so the mesh turns about its own origin and is then moved by the
    // offset. It must be rebuilt before refreshPosition(), or the rigid pose would use the
    // previous offset.
    m_offsetMatrix = m_offsetTranslation * m_offsetRotation;
    refreshPosition();
}
