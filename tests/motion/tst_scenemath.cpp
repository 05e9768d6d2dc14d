// test-libs: tarvel_motion_visualiser
#include "motion/visualiser/scenemath.h"

#include <QtTest>

using namespace SceneMath;

// The scene's units and transforms: show mm and centidegrees read as
// metres and negated degrees, rotations Rx * Ry * Rz (z acting first), the
// hanging offset whose vertical part never turns.
class TestSceneMath : public QObject
{
    Q_OBJECT

private slots:
    void results_data();
    void results();
    void matricesAreGeneral();
};

void TestSceneMath::results_data()
{
    QTest::addColumn<QVector3D>("actual");
    QTest::addColumn<QVector3D>("expected");

    // Units.
    QTest::newRow("angles negated / 100") << toSceneDegrees({9000, 0, -4500}) << QVector3D(-90, 0, 45);
    QTest::newRow("mm to metres") << toMetres({1500, -250, 3}) << QVector3D(1.5f, -0.25f, 0.003f);

    // Turns about each axis, right-handed.
    QTest::newRow("z 90: x to y") << rotation({0, 0, 90}).map(QVector3D(1, 0, 0)) << QVector3D(0, 1, 0);
    QTest::newRow("x 90: y to z") << rotation({90, 0, 0}).map(QVector3D(0, 1, 0)) << QVector3D(0, 0, 1);
    QTest::newRow("y 90: z to x") << rotation({0, 90, 0}).map(QVector3D(0, 0, 1)) << QVector3D(1, 0, 0);
    QTest::newRow("z -90: x to -y") << rotation({0, 0, -90}).map(QVector3D(1, 0, 0)) << QVector3D(0, -1, 0);
    QTest::newRow("zero: identity") << rotation({0, 0, 0}).map(QVector3D(1, 2, 3)) << QVector3D(1, 2, 3);
    // Combined: z acts first, then x.
    QTest::newRow("x 90 z 90: x to y to z")
        << rotation({90, 0, 90}).map(QVector3D(1, 0, 0)) << QVector3D(0, 0, 1);
    // Combined: z first, then y (x -> y -> y, since y turns about y).
    QTest::newRow("y 90 z 90: x to y") << rotation({0, 90, 90}).map(QVector3D(1, 0, 0)) << QVector3D(0, 1, 0);
    // y first, then x: z -> x -> x.
    QTest::newRow("x 90 y 90: z to x") << rotation({90, 90, 0}).map(QVector3D(0, 0, 1)) << QVector3D(1, 0, 0);
    QTest::newRow("yaw keeps z only")
        << yawRotation({90, 90, 90}).map(QVector3D(1, 0, 0)) << QVector3D(0, 1, 0);
    QTest::newRow("yaw ignores x") << yawRotation({90, 0, 0}).map(QVector3D(0, 1, 0)) << QVector3D(0, 1, 0);

    // Hanging offsets: a translation; the horizontal part turns, the
    // vertical part never does.
    QTest::newRow("hanging, z 90") << hangingOffset({1, 0, -2}, {0, 0, 90}).map(QVector3D())
                                   << QVector3D(0, 1, -2);
    QTest::newRow("hanging, x 90") << hangingOffset({1, 0, -2}, {90, 0, 0}).map(QVector3D())
                                   << QVector3D(1, 0, -2);
    QTest::newRow("hanging, x 90, y offset")
        << hangingOffset({0, 1, -2}, {90, 0, 0}).map(QVector3D()) << QVector3D(0, 0, -1);
    QTest::newRow("hanging is a pure move")
        << hangingOffset({1, 0, -2}, {0, 0, 90}).map(QVector3D(1, 1, 1)) << QVector3D(1, 2, -1);

    // Translation times scaling: scaled first, then moved.
    QTest::newRow("translation * scaling")
        << (translation({1, 2, 3}) * scaling({2, 2, 2})).map(QVector3D(1, 1, 1)) << QVector3D(3, 4, 5);
    QTest::newRow("scaling * translation")
        << (scaling({2, 2, 2}) * translation({1, 2, 3})).map(QVector3D(1, 1, 1)) << QVector3D(4, 6, 8);
    QTest::newRow("scaling per axis")
        << scaling({1, 2, 0.5f}).map(QVector3D(1, 1, 1)) << QVector3D(1, 2, 0.5f);
}

void TestSceneMath::results()
{
    QFETCH(QVector3D, actual);
    QFETCH(QVector3D, expected);
    QVERIFY2((actual - expected).length() < 1e-5f,
             qPrintable(QStringLiteral("(%1, %2, %3), expected (%4, %5, %6)")
                            .arg(actual.x())
                            .arg(actual.y())
                            .arg(actual.z())
                            .arg(expected.x())
                            .arg(expected.y())
                            .arg(expected.z())));
}

// Built from their values, the matrices carry no shortcut flags: a product
// with them is a general product, and their sixteen values are as given.
void TestSceneMath::matricesAreGeneral()
{
    const QMatrix4x4 moved = translation({1, 2, 3});
    QCOMPARE(moved.row(0), QVector4D(1, 0, 0, 1));
    QCOMPARE(moved.row(2), QVector4D(0, 0, 1, 3));
    QCOMPARE(moved.row(3), QVector4D(0, 0, 0, 1));
    QVERIFY(!moved.isIdentity());
    const QMatrix4x4 turned = rotation({0, 0, 90});
    QVERIFY(std::fabs(turned(0, 1) + 1.0f) < 1e-6f); // -sin z in row 1
    QVERIFY(std::fabs(turned(1, 0) - 1.0f) < 1e-6f);
    QCOMPARE(translation({0, 0, 0}), QMatrix4x4());
}

QTEST_GUILESS_MAIN(TestSceneMath)
#include "tst_scenemath.moc"
