/*
 * Keeps one mesh's look as stored parameters and pushes them into a Qt 3D material that is a
 * component of that mesh. Each setter changes its field and calls apply(), which copies the fields
 * the current kind uses into the material; a change of kind goes through rebuild() instead, which
 * clears the old material, creates the new one and then applies. apply() and rebuild() call each
 * other, so a material appears on the first real change without a separate start call. The fields
 * outlive every rebuild, so a value set under one kind is still there after a switch to another.
 */
#include "motion/visualiser/materialwrapper.h"

#include "motion/visualiser/wireframematerial.h"

#include <Qt3DCore/QEntity>
#include <Qt3DExtras/QDiffuseMapMaterial>
#include <Qt3DExtras/QGoochMaterial>
#include <Qt3DExtras/QMetalRoughMaterial>
#include <Qt3DExtras/QPhongAlphaMaterial>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DExtras/QTextureMaterial>
#include <Qt3DRender/QTexture>

#include <cmath>

namespace {
enum Kind {
    Phong = 0,
    TransparentPhong = 1,
    Wireframe = 2,
    Texture = 3,
    MetalRough = 4,
    Gooch = 5,
    DiffuseMap = 6
};

// Creates an empty loader; apply() gives it its source later. With a null parent the loader is
// adopted by the material it is set on and dies with it, while a loader with a parent has to be
// deleted by clear().
Qt3DRender::QTextureLoader *newLoader(Qt3DCore::QNode *parent, bool srgb, bool mipmaps)
{
    auto *loader = new Qt3DRender::QTextureLoader(parent);
    // Images that hold colour are read as sRGB. Metalness, roughness, normal and occlusion maps
    // hold plain numbers, which that conversion would distort, so they keep the loader's default
    // format.
    if (srgb)
        loader->setFormat(Qt3DRender::QAbstractTexture::SRGB8_Alpha8);
    loader->setGenerateMipMaps(mipmaps);
    return loader;
}
} // namespace

MaterialWrapper::MaterialWrapper(Qt3DCore::QEntity *mesh) : QObject(mesh), m_mesh(mesh) {}

MaterialWrapper::~MaterialWrapper()
{
    clear();
}

// The initial kind is 0, so asking for phong on a new wrapper returns here without building
// anything; the first changed parameter then builds it through apply().
void MaterialWrapper::setMaterialType(int kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    rebuild();
}

// An invalid colour equal to a stored invalid one, as the specular colour is at first, counts as
// no change and stays invalid. Over a valid colour it is stored as the grey fallback instead.
void MaterialWrapper::setColour(QColor *stored, const QColor &colour)
{
    if (colour == *stored)
        return;
    *stored = colour;
    if (!stored->isValid())
        *stored = QColor(QStringLiteral("#777777"));
    apply();
}

void MaterialWrapper::setNumber(float *stored, float value)
{
    // The negated comparison also turns away NaN, for which every comparison is false. The
    // distance is taken from the stored value, not from the last one offered: from 150, a call
    // with 150.006 is ignored, but a following 150.012 is taken.
    if (!(std::fabs(value - *stored) > 0.01f))
        return;
    *stored = value;
    apply();
}

void MaterialWrapper::setMap(QVariant *stored, const QVariant &map)
{
    if (map == *stored)
        return;
    *stored = map;
    apply();
}

void MaterialWrapper::setDiffuse(const QColor &colour)
{
    setColour(&m_diffuse, colour);
}
void MaterialWrapper::setSpecular(const QColor &colour)
{
    setColour(&m_specular, colour);
}
void MaterialWrapper::setAmbient(const QColor &colour)
{
    setColour(&m_ambient, colour);
}
void MaterialWrapper::setCool(const QColor &colour)
{
    setColour(&m_cool, colour);
}
void MaterialWrapper::setWarm(const QColor &colour)
{
    setColour(&m_warm, colour);
}
void MaterialWrapper::setCoolDiffuse(float value)
{
    setNumber(&m_coolDiffuse, value);
}
void MaterialWrapper::setWarmDiffuse(float value)
{
    setNumber(&m_warmDiffuse, value);
}
void MaterialWrapper::setShininess(float value)
{
    setNumber(&m_shininess, value);
}
void MaterialWrapper::setThickness(float value)
{
    setNumber(&m_thickness, value);
}
void MaterialWrapper::setTextureScale(float value)
{
    setNumber(&m_textureScale, value);
}

