/*
 * Supplies tables of hex input for protobuf parsers: one of inputs that must parse, with the text
 * and rewritten bytes expected for each, and two of inputs that must be refused. A function builds
 * its table afresh and returns it by value, so the tables share no state and can be asked for in
 * any order. Each row names the message type to parse its bytes as, and the expected results
 * follow from that type. Input and rewritten bytes differ where parsing merges, packs, drops or
 * reorders fields, and match where the input already has the form a serialiser writes.
 */
#pragma once

// Decode examples of the wagon error events, shared by the byte tests (our
// classes and protoc) and the Python peer test: bytes as the server may
// send them (oneof members repeated or replaced, unpacked lists, unknown
// and reserved numbers, enum numbers out of range), the text our parse
// prints (protoc prints the same) and the bytes it writes back; and bytes
// that every reader refuses.

#include <QByteArray>

#include <vector>

namespace EventExamples {

// One accepted input with its two expected results. Neither result replaces the other: the text
// looks the same for a packed and an unpacked list, while the bytes show an enum as a bare number
// and do not tell whether its name is known.
struct Decode
{
    // The event group before the colon, then the parsing rule that the row shows.
    const char *name;
    // Need not be a top event: a row may name an inner message such as UnderloadDetected, and its
    // input then starts without the event's own tag and length.
    const char *type; // below dornbeck.protobuf.
    // Hex pairs parted by spaces, not raw bytes, so it has to be converted before parsing.
    QByteArray input;
    // Exact text-format output: two spaces of indent per level and a line break after each field.
    // Unknown fields print under their number, and an enum value without a name prints as a
    // number.
    QByteArray text;
    // Hex pairs like the input. Lists of numbers come out packed, and unknown fields follow the
    // known ones of the same message.
    QByteArray written;
};

// To read a row, take a tag as field number times 8 plus wire type. In 2A 02 08 05 2A 02 08 07 the
// tag 2A is 5 * 8 + 2, field 5 with a length, here two bytes; 08 05 inside it is field 1 as a
// varint. The second 2A names the same oneof member, so it merges into the first and its index 7
// is appended. Writing back gives one member with a packed list: 2A 04 0A 02 05 07.
inline std::vector<Decode> decodeExamples()
{
    // A different oneof member clears the earlier one, so 0A 00 12 00 is written back as 12 00.
    // The same member again merges instead: a scalar takes the later value if the bytes carry one,
    // but an empty repeat changes nothing, so 1A 02 08 03 1A 00 keeps limit type 3. A field whose
    // number or wire type does not fit the schema is kept as unknown and written last: 7A 01 61 0A
    // 00 becomes 0A 00 7A 01 61.
    return {
        // Axis errors.
        {"axis: the member read last wins", "AxisError", "0A 00 12 00", "encoder_error {\n}\n", "12 00"},
        {"axis: underload twice appends", "AxisError", "2A 02 08 05 2A 02 08 07",
         "underload_detected {\n  load_cell_index: 5\n  load_cell_index: 7\n}\n", "2A 04 0A 02 05 07"},
        {"axis: unpacked indices", "UnderloadDetected", "08 05 08 07",
         "load_cell_index: 5\nload_cell_index: 7\n", "0A 02 05 07"},
        {"axis: packed and unpacked indices mixed", "OverloadDetected", "08 05 0A 02 07 05 08 09",
         "load_cell_index: 5\nload_cell_index: 7\nload_cell_index: 5\nload_cell_index: 9\n",
         "0A 04 05 07 05 09"},
        {"axis: limit type 9 kept", "AxisError", "1A 02 08 09", "limit_reached {\n  limit_type: 9\n}\n",
         "1A 02 08 09"},
        {"axis: state -1 kept", "AxisError", "6A 0B 08 FF FF FF FF FF FF FF FF FF 01",
         "forbidden_target_velocity {\n  state: -1\n}\n", "6A 0B 08 FF FF FF FF FF FF FF FF FF 01"},
        {"axis: a later limit type overwrites", "AxisError", "1A 02 08 01 1A 02 08 03",
         "limit_reached {\n  limit_type: LOWER_HARDWARE_LIMIT\n}\n", "1A 02 08 03"},
        {"axis: a later empty limit keeps the type", "AxisError", "1A 02 08 03 1A 00",
         "limit_reached {\n  limit_type: LOWER_HARDWARE_LIMIT\n}\n", "1A 02 08 03"},
        {"axis: a later position overwrites", "AxisError", "3A 05 0D 00 00 80 3F 3A 05 0D 00 00 00 40",
         "unsynchronized_encoders {\n  encoderPositionInAxisScale: 2\n}\n", "3A 05 0D 00 00 00 40"},
        {"axis: a later false brake reading leaves true", "AxisError", "42 04 0A 02 08 01 42 02 0A 00",
         "brakes_open_before_reset {\n  brake_gap_1_open {\n    value: true\n  }\n}\n", "42 04 0A 02 08 01"},
        {"axis: a later true brake reading sets true", "AxisError", "62 02 1A 00 62 04 1A 02 08 01",
         "brakes_closed_while_enabled {\n  brake_relay_1_open {\n    value: true\n  }\n}\n",
         "62 04 1A 02 08 01"},
        {"axis: a later brake member replaces", "AxisError", "42 04 0A 02 08 01 4A 02 12 00",
         "brake_timeout_during_disable {\n  brake_gap_2_open {\n  }\n}\n", "4A 02 12 00"},
        {"axis: unknown field inside a drive error", "AxisError", "0A 02 08 05", "drive_error {\n  1: 5\n}\n",
         "0A 02 08 05"},
        {"axis: member number as a varint is unknown", "AxisError", "08 01", "1: 1\n", "08 01"},
        // Controller system errors.
        {"controller: the member read last wins", "ControllerSystemError", "0A 00 12 00",
         "over_temperature {\n}\n", "12 00"},
        {"controller: the same member twice", "ControllerSystemError", "0A 00 0A 00",
         "under_temperature {\n}\n", "0A 00"},
        {"controller: field 1 as a varint is unknown", "ControllerSystemError", "08 01", "1: 1\n", "08 01"},
        {"controller: unknown field inside the charger error", "ControllerSystemError", "72 02 08 05",
         "charger_error {\n  1: 5\n}\n", "72 02 08 05"},
        {"controller: reserved 15 is unknown, written after the member", "ControllerSystemError",
         "7A 01 61 0A 00", "under_temperature {\n}\n15: \"a\"\n", "0A 00 7A 01 61"},
        // Lock and lift errors.
        {"lock: the member read last wins", "LockError", "0A 00 12 00", "lock_open_timeout {\n}\n", "12 00"},
        {"lock: a later zero reason keeps opening", "LockError", "22 02 08 01 22 00",
         "lock_busy {\n  reason: OPENING\n}\n", "22 02 08 01"},
        {"lock: reason 7 kept", "LockError", "22 02 08 07", "lock_busy {\n  reason: 7\n}\n", "22 02 08 07"},
        {"lock: unknown field 5 after the member", "LockError", "12 00 28 01",
         "lock_open_timeout {\n}\n5: 1\n", "12 00 28 01"},
        {"lift: a later description overwrites", "LiftError", "0A 03 0A 01 61 0A 03 0A 01 62",
         "lift_general_error {\n  description: \"b\"\n}\n", "0A 03 0A 01 62"},
        {"lift: reason -2 kept", "LiftBusy", "08 FE FF FF FF FF FF FF FF FF 01", "reason: -2\n",
         "08 FE FF FF FF FF FF FF FF FF 01"},
        // Master errors.
        {"master: reserved 1 is unknown, written after the name", "MasterError", "08 05 12 01 61",
         "master_name: \"a\"\n1: 5\n", "12 01 61 08 05"},
        {"master: reserved 1 as a string", "MasterError", "0A 01 62 1A 00", "ethercat_error {\n}\n1: \"b\"\n",
         "1A 00 0A 01 62"},
        {"master: EtherCAT member read last wins", "EtherCATError", "0A 00 12 00", "coe_emergency {\n}\n",
         "12 00"},
        {"master: EtherCAT error with no member", "MasterError", "1A 00", "ethercat_error {\n}\n", "1A 00"},
        {"master: DL status merges", "ESCDiagnostics", "1A 02 08 01 1A 02 28 01",
         "dl_status {\n  physicalLinkPort0: true\n  loopClosedPort0: true\n}\n", "1A 04 08 01 28 01"},
        {"master: same member merges through the event", "MasterError",
         "1A 06 12 04 10 07 30 01 1A 04 12 02 18 09",
         "ethercat_error {\n  coe_emergency {\n    station_address: 7\n    error_code: 9\n"
         "    overflow_occured: true\n  }\n}\n",
         "1A 08 12 06 10 07 18 09 30 01"},
        // Object errors.
        {"object: the member read last wins", "ObjectError", "0A 00 12 00", "following_error {\n}\n",
         "12 00"},
        {"object: du_parked twice appends both lists", "ObjectError",
         "52 06 0A 01 03 12 01 61 52 06 0A 01 05 12 01 62",
         "du_parked {\n  drive_units: 3\n  drive_units: 5\n  drive_units_name: \"a\"\n  drive_units_name: "
         "\"b\"\n}\n",
         "52 0A 0A 02 03 05 12 01 61 12 01 62"},
        {"object: unpacked drive units", "DuParked", "08 03 08 AC 02 12 01 61 12 01 62",
         "drive_units: 3\ndrive_units: 300\ndrive_units_name: \"a\"\ndrive_units_name: \"b\"\n",
         "0A 03 03 AC 02 12 01 61 12 01 62"},
        {"object: source 7 kept", "InvalidMovePreCondition", "08 07", "source: 7\n", "08 07"},
        {"object: member 21 after member 26 replaces it", "ObjectError", "D2 01 00 AA 01 02 08 02",
         "invalid_move_pre_condition {\n  source: END_POSITION\n}\n", "AA 01 02 08 02"},
        {"object: unknown fields inside a deadman timeout", "ObjectError", "0A 07 18 2A 25 01 00 00 00",
         "deadman_timeout {\n  3: 42\n  4: 0x00000001\n}\n", "0A 07 18 2A 25 01 00 00 00"},
        {"object: a later name overwrites, the number stays", "ObjectError",
         "D2 02 05 08 04 12 01 61 D2 02 03 12 01 62",
         "stand_still_monitor_du_encoder_moved {\n  drive_unit: 4\n  drive_unit_name: \"b\"\n}\n",
         "D2 02 05 08 04 12 01 62"},
        // Server errors.
        {"server: the member read last wins", "ServerError", "0A 00 2A 02 08 02",
         "psu_monitor_triggered {\n  state: RESTORED\n}\n", "2A 02 08 02"},
        {"server: a later zero state keeps alarm", "ServerError", "2A 02 08 01 2A 00",
         "psu_monitor_triggered {\n  state: ALARM\n}\n", "2A 02 08 01"},
        {"server: a later state overwrites", "ServerError", "2A 02 08 01 2A 02 08 02",
         "psu_monitor_triggered {\n  state: RESTORED\n}\n", "2A 02 08 02"},
        {"server: state 7 kept", "PSUMonitorTriggered", "08 07", "state: 7\n", "08 07"},
        {"server: unknown field inside an unset mode event", "ServerError", "0A 02 10 03",
         "unset_mode_rejected {\n  2: 3\n}\n", "0A 02 10 03"},
    };
}

// Bytes that fail the parse of the whole event, as the server must never
// send them.
struct Refused
{
    // Says what is broken, or in the UTF-8 table which string field holds the bad text.
    const char *name;
    // The type to start parsing with; the broken part may sit in a message nested below it.
    const char *type; // below dornbeck.protobuf.
    QByteArray input;
};

// Malformed wire data: truncated fields, lengths past the end, broken
// varints, an end-group tag that closes nothing.
inline std::vector<Refused> malformedExamples()
{
    // In 0A 02 08 the length promises two bytes and one follows. Nested lengths count too: 1A 04
    // 1A 02 1A 02 adds up at the two outer levels, but the innermost 1A 02 has no bytes left. In
    // 0A 00 0C 12 00 the byte 0C is 1 * 8 + 4, an end-group tag with no group open, and the
    // well-formed members around it do not rescue the parse. The lone 82 has its continuation bit
    // set, so a second tag byte is due.
    return {
        {"member length past the end", "AxisError", "0A 02 08"},
        {"broken varint in a limit", "AxisError", "1A 02 08 FF"},
        {"truncated float", "UnsynchronizedEncoders", "0D 00 00 C0"},
        {"packed indices past their length", "UnderloadDetected", "0A 03 01 02"},
        {"end group that closes nothing", "ControllerSystemError", "0A 00 0C 12 00"},
        {"truncated brake reading", "BrakesOpenBeforeReset", "0A 02 08"},
        {"name past the end", "MasterError", "12 05 61"},
        {"truncated member deep inside", "MasterError", "1A 04 1A 02 1A 02"},
        {"two-byte tag cut short", "ObjectError", "82"},
        {"lock reason past the end", "LockError", "22 01"},
        {"PSU member past the end", "ServerError", "2A 02 08"},
    };
}

// A string field holding text that is not UTF-8 (a lone byte from 0x80, a
// bad continuation, an overlong form, a surrogate, a code point above
// U+10FFFF), also deep inside an event. No tag or length of these inputs
// reaches 0x80.
inline std::vector<Refused> invalidUtf8Examples()
{
    // Tags and lengths are correct here, so it is the UTF-8 check of string fields that has to
    // refuse these inputs. C3 calls for a continuation byte and 28 is not one; ED A0 80 would be
    // U+D800; C0 80 is a two-byte form of U+0000; F4 90 80 80 would be U+110000, one past the last
    // code point. In 12 01 61 12 01 FE the first name is valid, which shows that each element of a
    // repeated string is checked.
    return {
        {"lock description", "LockError", "0A 03 0A 01 FF"},
        {"lift description", "LiftGeneralError", "0A 02 C3 28"},
        {"master name", "MasterError", "12 01 80"},
        {"CoE node name", "CoEEmergency", "0A 03 ED A0 80"},
        {"CoE data", "CoEEmergency", "2A 01 FF"},
        {"CoE data deep inside a master error", "MasterError", "1A 05 12 03 2A 01 FF"},
        {"ESC node name", "ESCDiagnostics", "0A 02 C0 80"},
        {"parked drive unit name", "DuParked", "12 01 61 12 01 FE"},
        {"following drive unit name inside an event", "ObjectError", "1A 03 12 01 E9"},
        {"lift drive unit name", "DuLiftError", "12 04 F4 90 80 80"},
        {"standstill axis drive unit name", "StandstillMonitorDUAxisMoved", "1A 01 FF"},
        {"standstill encoder drive unit name", "StandstillMonitorDUEncoderMoved", "12 01 FF"},
        {"homing drive units", "HomingFailed", "0A 01 FF"},
        {"calibration drive unit name", "DriveUnitEncoderCalibrationRecommended", "12 01 FF"},
    };
}

} // namespace EventExamples
