#pragma once

#include "motion/library/library.h"
#include "motion/library/meshlib.h"

#include <QByteArray>
#include <QMatrix4x4>
#include <QString>
#include <QVector3D>

// Mesh library entries and mesh files for the tests of the 3D scene.
namespace SceneFixtures {

// A mesh entry of the given type key ("cube", "custom-object", ...), with
// a default scale and the correction position (mm) and rotation (cdeg).
inline MeshLib *meshEntry(Library &library, const QString &typeKey, double scale = 1.0,
                          const QVector3D &correctionPosition = {}, const QVector3D &correctionRotation = {})
{
    auto *entry = static_cast<MeshLib *>(library.createOneLib(OneLib::MeshLib));
    entry->setSetting(0, typeKey);
    entry->setSetting(6, scale);
    for (int i = 0; i < 3; ++i) {
        entry->setSetting(7 + i, double(correctionPosition[i]));
        entry->setSetting(10 + i, double(correctionRotation[i]));
    }
    return entry;
}

// A custom mesh entry carrying a file of that name and type.
inline MeshLib *customEntry(Library &library, const QString &name, const QString &type,
                            const QByteArray &data, double scale = 1.0)
{
    MeshLib *entry = meshEntry(library, QStringLiteral("custom-object"), scale);
    entry->setSetting(1, name);
    entry->setSetting(2, type);
    entry->setSetting(3, QString::fromLatin1(data.toBase64()));
    return entry;
}

// A square of side 2 * half in the x-y plane at height 0, facing +z, as a
// Wavefront OBJ text (two triangles).
inline QByteArray squareObj(float half)
{
    const QString h = QString::number(double(half));
    const QString m = QString::number(double(-half));
    return QStringLiteral("# square\nv %1 %1 0\nv %2 %1 0\nv %2 %2 0\nv %1 %2 0\n"
                          "vn 0 0 1\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n")
        .arg(m, h)
        .toLatin1();
}

// The same square as an ASCII STL text.
inline QByteArray squareStl(float half)
{
    const QString h = QString::number(double(half));
    const QString m = QString::number(double(-half));
    const QString facet =
        QStringLiteral("facet normal 0 0 1\nouter loop\nvertex %1 0\nvertex %2 0\nvertex %3 0\n"
                       "endloop\nendfacet\n");
    return (QStringLiteral("solid square\n") + facet.arg(m + " " + m, h + " " + m, h + " " + h) +
            facet.arg(m + " " + m, h + " " + h, m + " " + h) + QStringLiteral("endsolid square\n"))
        .toLatin1();
}

inline bool fuzzyMatrix(const QMatrix4x4 &a, const QMatrix4x4 &b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a(r, c) - b(r, c)) > tolerance)
                return false;
    return true;
}

inline QByteArray matrixText(const QMatrix4x4 &m)
{
    QString text;
    for (int r = 0; r < 4; ++r)
        text += QStringLiteral("(%1 %2 %3 %4) ").arg(m(r, 0)).arg(m(r, 1)).arg(m(r, 2)).arg(m(r, 3));
    return text.toLatin1();
}

} // namespace SceneFixtures