void MaterialWrapper::setAlpha(float value)
{
    // Without this test an infinite value would be clamped to 0 or 1 and accepted as a real alpha.
    if (!std::isfinite(value))
        return;
    setNumber(&m_alpha, qBound(0.0f, value, 1.0f));
}

// Only the texture and diffuse map kinds read the URL. Under another kind it is just kept, and is
// used once one of these two is built.
void MaterialWrapper::setTexture(const QUrl &url)
{
    if (url == m_texture)
        return;
    m_texture = url;
    apply();
}

void MaterialWrapper::setBaseMap(const QVariant &map)
{
    setMap(&m_baseMap, map);
}
void MaterialWrapper::setMetalnessMap(const QVariant &map)
{
    setMap(&m_metalnessMap, map);
}
void MaterialWrapper::setRoughnessMap(const QVariant &map)
{
    setMap(&m_roughnessMap, map);
}
void MaterialWrapper::setNormalMap(const QVariant &map)
{
    setMap(&m_normalMap, map);
}
void MaterialWrapper::setAmbientOcclusionMap(const QVariant &map)
{
    setMap(&m_ambientOcclusionMap, map);
}

// Replaces the material by a new one of the current kind. The old one is always cleared first, so
// the mesh does not carry two materials from this wrapper.
void MaterialWrapper::rebuild()
{
    clear();
    if (!m_mesh)
        return;
    switch (m_kind) {
    case Phong:
        m_material = new Qt3DExtras::QPhongMaterial(m_mesh);
        break;
    case TransparentPhong:
        m_material = new Qt3DExtras::QPhongAlphaMaterial(m_mesh);
        break;
    case Wireframe:
        m_material = new WireframeMaterial(m_mesh);
        break;
    case Texture: {
        auto *material = new Qt3DExtras::QTextureMaterial(m_mesh);
        m_textureLoader = newLoader(nullptr, true, true);
        material->setTexture(m_textureLoader.data());
        m_material = material;
        break;
    }
    case MetalRough: {
        auto *material = new Qt3DExtras::QMetalRoughMaterial(m_mesh);
        m_baseLoader = newLoader(nullptr, true, true);
        m_metalnessLoader = newLoader(nullptr, false, true);
        m_roughnessLoader = newLoader(nullptr, false, true);
        m_normalLoader = newLoader(nullptr, false, true);
        m_ambientOcclusionLoader = newLoader(nullptr, false, false);
        // The setters take a QVariant, so each loader is wrapped explicitly as a QAbstractTexture
        // pointer, the type the material expects for a texture; a variant typed as QTextureLoader
        // pointer would be a different type.
        material->setBaseColor(QVariant::fromValue<Qt3DRender::QAbstractTexture *>(m_baseLoader.data()));
        material->setMetalness(QVariant::fromValue<Qt3DRender::QAbstractTexture *>(m_metalnessLoader.data()));
        material->setRoughness(QVariant::fromValue<Qt3DRender::QAbstractTexture *>(m_roughnessLoader.data()));
        material->setNormal(QVariant::fromValue<Qt3DRender::QAbstractTexture *>(m_normalLoader.data()));
        material->setAmbientOcclusion(
            QVariant::fromValue<Qt3DRender::QAbstractTexture *>(m_ambientOcclusionLoader.data()));
        m_material = material;
        break;
    }
    case Gooch:
        m_material = new Qt3DExtras::QGoochMaterial(m_mesh);
        break;
    case DiffuseMap: {
        auto *material = new Qt3DExtras::QDiffuseMapMaterial(m_mesh);
        // Unlike the other loaders this one is a child of the mesh, so it outlives the material
        // and clear() has to delete it itself.
        m_textureLoader = newLoader(m_mesh, true, true);
        material->setDiffuse(m_textureLoader.data());
        m_material = material;
        break;
    }
    // An unknown kind leaves the mesh without a material. Returning before apply() also matters:
    // with no material, apply() would call rebuild() again without end.
    default:
        return;
    }
    // The parameters are set before the material joins the mesh, so it is not attached with
    // default values.
    apply();
    m_mesh->addComponent(m_material.data());
}

