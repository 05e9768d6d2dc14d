/*
 * Builds tables that pair wagon error messages with the bytes they must serialise to, and offers
 * an equality check for such messages. One function per event group returns hand-written rows;
 * everyKindEncode derives its rows from a table of tags and fills the messages through reflection.
 * encodeExamples joins the results into one list, which is the way to get all rows at once. The
 * functions return their rows by value and keep no changeable state, so they can be called in any
 * order. Text and bytes in a row describe the same message by separate routes, so a change to one
 * needs the matching change to the others.
 */
#pragma once

// Encode examples of the wagon error events, shared by the byte tests (our
// classes and protoc) and the Python peer test: a message built through
// the generated accessors, its text for protoc --encode and the bytes it
// must serialise to. The decode examples are in eventdecodeexamples.h.

#include "wagon/schematools.h"

#include "AxisErrors.pb.h"
#include "ControllerSystemErrors.pb.h"
#include "IOEntityErrors.pb.h"
#include "MasterErrors.pb.h"
#include "ObjectErrors.pb.h"
#include "ServerErrors.pb.h"

#include <google/protobuf/util/field_comparator.h>
#include <google/protobuf/util/message_differencer.h>

#include <limits>
#include <vector>

namespace EventExamples {

using namespace dornbeck::protobuf;
using SchemaTools::build;
using SchemaTools::Builder;

// One message in three forms. The builder goes through the C++ classes and the text through
// protoc, and both have to arrive at the same bytes.
struct Encode
{
    // Carries the group and the point of the row; everyKindEncode puts its own prefix in front so
    // that its rows stand apart from the hand-written ones.
    std::string name;
    // A callable that returns the message in a shared pointer, as the lambda in everyKindEncode
    // does, so rows of different message types fit in one vector.
    Builder message;
    // Text-format input rather than expected output, so it may use short forms such as [0, 3, 200]
    // and may spell out zero values that are then left out of the bytes.
    QByteArray text;
    // Hex pairs parted by spaces. An empty string is a real expectation: the message serialises to
    // no bytes at all.
    QByteArray bytes;
};

// Field by field equality in which NaN equals NaN (and minus zero equals
// zero), as the events carry the server's readings unchanged.
inline bool equal(const google::protobuf::Message &a, const google::protobuf::Message &b)
{
    // Declared before the differencer, which keeps a plain pointer to it, so it is destroyed after
    // the differencer.
    google::protobuf::util::DefaultFieldComparator comparator;
    // By IEEE rules NaN differs from itself, so without this a message holding NaN would not even
    // equal its own copy.
    comparator.set_treat_nan_as_equal(true);
    // Both messages have to be of the same type. The default settings compare floats exactly, with
    // no tolerance, and compare unknown fields as well.
    google::protobuf::util::MessageDifferencer differencer;
    // Hands over no ownership; the comparator stays a local of this function.
    differencer.set_field_comparator(&comparator);
    // Gives a plain yes or no; no report of the differing field is requested.
    return differencer.Compare(a, b);
}

// Sets the four brake readings of a brake event: 0 absent, 1 present and
// false, 2 present and true.
template <typename M> void setBrakes(M &m, int gap1, int gap2, int relay1, int relay2)
{
    // The mutable accessor alone makes the reading present, so a false one is still written, as an
    // empty message. With arguments 1, 0, 0, 2 this reading gives 0A 00 and relay 2 gives 22 02 08
    // 01, together the six bytes 0A 00 22 02 08 01.
    if (gap1 > 0)
        m.mutable_brake_gap_1_open()->set_value(gap1 == 2);
    // Field 2, tag 12. At 0 the accessor must not be called at all, because calling it would
    // already create the reading.
    if (gap2 > 0)
        m.mutable_brake_gap_2_open()->set_value(gap2 == 2);
    // Field 3, tag 1A; present and true it takes four bytes, 1A 02 08 01.
    if (relay1 > 0)
        m.mutable_brake_relay_1_open()->set_value(relay1 == 2);
    // Field 4, tag 22. The arguments follow the field numbers, so the bytes come out in argument
    // order.
    if (relay2 > 0)
        m.mutable_brake_relay_2_open()->set_value(relay2 == 2);
}

// Rows for AxisError, whose members have field numbers up to 13 and therefore one-byte tags: 13 *
// 8 + 2 is 106, or 6A. Each row sets one member, as they share a oneof, and the inner rows show
// when a value within that member is written or left out.
inline std::vector<Encode> axisEncode()
{
    // Its bits are 7F C0 00 00, which the wire carries low byte first as 00 00 C0 7F. Another NaN
    // pattern would fail the byte comparison although it is also NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An event without a member has empty text and empty bytes, while one with an empty member
    // still writes a tag and a zero length, such as 0A 00. The two must stay distinguishable.
    return {
        {"axis: no member", build<AxisError>([](AxisError &) {}), "", ""},
        {"axis: drive error", build<AxisError>([](AxisError &e) { e.mutable_drive_error(); }),
         "drive_error {}", "0A 00"},
        {"axis: encoder error", build<AxisError>([](AxisError &e) { e.mutable_encoder_error(); }),
         "encoder_error {}", "12 00"},
        {"axis: following error",
         build<AxisError>([](AxisError &e) { e.mutable_following_error_detected(); }),
         "following_error_detected {}", "22 00"},
        {"axis: emergency limit", build<AxisError>([](AxisError &e) {
             // The value is 1, so the member holds 08 01 and its length is 2.
             e.mutable_limit_reached()->set_limit_type(LimitReached::EMERGENCY_LIMIT);
         }),
         "limit_reached { limit_type: EMERGENCY_LIMIT }", "1A 02 08 01"},
        {"axis: UNKOWN_LIMIT is not written", build<AxisError>([](AxisError &e) {
             // The value is 0, which is left out of the bytes, but the mutable accessor has
             // already selected the member, so 1A 00 remains.
             e.mutable_limit_reached()->set_limit_type(LimitReached::UNKOWN_LIMIT);
         }),
         "limit_reached { limit_type: UNKOWN_LIMIT }", "1A 00"},
        {"axis: slack wire limit", build<AxisError>([](AxisError &e) {
             // The value is 4, written as 08 04 inside the same member tag 1A.
             e.mutable_limit_reached()->set_limit_type(LimitReached::SLACKWIRE_LIMIT);
         }),
         "limit_reached { limit_type: SLACKWIRE_LIMIT }", "1A 02 08 04"},
        {"axis: forbidden velocity stopping towards min", build<AxisError>([](AxisError &e) {
             // The value is 4; tag 6A is member 13.
             e.mutable_forbidden_target_velocity()->set_state(
                 ForbiddenTargetVelocity::ENABLED_STOPPING_TOWARDS_MIN);
         }),
         "forbidden_target_velocity { state: ENABLED_STOPPING_TOWARDS_MIN }", "6A 02 08 04"},
        {"axis: forbidden velocity state -1 takes ten bytes", build<AxisError>([](AxisError &e) {
             // The cast makes a number that no enum constant has. A negative enum is sign-extended
             // to 64 bits and needs a ten-byte varint, so the inner message is 1 + 10 = 11 bytes,
             // the length 0B.
             e.mutable_forbidden_target_velocity()->set_state(ForbiddenTargetVelocity_State(-1));
         }),
         "forbidden_target_velocity { state: -1 }", "6A 0B 08 FF FF FF FF FF FF FF FF FF 01"},
        {"axis: underload at 0, 3, 200", build<AxisError>([](AxisError &e) {
             // In a list a zero element is written, unlike a single zero field. The packed values
             // 00, 03 and C8 01 take four bytes, and with their tag and length the member takes
             // six, hence 2A 06 0A 04.
             for (unsigned index : {0u, 3u, 200u})
                 e.mutable_underload_detected()->add_load_cell_index(index);
         }),
         "underload_detected { load_cell_index: [0, 3, 200] }", "2A 06 0A 04 00 03 C8 01"},
        {"axis: underload with no index",
         build<AxisError>([](AxisError &e) { e.mutable_underload_detected(); }), "underload_detected {}",
         "2A 00"},
        {"axis: overload keeps a repeated index", build<AxisError>([](AxisError &e) {
             // Creates the member on this first call; the next call gets the same one back and
             // appends to it.
             e.mutable_overload_detected()->add_load_cell_index(5);
             // The list is no set: the same index twice gives two elements, 05 05.
             e.mutable_overload_detected()->add_load_cell_index(5);
         }),
         "overload_detected { load_cell_index: [5, 5] }", "32 04 0A 02 05 05"},
        {"axis: unsynchronised encoders", build<AxisError>([](AxisError &e) {
             // Selects the member once and keeps a pointer into the event, which is valid as long
             // as the event holds this member.
             UnsynchronizedEncoders *u = e.mutable_unsynchronized_encoders();
             // 1.5 is 3F C0 00 00, written low byte first after the tag 0D, which is field 1 with
             // four fixed bytes.
             u->set_encoderpositioninaxisscale(1.5f);
             // Plus zero is left out, so tag 15 does not appear although the text spells the field
             // out.
             u->set_drivepositioninaxisscale(0.0f);
             // Field 3, tag 1D. Two floats of five bytes each make the member length 10, or 0A.
             u->set_positiondifference(-2.0f);
         }),
         "unsynchronized_encoders { encoderPositionInAxisScale: 1.5 drivePositionInAxisScale: 0 "
         "positionDifference: -2 }",
         "3A 0A 0D 00 00 C0 3F 1D 00 00 00 C0"},
        {"axis: unsynchronised encoders all zero", build<AxisError>([](AxisError &e) {
             // The setter stores the default, so nothing is written inside; the member is present
             // because of the mutable call, giving 3A 00.
             e.mutable_unsynchronized_encoders()->set_positiondifference(0.0f);
         }),
         "unsynchronized_encoders {}", "3A 00"},
        // The runtime of protobuf 3.21 tests a float's bits: minus zero is
        // written (releases up to 3.12 left it out) and reads back as minus
        // zero, which equals 0.
        {"axis: minus zero difference is written", build<AxisError>([](AxisError &e) {
             // Just the sign bit is set, and as the highest bit it lands in the last byte: 00 00
             // 00 80.
             e.mutable_unsynchronized_encoders()->set_drivepositioninaxisscale(-0.0f);
         }),
         "unsynchronized_encoders { drivePositionInAxisScale: -0 }", "3A 05 15 00 00 00 80"},
        {"axis: NaN difference is written", build<AxisError>([nan](AxisError &e) {
             // The value is captured by copy, so the lambda does not depend on the local variable
             // after this function has returned.
             e.mutable_unsynchronized_encoders()->set_positiondifference(nan);
         }),
         "unsynchronized_encoders { positionDifference: nan }", "3A 05 1D 00 00 C0 7F"},
        {"axis: brakes open before reset, gap 1 false, relay 2 true",
         build<AxisError>([](AxisError &e) { setBrakes(*e.mutable_brakes_open_before_reset(), 1, 0, 0, 2); }),
         "brakes_open_before_reset { brake_gap_1_open {} brake_relay_2_open { value: true } }",
         "42 06 0A 00 22 02 08 01"},
        {"axis: brake timeout during disable, all present and false", build<AxisError>([](AxisError &e) {
             // Four readings of two bytes each, a tag and a zero length, make the length 08.
             // Present and false differs here from absent, which would write nothing.
             setBrakes(*e.mutable_brake_timeout_during_disable(), 1, 1, 1, 1);
         }),
         "brake_timeout_during_disable { brake_gap_1_open {} brake_gap_2_open {} brake_relay_1_open {} "
         "brake_relay_2_open {} }",
         "4A 08 0A 00 12 00 1A 00 22 00"},
        {"axis: brake timeout during enable, gap 2 open", build<AxisError>([](AxisError &e) {
             // The true reading is 08 01 inside 12 02, and the member tag 52 wraps those four
             // bytes.
             setBrakes(*e.mutable_brake_timeout_during_enable(), 0, 2, 0, 0);
         }),
         "brake_timeout_during_enable { brake_gap_2_open { value: true } }", "52 04 12 02 08 01"},
        {"axis: brakes open while disabled, relay 1 open", build<AxisError>([](AxisError &e) {
             // The same shape as gap 2 above, with relay 1 under tag 1A and the member under 5A.
             setBrakes(*e.mutable_brakes_open_while_disabled(), 0, 0, 2, 0);
         }),
         "brakes_open_while_disabled { brake_relay_1_open { value: true } }", "5A 04 1A 02 08 01"},
        {"axis: brakes closed while enabled, no reading",
         build<AxisError>([](AxisError &e) { e.mutable_brakes_closed_while_enabled(); }),
         "brakes_closed_while_enabled {}", "62 00"},
    };
}

// Rows for ControllerSystemError, whose members carry no content here, so that the tag itself is
// what is tested. From field 16 on a tag needs two bytes.
inline std::vector<Encode> controllerSystemEncode()
{
    using E = ControllerSystemError;
    // Field 16 gives 16 * 8 + 2 = 130, which does not fit in seven bits: the low seven bits with
    // the continuation bit are 82, the rest is 01. Field 18 gives 146, so 92 01, and field 19
    // gives 154, so 9A 01. Charger error is field 14 and still fits in the single byte 72.
    return {
        {"controller: no member", build<E>([](E &) {}), "", ""},
        {"controller: under temperature", build<E>([](E &e) { e.mutable_under_temperature(); }),
         "under_temperature {}", "0A 00"},
        {"controller: communication timeout",
         build<E>([](E &e) { e.mutable_communication_timeout_detected(); }),
         "communication_timeout_detected {}", "6A 00"},
        {"controller: charger error", build<E>([](E &e) { e.mutable_charger_error(); }), "charger_error {}",
         "72 00"},
        {"controller: battery shutdown scheduled, two-byte tag",
         build<E>([](E &e) { e.mutable_battery_shutdown_scheduled(); }), "battery_shutdown_scheduled {}",
         "82 01 00"},
        {"controller: battery shutdown in 30 minutes",
         build<E>([](E &e) { e.mutable_battery_shutdown_in_30_minutes(); }),
         "battery_shutdown_in_30_minutes {}", "92 01 00"},
        {"controller: battery shutdown imminent",
         build<E>([](E &e) { e.mutable_battery_shutdown_imminent(); }), "battery_shutdown_imminent {}",
         "9A 01 00"},
    };
}

// Rows for LockError and LiftError together, since the two messages share a layout: the general
// error, two timeouts and busy are fields 1 to 4 in both.
inline std::vector<Encode> lockAndLiftEncode()
{
    // The busy reasons share numbers as well: RAISING and CLOSING are both 2, so a busy lift that
    // is raising and a busy lock that is closing both serialise to 22 02 08 02. The bytes alone do
    // not tell which event they are; the message type has to be known. For the reason -1, two
    // bytes of member tag and length come before the eleven of the reason field, thirteen in all.
    return {
        {"lock: no member", build<LockError>([](LockError &) {}), "", ""},
        {"lock: open timeout", build<LockError>([](LockError &e) { e.mutable_lock_open_timeout(); }),
         "lock_open_timeout {}", "12 00"},
        {"lock: close timeout", build<LockError>([](LockError &e) { e.mutable_lock_close_timeout(); }),
         "lock_close_timeout {}", "1A 00"},
        {"lock: busy closing",
         build<LockError>([](LockError &e) { e.mutable_lock_busy()->set_reason(LockBusy::CLOSING); }),
         "lock_busy { reason: CLOSING }", "22 02 08 02"},
        {"lock: busy undefined", build<LockError>([](LockError &e) {
             // This constant is 0, so the reason is left out and the lock_busy member stays as 22
             // 00.
             e.mutable_lock_busy()->set_reason(LockBusy::LOCK_BUSY_UNDEFINED);
         }),
         "lock_busy { reason: LOCK_BUSY_UNDEFINED }", "22 00"},
        {"lock: busy reason -1 takes thirteen bytes",
         build<LockError>([](LockError &e) { e.mutable_lock_busy()->set_reason(LockBusy_Reason(-1)); }),
         "lock_busy { reason: -1 }", "22 0B 08 FF FF FF FF FF FF FF FF FF 01"},
        {"lock: general error with empty description",
         build<LockError>([](LockError &e) { e.mutable_lock_general_error(); }), "lock_general_error {}",
         "0A 00"},
        {"lift: no member", build<LiftError>([](LiftError &) {}), "", ""},
        {"lift: general error abc",
         build<LiftError>([](LiftError &e) { e.mutable_lift_general_error()->set_description("abc"); }),
         "lift_general_error { description: 'abc' }", "0A 05 0A 03 61 62 63"},
        {"lift: lower timeout", build<LiftError>([](LiftError &e) { e.mutable_lift_lower_timeout(); }),
         "lift_lower_timeout {}", "12 00"},
        {"lift: raise timeout", build<LiftError>([](LiftError &e) { e.mutable_lift_raise_timeout(); }),
         "lift_raise_timeout {}", "1A 00"},
        {"lift: busy raising pairs with closing",
         build<LiftError>([](LiftError &e) { e.mutable_lift_busy()->set_reason(LiftBusy::RAISING); }),
         "lift_busy { reason: RAISING }", "22 02 08 02"},
        {"lift: busy lowering pairs with opening",
         build<LiftError>([](LiftError &e) { e.mutable_lift_busy()->set_reason(LiftBusy::LOWERING); }),
         "lift_busy { reason: LOWERING }", "22 02 08 01"},
    };
}

// Rows for MasterError and the messages below it. Its name is field 2 and the EtherCAT error field
// 3; the inner messages are also tested alone, where their bytes come without the outer tags and
// lengths.
inline std::vector<Encode> masterEncode()
{
    using D = ESCDiagnostics;
    // The name is no part of the oneof, so it can stand with or without an EtherCAT error. A false
    // flag is left out, so a DL status with all flags false is empty by itself but becomes 1A 00
    // when it is present in the diagnostics. The counter 300 takes two varint bytes: 300 = 2 * 128
    // + 44, so AC 02.
    return {
        {"master: no member", build<MasterError>([](MasterError &) {}), "", ""},
        {"master: name only", build<MasterError>([](MasterError &e) { e.set_master_name("a"); }),
         "master_name: 'a'", "12 01 61"},
        {"master: node count mismatch", build<MasterError>([](MasterError &e) {
             // Written first as 12 01 61, before the error's tag 1A, because field 2 precedes
             // field 3.
             e.set_master_name("a");
             // The chained call makes the EtherCAT error present and then selects its member, so
             // both levels exist before a count is set.
             MasterNodeCountMismatch *m = e.mutable_ethercat_error()->mutable_master_node_count_mismatch();
             // Becomes 08 03 in the innermost message.
             m->set_nr_of_found_slaves(3);
             // Becomes 10 04. The four bytes of counts get 0A 04 in front, and those six get 1A
             // 06.
             m->set_nr_of_expected_slaves(4);
         }),
         "master_name: 'a' ethercat_error { master_node_count_mismatch { nr_of_found_slaves: 3 "
         "nr_of_expected_slaves: 4 } }",
         "12 01 61 1A 06 0A 04 08 03 10 04"},
        {"master: EtherCAT error with no member",
         build<MasterError>([](MasterError &e) { e.mutable_ethercat_error(); }), "ethercat_error {}",
         "1A 00"},
        {"master: empty CoE emergency",
         build<EtherCATError>([](EtherCATError &e) { e.mutable_coe_emergency(); }), "coe_emergency {}",
         "12 00"},
        {"master: overflow_occured alone",
         build<CoEEmergency>([](CoEEmergency &e) { e.set_overflow_occured(true); }), "overflow_occured: true",
         "30 01"},
        {"master: CoE emergency in field order", build<CoEEmergency>([](CoEEmergency &e) {
             // The setters run in reverse order on purpose of the row: output follows field
             // numbers, not the order of the calls, so this last field is written last, as 30 01.
             e.set_overflow_occured(true);
             // Two characters of text, not a zero byte, hence 30 30. The third 30 in the expected
             // bytes is already the tag of the overflow field.
             e.set_data("00");
             // 0x11 is 17 and fits in one varint byte, 20 11.
             e.set_error_register(0x11);
             // 0x8130 is 33072 and needs three varint bytes. In groups of seven bits from the low
             // end it is 30, 02, 02 in hex; the first two get the continuation bit, giving B0 82
             // 02.
             e.set_error_code(0x8130);
             // 4097 = 32 * 128 + 1, so the varint is 81 20.
             e.set_station_address(4097);
             // Set last but written first, as field 1.
             e.set_node_name("n");
         }),
         "node_name: 'n' station_address: 4097 error_code: 33072 error_register: 17 data: '00' "
         "overflow_occured: true",
         "0A 01 6E 10 81 20 18 B0 82 02 20 11 2A 02 30 30 30 01"},
        {"master: DL status port 0 link, port 3 loop", build<D::DLStatus>([](D::DLStatus &s) {
             // Field 1, written 08 01.
             s.set_physicallinkport0(true);
             // Field 8, so the tag is 8 * 8 = 64, or 40. The flags between these two are false and
             // leave no gap in the bytes.
             s.set_loopclosedport3(true);
         }),
         "physicalLinkPort0: true loopClosedPort3: true", "08 01 40 01"},
        {"master: DL status all false",
         build<D::DLStatus>([](D::DLStatus &s) { s.set_loopclosedport1(false); }), "", ""},
        {"master: present empty DL status", build<D>([](D &d) { d.mutable_dl_status(); }), "dl_status {}",
         "1A 00"},
        {"master: RX error counter 300",
         build<D::RXErrorCounter>([](D::RXErrorCounter &c) { c.set_crcerrorcounterport0(300); }),
         "crcErrorCounterPort0: 300", "08 AC 02"},
        {"master: physical interface error counter port 3",
         build<D::RXErrorCounter>([](D::RXErrorCounter &c) { c.set_physicalinterfaceerrorcounterport3(1); }),
         "physicalInterfaceErrorCounterPort3: 1", "40 01"},
        {"master: forwarded CRC error counter port 2",
         build<D::ForwardingRXErrorCounter>([](auto &c) { c.set_forwardedcrcerrorcounterport2(5); }),
         "forwardedCrcErrorCounterPort2: 5", "18 05"},
        {"master: ESC diagnostics", build<D>([](D &d) {
             // Field 6 of the diagnostics, so it ends up last, with the port 3 counter as field 4
             // inside: 32 02 20 01.
             d.mutable_lost_link_counter()->set_lostlinkcounterport3(1);
             // Calling the accessor is enough to make the empty counter present, as 22 00.
             d.mutable_rx_error_counter();
             // Likewise present and empty, 1A 00; field 3 goes before the counter's field 4
             // although it is created later.
             d.mutable_dl_status();
             // Field 1, so it leads the output.
             d.set_node_name("s");
         }),
         "node_name: 's' dl_status {} rx_error_counter {} lost_link_counter { lostLinkCounterPort3: 1 }",
         "0A 01 73 1A 00 22 00 32 02 20 01"},
    };
}

// Rows for ObjectError, whose field numbers run up to 44 and so cover one-byte and two-byte tags.
// Several inner messages are also built alone, to show their own bytes without the member's tag
// and length.
inline std::vector<Encode> objectEncode()
{
    // Fills the same content for two rows, one with DuParked alone and one with it inside the
    // event, so the second differs just by the prefix 52 0B. The member row captures this lambda
    // by copy because it is a local.
    const auto parked = [](DuParked &p) {
        // Numbers are packed: all elements share one tag and one length.
        p.add_drive_units(3);
        // 300 takes two bytes, AC 02, so the packed length is 3 and not 2.
        p.add_drive_units(300);
        // Strings are not packed; each name gets its own tag and length, 12 01 61 here.
        p.add_drive_units_name("a");
        // Names and numbers are separate lists, so a pair belongs together by position alone.
        p.add_drive_units_name("b");
    };
    using O = ObjectError;
    // The UTF-8 name counts bytes, not characters: five characters take six bytes, length 06. In
    // the C++ literal the escape \xBC ends where it should because h is no hex digit; the text
    // uses octal escapes. Drive unit 0 in a list is kept as 0A 01 00, whereas a size of 0 in a
    // single field gives no bytes. A signed drive unit of -1 takes the ten-byte varint.
    return {
        {"object: no member", build<O>([](O &) {}), "", ""},
        {"object: deadman timeout", build<O>([](O &e) { e.mutable_deadman_timeout(); }), "deadman_timeout {}",
         "0A 00"},
        {"object: invalid speed, two-byte tag", build<O>([](O &e) { e.mutable_set_mode_invalid_speed(); }),
         "set_mode_invalid_speed {}", "82 01 00"},
        {"object: calibration recommended, last member",
         build<O>([](O &e) { e.mutable_drive_unit_encoder_calibration_recommended(); }),
         "drive_unit_encoder_calibration_recommended {}", "E2 02 00"},
        {"object: parked drive units", build<DuParked>(parked),
         "drive_units: [3, 300] drive_units_name: ['a', 'b']", "0A 03 03 AC 02 12 01 61 12 01 62"},
        {"object: parked as a member", build<O>([parked](O &e) { parked(*e.mutable_du_parked()); }),
         "du_parked { drive_units: [3, 300] drive_units_name: ['a', 'b'] }",
         "52 0B 0A 03 03 AC 02 12 01 61 12 01 62"},
        {"object: lift error with a UTF-8 name",
         build<DuLiftError>([](DuLiftError &e) { e.add_drive_units_name("B\xC3\xBChne"); }),
         "drive_units_name: 'B\\303\\274hne'", "12 06 42 C3 BC 68 6E 65"},
        {"object: following error of drive unit 0",
         build<DuFollowingError>([](DuFollowingError &e) { e.add_drive_units(0); }), "drive_units: 0",
         "0A 01 00"},
        {"object: precondition end position", build<InvalidMovePreCondition>([](InvalidMovePreCondition &p) {
             // The value is 2, and with no event around it the bytes are just 08 02.
             p.set_source(InvalidMovePreCondition::END_POSITION);
         }),
         "source: END_POSITION", "08 02"},
        {"object: precondition UNKNOWN", build<InvalidMovePreCondition>([](InvalidMovePreCondition &p) {
             // The value is 0 and no outer member marks its presence, so the expected bytes are
             // empty although the text names the field.
             p.set_source(InvalidMovePreCondition::UNKNOWN);
         }),
         "source: UNKNOWN", ""},
        {"object: precondition is member 21", build<O>([](O &e) {
             // 21 * 8 + 2 = 170 gives the tag AA 01, then length 02 and the source 08 01.
             e.mutable_invalid_move_pre_condition()->set_source(InvalidMovePreCondition::START_POSITION);
         }),
         "invalid_move_pre_condition { source: START_POSITION }", "AA 01 02 08 01"},
        {"object: invalid current position is member 26",
         build<O>([](O &e) { e.mutable_set_mode_invalid_current_position(); }),
         "set_mode_invalid_current_position {}", "D2 01 00"},
        {"object: enable timeout is member 25", build<O>([](O &e) { e.mutable_enable_timeout(); }),
         "enable_timeout {}", "CA 01 00"},
        {"object: synchronisation error 1.5",
         build<SynchronizationError>([](SynchronizationError &s) { s.set_size(1.5f); }), "size: 1.5",
         "0D 00 00 C0 3F"},
        {"object: synchronisation error 0",
         build<SynchronizationError>([](SynchronizationError &s) { s.set_size(0.0f); }), "", ""},
        {"object: synchronisation error minus zero is written",
         build<SynchronizationError>([](SynchronizationError &s) { s.set_size(-0.0f); }), "size: -0",
         "0D 00 00 00 80"},
        {"object: synchronisation error NaN", build<SynchronizationError>([](SynchronizationError &s) {
             // The quiet NaN again, 00 00 C0 7F after the tag; NaN counts as set because its bits
             // are not all zero.
             s.set_size(std::numeric_limits<float>::quiet_NaN());
         }),
         "size: nan", "0D 00 00 C0 7F"},
        {"object: standstill drive unit -1",
         build<StandstillMonitorDUAxisMoved>([](auto &s) { s.set_drive_unit(-1); }), "drive_unit: -1",
         "08 FF FF FF FF FF FF FF FF FF 01"},
        {"object: stand_still axis member", build<O>([](O &e) {
             // Field 41 gives 41 * 8 + 2 = 330, the tag CA 02. The three values below take 2 + 2 +
             // 3 bytes, hence length 07.
             StandstillMonitorDUAxisMoved *s = e.mutable_stand_still_monitor_du_axis_moved();
             // Written as 08 02.
             s->set_drive_unit(2);
             // Written as 10 01; this message has an axis in field 2, which moves the name to
             // field 3.
             s->set_axis(1);
             // Written as 1A 01 78, with tag 1A for field 3.
             s->set_drive_unit_name("x");
         }),
         "stand_still_monitor_du_axis_moved { drive_unit: 2 axis: 1 drive_unit_name: 'x' }",
         "CA 02 07 08 02 10 01 1A 01 78"},
        {"object: stand_still encoder name is field 2", build<StandstillMonitorDUEncoderMoved>([](auto &s) {
             // Written as 08 04, the same field number as in the axis message.
             s.set_drive_unit(4);
             // This message has no axis in between, so the name has tag 12 and not 1A. Mixing up
             // the two messages would show in this byte.
             s.set_drive_unit_name("e");
         }),
         "drive_unit: 4 drive_unit_name: 'e'", "08 04 12 01 65"},
        {"object: homing failed names", build<O>([](O &e) {
             // Here drive_units holds strings, unlike the numbers in DuParked, so each element is
             // written as tag, length and text: 0A 03 64 75 31.
             e.mutable_homing_failed()->add_drive_units("du1");
             // Appends to the same member. Two names of five bytes each make the length 0A, after
             // the tag DA 02 of field 43.
             e.mutable_homing_failed()->add_drive_units("du2");
         }),
         "homing_failed { drive_units: ['du1', 'du2'] }", "DA 02 0A 0A 03 64 75 31 0A 03 64 75 32"},
        {"object: calibration recommended values", build<DriveUnitEncoderCalibrationRecommended>([](auto &c) {
             // Field 1 as a varint, 08 03.
             c.set_drive_unit(3);
             // Field 2 as a string, 12 01 64.
             c.set_drive_unit_name("d");
             // Field 3 as a float, tag 1D and then 1.5 as 00 00 C0 3F.
             c.set_current_value(1.5f);
             // Field 4 as a float, tag 25; 2.0 is 40 00 00 00, so 00 00 00 40 on the wire.
             c.set_threshold_value(2.0f);
         }),
         "drive_unit: 3 drive_unit_name: 'd' current_value: 1.5 threshold_value: 2",
         "08 03 12 01 64 1D 00 00 C0 3F 25 00 00 00 40"},
    };
}

// Rows for ServerError. Four members are empty messages told apart by their tag; the PSU event
// also carries a state.
inline std::vector<Encode> serverEncode()
{
    using S = ServerError;
    // ALARM is 1 and gives 2A 02 08 01, while UNDEFINED is 0 and leaves 2A 00, which is the same
    // as a PSU event whose state was not set.
    return {
        {"server: no member", build<S>([](S &) {}), "", ""},
        {"server: unset mode rejected", build<S>([](S &e) { e.mutable_unset_mode_rejected(); }),
         "unset_mode_rejected {}", "0A 00"},
        {"server: unset mode timed out", build<S>([](S &e) { e.mutable_unset_mode_timedout(); }),
         "unset_mode_timedout {}", "12 00"},
        {"server: estop rejected", build<S>([](S &e) { e.mutable_controller_system_estop_rejected(); }),
         "controller_system_estop_rejected {}", "1A 00"},
        {"server: estop timed out", build<S>([](S &e) { e.mutable_controller_system_estop_timedout(); }),
         "controller_system_estop_timedout {}", "22 00"},
        {"server: PSU alarm",
         build<S>([](S &e) { e.mutable_psu_monitor_triggered()->set_state(PSUMonitorTriggered::ALARM); }),
         "psu_monitor_triggered { state: ALARM }", "2A 02 08 01"},
        {"server: PSU undefined",
         build<S>([](S &e) { e.mutable_psu_monitor_triggered()->set_state(PSUMonitorTriggered::UNDEFINED); }),
         "psu_monitor_triggered { state: UNDEFINED }", "2A 00"},
    };
}

// Every kind of event with its member empty: the top message holding only
// that member, written as the member's tag and a zero length (for a master
// error, inside its EtherCAT error).
struct KindTag
{
    // Message name without the package, which the builder puts in front before the lookup.
    const char *top;
    // Field name as the schema spells it; for MasterError it is a member of the EtherCAT error
    // below.
    const char *member;
    // The tag as hex text, one byte up to field 15 and two from field 16 on.
    const char *tag;
};

// Derives name, builder, text and bytes of each row from one table entry, so a new kind of event
// needs a new entry and no further code. The tags are written down and not read from the schema,
// so a changed field number shows up as different bytes.
inline std::vector<Encode> everyKindEncode()
{
    // The entries point to string literals, which last as long as the program, so copies of them
    // stay valid in the builders after the return.
    static const KindTag kinds[] = {
        {"AxisError", "drive_error", "0A"},
        {"AxisError", "encoder_error", "12"},
        {"AxisError", "limit_reached", "1A"},
        {"AxisError", "following_error_detected", "22"},
        {"AxisError", "underload_detected", "2A"},
        {"AxisError", "overload_detected", "32"},
        {"AxisError", "unsynchronized_encoders", "3A"},
        {"AxisError", "brakes_open_before_reset", "42"},
        {"AxisError", "brake_timeout_during_disable", "4A"},
        {"AxisError", "brake_timeout_during_enable", "52"},
        {"AxisError", "brakes_open_while_disabled", "5A"},
        {"AxisError", "brakes_closed_while_enabled", "62"},
        {"AxisError", "forbidden_target_velocity", "6A"},
        {"ControllerSystemError", "under_temperature", "0A"},
        {"ControllerSystemError", "over_temperature", "12"},
        {"ControllerSystemError", "temperature_diff_too_large", "1A"},
        {"ControllerSystemError", "under_voltage", "22"},
        {"ControllerSystemError", "over_voltage", "2A"},
        {"ControllerSystemError", "voltage_diff_too_large", "32"},
        {"ControllerSystemError", "under_pressure", "3A"},
        {"ControllerSystemError", "over_pressure", "42"},
        {"ControllerSystemError", "pressure_diff_too_large", "4A"},
        {"ControllerSystemError", "controller_system_estop_detected", "52"},
        {"ControllerSystemError", "controller_system_estop_failed", "5A"},
        {"ControllerSystemError", "controller_system_reset_failed", "62"},
        {"ControllerSystemError", "communication_timeout_detected", "6A"},
        {"ControllerSystemError", "charger_error", "72"},
        {"ControllerSystemError", "battery_shutdown_scheduled", "82 01"},
        {"ControllerSystemError", "battery_shutdown_cancelled", "8A 01"},
        {"ControllerSystemError", "battery_shutdown_in_30_minutes", "92 01"},
        {"ControllerSystemError", "battery_shutdown_imminent", "9A 01"},
        {"LockError", "lock_general_error", "0A"},
        {"LockError", "lock_open_timeout", "12"},
        {"LockError", "lock_close_timeout", "1A"},
        {"LockError", "lock_busy", "22"},
        {"LiftError", "lift_general_error", "0A"},
        {"LiftError", "lift_lower_timeout", "12"},
        {"LiftError", "lift_raise_timeout", "1A"},
        {"LiftError", "lift_busy", "22"},
        {"MasterError", "master_node_count_mismatch", "0A"},
        {"MasterError", "coe_emergency", "12"},
        {"MasterError", "esc_diagnostics", "1A"},
        {"ObjectError", "deadman_timeout", "0A"},
        {"ObjectError", "following_error", "12"},
        {"ObjectError", "du_following_error", "1A"},
        {"ObjectError", "emergency_stop_detected", "22"},
        {"ObjectError", "enable_set_does_not_comply", "2A"},
        {"ObjectError", "synchronization_error", "32"},
        {"ObjectError", "enable_req_in_bad_state", "3A"},
        {"ObjectError", "enable_req_with_insufficient_navigation", "42"},
        {"ObjectError", "io_entity_timeout", "4A"},
        {"ObjectError", "du_parked", "52"},
        {"ObjectError", "du_lift_error", "5A"},
        {"ObjectError", "set_mode_incompatible_rpg", "62"},
        {"ObjectError", "set_mode_bad_state", "6A"},
        {"ObjectError", "set_mode_invalid_end_position", "72"},
        {"ObjectError", "set_mode_invalid_start_position", "7A"},
        {"ObjectError", "set_mode_invalid_speed", "82 01"},
        {"ObjectError", "set_mode_invalid_acceleration", "8A 01"},
        {"ObjectError", "set_mode_invalid_deceleration", "92 01"},
        {"ObjectError", "set_mode_no_such_configuration", "9A 01"},
        {"ObjectError", "set_mode_configuration_failed", "A2 01"},
        {"ObjectError", "invalid_move_pre_condition", "AA 01"},
        {"ObjectError", "joystick_calibration_failed", "B2 01"},
        {"ObjectError", "multiple_activation_detected", "BA 01"},
        {"ObjectError", "position_lost", "C2 01"},
        {"ObjectError", "enable_timeout", "CA 01"},
        {"ObjectError", "set_mode_invalid_current_position", "D2 01"},
        {"ObjectError", "set_mode_invalid_control_point", "DA 01"},
        {"ObjectError", "set_mode_cannot_determine_ramps", "E2 01"},
        {"ObjectError", "set_mode_too_many_segments", "EA 01"},
        {"ObjectError", "set_mode_too_few_segments", "F2 01"},
        {"ObjectError", "set_mode_slave_reserve_timeout", "FA 01"},
        {"ObjectError", "set_mode_slave_reserve_rejected", "82 02"},
        {"ObjectError", "set_mode_slave_configure_timeout", "8A 02"},
        {"ObjectError", "set_mode_slave_configure_rejected", "92 02"},
        {"ObjectError", "slave_update_timeout", "9A 02"},
        {"ObjectError", "slave_update_rejected", "A2 02"},
        {"ObjectError", "slave_error", "AA 02"},
        {"ObjectError", "moved_without_deadman", "B2 02"},
        {"ObjectError", "set_mode_is_moving", "BA 02"},
        {"ObjectError", "navigation_lost", "C2 02"},
        {"ObjectError", "stand_still_monitor_du_axis_moved", "CA 02"},
        {"ObjectError", "stand_still_monitor_du_encoder_moved", "D2 02"},
        {"ObjectError", "homing_failed", "DA 02"},
        {"ObjectError", "drive_unit_encoder_calibration_recommended", "E2 02"},
        {"ServerError", "unset_mode_rejected", "0A"},
        {"ServerError", "unset_mode_timedout", "12"},
        {"ServerError", "controller_system_estop_rejected", "1A"},
        {"ServerError", "controller_system_estop_timedout", "22"},
        {"ServerError", "psu_monitor_triggered", "2A"},
    };
    // Filled in table order, which is also the order of the rows returned.
    std::vector<Encode> rows;
    for (const KindTag &kind : kinds) {
        // Compared as a std::string, because two const char pointers would be compared by address.
        // MasterError needs its own path as its kinds sit one level deeper.
        const bool master = std::string(kind.top) == "MasterError";
        // Text for an empty member, such as "drive_error {}".
        const QByteArray member = QByteArray(kind.member) + " {}";
        // Both values are captured by copy because the builder is stored in the row and may run
        // long after this pass of the loop has ended.
        const Builder builder = [kind, master]() {
            // The pool knows the types compiled into the program, so the name in the table has to
            // be one of them, for instance dornbeck.protobuf.AxisError.
            const google::protobuf::Descriptor *descriptor =
                google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
                    std::string("dornbeck.protobuf.") + kind.top);
            // New returns a message that the caller owns, and the shared pointer takes it over;
            // the prototype itself stays with the factory.
            std::shared_ptr<google::protobuf::Message> event(
                google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
            // Points at the message that gets the member and owns nothing; the event keeps it
            // alive.
            google::protobuf::Message *holder = event.get();
            // Moves one level down. The cast is valid because the type name has just been checked,
            // and the mutable call makes the EtherCAT error present, which is where the outer 1A
            // in the bytes comes from.
            if (master)
                holder = static_cast<MasterError *>(holder)->mutable_ethercat_error();
            // A member the schema lacks leaves the event empty, which the
            // bytes then show.
            if (const google::protobuf::FieldDescriptor *field =
                    holder->GetDescriptor()->FindFieldByName(kind.member))
                holder->GetReflection()->MutableMessage(holder, field);
            // Returns the whole event and not the holder, so that for a master error the outer
            // level is serialised too.
            return event;
        };
        // An axis drive error expects 0A 00, a master's coe_emergency 1A 02 12 00. The fixed
        // length 02 counts a one-byte tag and a zero length, so it fits EtherCAT members up to
        // field 15. The first operand of each sum is a std::string or QByteArray because two plain
        // literals cannot be added.
        rows.push_back({std::string("every kind: ") + kind.top + "." + kind.member, builder,
                        master ? "ethercat_error { " + member + " }" : member,
                        master ? QByteArray("1A 02 ") + kind.tag + " 00" : QByteArray(kind.tag) + " 00"});
    }
    // Holds one row for each table entry.
    return rows;
}

// Joins the hand-written groups and the derived rows into one list. Some events occur twice under
// different names, such as an empty axis drive error, so neither bytes nor text identify a row.
inline std::vector<Encode> encodeExamples()
{
    // Owns copies of the rows, independent of the partial lists.
    std::vector<Encode> all;
    // The braced list keeps all partial vectors alive until the loop ends. Its elements are const,
    // so their rows are copied and not moved. A new group function has to be added to this list,
    // or its rows are left out of the result.
    for (const std::vector<Encode> &part :
         {axisEncode(), controllerSystemEncode(), lockAndLiftEncode(), masterEncode(), objectEncode(),
          serverEncode(), everyKindEncode()})
        all.insert(all.end(), part.begin(), part.end());
    // The order is that of the braced list: the six groups first, the derived rows last.
    return all;
}

} // namespace EventExamples
