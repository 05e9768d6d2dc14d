/*
 * Turns the descriptors of the compiled event schemas into lists of short strings and compares
 * them with the lists expected here, so that a schema change shows up as a differing entry. The
 * slots look at the schema from different sides: whole files, the oneofs of the event messages,
 * the fields of messages with data, and finally which top-level messages have fields at all.
 * Lookups go by name through the generated pool, which is why initTestCase refers to the classes
 * first. The tables depend on each other: a new event belongs in files_data and members_data, and
 * one with data also in fields_data and in the list of fieldLessEvents.
 */
#include <QtTest>

#include "AxisErrors.pb.h"
#include "ControllerSystemErrors.pb.h"
#include "IOEntityErrors.pb.h"
#include "MasterErrors.pb.h"
#include "ObjectErrors.pb.h"
#include "ServerErrors.pb.h"

#include <google/protobuf/descriptor.pb.h>

// The six wagon error event files as the runtime's reflection shows them,
// against the facts the server's side of the protocol fixes: package,
// imports, options, messages in declaration order, each oneof member's
// number, each field's name, number and type, and the reserved numbers.
// The names are the wire and text contract, misspellings included.
class EventSchemaTest : public QObject
{
    Q_OBJECT

    static const google::protobuf::Descriptor *message(const QString &name)
    {
        // Messages inside others are reached with a dot, as in "ESCDiagnostics.DLStatus". An
        // unknown name gives null, so the callers verify the result before they use it.
        return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
            "dornbeck.protobuf." + name.toStdString());
    }

    // "name=number type" per field in declaration order; repeated fields
    // as "repeated type", message and enum fields by their type's name.
    static QStringList fieldList(const google::protobuf::Descriptor *descriptor)
    {
        // Turns a message's fields into comparable text. For example, the list of
        // UnderloadDetected becomes "load_cell_index=1 repeated uint32", and the reading in
        // ForbiddenTargetVelocity becomes "state=1 State". The descriptor must not be null.
        QStringList fields;
        for (int i = 0; i < descriptor->field_count(); ++i) {
            const google::protobuf::FieldDescriptor *field = descriptor->field(i);
            // For a scalar this is the name used in the schema, such as "uint32". For message and
            // enum fields it is just "message" or "enum", which would hide a changed type, so the
            // branches below replace it with the type's own name.
            QString type = QString::fromLatin1(field->type_name());
            // message_type() and enum_type() are null for fields of another kind, so they serve as
            // the test as well. name() leaves out the enclosing message: ESCDiagnostics.DLStatus
            // appears as "DLStatus".
            if (field->message_type())
                type = QString::fromStdString(field->message_type()->name());
            else if (field->enum_type())
                type = QString::fromStdString(field->enum_type()->name());
            // This has to follow the choice of the type name, because that choice assigns the
            // whole string and would drop the prefix.
            if (field->is_repeated())
                type.prepend(QLatin1String("repeated "));
            fields << QStringLiteral("%1=%2 %3")
                          .arg(QString::fromStdString(field->name()))
                          .arg(field->number())
                          .arg(type);
        }
        return fields;
    }

