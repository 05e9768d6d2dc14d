#pragma once

#include <Qt3DRender/QEffect>

#include <QUrl>

namespace Qt3DRender {
class QShaderProgram;
}

// The effect of the wireframe material: one technique for OpenGL 3.3 core
// (the shaders are GLSL 3.30 core programs), filter key "renderingStyle" =
// "forward", one render pass with a shader program whose stages are loaded
// from URLs.
//
// Thread: GUI thread; no locks.
class CustomEffect final : public Qt3DRender::QEffect
{
    Q_OBJECT
public:
    explicit CustomEffect(Qt3DCore::QNode *parent);
    ~CustomEffect() override;

    void setVertexShader(const QUrl &url);
    void setGeometryShader(const QUrl &url);
    void setFragmentShader(const QUrl &url);

    Qt3DRender::QShaderProgram *shaderProgram() const { return m_shaderProgram; }

private:
    Qt3DRender::QShaderProgram *m_shaderProgram = nullptr;
};
