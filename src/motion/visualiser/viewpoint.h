#pragma once

#include <QString>
#include <QVector3D>

// One camera preset of a visualiser (scene coordinates: metres, z up).
// `projection` is 0 for a perspective preset and 1 for an orthographic one;
// only orthographic presets use `orthoHalfWidth` (half the visible width)
// and the window centre (`orthoCenterX`, `orthoCenterY`, view coordinates).
struct Viewpoint
{
    int id = 0;
    QString name;
    QVector3D upVector;
    QVector3D viewCenter;
    QVector3D position = QVector3D(0.0f, 10.0f, 20.0f);
    float farPlane = 1000.0f;
    float nearPlane = 0.1f;
    float fieldOfView = 45.0f; // vertical, degrees (perspective)
    int projection = 0;
    float orthoHalfWidth = 10.0f;
    float orthoCenterX = 0.0f;
    float orthoCenterY = 0.0f;

    static constexpr int Perspective = 0;
    static constexpr int Orthographic = 1;
};