private slots:
    // Names a class of each file, so that the library and its files'
    // descriptors are loaded before the tests look them up by name.
    void initTestCase()
    {
        // QtTest calls the slot of this name before the other tests and skips them if it fails.
        // LockError stands for the lock and lift file, which also declares LiftError.
        for (const google::protobuf::Descriptor *top :
             {dornbeck::protobuf::AxisError::descriptor(),
              dornbeck::protobuf::ControllerSystemError::descriptor(),
              dornbeck::protobuf::LockError::descriptor(), dornbeck::protobuf::MasterError::descriptor(),
              dornbeck::protobuf::ObjectError::descriptor(), dornbeck::protobuf::ServerError::descriptor()})
            QVERIFY(top);
    }

    // One row per schema file. The options column is the text form of the file options, where an
    // empty value means that the file sets none. Reserved numbers are written as "message number".
    // The message lists follow the order of declaration in the file, so moving a message fails the
    // test even though the wire format would stay the same.
    void files_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("imports");
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("nested"); // nested messages and enums, in order
        QTest::addColumn<QStringList>("reserved");

        // The import is there for BoolValue, the type of the brake readings. The event message
        // AxisError comes last, after the messages that its members use, and the same holds for
        // the event messages of the other files.
        QTest::newRow("axis") << "AxisErrors.proto" << QStringList{"google/protobuf/wrappers.proto"}
                              << QByteArray("cc_enable_arenas: true")
                              << QStringList{"DriveError",
                                             "EncoderError",
                                             "ForbiddenTargetVelocity",
                                             "LimitReached",
                                             "FollowingErrorDetected",
                                             "UnderloadDetected",
                                             "OverloadDetected",
                                             "UnsynchronizedEncoders",
                                             "BrakesOpenBeforeReset",
                                             "BrakeTimeoutDuringDisable",
                                             "BrakeTimeoutDuringEnable",
                                             "BrakesOpenWhileDisabled",
                                             "BrakesClosedWhileEnabled",
                                             "AxisError"}
                              << QStringList{"enum ForbiddenTargetVelocity.State",
                                             "enum LimitReached.LimitType"}
                              << QStringList();
        // The reserved 15 is the gap between charger_error=14 and battery_shutdown_scheduled=16 in
        // members_data. Keeping it reserved stops the schema compiler from accepting a new member
        // under that number.
        QTest::newRow("controller system")
            << "ControllerSystemErrors.proto" << QStringList() << QByteArray("cc_enable_arenas: true")
            << QStringList{"UnderTemperature",
                           "OverTemperature",
                           "TemperatureDiffTooLarge",
                           "UnderVoltage",
                           "OverVoltage",
                           "VoltageDiffTooLarge",
                           "UnderPressure",
                           "OverPressure",
                           "PressureDiffTooLarge",
                           "ControllerSystemEstopDetected",
                           "ControllerSystemEstopFailed",
                           "ControllerSystemResetFailed",
                           "CommunicationTimeoutDetected",
                           "ChargerError",
                           "BatteryShutdownScheduled",
                           "BatteryShutdownCancelled",
                           "BatteryShutdownIn30Minutes",
                           "BatteryShutdownImminent",
                           "ControllerSystemError"}
            << QStringList() << QStringList{"ControllerSystemError 15"};
        // This is the one file without options, so files() requires the options message itself to
        // be absent here. It is also the one file with two event messages, LockError and
        // LiftError, which close the list.
        QTest::newRow("lock and lift")
            << "IOEntityErrors.proto" << QStringList() << QByteArray()
            << QStringList{"LockGeneralError", "LockOpenTimeout",  "LockCloseTimeout", "LockBusy",
                           "LiftGeneralError", "LiftLowerTimeout", "LiftRaiseTimeout", "LiftBusy",
                           "LockError",        "LiftError"}
            << QStringList{"enum LockBusy.Reason", "enum LiftBusy.Reason"} << QStringList();
        // Number 1 of MasterError is reserved, so its fields start at 2 with master_name. The four
        // nested messages are the register blocks of ESCDiagnostics; their fields are checked in
        // fields_data.
        QTest::newRow("master") << "MasterErrors.proto" << QStringList()
                                << QByteArray("cc_enable_arenas: true")
                                << QStringList{"MasterNodeCountMismatch", "CoEEmergency", "ESCDiagnostics",
                                               "EtherCATError", "MasterError"}
                                << QStringList{"ESCDiagnostics.DLStatus", "ESCDiagnostics.RXErrorCounter",
                                               "ESCDiagnostics.ForwardingRXErrorCounter",
                                               "ESCDiagnostics.LostLinkCounter"}
                                << QStringList{"MasterError 1"};
        // The declaration order differs from the order of the member numbers.
        // SetModeInvalidCurrentPosition, number 26, and SetModeInvalidControlPoint, number 27,
        // stand before InvalidMovePreCondition, number 21. Sorting this list by number would
        // therefore break the test.
        QTest::newRow("object") << "ObjectErrors.proto" << QStringList()
                                << QByteArray("cc_enable_arenas: true")
                                << QStringList{"DeadmanTimeout",
                                               "FollowingError",
                                               "DuFollowingError",
                                               "EmergencyStopDetected",
                                               "EnableSetDoesNotComply",
                                               "SynchronizationError",
                                               "EnableReqInBadState",
                                               "EnableReqWithInsufficientNavigation",
                                               "IOEntityTimeout",
                                               "DuParked",
                                               "DuLiftError",
                                               "SetModeIncompatibleRPG",
                                               "SetModeBadState",
                                               "SetModeInvalidEndPosition",
                                               "SetModeInvalidStartPosition",
                                               "SetModeInvalidSpeed",
                                               "SetModeInvalidAcceleration",
                                               "SetModeInvalidDeceleration",
                                               "SetModeNoSuchConfiguration",
                                               "SetModeConfigurationFailed",
                                               "SetModeInvalidCurrentPosition",
                                               "SetModeInvalidControlPoint",
                                               "InvalidMovePreCondition",
                                               "SetModeCannotDetermineRamps",
                                               "SetModeTooManySegments",
                                               "SetModeTooFewSegments",
                                               "JoystickCalibrationFailed",
                                               "MultipleActivationDetected",
                                               "PositionLost",
                                               "EnableTimeout",
                                               "SetModeSlaveReserveTimeout",
                                               "SetModeSlaveReserveRejected",
                                               "SetModeSlaveConfigureTimeout",
                                               "SetModeSlaveConfigureRejected",
                                               "SlaveUpdateTimeout",
                                               "SlaveUpdateRejected",
                                               "SlaveError",
                                               "MovedWithoutDeadman",
                                               "SetModeIsMoving",
                                               "NavigationLost",
                                               "StandstillMonitorDUAxisMoved",
                                               "StandstillMonitorDUEncoderMoved",
                                               "HomingFailed",
                                               "DriveUnitEncoderCalibrationRecommended",
                                               "ObjectError"}
                                << QStringList{"enum InvalidMovePreCondition.Source"} << QStringList();
        // The spelling "Timedout" with a small o is part of the names and has to stay as it is,
        // here and in the member names.
        QTest::newRow("server") << "ServerErrors.proto" << QStringList()
                                << QByteArray("cc_enable_arenas: true")
                                << QStringList{"UnsetModeRejected",
                                               "UnsetModeTimedout",
                                               "ControllerSystemEstopRejected",
                                               "ControllerSystemEstopTimedout",
                                               "PSUMonitorTriggered",
                                               "ServerError"}
                                << QStringList{"enum PSUMonitorTriggered.State"} << QStringList();
    }

    // Package, syntax, imports, options, declaration order, nesting and the
    // reserved numbers of each file; no other option, service, extension,
    // top-level enum or reserved name anywhere.
    void files()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, imports);
        QFETCH(QByteArray, options);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, nested);
        QFETCH(QStringList, reserved);

        // The pool knows a file by the path it was compiled under, here the bare file name without
        // a directory. A schema compiled with a directory prefix would not be found and would fail
        // at the check below.
        const google::protobuf::FileDescriptor *descriptor =
            google::protobuf::DescriptorPool::generated_pool()->FindFileByName(file.toStdString());
        QVERIFY(descriptor);
        google::protobuf::FileDescriptorProto proto;
        // The copy in message form is used because it offers the file's parts as plain lists with
        // presence, such as has_options() and reserved_range(), so that things which must be
        // missing can be checked as well.
        descriptor->CopyTo(&proto);
        QCOMPARE(proto.syntax(), std::string("proto3"));
        QCOMPARE(proto.package(), std::string("dornbeck.protobuf"));
        QStringList dependencies;
        for (const std::string &dependency : proto.dependency())
            dependencies << QString::fromStdString(dependency);
        // The comparison covers the order of the imports as well as their names, and an additional
        // import fails it.
        QCOMPARE(dependencies, imports);
        // Presence and content are checked separately. An options message that is present but
        // empty would print as an empty string and pass the text comparison, but it fails this
        // line.
        QCOMPARE(proto.has_options(), !options.isEmpty());
        QCOMPARE(QByteArray::fromStdString(proto.options().ShortDebugString()), options);
        QCOMPARE(proto.enum_type_size(), 0);
        QCOMPARE(proto.service_size(), 0);
        QCOMPARE(proto.extension_size(), 0);

        // The three lists grow over all messages of the file and are compared once after the loop.
        // A failure then points to the first differing entry of the whole file.
        QStringList topLevel, nestedFound, reservedFound;
        for (const google::protobuf::DescriptorProto &m : proto.message_type()) {
            topLevel << QString::fromStdString(m.name());
            // The message name is passed along so that a failure tells which message has an option
            // or a reserved name.
            QVERIFY2(!m.has_options() && m.reserved_name_size() == 0, m.name().c_str());
            for (const auto &range : m.reserved_range()) {
                // In this form the end of a reserved range is exclusive. The single number 15
                // arrives as start 15 and end 16, and the loop yields just "ControllerSystemError
                // 15". A longer range would be spelled out number by number.
                for (int number = range.start(); number < range.end(); ++number)
                    reservedFound
                        << QStringLiteral("%1 %2").arg(QString::fromStdString(m.name())).arg(number);
            }
            // For each message the nested messages are collected before its enums, whatever their
            // order in the schema, and the expected lists have to follow this. The check below
            // allows no further nesting, so one level covers everything.
            for (const auto &inner : m.nested_type()) {
                nestedFound << QString::fromStdString(m.name() + "." + inner.name());
                QVERIFY(!inner.has_options() && inner.reserved_range_size() == 0 &&
                        inner.nested_type_size() == 0);
                // Fields of nested messages need a loop of their own, since the one at the end of
                // the outer loop sees the direct fields of a top-level message.
                for (const auto &field : inner.field())
                    QVERIFY2(!field.has_options(), field.name().c_str());
            }
            for (const auto &enumType : m.enum_type()) {
                // The prefix "enum " keeps an enum apart from a nested message in the same list,
                // as in "enum LockBusy.Reason".
                nestedFound << QString::fromStdString("enum " + m.name() + "." + enumType.name());
                QVERIFY(!enumType.has_options() && enumType.reserved_range_size() == 0);
            }
            // A field option such as an explicit packed or deprecated would show up here. The
            // packing that fields() expects therefore comes from the proto3 default and not from
            // the schema text.
            for (const auto &field : m.field())
                QVERIFY2(!field.has_options(), field.name().c_str());
        }
        QCOMPARE(topLevel, messages);
        QCOMPARE(nestedFound, nested);
        QCOMPARE(reservedFound, reserved);
    }

    // One row for each message that has the oneof, with EtherCATError listed alongside the event
    // messages although it is itself a member of MasterError. A member's number is what identifies
    // it on the wire, so an existing number must not be given to another event. The names matter
    // for the text form and for the generated accessors.
    void members_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("members"); // "name=number" in declaration order

        // The members are in number order here, whereas their messages are declared in another
        // order: forbidden_target_velocity has the last number, 13, but its message is the third
        // in the file.
        QTest::newRow("axis") << "AxisError"
                              << QStringList{"drive_error=1",
                                             "encoder_error=2",
                                             "limit_reached=3",
                                             "following_error_detected=4",
                                             "underload_detected=5",
                                             "overload_detected=6",
                                             "unsynchronized_encoders=7",
                                             "brakes_open_before_reset=8",
                                             "brake_timeout_during_disable=9",
                                             "brake_timeout_during_enable=10",
                                             "brakes_open_while_disabled=11",
                                             "brakes_closed_while_enabled=12",
                                             "forbidden_target_velocity=13"};
        // The numbers jump from 14 to 16 because 15 is reserved, so the 18 members end at 19.
        QTest::newRow("controller system") << "ControllerSystemError"
                                           << QStringList{"under_temperature=1",
                                                          "over_temperature=2",
                                                          "temperature_diff_too_large=3",
                                                          "under_voltage=4",
                                                          "over_voltage=5",
                                                          "voltage_diff_too_large=6",
                                                          "under_pressure=7",
                                                          "over_pressure=8",
                                                          "pressure_diff_too_large=9",
                                                          "controller_system_estop_detected=10",
                                                          "controller_system_estop_failed=11",
                                                          "controller_system_reset_failed=12",
                                                          "communication_timeout_detected=13",
                                                          "charger_error=14",
                                                          "battery_shutdown_scheduled=16",
                                                          "battery_shutdown_cancelled=17",
                                                          "battery_shutdown_in_30_minutes=18",
                                                          "battery_shutdown_imminent=19"};
        QTest::newRow("lock") << "LockError"
                              << QStringList{"lock_general_error=1", "lock_open_timeout=2",
                                             "lock_close_timeout=3", "lock_busy=4"};
        QTest::newRow("lift") << "LiftError"
                              << QStringList{"lift_general_error=1", "lift_lower_timeout=2",
                                             "lift_raise_timeout=3", "lift_busy=4"};
        // This oneof has its own numbering from 1, independent of the one in MasterError that
        // contains it.
        QTest::newRow("EtherCAT") << "EtherCATError"
                                  << QStringList{"master_node_count_mismatch=1", "coe_emergency=2",
                                                 "esc_diagnostics=3"};
        // The only member starts at 3, as 1 is reserved and 2 belongs to master_name, which is
        // outside the oneof.
        QTest::newRow("master") << "MasterError" << QStringList{"ethercat_error=3"};
        // The numbers run from 1 to 44 without a gap. Member names cannot be derived from the
        // message names in every case: stand_still_monitor_du_axis_moved has the type
        // StandstillMonitorDUAxisMoved, with "standstill" as one word. Both spellings have to be
        // kept as they are.
        QTest::newRow("object") << "ObjectError"
                                << QStringList{"deadman_timeout=1",
                                               "following_error=2",
                                               "du_following_error=3",
                                               "emergency_stop_detected=4",
                                               "enable_set_does_not_comply=5",
                                               "synchronization_error=6",
                                               "enable_req_in_bad_state=7",
                                               "enable_req_with_insufficient_navigation=8",
                                               "io_entity_timeout=9",
                                               "du_parked=10",
                                               "du_lift_error=11",
                                               "set_mode_incompatible_rpg=12",
                                               "set_mode_bad_state=13",
                                               "set_mode_invalid_end_position=14",
                                               "set_mode_invalid_start_position=15",
                                               "set_mode_invalid_speed=16",
                                               "set_mode_invalid_acceleration=17",
                                               "set_mode_invalid_deceleration=18",
                                               "set_mode_no_such_configuration=19",
                                               "set_mode_configuration_failed=20",
                                               "invalid_move_pre_condition=21",
                                               "joystick_calibration_failed=22",
                                               "multiple_activation_detected=23",
                                               "position_lost=24",
                                               "enable_timeout=25",
                                               "set_mode_invalid_current_position=26",
                                               "set_mode_invalid_control_point=27",
                                               "set_mode_cannot_determine_ramps=28",
                                               "set_mode_too_many_segments=29",
                                               "set_mode_too_few_segments=30",
                                               "set_mode_slave_reserve_timeout=31",
                                               "set_mode_slave_reserve_rejected=32",
                                               "set_mode_slave_configure_timeout=33",
                                               "set_mode_slave_configure_rejected=34",
                                               "slave_update_timeout=35",
                                               "slave_update_rejected=36",
                                               "slave_error=37",
                                               "moved_without_deadman=38",
                                               "set_mode_is_moving=39",
                                               "navigation_lost=40",
                                               "stand_still_monitor_du_axis_moved=41",
                                               "stand_still_monitor_du_encoder_moved=42",
                                               "homing_failed=43",
                                               "drive_unit_encoder_calibration_recommended=44"};
        QTest::newRow("server") << "ServerError"
                                << QStringList{"unset_mode_rejected=1", "unset_mode_timedout=2",
                                               "controller_system_estop_rejected=3",
                                               "controller_system_estop_timedout=4",
                                               "psu_monitor_triggered=5"};
    }

    // The one oneof "type": its members and their numbers, each a message
    // of the same file; the top message has no field outside it but the
    // master's name.
    void members()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, members);
        const google::protobuf::Descriptor *descriptor = message(type);
        QVERIFY(descriptor);
        // A proto3 field marked optional would add a synthetic oneof to this count. Requiring
        // exactly one therefore also rules out such fields in these messages.
        QCOMPARE(descriptor->oneof_decl_count(), 1);
        const google::protobuf::OneofDescriptor *oneof = descriptor->oneof_decl(0);
        QCOMPARE(oneof->name(), std::string("type"));
        QStringList found;
        // The oneof lists its fields in declaration order, so the comparison after the loop checks
        // order, names and numbers at once.
        for (int i = 0; i < oneof->field_count(); ++i) {
            const google::protobuf::FieldDescriptor *member = oneof->field(i);
            found
                << QStringLiteral("%1=%2").arg(QString::fromStdString(member->name())).arg(member->number());
            // This check has to come before the next line, because message_type() is null for a
            // field that is not a message, and the next line dereferences it.
            QCOMPARE(member->type(), google::protobuf::FieldDescriptor::TYPE_MESSAGE);
            // A file has a single descriptor object within a pool, so comparing the pointers is
            // enough to show that both messages come from the same file.
            QVERIFY2(member->message_type()->file() == descriptor->file(), member->name().c_str());
        }
        QCOMPARE(found, members);
        // field_count() includes the members of the oneof, so equality means that nothing lies
        // outside it. MasterError has 1 member and 2 fields because of master_name.
        QCOMPARE(descriptor->field_count(),
                 oneof->field_count() + (type == QLatin1String("MasterError") ? 1 : 0));
    }

    // Describes the messages that carry data, in the text form that fieldList produces. Messages
    // with the usual oneof are covered by members_data instead; MasterError appears in both tables
    // because it has an additional plain field. A message left out here is not noticed by
    // fields(), but fieldLessEvents still lists it if it is at the top level.
    void fields_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("fields");

        QTest::newRow("forbidden velocity") << "ForbiddenTargetVelocity" << QStringList{"state=1 State"};
        QTest::newRow("limit") << "LimitReached" << QStringList{"limit_type=1 LimitType"};
        QTest::newRow("underload") << "UnderloadDetected" << QStringList{"load_cell_index=1 repeated uint32"};
        QTest::newRow("overload") << "OverloadDetected" << QStringList{"load_cell_index=1 repeated uint32"};
        // These names are in camel case in the schema, unlike those of the other axis events.
        // DebugString prints them in this form, so turning them into snake case would change the
        // text output.
        QTest::newRow("unsynchronised encoders")
            << "UnsynchronizedEncoders"
            << QStringList{"encoderPositionInAxisScale=1 float", "drivePositionInAxisScale=2 float",
                           "positionDifference=3 float"};
        // The five brake events have the same four readings, so they share one list. The type is
        // the wrapper BoolValue and not bool, because a reading can be absent, false or true, and
        // a plain proto3 bool cannot tell absent from false.
        const QStringList brakes{"brake_gap_1_open=1 BoolValue", "brake_gap_2_open=2 BoolValue",
                                 "brake_relay_1_open=3 BoolValue", "brake_relay_2_open=4 BoolValue"};
        // The message name serves as row name and as type, so a failing row names the event
        // directly.
        for (const char *brake :
             {"BrakesOpenBeforeReset", "BrakeTimeoutDuringDisable", "BrakeTimeoutDuringEnable",
              "BrakesOpenWhileDisabled", "BrakesClosedWhileEnabled"})
            QTest::newRow(brake) << QString::fromLatin1(brake) << brakes;
        for (const char *general : {"LockGeneralError", "LiftGeneralError"})
            QTest::newRow(general) << QString::fromLatin1(general) << QStringList{"description=1 string"};
        QTest::newRow("lock busy") << "LockBusy" << QStringList{"reason=1 Reason"};
        QTest::newRow("lift busy") << "LiftBusy" << QStringList{"reason=1 Reason"};
        QTest::newRow("node count") << "MasterNodeCountMismatch"
                                    << QStringList{"nr_of_found_slaves=1 uint32",
                                                   "nr_of_expected_slaves=2 uint32"};
        // The spelling "overflow_occured" is part of the contract. The data field is a string,
        // which means that its content has to be valid UTF-8 to be parsed.
        QTest::newRow("CoE emergency")
            << "CoEEmergency" << QStringList{"node_name=1 string",  "station_address=2 uint32",
                                             "error_code=3 uint32", "error_register=4 uint32",
                                             "data=5 string",       "overflow_occured=6 bool"};
        // The register blocks appear with their short type names, because fieldList leaves out the
        // enclosing message. Their own fields follow in the next four rows under the dotted names.
        QTest::newRow("ESC diagnostics")
            << "ESCDiagnostics"
            << QStringList{"node_name=1 string",
                           "station_address=2 uint32",
                           "dl_status=3 DLStatus",
                           "rx_error_counter=4 RXErrorCounter",
                           "forwarding_rx_error_counter=5 ForwardingRXErrorCounter",
                           "lost_link_counter=6 LostLinkCounter"};
        // The port number and the field number are offset: the physical link of port n is field n
        // + 1 and its loop flag is field n + 5. Port 2, for example, uses fields 3 and 7.
        QTest::newRow("DL status") << "ESCDiagnostics.DLStatus"
                                   << QStringList{"physicalLinkPort0=1 bool", "physicalLinkPort1=2 bool",
                                                  "physicalLinkPort2=3 bool", "physicalLinkPort3=4 bool",
                                                  "loopClosedPort0=5 bool",   "loopClosedPort1=6 bool",
                                                  "loopClosedPort2=7 bool",   "loopClosedPort3=8 bool"};
        // The same layout as for the link status: the CRC counter of port n is field n + 1 and the
        // physical interface counter is field n + 5.
        QTest::newRow("RX error counter") << "ESCDiagnostics.RXErrorCounter"
                                          << QStringList{"crcErrorCounterPort0=1 uint32",
                                                         "crcErrorCounterPort1=2 uint32",
                                                         "crcErrorCounterPort2=3 uint32",
                                                         "crcErrorCounterPort3=4 uint32",
                                                         "physicalInterfaceErrorCounterPort0=5 uint32",
                                                         "physicalInterfaceErrorCounterPort1=6 uint32",
                                                         "physicalInterfaceErrorCounterPort2=7 uint32",
                                                         "physicalInterfaceErrorCounterPort3=8 uint32"};
        // There is one counter per port here, so port n is field n + 1 and the numbers end at 4.
        QTest::newRow("forwarding RX error counter")
            << "ESCDiagnostics.ForwardingRXErrorCounter"
            << QStringList{"forwardedCrcErrorCounterPort0=1 uint32", "forwardedCrcErrorCounterPort1=2 uint32",
                           "forwardedCrcErrorCounterPort2=3 uint32",
                           "forwardedCrcErrorCounterPort3=4 uint32"};
        QTest::newRow("lost link counter")
            << "ESCDiagnostics.LostLinkCounter"
            << QStringList{"lostLinkCounterPort0=1 uint32", "lostLinkCounterPort1=2 uint32",
                           "lostLinkCounterPort2=3 uint32", "lostLinkCounterPort3=4 uint32"};
        // The row shows the plain field next to the oneof member, which members_data leaves out.
        QTest::newRow("master") << "MasterError"
                                << QStringList{"master_name=2 string", "ethercat_error=3 EtherCATError"};
        // These three events carry the drive units twice, as numbers and as names. They are two
        // separate lists, and the schema does not force them to have the same length.
        for (const char *list : {"DuFollowingError", "DuParked", "DuLiftError"})
            QTest::newRow(list) << QString::fromLatin1(list)
                                << QStringList{"drive_units=1 repeated uint32",
                                               "drive_units_name=2 repeated string"};
        QTest::newRow("synchronisation") << "SynchronizationError" << QStringList{"size=1 float"};
        QTest::newRow("precondition") << "InvalidMovePreCondition" << QStringList{"source=1 Source"};
        // The axis takes number 2 here and moves the name to 3, while the encoder event below has
        // the name at 2. The two messages look alike but cannot be read as one another.
        QTest::newRow("standstill axis")
            << "StandstillMonitorDUAxisMoved"
            << QStringList{"drive_unit=1 int32", "axis=2 int32", "drive_unit_name=3 string"};
        QTest::newRow("standstill encoder") << "StandstillMonitorDUEncoderMoved"
                                            << QStringList{"drive_unit=1 int32", "drive_unit_name=2 string"};
        // Here drive_units holds strings, whereas the field of the same name in DuParked and its
        // siblings holds uint32 numbers.
        QTest::newRow("homing") << "HomingFailed" << QStringList{"drive_units=1 repeated string"};
        // drive_unit is a signed int32, as in the standstill events, so negative numbers are
        // possible; the lists of drive units use uint32.
        QTest::newRow("calibration") << "DriveUnitEncoderCalibrationRecommended"
                                     << QStringList{"drive_unit=1 int32", "drive_unit_name=2 string",
                                                    "current_value=3 float", "threshold_value=4 float"};
        QTest::newRow("PSU monitor") << "PSUMonitorTriggered" << QStringList{"state=1 State"};
    }

    // Field names, numbers and types of the events that carry data; every
    // numeric list is packed.
    void fields()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, fields);
        const google::protobuf::Descriptor *descriptor = message(type);
        QVERIFY(descriptor);
        QCOMPARE(fieldList(descriptor), fields);
        for (int i = 0; i < descriptor->field_count(); ++i) {
            const google::protobuf::FieldDescriptor *field = descriptor->field(i);
            // Packing applies to lists of numbers. load_cell_index is repeated and packable, so it
            // has to be packed; drive_units_name is repeated, but strings cannot be packed, so
            // both sides are false. For a field that is not repeated both sides are false as well.
            QCOMPARE(field->is_packed(), field->is_repeated() && field->is_packable());
        }
    }

    // Every other message of the six files carries no field.
    void fieldLessEvents()
    {
        // Collects the opposite of what it checks: the messages that do have fields. Any message
        // gaining its first field or losing its last one changes the list, so the field-less ones
        // need not be named.
        QStringList withFields;
        // The order of the files decides the order of the result and has to match the expected
        // list below.
        for (const char *file : {"AxisErrors.proto", "ControllerSystemErrors.proto", "IOEntityErrors.proto",
                                 "MasterErrors.proto", "ObjectErrors.proto", "ServerErrors.proto"}) {
            const google::protobuf::FileDescriptor *descriptor =
                google::protobuf::DescriptorPool::generated_pool()->FindFileByName(file);
            QVERIFY(descriptor);
            // The walk covers top-level messages only, so the nested register blocks of
            // ESCDiagnostics do not appear in the list although they have fields.
            for (int i = 0; i < descriptor->message_type_count(); ++i) {
                // Oneof members count as fields, which is why event messages such as LockError or
                // EtherCATError are in the list as well.
                if (descriptor->message_type(i)->field_count() > 0)
                    withFields << QString::fromStdString(descriptor->message_type(i)->name());
            }
        }
        // Within a file the order is that of declaration, not of member numbers:
        // SynchronizationError, for instance, stands between DuFollowingError and DuParked. An
        // event that starts to carry data has to be added at its place here, and its fields belong
        // in fields_data.
        QCOMPARE(withFields, QStringList({"ForbiddenTargetVelocity",
                                          "LimitReached",
                                          "UnderloadDetected",
                                          "OverloadDetected",
                                          "UnsynchronizedEncoders",
                                          "BrakesOpenBeforeReset",
                                          "BrakeTimeoutDuringDisable",
                                          "BrakeTimeoutDuringEnable",
                                          "BrakesOpenWhileDisabled",
                                          "BrakesClosedWhileEnabled",
                                          "AxisError",
                                          "ControllerSystemError",
                                          "LockGeneralError",
                                          "LockBusy",
                                          "LiftGeneralError",
                                          "LiftBusy",
                                          "LockError",
                                          "LiftError",
                                          "MasterNodeCountMismatch",
                                          "CoEEmergency",
                                          "ESCDiagnostics",
                                          "EtherCATError",
                                          "MasterError",
                                          "DuFollowingError",
                                          "SynchronizationError",
                                          "DuParked",
                                          "DuLiftError",
                                          "InvalidMovePreCondition",
                                          "StandstillMonitorDUAxisMoved",
                                          "StandstillMonitorDUEncoderMoved",
                                          "HomingFailed",
                                          "DriveUnitEncoderCalibrationRecommended",
                                          "ObjectError",
                                          "PSUMonitorTriggered",
                                          "ServerError"}));
    }
};

// The test needs no window system, so it runs with a QCoreApplication. The moc output is included
// after the class because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(EventSchemaTest)
#include "tst_eventschema.moc"
