// test-timeout: 300
#include <QtTest>

#include "wagon/schematools.h"

#include "ClientWagonMessages.pb.h"
#include "CommonTypes.pb.h"
#include "PlaybackWagonMessages.pb.h"

#include <limits>

using namespace kd::dornbeck::client_server_messages;
using SchemaTools::build;
using SchemaTools::Builder;

namespace {

// A rejection of the shape reason = 1 with the owner names a and b.
template <typename R> Builder ownerRejection(int reason)
{
    // Copying reason into the lambda lets the returned builder outlive this call: encode_data()
    // stores it in a table row and encode() invokes it later, when the parameter is gone.
    return build<R>([reason](R &r) {
        // Set in reverse number order: the bytes come out in number order.
        r.set_playback_name("b");
        r.set_client_name("a");
        // Each message class nests its own Reason enum, so callers hand over a plain int and the
        // cast turns it into the enum of R. The value must be non-zero, or the reason leaves no
        // bytes and the rows' leading 08 is missing.
        r.set_reason(typename R::Reason(reason));
    });
}

// Fills a pose through the mutable_ accessors, which create the three wrapper messages. A
// component is therefore present even at 0, which the row with an offset of zeros relies on: its
// wrappers come out as 0A 00, 12 00 and 1A 00.
void setPose(PositionCoordinate *c, float x, float y, float phi)
{
    c->mutable_x()->set_value(x);
    c->mutable_y()->set_value(y);
    c->mutable_phi()->set_value(phi);
}

// Three wrappers of 7 bytes each, 21 in all. In the first, 0A is field 1 with a length, 05 is that
// length, 0D is the float field inside, and 00 80 BB 44 is 0x44BB8000 in little-endian order,
// which is 1500. The tags 12 and 1A carry y and phi in the same way.
const char *const workedPose = "0A 05 0D 00 80 BB 44 12 05 0D 00 00 FA C4 1A 05 0D DB 0F C9 3F";

} // namespace

