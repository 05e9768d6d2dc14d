#pragma once

#include <Qt3DCore/QEntity>
#include <Qt3DRender/QMaterial>
#include <Qt3DRender/QTexture>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

// The material of one mesh: builds one of the seven material kinds
// (MeshObject::MaterialType: 0 phong, 1 transparent phong, 2 wireframe,
// 3 texture, 4 metal-rough, 5 gooch, 6 diffuse map) as a component of the
// mesh and keeps its parameters. The material is built on the first
// applied change and rebuilt only when the kind changes; any other change
// only re-applies the parameters. Numbers count as changed beyond 0.01,
// colours on any difference; a colour that becomes invalid is replaced by
// "#777777".
//
// The transparent phong kind takes the diffuse, specular and ambient
// colours, the shininess and the alpha (0..1, clamped).
//
// A QObject child of the mesh; the material is a child of the mesh too. Thread: GUI thread; no locks.
class MaterialWrapper final : public QObject
{
    Q_OBJECT
public:
    explicit MaterialWrapper(Qt3DCore::QEntity *mesh);
    ~MaterialWrapper() override;

    void setMaterialType(int kind);
    void setDiffuse(const QColor &colour);
    void setSpecular(const QColor &colour);
    void setAmbient(const QColor &colour);
    void setCool(const QColor &colour);
    void setWarm(const QColor &colour);
    void setCoolDiffuse(float value);
    void setWarmDiffuse(float value);
    void setShininess(float value);
    void setThickness(float value);
    void setTextureScale(float value);
    void setAlpha(float value);
    void setTexture(const QUrl &url);
    // A QUrl of an image file; the base map may also hold a QColor (which
    // leaves the base texture empty).
    void setBaseMap(const QVariant &map);
    void setMetalnessMap(const QVariant &map);
    void setRoughnessMap(const QVariant &map);
    void setNormalMap(const QVariant &map);
    void setAmbientOcclusionMap(const QVariant &map);

    void rebuild();
    void apply();
    void clear();

    // --- inspection ---------------------------------------------------------
    Qt3DRender::QMaterial *material() const { return m_material.data(); }
    int materialType() const { return m_kind; }
    QColor diffuse() const { return m_diffuse; }
    QColor specular() const { return m_specular; }
    float shininess() const { return m_shininess; }
    float alpha() const { return m_alpha; }
    // How often the parameters were applied to a material.
    int applyCount() const { return m_applyCount; }

private:
    void setColour(QColor *stored, const QColor &colour);
    void setNumber(float *stored, float value);
    void setMap(QVariant *stored, const QVariant &map);

    // Guarded: the wrapper, a child of the mesh, is deleted while the mesh
    // is being taken down, when neither may be used any more.
    QPointer<Qt3DCore::QEntity> m_mesh;
    QPointer<Qt3DRender::QMaterial> m_material;
    int m_kind = 0;
    QColor m_diffuse = QColor(QStringLiteral("#ff0000"));
    QColor m_specular;
    QColor m_ambient;
    QColor m_cool;
    float m_coolDiffuse = 0;
    QColor m_warm;
    float m_warmDiffuse = 0;
    float m_shininess = 150.0f;
    float m_thickness = 0;
    QVariant m_baseMap;
    QVariant m_metalnessMap;
    QVariant m_roughnessMap;
    QVariant m_ambientOcclusionMap;
    QVariant m_normalMap;
    float m_textureScale = 0;
    float m_lineTransparency = 1.0f;
    float m_alpha = 1.0f;
    QUrl m_texture;
    // Guarded: a material takes a loader without a parent as its child.
    QPointer<Qt3DRender::QTextureLoader> m_textureLoader;
    QPointer<Qt3DRender::QTextureLoader> m_baseLoader;
    QPointer<Qt3DRender::QTextureLoader> m_metalnessLoader;
    QPointer<Qt3DRender::QTextureLoader> m_roughnessLoader;
    QPointer<Qt3DRender::QTextureLoader> m_normalLoader;
    QPointer<Qt3DRender::QTextureLoader> m_ambientOcclusionLoader;
    int m_applyCount = 0;
};
