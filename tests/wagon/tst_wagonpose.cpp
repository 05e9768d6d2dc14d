/*
 * Drives KX::wagonPoseCoordinate() with poses in metres and degrees and checks the millimetres and
 * radians it leaves in a PositionCoordinate. Two table-driven pairs cover conversion and refusal,
 * Qt Test running the body once per row of its _data slot, and a third case compares the
 * serialized bytes of the two requests that embed such a coordinate. Floats are compared through
 * their bit patterns, so a result one rounding step away fails. The cases share no state, so their
 * order does not matter.
 */
#include <QtTest>

#include "wagon/schematools.h"
#include "wagon/wagonpose.h"

#include "ClientWagonMessages.pb.h"
#include "CommonTypes.pb.h"

#include <cstring>
#include <limits>

using kd::dornbeck::client_server_messages::PositionCoordinate;
using kd::dornbeck::client_server_messages::SetOffsetReq;
using kd::dornbeck::client_server_messages::SetWagonPositionReq;

namespace {

quint32 floatBits(float value)
{
    quint32 bits = 0;
    // Copying the bytes is the defined way to read a float's representation. It keeps 0.0 and -0.0
    // apart, which == takes as equal, and neighbouring floats, which a fuzzy comparison takes as
    // equal.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// The wagon's conversion of a pose in metres and degrees into the
// coordinate it sends: the products bit for bit, all three wrappers set,
// and input that would reach the wagon as NaN or infinity refused.
class WagonPoseTest : public QObject
{
    Q_OBJECT

private slots:
    void converts_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("phi");
        QTest::addColumn<quint32>("xBits");
        QTest::addColumn<quint32>("yBits");
        QTest::addColumn<quint32>("phiBits");

        QTest::newRow("1.5 m, -2 m, 90 degrees")
            << 1.5 << -2.0 << 90.0 << 0x44BB8000u << 0xC4FA0000u << 0x3FC90FDBu;
        QTest::newRow("zeros") << 0.0 << 0.0 << 0.0 << 0u << 0u << 0u;
        QTest::newRow("minus zeros are sent as zeros") << -0.0 << -0.0 << -0.0 << 0u << 0u << 0u;
        // Rounding the input to float before scaling would give the
        // neighbouring float (0x4707B767, 0xC70ED399, 0x3FE4E146).
        QTest::newRow("one rounding of the double product")
            << 34.7434 << -36.5636 << 102.452 << 0x4707B766u << 0xC70ED39Au << 0x3FE4E145u;
        // 3.4e35 m becomes 3.4e38 mm, just under the largest float of about 3.4028e38. The angle
        // of 1e39 degrees does not fit a float itself, but its radians, about 1.745e37, do: the
        // range applies to the product.
        QTest::newRow("largest pose within the float range")
            << 3.4e35 << -3.4e35 << 1.0e39 << 0x7F7FC99Eu << 0xFF7FC99Eu << 0x7D52161Cu;
        // 1e-42 mm is about 713.6 times the smallest subnormal float, 1.4e-45, and rounds to 714,
        // 0x2CA; 1.745e-45 rad rounds to one such step.
        QTest::newRow("smallest products are kept, not flushed")
            << 1e-45 << 0.0 << 1e-43 << 0x000002CAu << 0u << 0x00000001u;
    }

    // All three wrappers are set, 0 included, to the products rounded once.
    void converts()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, phi);
        QFETCH(quint32, xBits);
        QFETCH(quint32, yBits);
        QFETCH(quint32, phiBits);

