/*
 * Assembles a Qt 3D material from three shader stages and three parameters, whose values the
 * setters later change in place. The constructor registers the shader resource, fills the effect
 * and attaches it, then adds the parameters; the effect and the parameters have the material as
 * their parent.
 */
#include "motion/visualiser/wireframematerial.h"

#include "motion/visualiser/customeffect.h"

#include <Qt3DRender/QParameter>

#include <QUrl>
#include <QVector3D>

// Outside any namespace, as the resource's function is global. The shaders
// live in a static library, whose resource object the linker would drop.
static void initVisualiserResource()
{
    Q_INIT_RESOURCE(visualiser);
}

namespace {
void registerResource()
{
    // The initialiser of a function's static runs on the first call only, so many materials still
    // register the resource once.
    static const bool registered = [] {
        initVisualiserResource();
        return true;
    }();
    Q_UNUSED(registered)
}
} // namespace

WireframeMaterial::WireframeMaterial(Qt3DCore::QNode *parent) : Qt3DRender::QMaterial(parent)
{
    // Comes first so that the qrc URLs below can be resolved whenever the effect reads them.
    registerResource();
    m_effect = new CustomEffect(this);
    m_effect->setVertexShader(QUrl(QStringLiteral("qrc:/3d/shaders/wireframe.vs")));
    m_effect->setGeometryShader(QUrl(QStringLiteral("qrc:/3d/shaders/wireframe.gs")));
    m_effect->setFragmentShader(QUrl(QStringLiteral("qrc:/3d/shaders/wireframe.fs")));
    setEffect(m_effect);
    m_color = new Qt3DRender::QParameter(QStringLiteral("line.color"), QVector3D(0, 0, 0), this);
    m_width = new Qt3DRender::QParameter(QStringLiteral("line.width"), 1.0f, this);
    m_transparency = new Qt3DRender::QParameter(QStringLiteral("line.transparency"), 1.0f, this);
    addParameter(m_color);
    addParameter(m_width);
    addParameter(m_transparency);
}

WireframeMaterial::~WireframeMaterial()
{
    for (Qt3DRender::QParameter *parameter : {m_color, m_width, m_transparency}) {
        removeParameter(parameter);
        delete parameter;
    }
    m_effect->deleteLater();
}

void WireframeMaterial::setColor(const QColor &colour)
{
    // The components run from 0 to 1, so pure red becomes (1, 0, 0). Alpha is dropped here, as
    // transparency has its own parameter.
    m_color->setValue(QVector3D(float(colour.redF()), float(colour.greenF()), float(colour.blueF())));
}

void WireframeMaterial::setLineWidth(float width)
{
    m_width->setValue(width);
}

void WireframeMaterial::setTransparency(float transparency)
{
    m_transparency->setValue(transparency);
}
