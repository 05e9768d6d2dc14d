/*
 * The constructor sets up a complete line with both ends at the origin, and setPoints() later
 * replaces only the vertex data. The index buffer stays fixed, as the line always joins vertex 0
 * to vertex 1. After deleteLine() the pointers are null, which turns the setters into no-ops.
 */
#include "motion/visualiser/linedraw.h"

#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QGeometryRenderer>

#include <QByteArray>

#include <cstring>

LineDraw::LineDraw(Qt3DCore::QNode *parent) : Qt3DCore::QEntity(parent), m_parentNode(parent)
{
    using namespace Qt3DRender;
    m_geometry = new QGeometry(parent);

    // Buffers and attributes are children of the geometry, so deleting the geometry takes them
    // along.
    m_vertexBuffer = new QBuffer(m_geometry);
    m_vertexBuffer->setData(QByteArray(6 * int(sizeof(float)), 0));
    auto *position = new QAttribute(m_geometry);
    position->setName(QAttribute::defaultPositionAttributeName());
    position->setVertexBaseType(QAttribute::Float);
    position->setVertexSize(3);
    position->setAttributeType(QAttribute::VertexAttribute);
    position->setBuffer(m_vertexBuffer);
    // Positions are packed: three floats, 12 bytes per vertex, 24 bytes for both ends.
    position->setByteStride(3 * sizeof(float));
    position->setCount(2);
    m_geometry->addAttribute(position);

    QByteArray indexes(2 * int(sizeof(quint32)), 0);
    const quint32 pair[2] = {0, 1};
    std::memcpy(indexes.data(), pair, sizeof(pair));
    auto *indexBuffer = new QBuffer(m_geometry);
    indexBuffer->setData(indexes);
    auto *index = new QAttribute(m_geometry);
    index->setVertexBaseType(QAttribute::UnsignedInt);
    index->setAttributeType(QAttribute::IndexAttribute);
    index->setBuffer(indexBuffer);
    index->setCount(2);
    m_geometry->addAttribute(index);

    m_renderer = new QGeometryRenderer(parent);
    m_renderer->setGeometry(m_geometry);
    m_renderer->setPrimitiveType(QGeometryRenderer::Lines);
    m_material = new Qt3DExtras::QPhongMaterial(parent);

    m_lineEntity = new Qt3DCore::QEntity(parent);
    m_lineEntity->addComponent(m_renderer);
    m_lineEntity->addComponent(m_material);
}

void LineDraw::setPoints(const QVector3D &from, const QVector3D &to, bool fromMillimetres)
{
    if (!m_vertexBuffer)
        return;
    // The scene is in metres, so 1500 mm becomes 1.5.
    const float divisor = fromMillimetres ? 1000.0f : 1.0f;
    const float values[6] = {from.x() / divisor, from.y() / divisor, from.z() / divisor,
                             to.x() / divisor,   to.y() / divisor,   to.z() / divisor};
    // The buffer can start uninitialised because the copy fills all 24 bytes.
    QByteArray data(int(sizeof(values)), Qt::Uninitialized);
    std::memcpy(data.data(), values, sizeof(values));
    m_vertexBuffer->setData(data);
}

void LineDraw::setColor(const QColor &colour)
{
    if (m_material)
        m_material->setAmbient(colour);
}

void LineDraw::deleteLine()
{
    if (!m_lineEntity)
        return;
    // The components leave the entity before they are deleted, and the renderer goes before the
    // geometry it refers to. m_vertexBuffer dies with the geometry and is only cleared below.
    m_lineEntity->removeComponent(m_renderer);
    m_lineEntity->removeComponent(m_material);
    delete m_renderer;
    delete m_material;
    delete m_geometry;
    m_lineEntity->deleteLater();
    m_renderer = nullptr;
    m_material = nullptr;
    m_geometry = nullptr;
    m_vertexBuffer = nullptr;
    m_lineEntity = nullptr;
}