void MaterialWrapper::apply()
{
    // With no material yet, rebuild() makes one and calls back into apply(), which then gets past
    // this test. The outer call returns uncounted, so a first change raises m_applyCount by 1, not
    // 2.
    if (!m_material) {
        if (m_mesh)
            rebuild();
        return;
    }
    ++m_applyCount;
    // The static casts below rely on m_material having been built for m_kind. setMaterialType()
    // keeps the two in step by rebuilding right after it changes the kind.
    switch (m_kind) {
    case Phong: {
        auto *material = static_cast<Qt3DExtras::QPhongMaterial *>(m_material.data());
        material->setDiffuse(m_diffuse);
        material->setSpecular(m_specular);
        material->setAmbient(m_ambient);
        material->setShininess(m_shininess);
        break;
    }
    case TransparentPhong: {
        auto *material = static_cast<Qt3DExtras::QPhongAlphaMaterial *>(m_material.data());
        material->setDiffuse(m_diffuse);
        material->setSpecular(m_specular);
        material->setAmbient(m_ambient);
        material->setShininess(m_shininess);
        material->setAlpha(m_alpha);
        break;
    }
    case Wireframe: {
        auto *material = static_cast<WireframeMaterial *>(m_material.data());
        material->setColor(m_diffuse);
        material->setTransparency(m_lineTransparency);
        material->setLineWidth(m_thickness);
        break;
    }
    case Texture:
        m_textureLoader->setSource(m_texture);
        break;
    case MetalRough:
        // A map variant that holds no URL, such as a colour, converts to an empty one and so
        // leaves its loader without an image.
        m_baseLoader->setSource(m_baseMap.toUrl());
        m_metalnessLoader->setSource(m_metalnessMap.toUrl());
        m_roughnessLoader->setSource(m_roughnessMap.toUrl());
        m_normalLoader->setSource(m_normalMap.toUrl());
        m_ambientOcclusionLoader->setSource(m_ambientOcclusionMap.toUrl());
        break;
    case Gooch: {
        auto *material = static_cast<Qt3DExtras::QGoochMaterial *>(m_material.data());
        material->setDiffuse(m_diffuse);
        material->setSpecular(m_specular);
        material->setCool(m_cool);
        // On a Gooch material alpha and beta weigh the cool and warm colours against the diffuse
        // colour. They are not opacity, so m_alpha plays no part here.
        material->setAlpha(m_coolDiffuse);
        material->setWarm(m_warm);
        material->setBeta(m_warmDiffuse);
        material->setShininess(m_shininess);
        break;
    }
    case DiffuseMap: {
        auto *material = static_cast<Qt3DExtras::QDiffuseMapMaterial *>(m_material.data());
        m_textureLoader->setSource(m_texture);
        material->setSpecular(m_specular);
        material->setAmbient(m_ambient);
        material->setShininess(m_shininess);
        material->setTextureScale(m_textureScale);
        break;
    }
    default:
        break;
    }
}

void MaterialWrapper::clear()
{
    // The material goes first; it may own a loader (Qt 3D adopts a node
    // without a parent that is set as a material's texture).
    if (m_material) {
        // The mesh pointer is null when the wrapper is deleted as part of the mesh's own
        // destruction, and the component list must not be touched then.
        if (m_mesh && m_mesh->components().contains(m_material.data()))
            m_mesh->removeComponent(m_material.data());
        delete m_material.data();
    }
    for (QPointer<Qt3DRender::QTextureLoader> *loader :
         {&m_textureLoader, &m_baseLoader, &m_metalnessLoader, &m_roughnessLoader, &m_normalLoader,
          &m_ambientOcclusionLoader}) {
        // A loader adopted by the material is gone by now and its guarded pointer is null, which
        // makes the delete a no-op.
        delete loader->data();
        *loader = nullptr;
    }
    m_material = nullptr;
}