// The wire bytes of the client-wagon and playback-wagon messages and of the
// coordinates: what our classes write, what they read back, and that
// Debian's protoc, given the same message as text, writes the same bytes
// and reads ours to the same text.
class MessageBytesTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives one message three times: as a builder, as protobuf text for protoc, and as
    // the expected bytes in hex. The text may list fields in another order than the bytes, because
    // both encoders have to write them by field number.
    void encode_data()
    {
        // QFETCH in encode() finds these columns by name and checks their type at run time, so a
        // renamed or retyped column still compiles and fails only when the test runs.
        QTest::addColumn<Builder>("message");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");

        // Coordinates.
        QTest::newRow("pose 1500 mm, -2000 mm, pi/2") << build<PositionCoordinate>([](PositionCoordinate &c) {
            setPose(&c, 1500.0f, -2000.0f, 1.5707964f);
        }) << QByteArray("x { value: 1500 } y { value: -2000 } phi { value: 1.5707964 }")
                                                      << QByteArray(workedPose);
        // A message without fields has an empty encoding, so the text and the expected bytes are
        // both empty. The next row shows how a present component differs from that.
        QTest::newRow("coordinate without components")
            << build<PositionCoordinate>([](PositionCoordinate &) {}) << QByteArray() << QByteArray();
        // The wrapper has presence but the float inside it has none: value 0 is left out, while
        // the wrapper still writes its tag 0A and length 0. Losing these two bytes would turn "x
        // is 0" into "x is not given".
        QTest::newRow("present zero x is its tag and length 0")
            << build<PositionCoordinate>([](PositionCoordinate &c) { c.mutable_x()->set_value(0.0f); })
            << QByteArray("x {}") << QByteArray("0A 00");
        // A plain float is skipped only at its zero default, and NaN is not that default. The
        // quiet NaN 0x7FC00000 appears as 00 00 C0 7F.
        QTest::newRow("NaN x is written") << build<PositionCoordinate>([](PositionCoordinate &c) {
            c.mutable_x()->set_value(std::numeric_limits<float>::quiet_NaN());
        }) << QByteArray("x { value: nan }")
                                          << QByteArray("0A 05 0D 00 00 C0 7F");
        // The tag is the field number times 8 plus the wire type, so 1A is 3 * 8 + 2: field 3 with
        // a length. Absent x and y leave no trace.
        QTest::newRow("velocity phi only")
            << build<VelocityCoordinate>([](VelocityCoordinate &c) { c.mutable_phi()->set_value(0.5f); })
            << QByteArray("phi { value: 0.5 }") << QByteArray("1A 05 0D 00 00 00 3F");
        // y is set first and also comes first in the text, yet x (0A) precedes y (12) in the
        // bytes.
        QTest::newRow("bezier control point") << build<Bezier2dCoordinate>([](Bezier2dCoordinate &c) {
            c.mutable_y()->set_value(-1.0f);
            c.mutable_x()->set_value(1.0f);
        }) << QByteArray("y { value: -1 } x { value: 1 }")
                                              << QByteArray("0A 05 0D 00 00 80 3F 12 05 0D 00 00 80 BF");

        // Configuration, position and offset.
        QTest::newRow("set position of the worked pose")
            << build<SetWagonPositionReq>([](SetWagonPositionReq &r) {
                   // The nested pose adds a tag and its length in front of the same bytes: 0A for
                   // field 1 and 15 hex for the 21 bytes of workedPose.
                   setPose(r.mutable_position(), 1500.0f, -2000.0f, 1.5707964f);
               })
            << QByteArray("position { x { value: 1500 } y { value: -2000 } phi { value: 1.5707964 } }")
            << QByteArray("0A 15") + QByteArray(workedPose);
        QTest::newRow("confidence 3 is no enum value but a mask")
            << build<SetWagonPositionReq>([](SetWagonPositionReq &r) {
                   // The two flags are 1 and 2, and OR-ing them gives the int 3. The setter
                   // accepts that without a cast, so the field holds a number and not an enum; it
                   // is written as 10 03, field 2 with value 3.
                   r.set_confidence(SetWagonPositionReq::UNSURE_POSITION |
                                    SetWagonPositionReq::UNSURE_HEADING);
               })
            << QByteArray("confidence: 3") << QByteArray("10 03");
        // Each zero component still costs two bytes, so the outer length is 6. Compare the next
        // row, where the offset is present but has no components and the length is 0.
        QTest::newRow("offset of zeros: three present empty wrappers")
            << build<SetOffsetReq>(
                   [](SetOffsetReq &r) { setPose(r.mutable_wagon_offset(), 0.0f, 0.0f, 0.0f); })
            << QByteArray("wagon_offset { x {} y {} phi {} }") << QByteArray("0A 06 0A 00 12 00 1A 00");
        // Calling mutable_wagon_offset() and dropping the result is enough to make the field
        // present; a reader can tell this from a request that has no offset at all.
        QTest::newRow("offset with an empty coordinate")
            << build<SetOffsetReq>([](SetOffsetReq &r) { r.mutable_wagon_offset(); })
            << QByteArray("wagon_offset {}") << QByteArray("0A 00");
        QTest::newRow("configure without configuration")
            << build<ConfigureWagonReq>([](ConfigureWagonReq &) {}) << QByteArray() << QByteArray();
        QTest::newRow("configure with an empty configuration")
            << build<ConfigureWagonReq>([](ConfigureWagonReq &r) { r.mutable_wagon_configuration(); })
            << QByteArray("wagon_configuration {}") << QByteArray("0A 00");
        // The tag BA 3E takes two bytes: 3A hex plus 3E hex times 128 is 7994, which is 999 * 8 +
        // 2, so the comment is field 999. With length 01 and 'x' the cabinet has 4 bytes, and the
        // configuration around it has 6.
        QTest::newRow("configure with one cabinet comment")
            << build<ConfigureWagonReq>([](ConfigureWagonReq &r) {
                   r.mutable_wagon_configuration()->add_cabinet()->set_cabinet_comment("x");
               })
            << QByteArray("wagon_configuration { cabinet { cabinet_comment: 'x' } }")
            << QByteArray("0A 06 0A 04 BA 3E 01 78");
        QTest::newRow("download an empty reflector map")
            << build<DownloadReflectorsReq>([](DownloadReflectorsReq &r) { r.mutable_reflectors(); })
            << QByteArray("reflectors {}") << QByteArray("0A 00");
        // UNKOWN is the zero value of the enum, so protoc writes nothing for it even though the
        // text names it. A message with this reason cannot be told from one in which no reason was
        // set.
        QTest::newRow("configure rejection UNKOWN without owner")
            << build<ConfigureWagonRej>([](ConfigureWagonRej &) {}) << QByteArray("reason: UNKOWN")
            << QByteArray();
        // The owners are 3 and 4 in the client-wagon rejections.
        const QByteArray owners = " client_name: 'a' playback_name: 'b'";
        // 08 01 is the reason, 1A 01 61 is field 3 with 'a', and 22 01 62 is field 4 with 'b'. The
        // text in owners starts with a space because it is appended directly to the reason.
        QTest::newRow("configure rejection, owners 3 and 4")
            << ownerRejection<ConfigureWagonRej>(ConfigureWagonRej::WAGON_RESERVED)
            << QByteArray("reason: WAGON_RESERVED") + owners << QByteArray("08 01 1A 01 61 22 01 62");
        QTest::newRow("configure rejection TIMEDOUT")
            << ownerRejection<ConfigureWagonRej>(ConfigureWagonRej::TIMEDOUT)
            << QByteArray("reason: TIMEDOUT") + owners << QByteArray("08 07 1A 01 61 22 01 62");
        // The same bytes are expected as for the configure rejection, but each message type has
        // its own field numbers, so a row per type is needed to pin them.
        QTest::newRow("download rejection, owners 3 and 4")
            << ownerRejection<DownloadReflectorsRej>(DownloadReflectorsRej::WAGON_RESERVED)
            << QByteArray("reason: WAGON_RESERVED") + owners << QByteArray("08 01 1A 01 61 22 01 62");
        QTest::newRow("set position rejection, owners 3 and 4")
            << ownerRejection<SetWagonPositionRej>(SetWagonPositionRej::WAGON_RESERVED)
            << QByteArray("reason: WAGON_RESERVED") + owners << QByteArray("08 01 1A 01 61 22 01 62");
        QTest::newRow("set offset rejection, owners 3 and 4")
            << ownerRejection<SetOffsetRej>(SetOffsetRej::WAGON_RESERVED)
            << QByteArray("reason: WAGON_RESERVED") + owners << QByteArray("08 01 1A 01 61 22 01 62");

        // Navigator commands.
        QTest::newRow("navigator request getVersion")
            << build<SendNavigatorCommandReq>([](SendNavigatorCommandReq &r) { r.mutable_getversion(); })
            << QByteArray("getVersion {}") << QByteArray("0A 00");
        // 52 hex is 82, or 10 * 8 + 2: reloadReflectors is field 10 in the request, and the next
        // row shows the same number in the confirmation.
        QTest::newRow("navigator request reloadReflectors")
            << build<SendNavigatorCommandReq>(
                   [](SendNavigatorCommandReq &r) { r.mutable_reloadreflectors(); })
            << QByteArray("reloadReflectors {}") << QByteArray("52 00");
        QTest::newRow("navigator confirmation reloadReflectors")
            << build<SendNavigatorCommandCnf>(
                   [](SendNavigatorCommandCnf &c) { c.mutable_reloadreflectors(); })
            << QByteArray("reloadReflectors {}") << QByteArray("52 00");
        // 5A hex is 90, or 11 * 8 + 2. In the rejection, field 1 is taken by the reason, so the
        // alternatives tested here sit one number higher than in the request.
        QTest::newRow("navigator rejection reloadReflectors is number 11")
            << build<SendNavigatorCommandRej>(
                   [](SendNavigatorCommandRej &r) { r.mutable_reloadreflectors(); })
            << QByteArray("reloadReflectors {}") << QByteArray("5A 00");
        // The reason is set last but written first as field 1. getVersion follows as 12 00, field
        // 2, where the request has it as 0A 00, field 1.
        QTest::newRow("navigator rejection BUSY getVersion")
            << build<SendNavigatorCommandRej>([](SendNavigatorCommandRej &r) {
                   r.mutable_getversion();
                   r.set_reason(SendNavigatorCommandRej::BUSY);
               })
            << QByteArray("reason: BUSY getVersion {}") << QByteArray("08 01 12 00");
        // This reason belongs to the nested recalculatePosition message and not to the rejection
        // itself: 3A is field 7, 02 its length, and 08 01 the inner reason. The outer reason stays
        // at its default and is not written.
        QTest::newRow("navigator rejection INDEX_TOO_LARGE")
            << build<SendNavigatorCommandRej>([](SendNavigatorCommandRej &r) {
                   r.mutable_recalculateposition()->set_reason(
                       SendNavigatorCommandRej_RecalculatePosition::INDEX_TOO_LARGE);
               })
            << QByteArray("recalculatePosition { reason: INDEX_TOO_LARGE }") << QByteArray("3A 02 08 01");
        // The action is the value 3 inside field 3. The next row sets the zero action instead,
        // which empties the body but keeps the alternative.
        QTest::newRow("freeze heading offset RESET_AND_RELEASE")
            << build<SendNavigatorCommandReq>([](SendNavigatorCommandReq &r) {
                   r.mutable_freezeheadingoffset()->set_action(
                       SendNavigatorCommandReq_FreezeHeadingOffset::RESET_AND_RELEASE);
               })
            << QByteArray("freezeHeadingOffset { action: RESET_AND_RELEASE }") << QByteArray("1A 02 08 03");
        // NOT_SET is 0, so the action writes no bytes, but the chosen alternative still appears as
        // 1A 00. The receiver can thus see which command was meant.
        QTest::newRow("freeze heading offset NOT_SET")
            << build<SendNavigatorCommandReq>([](SendNavigatorCommandReq &r) {
                   r.mutable_freezeheadingoffset()->set_action(
                       SendNavigatorCommandReq_FreezeHeadingOffset::NOT_SET);
               })
            << QByteArray("freezeHeadingOffset { action: NOT_SET }") << QByteArray("1A 00");
        // A negative int32 is sign-extended to 64 bits before it is written as a varint of 7 bits
        // per byte. That takes nine FF bytes and a final 01, and with the tag 10 the nested length
        // is 11, or 0B.
        QTest::newRow("set reflector orientation -1 is a ten-byte varint")
            << build<SendNavigatorCommandReq>(
                   [](SendNavigatorCommandReq &r) { r.mutable_setreflector()->set_orientationdeg(-1); })
            << QByteArray("setReflector { orientationDeg: -1 }")
            << QByteArray("42 0B 10 FF FF FF FF FF FF FF FF FF 01");
        // Elements of a repeated field have no default to be skipped, so the empty string is
        // written as 12 00 and "C" keeps its index 2. The lengths add up as 3 + 2 + 3 = 8.
        QTest::newRow("serial numbers with an empty one in the middle")
            << build<SendNavigatorCommandCnf>([](SendNavigatorCommandCnf &c) {
                   auto *serial = c.mutable_getserialnumber();
                   serial->add_serialnumbers("A");
                   serial->add_serialnumbers("");
                   serial->add_serialnumbers("C");
               })
            << QByteArray("getSerialNumber { serialNumbers: ['A', '', 'C'] }")
            << QByteArray("12 08 12 01 41 12 00 12 01 43");
        QTest::newRow("navigator with nothing set")
            << build<SendNavigatorCommandRej>([](SendNavigatorCommandRej &) {}) << QByteArray()
            << QByteArray();

        // Status.
        QTest::newRow("status request with every flag false")
            << build<WagonStatusReq>([](WagonStatusReq &r) { r.set_include_lifts(false); }) << QByteArray()
            << QByteArray();
        QTest::newRow("status confirmation with every field at its default")
            << build<WagonStatusCnf>([](WagonStatusCnf &) {}) << QByteArray() << QByteArray();
        // The setters run in reverse on purpose: 08 is field 1 and 58 hex is 88, or 11 * 8, so
        // estop_status has to come out last.
        QTest::newRow("status 1 before estop_status 11") << build<WagonStatusCnf>([](WagonStatusCnf &s) {
            s.set_estop_status(WagonStatusCnf::ESTOP_RADIO_ALIVE);
            s.set_status(WagonStatusCnf::WAGON_OK);
        }) << QByteArray("status: 1 estop_status: 1") << QByteArray("08 01 58 01");
        // Both the setters and the text are out of order here. The bytes run through fields 1, 2,
        // 8, 9, 11, 12, 13 and 18, and the last two need care: 6D is 13 * 8 + 5, a 4-byte float,
        // and 92 01 is the two-byte tag 146, field 18.
        QTest::newRow("status fields in number order")
            << build<WagonStatusCnf>([](WagonStatusCnf &s) {
                   (*s.mutable_lift_states())["a"] = WagonStatusCnf::LIFT_RAISED;
                   s.mutable_que_status();
                   s.set_pressure(0.5f);
                   s.mutable_current_owner()->set_client_name("a");
                   s.set_version("v");
                   s.mutable_actual_position();
                   s.set_estop_status(WagonStatusCnf::ESTOP_RELAY_ERROR);
                   // As a varint, lowest 7 bits first, this value splits into the groups 77, 67,
                   // 44 and 1B hex. All but the last get the top bit set, which gives F7 E7 C4 1B.
                   s.set_status(0x37133F7);
               })
            << QByteArray("status: 0x37133F7 estop_status: 128 actual_position {} version: 'v'"
                          " current_owner { client_name: 'a' } pressure: 0.5 que_status {}"
                          " lift_states { key: 'a' value: LIFT_RAISED }")
            << QByteArray("08 F7 E7 C4 1B 12 00 42 01 76 4A 00 58 80 01 62 03 0A 01 61 6D 00 00 00 3F"
                          " 92 01 05 0A 01 61 10 01");
        QTest::newRow("present empty que_status")
            << build<WagonStatusCnf>([](WagonStatusCnf &s) { s.mutable_que_status(); })
            << QByteArray("que_status {}") << QByteArray("4A 00");
        // A map entry is a nested message with the key as field 1 and the value as field 2. Here
        // the key takes 3 bytes, the value 2 + 4 bytes, hence the length 09; inside the value, 08
        // 02 is READY and 22 00 the emergency code.
        QTest::newRow("axis with a present zero emergency code")
            << build<WagonStatusCnf_DriveUnitStatus>([](WagonStatusCnf_DriveUnitStatus &d) {
                   auto &axis = (*d.mutable_axis_status())["A"];
                   axis.set_state(WagonStatusCnf_DriveUnitStatus_AxisStatus::READY);
                   // The code is a wrapper, so a reported code of 0 differs from no code at all.
                   // Setting 0 through mutable_emergency_code() keeps the wrapper present with an
                   // empty body.
                   axis.mutable_emergency_code()->set_value(0);
               })
            << QByteArray("axis_status { key: 'A' value { state: READY emergency_code {} } }")
            << QByteArray("1A 09 0A 01 41 12 04 08 02 22 00");
        // Protobuf promises no order for map entries, yet byte comparison needs one. The keys go
        // in as b, then a, and must come out as a, b; encode() therefore writes through
        // SchemaTools::serialize(), whose output has to be sorted by key. Field 19 with the locks
        // follows field 18 with the lifts.
        QTest::newRow("lift and lock states sorted by key")
            << build<WagonStatusCnf>([](WagonStatusCnf &s) {
                   (*s.mutable_lock_states())["z"] = WagonStatusCnf::LOCK_CLOSED;
                   (*s.mutable_lift_states())["b"] = WagonStatusCnf::LIFT_LOWERED;
                   (*s.mutable_lift_states())["a"] = WagonStatusCnf::LIFT_RAISED;
               })
            << QByteArray(
                   "lock_states { key: 'z' value: LOCK_CLOSED } lift_states { key: 'b' value: LIFT_LOWERED }"
                   " lift_states { key: 'a' value: LIFT_RAISED }")
            << QByteArray("92 01 05 0A 01 61 10 01 92 01 05 0A 01 62 10 02 9A 01 05 0A 01 7A 10 02");
        // Repeated messages are matched by position, so the empty unit in the middle has to
        // survive as 22 00; dropping it would move the third unit to index 1.
        QTest::newRow("drive units keep their order")
            << build<WagonStatusCnf>([](WagonStatusCnf &s) {
                   s.add_drive_unit_status()->set_disabled(true);
                   s.add_drive_unit_status();
                   s.add_drive_unit_status()->set_angle(1.0f);
               })
            << QByteArray("drive_unit_status { disabled: true } drive_unit_status {}"
                          " drive_unit_status { angle: 1 }")
            << QByteArray("22 02 10 01 22 00 22 05 0D 00 00 80 3F");

        // Emergency stop, reset and restart.
        QTest::newRow("restart with force")
            << build<WagonRestartReq>([](WagonRestartReq &r) { r.set_force(true); })
            << QByteArray("force: true") << QByteArray("08 01");
        // An explicit false equals the default and leaves no bytes, so it looks the same as a
        // request in which force was not touched.
        QTest::newRow("restart without force")
            << build<WagonRestartReq>([](WagonRestartReq &r) { r.set_force(false); }) << QByteArray()
            << QByteArray();
        QTest::newRow("estop rejection has no fields")
            << build<WagonEstopRej>([](WagonEstopRej &) {}) << QByteArray() << QByteArray();
        QTest::newRow("restart rejection WAGON_BUSY, owners 3 and 4")
            << ownerRejection<WagonRestartRej>(WagonRestartRej::WAGON_BUSY)
            << QByteArray("reason: WAGON_BUSY") + owners << QByteArray("08 03 1A 01 61 22 01 62");
        QTest::newRow("reset rejection UNKOWN without owner")
            << build<WagonResetRej>([](WagonResetRej &) {}) << QByteArray("reason: UNKOWN") << QByteArray();
        // The reset reasons have no name for 7, so the test has to cast the number. The value is
        // kept and written as it is, and the text form shows the bare number.
        QTest::newRow("reset rejection reason 7")
            << build<WagonResetRej>([](WagonResetRej &r) { r.set_reason(WagonResetRej_Reason(7)); })
            << QByteArray("reason: 7") << QByteArray("08 07");

        // Reservation and disabling: owners 2 and 3, reasons numbered apart.
        const QByteArray reservationOwners = " client_name: 'a' playback_name: 'b'";
        // The text is the same as for the other rejections because it carries names only; the
        // numbers show up in the bytes. Here 12 is field 2 with client_name and 1A is field 3 with
        // playback_name.
        QTest::newRow("reserve rejection WAGON_BUSY, owners 2 and 3")
            << ownerRejection<ReserveWagonRej>(ReserveWagonRej::WAGON_BUSY)
            << QByteArray("reason: WAGON_BUSY") + reservationOwners << QByteArray("08 03 12 01 61 1A 01 62");
        QTest::newRow("unreserve rejection WAGON_BUSY, owners 2 and 3")
            << ownerRejection<UnreserveWagonRej>(UnreserveWagonRej::WAGON_BUSY)
            << QByteArray("reason: WAGON_BUSY") + reservationOwners << QByteArray("08 03 12 01 61 1A 01 62");
        // The same enumerator name has different numbers in the two messages: 2 here and 1 in the
        // unreserve rejection below. A reason must therefore be translated by name and not copied
        // as a number from one type to the other.
        QTest::newRow("reserve WAGON_ENABLED is 2") << build<ReserveWagonRej>([](ReserveWagonRej &r) {
            r.set_reason(ReserveWagonRej::WAGON_ENABLED);
        }) << QByteArray("reason: WAGON_ENABLED") << QByteArray("08 02");
        QTest::newRow("unreserve WAGON_ENABLED is 1") << build<UnreserveWagonRej>([](UnreserveWagonRej &r) {
            r.set_reason(UnreserveWagonRej::WAGON_ENABLED);
        }) << QByteArray("reason: WAGON_ENABLED") << QByteArray("08 01");
        QTest::newRow("reserve rejection UNKOWN without owner")
            << build<ReserveWagonRej>([](ReserveWagonRej &) {}) << QByteArray("reason: UNKOWN")
            << QByteArray();
        QTest::newRow("disable rejection UNKOWN") << build<DisableWagonRej>([](DisableWagonRej &) {})
                                                  << QByteArray("reason: UNKOWN") << QByteArray();
        // Enum values are written like int32, so -1 is sign-extended to ten bytes, just as the
        // reflector orientation above.
        QTest::newRow("negative disable reason takes ten bytes")
            << build<DisableWagonRej>([](DisableWagonRej &r) { r.set_reason(DisableWagonRej_Reason(-1)); })
            << QByteArray("reason: -1") << QByteArray("08 FF FF FF FF FF FF FF FF FF 01");

        // Queue mode.
        QTest::newRow("empty queue") << build<SetQueModeReq>([](SetQueModeReq &q) {
            q.set_playbackmonitorenabled(false);
        }) << QByteArray() << QByteArray();
        // A segment in which no kind was chosen is still an element of the list, so it takes a tag
        // and length 0. A receiver has to expect a segment whose kind is not set.
        QTest::newRow("segment without a kind")
            << build<SetQueModeReq>([](SetQueModeReq &q) { q.add_segment(); }) << QByteArray("segment {}")
            << QByteArray("0A 00");
        // The group id is set first but is field 3 (18), behind the monitor flag in field 2 (10).
        // The free mode request below has the same two settings as fields 2 and 1.
        QTest::newRow("queue settings") << build<SetQueModeReq>([](SetQueModeReq &q) {
            q.set_wagongroupid(5);
            q.set_playbackmonitorenabled(true);
        }) << QByteArray("wagonGroupId: 5 playbackMonitorEnabled: true")
                                        << QByteArray("10 01 18 05");
        QTest::newRow("present zero start angle")
            << build<SetQueModeReq_WagonBezierSegment>(
                   [](SetQueModeReq_WagonBezierSegment &b) { b.mutable_start_angle()->set_value(0.0f); })
            << QByteArray("start_angle {}") << QByteArray("1A 00");
        // Unlike start_angle, time is a plain float without a wrapper: 2D is 5 * 8 + 5, and the
        // four bytes follow directly. It would be missing at 0, but NaN is written.
        QTest::newRow("NaN time is written")
            << build<SetQueModeReq_WagonBezierSegment>([](SetQueModeReq_WagonBezierSegment &b) {
                   b.set_time(std::numeric_limits<float>::quiet_NaN());
               })
            << QByteArray("time: nan") << QByteArray("2D 00 00 C0 7F");
        // 300 is 2 * 128 + 44, so the varint is AC 02: 44 with the top bit set, then 2. The second
        // control point is empty and still appears as 12 00, and 40 01 is the flag in field 8.
        QTest::newRow("bezier segment in number order")
            << build<SetQueModeReq_WagonBezierSegment>([](SetQueModeReq_WagonBezierSegment &b) {
                   b.set_use_experimental_rpg(true);
                   b.add_control_point()->mutable_x()->set_value(1.0f);
                   b.add_control_point();
                   b.set_segment_id(300);
               })
            << QByteArray("use_experimental_rpg: true control_point { x { value: 1 } } control_point {}"
                          " segment_ID: 300")
            << QByteArray("08 AC 02 12 07 0A 05 0D 00 00 80 3F 12 00 40 01");
        // The end angle is set before the start angle, but 42 00 (field 8, start) precedes 4A 00
        // (field 9, end). Assigning 0 and merely touching the wrapper give the same two bytes.
        QTest::newRow("point to point angles are 8 and 9")
            << build<SetQueModeReq_PointToPointSegment>([](SetQueModeReq_PointToPointSegment &p) {
                   p.mutable_end_angle()->set_value(0.0f);
                   p.mutable_start_angle();
                   p.set_speed(1.0f);
                   p.mutable_start_position()->set_value(2.0f);
                   p.set_direction(SetQueModeReq_PointToPointSegment::MOVE_ALONG_PHI);
               })
            << QByteArray("end_angle {} start_angle {} speed: 1 start_position { value: 2 } direction: "
                          "MOVE_ALONG_PHI")
            << QByteArray("10 03 1A 05 0D 00 00 00 40 2D 00 00 80 3F 42 00 4A 00");
        // The two maps are filled in the opposite order to their numbers: the locks are field 2
        // (12) and the lifts field 3 (1A). Both entries hold the value 2, so only the tags and
        // keys tell a swap.
        QTest::newRow("lock targets 2 before lift targets 3")
            << build<SetQueModeReq_LiftLockSegment>([](SetQueModeReq_LiftLockSegment &l) {
                   (*l.mutable_lift_targets())["L"] = SetQueModeReq_LiftLockSegment::LOWER;
                   (*l.mutable_lock_targets())["K"] = SetQueModeReq_LiftLockSegment::CLOSE;
                   l.set_segment_id(1);
               })
            << QByteArray("lift_targets { key: 'L' value: LOWER } lock_targets { key: 'K' value: CLOSE } "
                          "segment_ID: 1")
            << QByteArray("08 01 12 05 0A 01 4B 10 02 1A 05 0A 01 4C 10 02");
        // The kind shows only in the tag inside the segment: 22 is field 4, waiting, and 2A is
        // field 5, causing. Both bodies have the trigger id as field 1, so mixing up the tags
        // would still parse.
        QTest::newRow("wait and cause trigger segments")
            << build<SetQueModeReq>([](SetQueModeReq &q) {
                   q.add_segment()->mutable_wait_for_trigger_segment()->set_trigger_id(3);
                   q.add_segment()->mutable_cause_trigger_segment()->set_trigger_id(4);
               })
            << QByteArray("segment { wait_for_trigger_segment { trigger_ID: 3 } }"
                          " segment { cause_trigger_segment { trigger_ID: 4 } }")
            << QByteArray("0A 04 22 02 08 03 0A 04 2A 02 08 04");
        QTest::newRow("queue confirmation repeats segments") << build<SetQueModeCnf>([](SetQueModeCnf &c) {
            c.add_segment();
            c.add_segment()->mutable_point_to_point_segment();
        }) << QByteArray("segment {} segment { point_to_point_segment {} }")
                                                             << QByteArray("0A 00 0A 02 12 00");
        // The segment id takes field 2, the number that the configure rejection leaves unused, so
        // the owners stay at 3 and 4. The reason 0F is 15.
        QTest::newRow("queue rejection with segment and owners")
            << build<SetQueModeRej>([](SetQueModeRej &r) {
                   r.set_playback_name("b");
                   r.set_client_name("a");
                   r.set_segment_id(5);
                   r.set_reason(SetQueModeRej::INVALID_CONTROL_POINT);
               })
            << QByteArray("reason: INVALID_CONTROL_POINT segment_ID: 5") + owners
            << QByteArray("08 0F 10 05 1A 01 61 22 01 62");

        // Free mode.
        QTest::newRow("free mode request as the client sends it")
            << build<SetFreeModeReq>([](SetFreeModeReq &r) { r.set_playbackmonitorenabled(true); })
            << QByteArray("playbackMonitorEnabled: true") << QByteArray("08 01");
        // 10 09 is field 2 with value 9; the row above has the monitor flag in field 1. Reusing
        // the numbers of the queue request would put the group id in the wrong field.
        QTest::newRow("free mode group id is 2")
            << build<SetFreeModeReq>([](SetFreeModeReq &r) { r.set_wagongroupid(9); })
            << QByteArray("wagonGroupId: 9") << QByteArray("10 09");
        QTest::newRow("empty free mode confirmation")
            << build<SetFreeModeCnf>([](SetFreeModeCnf &) {}) << QByteArray() << QByteArray();
        QTest::newRow("free mode confirmation values") << build<SetFreeModeCnf>([](SetFreeModeCnf &c) {
            c.set_deceleration(3);
            c.set_acceleration(2);
            c.set_speed(1);
        }) << QByteArray("deceleration: 3 acceleration: 2 speed: 1")
                                                       << QByteArray("08 01 10 02 18 03");
        QTest::newRow("free mode rejection, owners 3 and 4")
            << ownerRejection<SetFreeModeRej>(SetFreeModeRej::ERROR_SETTING_FREE_MODE)
            << QByteArray("reason: ERROR_SETTING_FREE_MODE") + owners
            << QByteArray("08 07 1A 01 61 22 01 62");
    }

    // Our bytes are the expected ones and read back to the same message;
    // protoc encodes the same message, given as text, to the same bytes.
    void encode()
    {
        QFETCH(Builder, message);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);

        // The builder makes the message here, inside the running row, and the shared pointer keeps
        // it alive until the end of the function.
        const std::shared_ptr<google::protobuf::Message> built = message();
        // The hex text becomes raw bytes in a std::string, which carries its own length, so the
        // many 00 bytes do not cut it short. For rows with QByteArray(), constData() still points
        // to an empty string and not to null.
        const std::string wanted = SchemaTools::bytes(expected.constData());
        // Both sides are turned into hex so that a failure prints readable bytes.
        QCOMPARE(SchemaTools::hex(SchemaTools::serialize(*built)), SchemaTools::hex(wanted));

        // New() creates an empty message of the same concrete class as built, which this generic
        // code does not know by name. The caller owns the result, hence the unique_ptr.
        std::unique_ptr<google::protobuf::Message> parsed(built->New());
        QVERIFY(parsed->ParseFromString(wanted));
        // Protobuf messages have no operator==, so their text is compared. That also works for the
        // NaN rows, where a comparison of the floats would fail, and it shows present but empty
        // wrappers.
        QCOMPARE(QString::fromStdString(parsed->DebugString()), QString::fromStdString(built->DebugString()));
        // Writing the parsed message again proves that reading kept everything that matters on the
        // wire, such as a wrapper of length 0.
        QCOMPARE(SchemaTools::hex(SchemaTools::serialize(*parsed)), SchemaTools::hex(wanted));

        bool ok = false;
        // protoc needs the full type name and the name of the .proto file that defines it. Both
        // come from the descriptor of the built message, so rows need not repeat them.
        const QByteArray encoded =
            SchemaTools::protoc(QStringLiteral("--encode"), QString::fromStdString(built->GetTypeName()),
                                QString::fromStdString(built->GetDescriptor()->file()->name()), text, &ok);
        // Several rows expect no bytes at all, and empty output from a failed run would match
        // them. The flag starts as false and is checked before the bytes are compared.
        QVERIFY(ok);
        QCOMPARE(SchemaTools::hex(encoded.toStdString()), SchemaTools::hex(wanted));
    }

    // The columns are the type name without its package, the input bytes, the exact DebugString()
    // text, and the bytes written back. Input and written bytes differ where reading normalises
    // something, for example a repeated scalar or another field order.
    void decode_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("peerText"); // protoc's text where it differs
        // The peerText default is a null QByteArray, which decode() takes as "same as text". An
        // explicit empty string would not be null and would mean that protoc prints nothing.
        const auto row = [](const char *name, const char *type, const QByteArray &input,
                            const QByteArray &text, const QByteArray &written,
                            const QByteArray &peerText = QByteArray()) {
            // The parameters turn the literals into QByteArray before they reach the row.
            // Streaming a bare const char * would store a QString, which does not match the column
            // types declared above.
            QTest::newRow(name) << QString::fromLatin1(type) << input << text << written << peerText;
        };

        // Coordinates.
        row("x twice: the later wins", "PositionCoordinate", "0A 05 0D 00 00 80 3F 0A 05 0D 00 00 00 40",
            "x {\n  value: 2\n}\n", "0A 05 0D 00 00 00 40");
        // 0D is field 1 as a 4-byte float, while the schema has a nested message there. The wire
        // types disagree, so the bytes count as an unknown field: parsing succeeds, x stays
        // absent, and the bytes are written back unchanged.
        row("a bare float in field 1 stays unknown", "PositionCoordinate", "0D 00 00 80 3F",
            "1: 0x3f800000\n", "0D 00 00 80 3F");
        // 20 05 is field 4 with value 5 and comes first in the input. Unknown fields are written
        // after the known ones, so the result is 1A 00 20 05.
        row("field 4 of a coordinate is kept behind the known ones", "PositionCoordinate", "20 05 1A 00",
            "phi {\n}\n4: 5\n", "1A 00 20 05");
        row("field 3 of a control point is kept", "Bezier2dCoordinate", "1A 00", "3: \"\"\n", "1A 00");

        // Rejections and their open reasons.
        row("field 2 of a rejection survives", "ConfigureWagonRej", "08 01 10 09 1A 01 61",
            "reason: WAGON_RESERVED\nclient_name: \"a\"\n2: 9\n", "08 01 1A 01 61 10 09");
        // The enums are open: a number without a name is stored, printed as a number and written
        // back, so an unfamiliar reason is neither lost nor turned into UNKOWN.
        row("configure reason 8", "ConfigureWagonRej", "08 08", "reason: 8\n", "08 08");
        row("confidence 3", "SetWagonPositionReq", "10 03", "confidence: 3\n", "10 03");
        row("reset reason 7", "WagonResetRej", "08 07", "reason: 7\n", "08 07");
        // A bool keeps no more than true or false, so the 2 is read as true and comes back as 1.
        // Re-encoded bytes may thus differ from the input without a change of meaning.
        row("any non-zero force is true", "WagonRestartReq", "08 02", "force: true\n", "08 01");
        row("fields 2 and 3 of a disable rejection", "DisableWagonRej", "10 01 1A 00", "2: 1\n3: \"\"\n",
            "10 01 1A 00");
        row("negative reserve reason", "ReserveWagonRej", "08 FE FF FF FF FF FF FF FF FF 01", "reason: -2\n",
            "08 FE FF FF FF FF FF FF FF FF 01");
        row("field 2 of a free mode rejection", "SetFreeModeRej", "08 08 10 05", "reason: 8\n2: 5\n",
            "08 08 10 05");
        row("queue reason 16", "SetQueModeRej", "08 10", "reason: 16\n", "08 10");

        // Navigator commands.
        row("action 7", "SendNavigatorCommandReq", "1A 02 08 07", "freezeHeadingOffset {\n  action: 7\n}\n",
            "1A 02 08 07");
        // The alternatives share one slot. 0A 00 selects getVersion, 22 00 then selects commitLogs
        // and drops the first, so just the last one is written.
        row("a later alternative replaces", "SendNavigatorCommandReq", "0A 00 22 00", "commitLogs {\n}\n",
            "22 00");
        // When the same alternative comes twice, the bodies are merged field by field: xMm goes
        // from 5 to 9, while yMm stays 7 because the second body does not mention it.
        row("the same alternative merges", "SendNavigatorCommandReq", "42 04 18 05 20 07 42 02 18 09",
            "setReflector {\n  xMm: 9\n  yMm: 7\n}\n", "42 04 18 09 20 07");
        row("unknown field in an empty nested message", "SendNavigatorCommandCnf", "22 02 08 01",
            "commitLogs {\n  1: 1\n}\n", "22 02 08 01");
        // Merging appends repeated fields instead of replacing them: "A" from the first body and
        // the empty string from the second end up in one body of 3 + 2 = 5 bytes.
        row("serial numbers append", "SendNavigatorCommandCnf", "12 03 12 01 41 12 02 12 00",
            "getSerialNumber {\n  serialNumbers: \"A\"\n  serialNumbers: \"\"\n}\n", "12 05 12 01 41 12 00");
        row("nothing set", "SendNavigatorCommandRej", "", "", "");

        // Status.
        row("a later lift state replaces", "WagonStatusCnf",
            "92 01 05 0A 01 61 10 01 92 01 05 0A 01 61 10 02",
            "lift_states {\n  key: \"a\"\n  value: LIFT_LOWERED\n}\n", "92 01 05 0A 01 61 10 02",
            "lift_states {\n  key: \"a\"\n  value: LIFT_RAISED\n}\nlift_states {\n  key: \"a\"\n"
            "  value: LIFT_LOWERED\n}\n");
        // Our class holds a map, so the second entry for "A" replaces the first and READY remains.
        // protoc prints both entries as they arrived, which is why this row needs its own
        // peerText.
        row("a later axis of the same name replaces", "WagonStatusCnf.DriveUnitStatus",
            "1A 07 0A 01 41 12 02 08 01 1A 07 0A 01 41 12 02 08 02",
            "axis_status {\n  key: \"A\"\n  value {\n    state: READY\n  }\n}\n",
            "1A 07 0A 01 41 12 02 08 02",
            "axis_status {\n  key: \"A\"\n  value {\n    state: ONLINE\n  }\n}\naxis_status {\n"
            "  key: \"A\"\n  value {\n    state: READY\n  }\n}\n");
        // A missing key is read as "" and a missing value as 0. Map entries write both parts even
        // at their defaults, so the empty entry grows from length 0 to 0A 00 10 00.
        row("a map entry without key or value", "WagonStatusCnf", "9A 01 00",
            "lock_states {\n  key: \"\"\n  value: LOCK_STATE_UNKNOWN\n}\n", "9A 01 04 0A 00 10 00");
        // Numbers without a name are kept at three depths: in a map value nested in a drive unit,
        // in comm_status, and as a map value itself. A lift state of 5 does not cost the entry its
        // place in the map.
        row("axis state 7, level 9, lift state 5", "WagonStatusCnf",
            "22 09 1A 07 0A 01 41 12 02 08 07 32 02 08 09 92 01 05 0A 01 61 10 05",
            "drive_unit_status {\n  axis_status {\n    key: \"A\"\n    value {\n      state: 7\n    }\n  "
            "}\n}\n"
            "comm_status {\n  level: 9\n}\nlift_states {\n  key: \"a\"\n  value: 5\n}\n",
            "22 09 1A 07 0A 01 41 12 02 08 07 32 02 08 09 92 01 05 0A 01 61 10 05");
        // The tags 78, 80 01 and 8A 01 are fields 15, 16 and 17. The status comes last in the
        // input and moves to the front, and the unknown fields follow it in the order in which
        // they arrived.
        row("unassigned numbers 15 to 17 survive", "WagonStatusCnf", "78 01 80 01 02 8A 01 00 08 01",
            "status: 1\n15: 1\n16: 2\n17: \"\"\n", "08 01 78 01 80 01 02 8A 01 00");
        row("fields in any order, the last scalar wins", "WagonStatusCnf", "58 01 08 02 08 03",
            "status: 3\nestop_status: 1\n", "08 03 58 01");
        row("empty que_status", "WagonStatusCnf", "4A 00", "que_status {\n}\n", "4A 00");

        // Queue segments.
        row("a later segment kind replaces", "SetQueModeReq.Segment", "12 00 1A 00",
            "lift_lock_segment {\n}\n", "1A 00");
        // Both bodies are the same kind, so they merge: the id 1 survives, the control points are
        // appended, and the later time 3 replaces 2. The new length is 2 + 9 + 9 + 5 = 25, or 19
        // hex.
        row("a bezier segment twice merges", "SetQueModeReq.Segment",
            "0A 10 08 01 12 07 0A 05 0D 00 00 80 3F 2D 00 00 00 40"
            " 0A 0E 12 07 12 05 0D 00 00 80 3F 2D 00 00 40 40",
            "wagon_bezier_segment {\n  segment_ID: 1\n  control_point {\n    x {\n      value: 1\n    }\n  "
            "}\n"
            "  control_point {\n    y {\n      value: 1\n    }\n  }\n  time: 3\n}\n",
            "0A 19 08 01 12 07 0A 05 0D 00 00 80 3F 12 07 12 05 0D 00 00 80 3F 2D 00 00 40 40");
        row("direction 7", "SetQueModeReq.PointToPointSegment", "10 07", "direction: 7\n", "10 07");
        // The later value 2 for "K" replaces 1 in our map, while protoc lists both entries, so
        // peerText is given again.
        row("a later lock target replaces", "SetQueModeReq.LiftLockSegment",
            "12 05 0A 01 4B 10 01 12 05 0A 01 4B 10 02", "lock_targets {\n  key: \"K\"\n  value: CLOSE\n}\n",
            "12 05 0A 01 4B 10 02",
            "lock_targets {\n  key: \"K\"\n  value: OPEN\n}\nlock_targets {\n  key: \"K\"\n  value: "
            "CLOSE\n}\n");
    }

    // Our reading of the bytes is the one protoc prints, and we write back
    // what our classes hold.
    void decode()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, peerText);

        // Nested types are named with dots, as in WagonStatusCnf.DriveUnitStatus. The underscore
        // form is the C++ class name, and neither the pool nor protoc would find it.
        const QString fullName = QStringLiteral("kd.dornbeck.client_server_messages.") + type;
        const google::protobuf::Descriptor *descriptor =
            google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(fullName.toStdString());
        // The pool returns null for an unknown name, so a misspelt type in a row fails here
        // instead of being dereferenced below.
        QVERIFY(descriptor);
        // The factory owns the prototype and it must not be changed. New() makes a separate empty
        // message from it, which the unique_ptr owns.
        std::unique_ptr<google::protobuf::Message> parsed(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
        const std::string bytes = SchemaTools::bytes(input.constData());
        // Unknown fields and unnamed enum values do not make parsing fail, so success here does
        // not show that the input was understood. The comparisons below do that.
        QVERIFY(parsed->ParseFromString(bytes));
        QCOMPARE(QByteArray::fromStdString(parsed->DebugString()), text);
        // The reference is the written column and not the input, because "08 02" for a bool, for
        // example, correctly comes back as "08 01".
        QCOMPARE(SchemaTools::hex(SchemaTools::serialize(*parsed)),
                 SchemaTools::hex(SchemaTools::bytes(written.constData())));

        bool ok = false;
        // protoc gets the original input and not our rewritten bytes, so both readers are judged
        // on the same data, including duplicates and odd order.
        const QByteArray decoded = SchemaTools::protoc(QStringLiteral("--decode"), fullName,
                                                       QString::fromStdString(descriptor->file()->name()),
                                                       QByteArray::fromStdString(bytes), &ok);
        QVERIFY(ok);
        // isNull() rather than isEmpty() decides whether the row gave a text of its own for
        // protoc.
        QCOMPARE(decoded, peerText.isNull() ? text : peerText);
    }

    // Numbers as protoc shows the raw tags: the navigator rejection's
    // alternatives one above the request's.
    void rawTags_data()
    {
        // These rows check the numbers without a schema, so a number that is wrong in the schema
        // itself cannot cancel out between our classes and protoc.
        QTest::addColumn<Builder>("message");
        QTest::addColumn<QByteArray>("raw");

        // The payload is empty, and without a schema protoc cannot tell an empty message from an
        // empty string, so it prints "".
        QTest::newRow("request getSerialNumber is 2")
            << build<SendNavigatorCommandReq>([](SendNavigatorCommandReq &r) { r.mutable_getserialnumber(); })
            << QByteArray("2: \"\"\n");
        QTest::newRow("rejection getSerialNumber is 3")
            << build<SendNavigatorCommandRej>([](SendNavigatorCommandRej &r) { r.mutable_getserialnumber(); })
            << QByteArray("3: \"\"\n");
        // The request has setReflector as field 8, seen above as the tag 42, so the rejection has
        // to show 9.
        QTest::newRow("rejection setReflector is 9")
            << build<SendNavigatorCommandRej>([](SendNavigatorCommandRej &r) { r.mutable_setreflector(); })
            << QByteArray("9: \"\"\n");
        // Using operator[] on the map is enough to insert "k" with the value 0. The entry writes
        // both parts, so the output contains 2: 0 although that is the default.
        QTest::newRow("status lock states are 19")
            << build<WagonStatusCnf>([](WagonStatusCnf &s) { (*s.mutable_lock_states())["k"]; })
            << QByteArray("19 {\n  1: \"k\"\n  2: 0\n}\n");
    }

    void rawTags()
    {
        QFETCH(Builder, message);
        QFETCH(QByteArray, raw);
        bool ok = false;
        // Raw decoding uses no schema, hence the empty type and file names. SerializeAsString()
        // will do here because no row has more than one map entry, so the order of entries plays
        // no part.
        const QByteArray decoded =
            SchemaTools::protoc(QStringLiteral("--decode_raw"), QString(), QString(),
                                QByteArray::fromStdString(message()->SerializeAsString()), &ok);
        QVERIFY(ok);
        QCOMPARE(decoded, raw);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file
// has to be included afterwards because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(MessageBytesTest)
#include "tst_messagebytes.moc"
