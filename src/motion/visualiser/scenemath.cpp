/*
 * Converts show units to scene units and builds the matrices that pose the scene's entities.
 * rotation() is the base of the angular helpers: yawRotation() feeds it a single angle, and
 * hangingOffset() uses it to turn a point, then returns a plain move.
 */
#include "motion/visualiser/scenemath.h"

#include <cmath>

namespace SceneMath {

QVector3D toMetres(const QVector3D &millimetres)
{
    return QVector3D(millimetres.x() / 1000.0f, millimetres.y() / 1000.0f, millimetres.z() / 1000.0f);
}

QVector3D toSceneDegrees(const QVector3D &centidegrees)
{
    // The sign flips with the unit: 9000 centidegrees become -90 scene degrees.
    return QVector3D(-centidegrees.x() / 100.0f, -centidegrees.y() / 100.0f, -centidegrees.z() / 100.0f);
}

QMatrix4x4 translation(const QVector3D &t)
{
    const float values[16] = {1, 0, 0, t.x(), 0, 1, 0, t.y(), 0, 0, 1, t.z(), 0, 0, 0, 1};
    return QMatrix4x4(values);
}

QMatrix4x4 scaling(const QVector3D &s)
{
    const float values[16] = {s.x(), 0, 0, 0, 0, s.y(), 0, 0, 0, 0, s.z(), 0, 0, 0, 0, 1};
    return QMatrix4x4(values);
}

namespace {
void cosSin(float degrees, float *c, float *s)
{
    const double radians = double(degrees) * M_PI / 180.0;
    *c = float(std::cos(radians));
    *s = float(std::sin(radians));
}
} // namespace

QMatrix4x4 rotation(const QVector3D &a)
{
    float cx, sx, cy, sy, cz, sz;
    cosSin(a.x(), &cx, &sx);
    cosSin(a.y(), &cy, &sy);
    cosSin(a.z(), &cz, &sz);
    // The product of the three turns multiplied out, row by row. With a = (0, 0, 90) the first
    // column is (0, 1, 0), so the x axis turns onto y.
    const float values[16] = {cy * cz,
                              -cy * sz,
                              sy,
                              0,
                              sx * sy * cz + cx * sz,
                              cx * cz - sx * sy * sz,
                              -sx * cy,
                              0,
                              sx * sz - cx * sy * cz,
                              sx * cz + cx * sy * sz,
                              cx * cy,
                              0,
                              0,
                              0,
                              0,
                              1};
    return QMatrix4x4(values);
}

QMatrix4x4 hangingOffset(const QVector3D &o, const QVector3D &a)
{
    // The vertical part stands left of the rotation and so escapes it. For o = (1, 0, -2) and a =
    // (0, 90, 0), the horizontal part turns to (0, 0, -1) and the result is a move by (0, 0, -3).
    const QMatrix4x4 turned = translation(QVector3D(0, 0, o.z())) * rotation(a);
    return translation(turned.map(QVector3D(o.x(), o.y(), 0)));
}

QMatrix4x4 yawRotation(const QVector3D &a)
{
    return rotation(QVector3D(0, 0, a.z()));
}

} // namespace SceneMath
