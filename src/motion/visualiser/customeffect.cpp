/*
 * The constructor builds the whole node tree once, with an empty shader program at its end, and
 * the setters fill in that program's stages afterwards. Because the program exists from
 * construction on, the stages can be set in any order and replaced later.
 */
#include "motion/visualiser/customeffect.h"

#include <Qt3DRender/QFilterKey>
#include <Qt3DRender/QGraphicsApiFilter>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QShaderProgram>
#include <Qt3DRender/QTechnique>

CustomEffect::CustomEffect(Qt3DCore::QNode *parent) : Qt3DRender::QEffect(parent)
{
    using namespace Qt3DRender;
    auto *technique = new QTechnique(this);
    technique->graphicsApiFilter()->setApi(QGraphicsApiFilter::OpenGL);
    technique->graphicsApiFilter()->setMajorVersion(3);
    technique->graphicsApiFilter()->setMinorVersion(3);
    technique->graphicsApiFilter()->setProfile(QGraphicsApiFilter::CoreProfile);
    // Qt 3D picks a technique by matching its filter keys against those the frame graph asks for,
    // so name and value must agree with the frame graph or nothing is drawn with this effect.
    auto *filterKey = new QFilterKey(this);
    filterKey->setName(QStringLiteral("renderingStyle"));
    filterKey->setValue(QStringLiteral("forward"));
    technique->addFilterKey(filterKey);
    m_shaderProgram = new QShaderProgram(this);
    auto *pass = new QRenderPass(this);
    pass->setShaderProgram(m_shaderProgram);
    technique->addRenderPass(pass);
    addTechnique(technique);
}

CustomEffect::~CustomEffect() = default;

void CustomEffect::setVertexShader(const QUrl &url)
{
    m_shaderProgram->setVertexShaderCode(Qt3DRender::QShaderProgram::loadSource(url));
}

void CustomEffect::setGeometryShader(const QUrl &url)
{
    m_shaderProgram->setGeometryShaderCode(Qt3DRender::QShaderProgram::loadSource(url));
}

void CustomEffect::setFragmentShader(const QUrl &url)
{
    m_shaderProgram->setFragmentShaderCode(Qt3DRender::QShaderProgram::loadSource(url));
}
