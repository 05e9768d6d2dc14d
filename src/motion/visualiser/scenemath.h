#pragma once

#include <QMatrix4x4>
#include <QVector3D>

// Units and transforms of the 3D scene of the show.
//
// The scene is right-handed with z up, in metres and degrees; the show
// measures lengths in mm and angles in centidegrees. A show angle reads
// negated in the scene: scene degrees = -centidegrees / 100.
//
// Matrices act on column vectors (in A * B, B acts first) and are built from
// their sixteen values row by row, so that they count as general matrices in
// later products (no shortcut of Qt's matrix flags).
//
// Pure functions; any thread.
namespace SceneMath {

// Each component / 1000 (mm to metres).
QVector3D toMetres(const QVector3D &millimetres);
// Each component negated and / 100 (show centidegrees to scene degrees).
QVector3D toSceneDegrees(const QVector3D &centidegrees);
// The move by t (metres).
QMatrix4x4 translation(const QVector3D &t);
// diag(s.x, s.y, s.z, 1).
QMatrix4x4 scaling(const QVector3D &s);
// Rx(a.x) * Ry(a.y) * Rz(a.z), degrees, each the right-handed turn about its
// axis: the turn about z acts first. Sines and cosines in double precision.
QMatrix4x4 rotation(const QVector3D &a);
// The move of a hanging offset o (metres) under the owner's angles a
// (degrees): rotation(a) turns the horizontal part (o.x, o.y, 0); the
// vertical part o.z is never turned.
QMatrix4x4 hangingOffset(const QVector3D &o, const QVector3D &a);
// rotation((0, 0, a.z)): the owner's turn about z alone.
QMatrix4x4 yawRotation(const QVector3D &a);

} // namespace SceneMath