        PositionCoordinate coordinate;
        QString refusal = QStringLiteral("untouched");
        QVERIFY(KX::wagonPoseCoordinate(x, y, phi, &coordinate, &refusal));
        QVERIFY(coordinate.has_x() && coordinate.has_y() && coordinate.has_phi());
        QCOMPARE(QString::number(floatBits(coordinate.x().value()), 16), QString::number(xBits, 16));
        QCOMPARE(QString::number(floatBits(coordinate.y().value()), 16), QString::number(yBits, 16));
        QCOMPARE(QString::number(floatBits(coordinate.phi().value()), 16), QString::number(phiBits, 16));
        QCOMPARE(refusal, QStringLiteral("untouched"));
    }

    // The requests the wagon builds from the worked pose and from zeros.
    void requestBytes()
    {
        SetWagonPositionReq position;
        // Each wrapper takes 7 bytes: tag, length 5, inner tag and a little-endian float such as
        // 00 80 BB 44 for 1500. Three make 21, the 0x15 after the first tag.
        QVERIFY(KX::wagonPoseCoordinate(1.5, -2.0, 90.0, position.mutable_position()));
        QCOMPARE(SchemaTools::hex(position.SerializeAsString()),
                 SchemaTools::hex(SchemaTools::bytes(
                     "0A 15 0A 05 0D 00 80 BB 44 12 05 0D 00 00 FA C4 1A 05 0D DB 0F C9 3F")));

        SetOffsetReq offset;
        // A wrapper holding 0 serializes with length 0 but keeps its tag, so the reader can still
        // tell a zero from a component that was not sent.
        QVERIFY(KX::wagonPoseCoordinate(0.0, -0.0, 0.0, offset.mutable_wagon_offset()));
        QCOMPARE(SchemaTools::hex(offset.SerializeAsString()),
                 SchemaTools::hex(SchemaTools::bytes("0A 06 0A 00 12 00 1A 00")));
        SetOffsetReq received;
        QVERIFY(received.ParseFromString(offset.SerializeAsString()));
        QVERIFY(received.wagon_offset().has_x() && received.wagon_offset().has_y() &&
                received.wagon_offset().has_phi());
    }

    void refuses_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("phi");
        QTest::addColumn<QString>("component");

        QTest::newRow("x not a number") << nan << 0.0 << 0.0 << "x";
        QTest::newRow("y not a number") << 0.0 << -nan << 0.0 << "y";
        QTest::newRow("phi not a number") << 1.0 << 1.0 << nan << "phi";
        QTest::newRow("x infinite") << inf << 0.0 << 0.0 << "x";
        QTest::newRow("y minus infinite") << 0.0 << -inf << 0.0 << "y";
        QTest::newRow("phi infinite") << 0.0 << 0.0 << inf << "phi";
        // 3.5e35 m fits a float, its 3.5e38 mm does not. The 2e40 degrees below come to about
        // 3.49e38 rad, also too large.
        QTest::newRow("millimetres of x beyond the float range") << 3.5e35 << 0.0 << 0.0 << "x";
        QTest::newRow("millimetres of y below the float range") << 0.0 << -3.5e35 << 0.0 << "y";
        QTest::newRow("radians of phi beyond the float range") << 0.0 << 0.0 << 2.0e40 << "phi";
        QTest::newRow("largest double of x") << std::numeric_limits<double>::max() << 0.0 << 0.0 << "x";
        // Both y and phi are bad here and y has to be named, so y is judged before phi.
        QTest::newRow("the first bad component is named") << 1.0 << inf << nan << "y";
    }

    // Nothing is written into the coordinate; the refusal names the
    // component.
    void refuses()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, phi);
        QFETCH(QString, component);

        PositionCoordinate coordinate;
        // Starting with x set to 7 makes both a cleared message and a partly written one show up
        // in the byte comparison.
        coordinate.mutable_x()->set_value(7.0f);
        const std::string before = coordinate.SerializeAsString();
        QString refusal;
        QVERIFY(!KX::wagonPoseCoordinate(x, y, phi, &coordinate, &refusal));
        QCOMPARE(SchemaTools::hex(coordinate.SerializeAsString()), SchemaTools::hex(before));
        QVERIFY2(refusal.startsWith(component + QStringLiteral(" = ")), qPrintable(refusal));
        QVERIFY(!KX::wagonPoseCoordinate(x, y, phi, &coordinate));
        QCOMPARE(SchemaTools::hex(coordinate.SerializeAsString()), SchemaTools::hex(before));
    }
};

QTEST_GUILESS_MAIN(WagonPoseTest)
#include "tst_wagonpose.moc"
