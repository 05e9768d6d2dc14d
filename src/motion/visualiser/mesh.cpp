/*
 * Turns a mesh library entry into a geometry component and one transform matrix on this entity.
 * setSource() only stores the entry's uuid and the deform factors; refresh() looks the entry up,
 * swaps the geometry if its kind changed and recomputes the matrix. It also connects itself to the
 * entry's settingsChanged signal, so later edits in the library run the same path again.
 */
#include "motion/visualiser/mesh.h"

#include "motion/library/library.h"
#include "motion/library/meshlib.h"
#include "motion/visualiser/scenemath.h"

#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QConeMesh>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QCylinderMesh>
#include <Qt3DExtras/QPlaneMesh>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DExtras/QTorusMesh>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QMesh>

#include <QUrl>

using namespace SceneMath;

Mesh::Mesh(Library *library, Qt3DCore::QNode *parent) : Qt3DCore::QEntity(parent), m_library(library)
{
    m_transform = new Qt3DCore::QTransform(this);
    addComponent(m_transform);
    // This first, empty mesh stays until refresh() meets a kind other than the initial 0 of
    // m_currentKind, or finds no entry.
    m_geometry = new Qt3DRender::QMesh(this);
    addComponent(m_geometry);
}

Mesh::~Mesh()
{
    setEnabled(false);
    clearGeometry();
}

void Mesh::setSource(const QUuid &meshUuid, float deformX, float deformY, float deformZ)
{
    m_meshUuid = meshUuid;
    m_deform[0] = deformX;
    m_deform[1] = deformY;
    m_deform[2] = deformZ;
}

// The geometry is detached before it is deleted so that the entity does not keep a component that
// is gone. The pointer is then reset, which makes a second call harmless.
void Mesh::clearGeometry()
{
    if (!m_geometry)
        return;
    m_geometry->setEnabled(false);
    removeComponent(m_geometry);
    delete m_geometry;
    m_geometry = nullptr;
}

void Mesh::meshChanged()
{
    emit meshUpdated();
}

namespace {
Qt3DRender::QGeometryRenderer *primitive(int kind, Qt3DCore::QNode *parent)
{
    switch (kind) {
    case MeshLib::Torus:
        return new Qt3DExtras::QTorusMesh(parent);
    case MeshLib::Cone:
        return new Qt3DExtras::QConeMesh(parent);
    case MeshLib::Cube:
        return new Qt3DExtras::QCuboidMesh(parent);
    case MeshLib::Cylinder:
        return new Qt3DExtras::QCylinderMesh(parent);
    case MeshLib::Plane: {
        auto *plane = new Qt3DExtras::QPlaneMesh(parent);
        // Mirroring flips the plane's texture coordinates vertically; its shape stays the same.
        plane->setMirrored(true);
        return plane;
    }
    case MeshLib::Sphere:
        return new Qt3DExtras::QSphereMesh(parent);
    default:
        return nullptr;
    }
}

float setting(MeshLib *entry, int index)
{
    return entry->getSetting(index).toFloat();
}
} // namespace

void Mesh::refresh()
{
    ++m_refreshCount;
    auto *entry =
        m_library ? qobject_cast<MeshLib *>(m_library->findOneLib(OneLib::MeshLib, m_meshUuid)) : nullptr;
    // The old connection is dropped on every run. Otherwise each refresh would add one more, a
    // single edit would refresh several times, and an entry no longer shown would still be
    // followed.
    disconnect(m_libraryConnection);
    m_libraryConnection = {};
    m_scaleFactor = 1.0f;
    QUrl url = QUrl::fromLocalFile(QString());

    if (!entry) {
        clearGeometry();
    } else {
        m_libraryConnection = connect(entry, &OneLib::settingsChanged, this, &Mesh::refresh);
        m_scaleFactor = entry->getSetting(6).toFloat();
        url = entry->meshUrl();
        const int kind = entry->meshType();
        if (kind != m_currentKind) {
            clearGeometry();
            m_currentKind = kind;
            if (kind == MeshLib::CustomObject) {
                if (url.isValid() && !url.isEmpty())
                    m_geometry = new Qt3DRender::QMesh(this);
            } else {
                m_geometry = primitive(kind, this);
                if (m_geometry && m_geometry->geometry()) {
                    const auto attributes = m_geometry->geometry()->attributes();
                    for (Qt3DRender::QAttribute *attribute : attributes) {
                        // The vertices of a primitive are generated inside Qt 3D; the sync flag
                        // asks for the data to be passed back to this buffer object.
                        if (attribute->buffer())
                            attribute->buffer()->setSyncData(true);
                    }
                }
            }
            if (m_geometry) {
                addComponent(m_geometry);
                m_geometry->setEnabled(true);
            }
        }
        if (kind == MeshLib::CustomObject) {
            auto *mesh = qobject_cast<Qt3DRender::QMesh *>(m_geometry);
            if (mesh && url.isValid() && !url.isEmpty())
                mesh->setSource(url);
        } else {
            // Cancels the division by 1000 in toMetres() below: a factor of 1 becomes 1000 and
            // then scale 1, while a custom file with factor 1 ends at 0.001.
            m_scaleFactor *= 1000.0f;
        }
        // The 9000 are centidegrees, the quarter turn that primitives get on top of the entry's
        // own correction; a setting of 0 goes into the conversion as -9000.
        const float rotationX =
            kind == MeshLib::CustomObject ? setting(entry, 10) : setting(entry, 10) - 9000.0f;
        m_correctionTranslation =
            translation(toMetres(QVector3D(setting(entry, 7), setting(entry, 8), setting(entry, 9))));
        m_correctionRotation =
            rotation(toSceneDegrees(QVector3D(rotationX, setting(entry, 11), setting(entry, 12))));
    }
    m_scaleMatrix = scaling(toMetres(m_scaleFactor * QVector3D(m_deform[0], m_deform[1], m_deform[2])));
    // The product acts on a vertex from right to left, so the deform stretches the shape along its
    // own axes before it is turned and moved. Another order would skew a turned mesh or scale its
    // offset.
    m_transform->setMatrix(m_correctionTranslation * m_correctionRotation * m_scaleMatrix);
}
